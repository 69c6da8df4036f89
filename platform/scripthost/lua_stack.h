// Public: the engine's Lua stack - the one Lua state the scripts run in, and
// the only way native code enters it.
//
// Every call into Lua runs inside one protected call, from the first value
// pushed to the last result: the pushes of a call's arguments (an allocation
// may run a garbage-collection step and with it a script's finalizer), the
// lookup of the function and of the message handler (the globals table may
// have an __index of its own) and the call itself. When the global
// "__G__TRACKBACK__" is a function at call time it is the message handler;
// its result (usually a traceback text) is what gets reported. A failed call
// is reported through the error reporter (standard error by default),
// counted, and never reaches the native caller as anything but a false
// result. Should an error ever escape all protection, the state's panic
// handler logs it before Lua ends the process.
//
// A call whose function was never entered because something on the way
// raised (a finalizer run by a push) is reported and, when it was given a
// function reference and a pusher, tried again a bounded number of times,
// so such an error does not swallow the event. A message handler lookup
// that raises is reported and the call goes on without a handler.
//
// Calls restore the stack to the height it had before their arguments were
// pushed, so a callback that fires while a binding is running (a signal
// dispatched from inside a battle step) leaves that binding's stack alone.
// clean() empties the current frame of the stack outright.
//
// `require` finds Lua modules along package.path and loads them through
// loadChunk(), so encrypted modules decode like the main scripts.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <lua.hpp>

namespace scripthost {

class LuaStack {
 public:
  // Turns encrypted script bytes into plain ones: true when it decoded them
  // into *out, false to load the bytes as they are.
  using ChunkDecoder = std::function<bool(const char* bytes, size_t length, std::string* out)>;
  using ErrorReporter = std::function<void(const char* message)>;

  // A new state with the standard libraries, the binding registry and the
  // engine's main module table (empty) in place.
  LuaStack();
  ~LuaStack();
  LuaStack(const LuaStack&) = delete;
  LuaStack& operator=(const LuaStack&) = delete;

  lua_State* state() const { return L_; }

  void clean() { lua_settop(L_, 0); }
  void pushInt(int value) { lua_pushinteger(L_, value); }
  void pushNumber(double value) { lua_pushnumber(L_, value); }
  void pushBoolean(bool value) { lua_pushboolean(L_, value); }
  void pushString(const char* text) { lua_pushstring(L_, text); }
  void pushString(const char* bytes, size_t length) { lua_pushlstring(L_, bytes, length); }
  void pushNil() { lua_pushnil(L_); }
  // User datum of the Lua type (nil for a null pointer); see BindingRegistry.
  void pushObject(void* object, const char* luaType);

  // Pushes a call's arguments and returns how many; runs inside the call's
  // protection, so it may raise, and must keep no C++ object that needs
  // destruction alive across a Lua API call.
  using ArgPusher = int (*)(lua_State* L, const void* context);

  // Calls the referenced function with the arguments that push(L, context)
  // pushes, all of it protected, and drops its results. A reference that
  // names no function calls nothing. True when the function ran and
  // returned normally.
  bool callByHandler(int ref, ArgPusher push, const void* context);
  // The same with a callable `int(lua_State*)` as the pusher.
  template <class Push>
  bool callByHandler(int ref, const Push& push) {
    return callByHandler(
        ref, [](lua_State* L, const void* p) { return (*static_cast<const Push*>(p))(L); }, &push);
  }
  // Calls the referenced function with the numArgs values on top of the
  // stack, drops its results. A reference that names no function calls
  // nothing (the arguments are dropped). True when the function ran and
  // returned normally. The arguments were pushed outside any protection:
  // callByHandler is the form for values whose push allocates.
  bool executeFunctionByHandler(int ref, int numArgs);
  // Calls the function that lies below the numArgs values on top.
  bool executeFunction(int numArgs);
  // Like executeFunction, keeping up to numResults results on the stack
  // (padded with nil) when the call succeeds; nothing is left when it fails.
  bool callFunction(int numArgs, int numResults);
  bool executeString(const char* code, const char* chunkName = "=(string)");
  bool executeScriptFile(const std::string& path);

  // Loads bytes as a chunk (decoding them first when a decoder is set) and
  // leaves the function on the stack; on failure reports, counts and leaves
  // nothing. Returns the lua_load status (0 on success).
  int loadChunk(const char* bytes, size_t length, const char* chunkName);
  void setChunkDecoder(ChunkDecoder decoder) { decoder_ = std::move(decoder); }
  // Adds "<dir>/?.lua" in front of package.path.
  void addSearchPath(const std::string& dir);

  void setErrorReporter(ErrorReporter reporter) { reporter_ = std::move(reporter); }
  // Failed loads and calls since creation.
  size_t errorCount() const { return errors_; }
  const std::string& lastError() const { return lastError_; }

 private:
  struct Call;
  static int callInProtection(lua_State* L);
  static int storeCaller(lua_State* L);
  bool protectedCall(Call& call);
  // Reports the error object on top of the stack (without converting it
  // in place, which could allocate outside protection).
  void reportTop();
  void report(const char* message);

  lua_State* L_;
  int callerRef_ = LUA_NOREF;  // the protected entry, kept in the registry
  ChunkDecoder decoder_;
  ErrorReporter reporter_;
  size_t errors_ = 0;
  std::string lastError_;
};

}  // namespace scripthost
