#include "tools/zelk-shell/shell_run.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/channel_api.h"
#include "app/game_application.h"
#include "app/startup.h"
#include "platform/device/fake_activity.h"
#include "platform/device/fake_channel_sdk.h"
#include "platform/device/java_vm.h"
#include "platform/engine/director.h"
#include "platform/engine/gl_program.h"
#include "platform/engine/file_utils.h"
#include "platform/scripthost/script_engine.h"
#include "tools/cli/args.h"
#include "tools/zelk-battle/start_message.h"
#include "tools/zelk-shell/game_server.h"

namespace zelkshell {
namespace {

// The server gives up on its own after this long.
constexpr int kServerRunMs = 120000;

std::string withSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

void setGlobal(lua_State* L, const char* name, const std::string& text) {
  lua_pushlstring(L, text.data(), text.size());
  lua_setglobal(L, name);
}

}  // namespace

bool parseCommandLine(int argc, char** argv, ShellOptions* out, std::string* error) {
  ShellOptions options;
  zelkcli::Parsed args;
  *error = zelkcli::parse(argc, argv, 1,
                          {{"--battle", true}, {"--config", true}, {"--frame-ms", true}, {"--max-frames", true}},
                          &args);
  if (!error->empty()) return false;
  options.help = args.help;
  if (args.positionals.size() > 1) {
    *error = "one PACKAGE_DIR only, got '" + args.positionals[1] + "' too";
    return false;
  }
  if (!args.positionals.empty()) options.package = args.positionals[0];
  if (args.values.count("--battle")) options.battle = args.values["--battle"];
  if (args.values.count("--config")) options.config = args.values["--config"];
  if (args.values.count("--frame-ms")) {
    *error = zelkcli::readInt("--frame-ms", args.values["--frame-ms"], 1, 1000, &options.frameMs);
    if (!error->empty()) return false;
  }
  if (args.values.count("--max-frames")) {
    *error = zelkcli::readInt("--max-frames", args.values["--max-frames"], 1, 10000000, &options.maxFrames);
    if (!error->empty()) return false;
  }
  *out = options;
  return true;
}

int run(const ShellOptions& options) {
  std::string error;
  auto start = zelktool::loadStartMessage(options.battle, std::nullopt, &error);
  if (!start) {
    std::fprintf(stderr, "zelk-shell: %s: %s\n", options.battle.c_str(), error.c_str());
    return 1;
  }
  GameServer server(start->message->SerializeAsString());
  if (!server.start(kServerRunMs)) return 1;

  // A writable path of the run's own: the store, the user defaults.
  const std::string writable = (std::filesystem::temp_directory_path() /
                                ("zelk-shell-" + std::to_string(::getpid()))).string() + "/";
  std::filesystem::remove_all(writable);
  std::filesystem::create_directories(writable);
  vx::FileUtils* files = vx::FileUtils::getInstance();
  files->setDefaultResourceRootPath(withSlash(options.package));
  files->setWritablePath(writable);

  int status = 1;
  {
    device::FakeActivity activity;
    device::FakeChannelSdk sdk(&activity);
    installShellLibrary();
    activity.loadLibrary();
    activity.surfaceCreated(options.width, options.height);

    scripthost::LuaStack& stack = scripthost::ScriptEngine::instance().stack();
    setGlobal(stack.state(), "ZELK_SERVER_HOST", "127.0.0.1");
    setGlobal(stack.state(), "ZELK_SERVER_PORT", std::to_string(server.port()));
    setGlobal(stack.state(), "ZELK_BATTLE_CONFIG", withSlash(options.config));

    vx::Director* director = vx::Director::getInstance();
    const float dt = static_cast<float>(options.frameMs) / 1000.0f;
    int frames = 0;
    while (!director->isEnded() && stack.errorCount() == 0 && frames < options.maxFrames) {
      director->mainLoop(dt);
      ++frames;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const GameServer::Verification verdict = server.verification();
    if (stack.errorCount() != 0) {
      std::fprintf(stderr, "zelk-shell: the scripts raised an error: %s\n", stack.lastError().c_str());
    } else if (!director->isEnded()) {
      std::fprintf(stderr, "zelk-shell: %d frames passed and the shell is still running\n", frames);
      status = 3;
    } else if (!verdict.received) {
      std::fprintf(stderr, "zelk-shell: the shell closed before the battle was verified\n");
    } else {
      std::printf("zelk-shell: closed after %d frames; %d commands acknowledged\n", frames,
                  server.commandsAcknowledged());
      status = 0;
    }
    vx::Director::destroyInstance();  // before the Lua state: listeners release their functions into it
    vx::GLProgramState::purgeSharedStates();  // the sprites' shared program states
    scripthost::ScriptEngine::destroy();
    applicationOwner().reset();
  }
  server.stop();
  std::filesystem::remove_all(writable);
  return status;
}

}  // namespace zelkshell
