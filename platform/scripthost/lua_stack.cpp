#include "platform/scripthost/lua_stack.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>

#include "platform/scripthost/binding_registry.h"
#include "platform/scripthost/function_refs.h"
#include "platform/scripthost/script_error.h"

namespace scripthost {

namespace {

// scripthost.type(value): the Lua type name of a user datum, else type().
int luaTypeOf(lua_State* L) {
  lua_pushstring(L, BindingRegistry::typeName(L, 1));
  return 1;
}

// scripthost.iskindof(value, typeName)
int luaIsKindOf(lua_State* L) {
  const char* type = lua_tostring(L, 2);
  lua_pushboolean(L, type != nullptr && BindingRegistry::isUserType(L, 1, type, false));
  return 1;
}

// package.loaders entry that reads modules through the stack's chunk loader
// (and so its decoder): the search follows package.path like Lua's own file
// loader, which it precedes.
int loadModuleThroughStack(lua_State* L, ScriptError& err) {
  const char* name = lua_tostring(L, 1);
  auto* stack = static_cast<LuaStack*>(lua_touserdata(L, lua_upvalueindex(1)));
  if (name == nullptr || stack == nullptr) {
    err.set("module name expected");
    return 0;
  }
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "path");
  std::string templates = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "";
  lua_pop(L, 2);
  std::string file = name;
  for (char& c : file) {
    if (c == '.') c = '/';
  }
  std::string tried;
  std::string bytes;
  std::string found;
  for (size_t start = 0; start <= templates.size();) {
    size_t end = templates.find(';', start);
    if (end == std::string::npos) end = templates.size();
    std::string candidate = templates.substr(start, end - start);
    start = end + 1;
    if (candidate.empty()) continue;
    for (size_t q = candidate.find('?'); q != std::string::npos; q = candidate.find('?', q + file.size())) {
      candidate.replace(q, 1, file);
    }
    std::ifstream in(candidate, std::ios::binary);
    if (!in) {
      tried += "\n\tno file '" + candidate + "'";
      continue;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    found = candidate;
    break;
  }
  if (found.empty()) {
    lua_pushlstring(L, tried.data(), tried.size());
    return 1;
  }
  std::string chunkName = "@" + found;
  if (stack->loadChunk(bytes.data(), bytes.size(), chunkName.c_str()) != 0) {
    // Reported by loadChunk; require then says the module was not found here.
    lua_pushfstring(L, "\n\tcannot load '%s'", found.c_str());
  }
  return 1;
}

void installModuleLoader(lua_State* L, LuaStack* stack) {
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "loaders");
  if (lua_istable(L, -1)) {
    // Shift entries 2.. up and put ours at 2, after the preload searcher.
    for (int i = static_cast<int>(lua_objlen(L, -1)); i >= 2; --i) {
      lua_rawgeti(L, -1, i);
      lua_rawseti(L, -2, i + 1);
    }
    lua_pushlightuserdata(L, stack);
    lua_pushcclosure(L, bind<loadModuleThroughStack>, 1);
    lua_rawseti(L, -2, 2);
  }
  lua_pop(L, 2);
}

const luaL_Reg kHostFunctions[] = {
    {"type", luaTypeOf},
    {"iskindof", luaIsKindOf},
    {nullptr, nullptr},
};

// An error outside every protected call: Lua ends the process once this
// returns, so the reason is written first. Only a string is read: turning
// anything else into text could allocate and raise again.
int logPanic(lua_State* L) {
  const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(error object is not a string)";
  std::fprintf(stderr, "[LUA PANIC] unprotected error: %s\n", text);
  std::fflush(stderr);
  return 0;
}

// The state's set-up, run as a protected call like every other entry.
int setUpState(lua_State* L) {
  auto* stack = static_cast<LuaStack*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  luaL_openlibs(L);
  BindingRegistry::open(L);
  BindingRegistry::beginModule(L, nullptr);
  BindingRegistry::module(L, kMainModule);
  BindingRegistry::registerModule(L, "scripthost", kHostFunctions);
  BindingRegistry::endModule(L);
  installModuleLoader(L, stack);
  return 0;
}

}  // namespace

LuaStack::LuaStack() : L_(luaL_newstate()) {
  if (L_ == nullptr) throw std::bad_alloc();
  lua_atpanic(L_, logPanic);
  if (lua_cpcall(L_, setUpState, this) != 0) {
    std::fprintf(stderr, "[LUA ERROR] set-up: %s\n", lua_type(L_, -1) == LUA_TSTRING ? lua_tostring(L_, -1) : "?");
    lua_pop(L_, 1);
  }
  if (lua_cpcall(L_, storeCaller, &callerRef_) != 0) lua_pop(L_, 1);
}

LuaStack::~LuaStack() { lua_close(L_); }

void LuaStack::pushObject(void* object, const char* luaType) { BindingRegistry::pushObject(L_, object, luaType); }

void LuaStack::report(const char* message) {
  ++errors_;
  lastError_ = message != nullptr ? message : "(error object is not a string)";
  if (reporter_) {
    reporter_(lastError_.c_str());
  } else {
    std::fprintf(stderr, "[LUA ERROR] %s\n", lastError_.c_str());
  }
}

// One call into Lua. The protected entry finds it as a light user datum
// above the arguments that were already on the stack.
struct LuaStack::Call {
  int ref = 0;        // > 0: the referenced function; 0: the function lies below the stacked arguments
  int stacked = 0;    // arguments on the stack before the call began
  ArgPusher push = nullptr;
  const void* pushContext = nullptr;
  int numResults = 0;
  bool entered = false;     // the function itself was called
  bool noFunction = false;  // there was nothing to call
  // Why looking the message handler up failed (the call then goes on
  // without one); reported once the protected call is over.
  char lookupError[256] = {};
};

namespace {

int lookUpTraceback(lua_State* L) {
  lua_getglobal(L, "__G__TRACKBACK__");
  return 1;
}

// Pushes the message handler, or nil. A globals table without a metatable
// is read raw, which is the same lookup without the cost of a protected
// call; one with a metatable is looked up in a protected call of its own,
// so that a raising __index costs the call its traceback, not the call.
void pushTraceback(lua_State* L, char* error, size_t errorSize) {
  if (!lua_getmetatable(L, LUA_GLOBALSINDEX)) {
    lua_pushliteral(L, "__G__TRACKBACK__");
    lua_rawget(L, LUA_GLOBALSINDEX);
    return;
  }
  lua_pop(L, 1);
  lua_pushcfunction(L, lookUpTraceback);
  if (lua_pcall(L, 0, 1, 0) != 0) {
    const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(error object is not a string)";
    std::snprintf(error, errorSize, "looking up __G__TRACKBACK__: %s", text);
    lua_pop(L, 1);
    lua_pushnil(L);
  }
}

}  // namespace

// Everything from here on runs under the protection of the pcall that
// entered it: an error raised by a push, a lookup or a finalizer lands there.
int LuaStack::callInProtection(lua_State* L) {
  Call* call = static_cast<Call*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  if (call->ref > 0) {
    FunctionRefs::push(L, call->ref);
    lua_insert(L, 1);
  }
  if (call->push != nullptr) call->push(L, call->pushContext);
  const int numArgs = lua_gettop(L) - 1;
  if (!lua_isfunction(L, 1)) {
    call->noFunction = true;
    return 0;
  }
  pushTraceback(L, call->lookupError, sizeof call->lookupError);
  int handler = 0;
  if (lua_isfunction(L, -1)) {
    lua_insert(L, 1);
    handler = 1;
  } else {
    lua_pop(L, 1);
  }
  call->entered = true;
  if (lua_pcall(L, numArgs, call->numResults, handler) != 0) {
    // The text is made here, under protection: converting a number to a
    // string allocates, and so may collect.
    if (lua_type(L, -1) == LUA_TNUMBER) {
      lua_tostring(L, -1);
    } else if (lua_type(L, -1) != LUA_TSTRING) {
      lua_pop(L, 1);
      lua_pushliteral(L, "(error object is not a string)");
    }
    return lua_error(L);
  }
  if (handler != 0) lua_remove(L, handler);
  return call->numResults;
}

// Stores the protected entry in the registry: pushing it for a call is then
// a plain read, where pushing a C function anew would allocate a closure
// (outside protection) for every call.
int LuaStack::storeCaller(lua_State* L) {
  auto* ref = static_cast<int*>(lua_touserdata(L, 1));
  lua_pushcfunction(L, callInProtection);
  *ref = luaL_ref(L, LUA_REGISTRYINDEX);
  return 0;
}

bool LuaStack::protectedCall(Call& call) {
  const int below = call.stacked + (call.ref > 0 ? 0 : 1);
  const int base = lua_gettop(L_) - below;
  if (base < 0) return false;
  // Only a call with nothing on the stack yet can be made again. Each
  // failed attempt has used up the finalizer that raised in it.
  constexpr int kAttempts = 4;
  const int attempts = call.stacked == 0 && call.ref > 0 ? kAttempts : 1;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    call.entered = false;
    call.noFunction = false;
    call.lookupError[0] = '\0';
    if (!lua_checkstack(L_, 2)) {
      report("Lua stack overflow");
      lua_settop(L_, base);
      return false;
    }
    // A plain read: no allocation, nothing that could raise out here.
    lua_rawgeti(L_, LUA_REGISTRYINDEX, callerRef_);
    if (lua_tocfunction(L_, -1) != callInProtection) {
      // A script replaced the registry slot: put the entry back first.
      lua_pop(L_, 1);
      if (lua_cpcall(L_, storeCaller, &callerRef_) != 0) {
        reportTop();
        lua_settop(L_, base);
        return false;
      }
      lua_rawgeti(L_, LUA_REGISTRYINDEX, callerRef_);
    }
    lua_insert(L_, base + 1);
    lua_pushlightuserdata(L_, &call);
    const int status = lua_pcall(L_, lua_gettop(L_) - base - 1, call.numResults, 0);
    if (call.lookupError[0] != '\0') report(call.lookupError);
    if (status == 0) {
      if (call.noFunction) {
        lua_settop(L_, base);
        return false;
      }
      return true;
    }
    reportTop();
    lua_settop(L_, base);
    if (call.entered) return false;
  }
  return false;
}

void LuaStack::reportTop() {
  char number[48];
  const char* text = "(error object is not a string)";
  if (lua_type(L_, -1) == LUA_TSTRING) {
    text = lua_tostring(L_, -1);
  } else if (lua_type(L_, -1) == LUA_TNUMBER) {
    std::snprintf(number, sizeof number, "%.14g", static_cast<double>(lua_tonumber(L_, -1)));
    text = number;
  }
  report(text);
}

bool LuaStack::callFunction(int numArgs, int numResults) {
  if (lua_gettop(L_) - numArgs < 1) return false;
  Call call;
  call.stacked = numArgs;
  call.numResults = numResults;
  return protectedCall(call);
}

bool LuaStack::executeFunction(int numArgs) {
  int base = lua_gettop(L_) - numArgs - 1;
  bool ok = callFunction(numArgs, 0);
  if (base >= 0) lua_settop(L_, base);
  return ok;
}

bool LuaStack::executeFunctionByHandler(int ref, int numArgs) {
  if (ref <= 0) {
    lua_pop(L_, numArgs);
    return false;
  }
  Call call;
  call.ref = ref;
  call.stacked = numArgs;
  return protectedCall(call);
}

bool LuaStack::callByHandler(int ref, ArgPusher push, const void* context) {
  if (ref <= 0) return false;
  Call call;
  call.ref = ref;
  call.push = push;
  call.pushContext = context;
  return protectedCall(call);
}

int LuaStack::loadChunk(const char* bytes, size_t length, const char* chunkName) {
  std::string decoded;
  if (decoder_ && decoder_(bytes, length, &decoded)) {
    bytes = decoded.data();
    length = decoded.size();
  }
  int status = luaL_loadbuffer(L_, bytes, length, chunkName);
  if (status != 0) {
    report(lua_tostring(L_, -1));
    lua_pop(L_, 1);
  }
  return status;
}

bool LuaStack::executeString(const char* code, const char* chunkName) {
  if (loadChunk(code, std::char_traits<char>::length(code), chunkName) != 0) return false;
  return executeFunction(0);
}

bool LuaStack::executeScriptFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::string message = "cannot open " + path;
    report(message.c_str());
    return false;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string chunkName = "@" + path;
  if (loadChunk(bytes.data(), bytes.size(), chunkName.c_str()) != 0) return false;
  return executeFunction(0);
}

namespace {

// package.path = "<dir>/?.lua;" .. package.path, under protection (the
// globals table may have metamethods, and the new text allocates).
int prependSearchPath(lua_State* L) {
  const char* dir = static_cast<const char*>(lua_touserdata(L, 1));
  lua_getglobal(L, "package");
  if (!lua_istable(L, -1)) return 0;
  lua_getfield(L, -1, "path");
  const char* old = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
  lua_pushfstring(L, "%s/?.lua;%s", dir, old);
  lua_setfield(L, -3, "path");
  return 0;
}

}  // namespace

void LuaStack::addSearchPath(const std::string& dir) {
  if (lua_cpcall(L_, prependSearchPath, const_cast<char*>(dir.c_str())) != 0) {
    reportTop();
    lua_pop(L_, 1);
  }
}

}  // namespace scripthost
