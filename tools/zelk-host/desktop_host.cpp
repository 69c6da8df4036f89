/*
 * Runs one Lua script in the engine without the game around it and turns the outcome into an exit
 * status. parseCommandLine fills the options; run then registers the engine's and the host's
 * functions, executes the script and drives the director frame by frame until an exit request, the
 * director's end, a script error or the time bound. The vx_ functions called from Lua share their
 * state with that loop through g_host, which is set only while run is active. Teardown follows a
 * fixed order because timers and listeners refer to functions inside the Lua state.
 */
#include "tools/zelk-host/desktop_host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <thread>

#include "platform/engine/gl_device.h"
#include "platform/engine/application.h"
#include "platform/engine/director.h"
#include "platform/engine/gl_program.h"
#include "platform/engine/file_utils.h"
#include "platform/engine/lua/lua_engine.h"
#include "platform/scheduler/scheduler.h"
#include "platform/scripthost/binding_registry.h"
#include "platform/scripthost/function_refs.h"
#include "platform/scripthost/script_engine.h"
#include "platform/scripthost/script_error.h"
#include "platform/scripthost/value_conversion.h"
#include "tools/cli/args.h"
#include "tools/zelk-battle/start_message.h"
#include "tools/zelk-host/host_modules.h"

namespace zelkhost {
namespace {

using Clock = std::chrono::steady_clock;

// Lives on run's stack. The vx_ functions use g_host unchecked, so they may be called only between
// its setting and its reset there.
struct HostState {
  Clock::time_point start = Clock::now();
  bool exitRequested = false;
  int exitCode = 0;
  // Ids are not reused within a run, so an old id cannot cancel a newer timer.
  int nextScheduleId = 1;
  std::map<int, int> scheduled;  // schedule id -> function reference
};
HostState* g_host = nullptr;

// vx.exit([code])
int vx_exit(lua_State* L, scripthost::ScriptError&) {
  // Only raises a flag: the calling script carries on, and the loop in run stops before its next
  // frame.
  g_host->exitRequested = true;
  g_host->exitCode = scripthost::toInt32(L, 1);
  return 0;
}

// vx.getTime() -> seconds
int vx_getTime(lua_State* L, scripthost::ScriptError&) {
  // Counts from the start of run on a steady clock, so changes to the system time do not affect
  // it.
  lua_pushnumber(L, std::chrono::duration<double>(Clock::now() - g_host->start).count());
  return 1;
}

// vx.schedule(fn, seconds) -> id
int vx_schedule(lua_State* L, scripthost::ScriptError& err) {
  int ref = scripthost::FunctionRefs::ref(L, 1);
  // A reference of 0 means there is no function to call; nothing has been scheduled yet at this
  // point.
  if (ref == 0) {
    scripthost::setInvalidArguments(err, "vx.schedule");
    return 0;
  }
  int id = g_host->nextScheduleId++;
  g_host->scheduled[id] = ref;
  // lua_tonumber gives 0 for a missing or non-numeric argument, so the interval is then 0.
  float interval = static_cast<float>(lua_tonumber(L, 2));
  // The name built from the id and the g_host target together identify the timer; vx_unschedule
  // must pass the same pair. The shared target also lets run drop all timers in one call.
  scheduler::Scheduler::instance().schedule(
      [ref](float dt) {
        auto& stack = scripthost::ScriptEngine::instance().stack();
        stack.pushNumber(dt);
        stack.executeFunctionByHandler(ref, 1);
      },
      g_host, interval, false, "vx.schedule." + std::to_string(id));
  lua_pushinteger(L, id);
  return 1;
}

// vx.unschedule(id)
int vx_unschedule(lua_State* L, scripthost::ScriptError&) {
  int id = scripthost::toInt32(L, 1);
  auto it = g_host->scheduled.find(id);
  // An unknown or already cancelled id is ignored, so cancelling twice is harmless.
  if (it == g_host->scheduled.end()) return 0;
  // The timer goes before its function reference, so no timer is left holding a released one. The
  // map entry goes last because it supplies the reference.
  scheduler::Scheduler::instance().unschedule("vx.schedule." + std::to_string(id), g_host);
  scripthost::FunctionRefs::release(L, it->second);
  g_host->scheduled.erase(it);
  return 0;
}

// vx.readStartMessage(path) -> bytes, name | nil, reason
// The game hands its scripts the start message as the socket's bytes; the
// samples keep theirs in text format, which only the native side can read.
int vx_readStartMessage(lua_State* L, scripthost::ScriptError& err) {
  // Tests the exact type: a Lua number is refused here, although lua_tostring would convert it.
  if (lua_type(L, 1) != LUA_TSTRING) {
    scripthost::setInvalidArguments(err, "vx.readStartMessage");
    return 0;
  }
  const std::string path = lua_tostring(L, 1);
  std::string error;
  std::optional<zelktool::StartMessage> start = zelktool::loadStartMessage(path, std::nullopt, &error);
  std::string bytes;
  // Encoding again gives the scripts binary bytes whichever format the file had. The error string
  // is still empty after a successful load, so text in it below means that encoding failed.
  if (start && !start->message->SerializeToString(&bytes)) error = "cannot encode the start message";
  if (!start || !error.empty()) {
    lua_pushnil(L);
    const std::string reason = path + ": " + error;
    lua_pushlstring(L, reason.data(), reason.size());
    return 2;
  }
  // Pushed with its length because encoded bytes may contain zeros.
  lua_pushlstring(L, bytes.data(), bytes.size());
  lua_pushstring(L, zelktool::startKindName(start->kind));
  return 2;
}

const luaL_Reg kHostFunctions[] = {
    {"exit", scripthost::bind<vx_exit>},
    {"getTime", scripthost::bind<vx_getTime>},
    {"schedule", scripthost::bind<vx_schedule>},
    {"unschedule", scripthost::bind<vx_unschedule>},
    {"readStartMessage", scripthost::bind<vx_readStartMessage>},
    {nullptr, nullptr},
};

// Scripts may replace it; the host's own reports a traceback.
const char kDefaultTraceback[] =
    "function __G__TRACKBACK__(msg) return debug.traceback(tostring(msg), 2) end";

// "samples/a/main.lua" gives "samples/a"; a bare "main.lua" gives ".".
std::string directoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

// Works on a local copy and assigns it to the output only on success, so a failed parse leaves the
// caller's options untouched. Help returns before the script argument is required.
bool parseCommandLine(int argc, char** argv, HostOptions* out, std::string* error) {
  HostOptions options;
  zelkcli::Parsed args;
  *error = zelkcli::parse(argc, argv, 1, {{"--max-seconds", true}, {"--frame-ms", true}}, &args);
  if (!error->empty()) return false;
  if (args.help) {
    options.help = true;
    *out = options;
    return true;
  }
  if (args.positionals.empty()) {
    *error = "no SCRIPT.lua given";
    return false;
  }
  if (args.positionals.size() > 1) {
    *error = "one SCRIPT.lua only, got '" + args.positionals[1] + "' too";
    return false;
  }
  options.script = args.positionals[0];
  // An option that is not given keeps the default from HostOptions.
  if (args.values.count("--max-seconds")) {
    *error = zelkcli::readPositive("--max-seconds", args.values["--max-seconds"], &options.maxSeconds);
    if (!error->empty()) return false;
  }
  if (args.values.count("--frame-ms")) {
    *error = zelkcli::readInt("--frame-ms", args.values["--frame-ms"], 1, 60000, &options.frameMs);
    if (!error->empty()) return false;
  }
  *out = options;
  return true;
}

int run(const HostOptions& options) {
  HostState host;
  g_host = &host;
  auto& engine = scripthost::ScriptEngine::instance();
  auto& stack = engine.stack();
  lua_State* L = engine.state();

  vx::Application application;  // answers the scripts' vx.Application:getInstance()
  vx::FileUtils::getInstance()->setDefaultResourceRootPath(directoryOf(options.script));
  vx::Director* director = vx::Director::getInstance();
  register_all_vx(L);  // the engine's own module comes first, as in the game
  registerHostModules(L);
  scripthost::BindingRegistry::beginModule(L, nullptr);
  scripthost::BindingRegistry::registerModule(L, scripthost::kMainModule, kHostFunctions);
  scripthost::BindingRegistry::endModule(L);
  stack.executeString(kDefaultTraceback, "=host");
  stack.addSearchPath(directoryOf(options.script));

  int status = 0;
  // Taken after the setup, so only errors from the script and its frames change the status.
  size_t errors = stack.errorCount();
  if (!stack.executeScriptFile(options.script)) {
    status = 1;
  } else {
    const auto frame = std::chrono::milliseconds(options.frameMs);
    // Measured from host.start, so setup and the script's own first execution use up part of the
    // time bound.
    const auto deadline = host.start + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(options.maxSeconds));
    auto last = Clock::now();
    auto next = last + frame;
    // Nothing here reads the headless device's calls: a long run keeps none.
    if (auto* gpu = dynamic_cast<vx::RecordingGlDevice*>(vx::GlDevice::getInstance())) gpu->setKeepCalls(false);
    while (!host.exitRequested && !director->isEnded()) {
      if (stack.errorCount() != errors) {
        status = 1;
        break;
      }
      // Checked once per frame, before the sleep, so a run can pass the bound by one wait and one
      // frame.
      if (Clock::now() >= deadline) {
        std::fprintf(stderr, "zelk-host: time bound of %g s passed\n", options.maxSeconds);
        status = 3;
        break;
      }
      std::this_thread::sleep_until(next);
      auto now = Clock::now();
      // The director gets the time really elapsed, not the nominal frame length.
      director->mainLoop(std::chrono::duration<float>(now - last).count());
      stack.clean();
      last = now;
      next += frame;
      // With 16 ms frames, a wake at 150 for a frame due at 100 would make the next one due at
      // 116; it is moved to 166.
      if (next < now) next = now + frame;  // a slow frame does not cause a burst of catch-up frames
    }
    // Catches an error from the last frame when an exit request or the director's end stopped the
    // loop before its own check.
    if (stack.errorCount() != errors) status = 1;
  }
  // The script's exit code counts only if nothing else failed: an error or a passed time bound
  // takes precedence.
  if (status == 0 && host.exitRequested) status = host.exitCode;
  std::fflush(stdout);
  // The callbacks hold references into the Lua state, so they go before it is destroyed, and while
  // g_host still matches their target.
  scheduler::Scheduler::instance().unscheduleAllForTarget(g_host);
  vx::Director::destroyInstance();  // before the Lua state: listeners release their functions into it
  scripthost::ScriptEngine::destroy();
  releaseHostModules();
  vx::GLProgramState::purgeSharedStates();  // the sprites' shared program states
  g_host = nullptr;
  return status;
}

}  // namespace zelkhost
