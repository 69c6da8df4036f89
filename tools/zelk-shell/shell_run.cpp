/*
 * Drives the whole game shell without a screen and turns the outcome into an exit status. run()
 * checks its inputs, starts the game server, gives the file layer its folders, brings up the fake
 * device and then steps the director frame by frame until the shell ends, a script fails or the
 * frame bound is reached. With the loopback option, serveHotUpdate() first prepares an update on a
 * local web server, and confirmDialog() taps away dialogs between frames. Teardown follows a fixed
 * order, because the engine objects, the Lua state and the application refer to one another.
 */
#include "tools/zelk-shell/shell_run.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/channel_api.h"
#include "app/game_application.h"
#include "app/install_layer_kivo.h"
#include "app/message_dialog.h"
#include "app/startup.h"
#include "platform/device/fake_activity.h"
#include "platform/device/fake_channel_sdk.h"
#include "platform/device/java_vm.h"
#include "platform/assets/manifest.h"
#include "platform/assets/testing/loopback_web.h"
#include "platform/engine/gl_device.h"
#include "platform/engine/configuration.h"
#include "platform/engine/director.h"
#include "platform/engine/http_client.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui_widgets.h"
#include "platform/engine/user_default.h"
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

// An empty name stays empty; adding a slash would turn it into the file system's root.
std::string withSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

// The length is passed along, so the text needs no terminator and may hold zero bytes. The port
// arrives in Lua as a string as well.
void setGlobal(lua_State* L, const char* name, const std::string& text) {
  lua_pushlstring(L, text.data(), text.size());
  lua_setglobal(L, name);
}

// The resource version the loopback CDN offers, one above the package's.
constexpr const char* kUpdatedVersion = "2";

// Gate host and CDN on 127.0.0.1 for the hot update: the local manifest goes
// to the writable path (on the search paths), the settings point the flow
// at the loopback addresses.
bool serveHotUpdate(vx::LoopbackWeb* web, const std::string& package, const std::string& writable) {
  if (!web->start()) {
    std::fprintf(stderr, "zelk-shell: the loopback CDN did not start\n");
    return false;
  }
  const std::string entryPath =
      withSlash(std::filesystem::absolute(package).lexically_normal().string()) + "main.lua";
  const std::string entry = vx::FileUtils::getInstance()->getStringFromFile(entryPath);
  // An empty result stands for a missing file and for an empty one alike.
  if (entry.empty()) {
    std::fprintf(stderr, "zelk-shell: the package has no entry script to update: %s\n", entryPath.c_str());
    return false;
  }
  // The extra line changes the size and checksum, so the two manifests really differ. It also
  // moves the entry script's own lines down by one in error messages of the updated copy.
  const std::string updated = "print(\"main.lua: updated by the loopback CDN to resource version " +
                              std::string(kUpdatedVersion) + "\")\n" + entry;
  // Checksum and size are computed from the very bytes that are served or installed, so they
  // cannot drift apart. The %s stays in the text as a placeholder for the version; with version 2
  // it gives manifest/2/project.manifest, the path answered below.
  const auto manifest = [](const std::string& version, const std::string& bytes) {
    return R"({"version":")" + version +
           R"(","packageUrl":"res/","remoteManifestUrlTemplate":"manifest/%s/project.manifest",)"
           R"("assets":{"main.lua":{"md5":")" +
           vx::ui::md5Hex(bytes) + R"(","size":)" + std::to_string(bytes.size()) + "}}}";
  };
  const std::string folders = InstallLayerKivo::platformFolder() + "EN/";
  vx::FileUtils::getInstance()->createDirectory(writable + "versions/" + folders);
  // Describes the package's unchanged entry script as version 1, which makes the offered version 2
  // an update.
  vx::FileUtils::getInstance()->writeStringToFile(manifest("1", entry),
                                                  writable + "versions/" + folders + "project.manifest");
  const std::string cdn = "/cdn/" + folders;
  web->answer(cdn + "manifest/" + kUpdatedVersion + "/project.manifest", 200, manifest(kUpdatedVersion, updated));
  web->answer(cdn + "res/main.lua", 200, updated);
  vx::Application* app = vx::Application::getInstance();
  // The resource version is appended to the app's version: an app version normalised to 1.0.0 is
  // offered as 1.0.0.2. Without an application object the version comes from the static facts.
  const std::string version =
      vx::normaliseAppVersion(app ? app->getVersion() : vx::Application::facts().version) + "." + kUpdatedVersion;
  web->answer("/gate/getclientversion", 200, R"({"ret":0,"data":{"version":")" + version + R"("}})");

  // These settings must be in place before the main loop runs the hot-fix scene.
  vx::Configuration* config = vx::Configuration::getInstance();
  config->setValue("DisableHotfix", vx::Value(false));
  config->setValue("LocalManifestUrl", vx::Value("project.manifest"));
  config->setValue("GateHosts_ASIA", vx::Value(web->url("/gate")));
  config->setValue("CDNUpdateUrl", vx::Value(web->url("/cdn/")));
  // Matches the suffix of the GateHosts_ASIA key set above.
  vx::UserDefault::getInstance()->setStringForKey("LastKivoRegion", "ASIA");
  // The loopback server is reached over plain HTTP, so the client has to be told to permit it.
  vx::HttpClient::getInstance()->setPlainHttpAllowed(true);
  std::printf("zelk-shell: loopback gate host and CDN at %s, offering %s\n", web->url("/").c_str(), version.c_str());
  return true;
}

// Searches depth first, the node before its children, and returns the first dialog met. A null
// node gives null, which covers a director with no running scene.
MessageDialog* findDialog(vx::Node* node) {
  if (node == nullptr) return nullptr;
  if (auto* dialog = dynamic_cast<MessageDialog*>(node)) return dialog;
  for (vx::Node* child : node->getChildren())
    if (MessageDialog* dialog = findDialog(child)) return dialog;
  return nullptr;
}

// Confirms the dialog on screen, if any, with a tap on its button.
void confirmDialog(vx::Director* director) {
  // Searched anew on each call, so no pointer to a dialog is kept across frames. A dialog that
  // stays open is tapped and reported again after the next frame.
  MessageDialog* dialog = findDialog(director->getRunningScene());
  if (dialog == nullptr) return;
  vx::Node* button = dialog->isTwoButtons() ? static_cast<vx::Node*>(dialog->getConfirmButton())
                                            : static_cast<vx::Node*>(dialog->getOneButton());
  if (button == nullptr) return;
  const std::string text = dialog->getContentLabel() ? dialog->getContentLabel()->getString() : std::string();
  std::printf("zelk-shell: confirming the dialog \"%s\"\n", text.c_str());
  // The middle of the button in its own coordinates, (100, 30) for one of 200 by 60, converted to
  // world space where touches are given.
  const vx::Vec2 at = button->convertToWorldSpace(
      vx::Vec2(button->getContentSize().width / 2, button->getContentSize().height / 2));
  // Both halves carry touch id 1 and the same point, so they make one tap rather than a drag.
  director->queueTouch(vx::EventTouch::EventCode::BEGAN, 1, at);
  director->queueTouch(vx::EventTouch::EventCode::ENDED, 1, at);
}

}  // namespace

// Fills a local copy and assigns *out only at the end, so a rejected command line leaves the
// caller's options untouched. Options not given keep their defaults.
bool parseCommandLine(int argc, char** argv, ShellOptions* out, std::string* error) {
  ShellOptions options;
  zelkcli::Parsed args;
  *error = zelkcli::parse(argc, argv, 1,
                          {{"--battle", true},
                           {"--config", true},
                           {"--frame-ms", true},
                           {"--max-frames", true},
                           {"--loopback-cdn", false}},
                          &args);
  if (!error->empty()) return false;
  options.help = args.help;
  options.loopbackCdn = args.has("--loopback-cdn");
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
  // The lower bound of 1 means the main loop may run at least one frame.
  if (args.values.count("--max-frames")) {
    *error = zelkcli::readInt("--max-frames", args.values["--max-frames"], 1, 10000000, &options.maxFrames);
    if (!error->empty()) return false;
  }
  *out = options;
  return true;
}

int run(const ShellOptions& options) {
  // Without this the start-up would run to the entry script and report it
  // as a file of no name: the file layer finds nothing to resolve.
  const std::string entry = withSlash(options.package) + "main.lua";
  if (!std::filesystem::is_regular_file(entry)) {
    std::fprintf(stderr, "zelk-shell: %s: no entry script, so %s is no application package\n", entry.c_str(),
                 options.package.c_str());
    return 1;
  }
  std::string error;
  // Loaded before the server and the temporary folder exist, so a bad battle file leaves nothing
  // to undo.
  auto start = zelktool::loadStartMessage(options.battle, std::nullopt, &error);
  if (!start) {
    std::fprintf(stderr, "zelk-shell: %s: %s\n", options.battle.c_str(), error.c_str());
    return 1;
  }
  // Started ahead of the shell because its port is known only after binding, and the scripts get
  // it as a global below.
  GameServer server(start->message->SerializeAsString());
  if (!server.start(kServerRunMs)) return 1;

  // A writable path of the run's own: the store, the user defaults.
  const std::string writable = (std::filesystem::temp_directory_path() /
                                ("zelk-shell-" + std::to_string(::getpid()))).string() + "/";
  // Process ids are reused, so a folder left behind by an earlier run under the same id is cleared
  // first.
  std::filesystem::remove_all(writable);
  std::filesystem::create_directories(writable);
  vx::FileUtils* files = vx::FileUtils::getInstance();
  // The file layer resolves relative names against an absolute root.
  files->setDefaultResourceRootPath(withSlash(std::filesystem::absolute(options.package).lexically_normal().string()));
  // Set before the shell is loaded, so that everything written from then on lands in this run's
  // folder.
  files->setWritablePath(writable);

  // Starts as failure, so the branches below change it only for the frame bound and for success.
  int status = 1;
  {
    // This scope makes the fake device and the web server go away before the game server stops and
    // the folder is deleted.
    device::FakeActivity activity;
    device::FakeChannelSdk sdk(&activity);
    installShellLibrary();
    activity.loadLibrary();
    activity.surfaceCreated(options.width, options.height);
    // Declared out here rather than in serveHotUpdate() because it has to keep answering through
    // the frames and outlive the HTTP client destroyed below.
    vx::LoopbackWeb web;
    // True when no loopback update was asked for. A failed set-up skips the frames but still
    // passes through the teardown.
    const bool ready = !options.loopbackCdn || serveHotUpdate(&web, options.package, writable);

    scripthost::LuaStack& stack = scripthost::ScriptEngine::instance().stack();
    // The globals must exist before the first frame below, since the entry script runs only after
    // the hot-fix scene.
    setGlobal(stack.state(), "ZELK_SERVER_HOST", "127.0.0.1");
    setGlobal(stack.state(), "ZELK_SERVER_PORT", std::to_string(server.port()));
    setGlobal(stack.state(), "ZELK_BATTLE_CONFIG",
              withSlash(std::filesystem::absolute(options.config).lexically_normal().string()));

    vx::Director* director = vx::Director::getInstance();
    // Virtual time: 50 ms per frame always advances the game by 0.05 s, however long the frame
    // really took.
    const float dt = static_cast<float>(options.frameMs) / 1000.0f;
    // Nothing here reads the headless device's calls: a long run keeps none.
    if (auto* gpu = dynamic_cast<vx::RecordingGlDevice*>(vx::GlDevice::getInstance())) gpu->setKeepCalls(false);
    int frames = 0;
    while (ready && !director->isEnded() && stack.errorCount() == 0 && frames < options.maxFrames) {
      director->mainLoop(dt);
      ++frames;
      if (options.loopbackCdn) confirmDialog(director);
      // Frames run faster than real time, so this short pause gives the server thread and the
      // sockets room to answer. A bound of 20000 frames thus takes at least 10 real seconds, for
      // 1000 s of game time at 50 ms.
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // Reliable at this point because the server records the verification before it sends the
    // verdict.
    const GameServer::Verification verdict = server.verification();
    // The order decides the message: a script error is reported even if the shell also ended, and
    // a missing verification counts only once the shell has closed by itself.
    if (!ready) {
      // said above
    } else if (stack.errorCount() != 0) {
      std::fprintf(stderr, "zelk-shell: the scripts raised an error: %s\n", stack.lastError().c_str());
    } else if (!director->isEnded()) {
      std::fprintf(stderr, "zelk-shell: %d frames passed and the shell is still running\n", frames);
      status = 3;
    } else if (!verdict.received) {
      std::fprintf(stderr, "zelk-shell: the shell closed before the battle was verified\n");
    } else {
      std::printf("zelk-shell: closed after %d frames; %d commands acknowledged\n", frames,
                  server.commandsAcknowledged());
      // Reached only when no script failed, the director ended and the verification arrived.
      status = 0;
    }
    // Goes first, while the web server and the Lua state still exist.
    vx::HttpClient::destroyInstance();
    vx::Director::destroyInstance();  // before the Lua state: listeners release their functions into it
    vx::GLProgramState::purgeSharedStates();  // the sprites' shared program states
    // Closes the Lua state only after the scene objects have given back the functions they held in
    // it.
    scripthost::ScriptEngine::destroy();
    applicationOwner().reset();
  }
  server.stop();
  // Comes last, when nothing that writes to the folder is left.
  std::filesystem::remove_all(writable);
  return status;
}

}  // namespace zelkshell
