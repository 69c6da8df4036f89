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
  if (lua_cpcall(L_, setUpState, this) != 0) {
    std::fprintf(stderr, "[LUA ERROR] set-up: %s\n", lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "?");
    lua_pop(L_, 1);
  }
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

bool LuaStack::callFunction(int numArgs, int numResults) {
  int funcIndex = lua_gettop(L_) - numArgs;
  if (funcIndex < 1) return false;
  int base = funcIndex - 1;  // the height before the function was pushed
  if (!lua_isfunction(L_, funcIndex)) {
    lua_settop(L_, base);
    return false;
  }
  int handler = 0;
  lua_getglobal(L_, "__G__TRACKBACK__");
  if (lua_isfunction(L_, -1)) {
    lua_insert(L_, funcIndex);
    handler = funcIndex;
  } else {
    lua_pop(L_, 1);
  }
  int status = lua_pcall(L_, numArgs, numResults, handler);
  if (status != 0) {
    report(lua_tostring(L_, -1));
    lua_settop(L_, base);
    return false;
  }
  if (handler != 0) lua_remove(L_, handler);
  return true;
}

bool LuaStack::executeFunction(int numArgs) {
  int base = lua_gettop(L_) - numArgs - 1;
  bool ok = callFunction(numArgs, 0);
  if (base >= 0) lua_settop(L_, base);
  return ok;
}

bool LuaStack::executeFunctionByHandler(int ref, int numArgs) {
  if (!FunctionRefs::push(L_, ref)) {
    lua_pop(L_, numArgs + 1);
    return false;
  }
  lua_insert(L_, -(numArgs + 1));
  return executeFunction(numArgs);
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

void LuaStack::addSearchPath(const std::string& dir) {
  lua_getglobal(L_, "package");
  if (!lua_istable(L_, -1)) {
    lua_pop(L_, 1);
    return;
  }
  lua_getfield(L_, -1, "path");
  std::string path = dir + "/?.lua;";
  if (const char* old = lua_tostring(L_, -1)) path += old;
  lua_pop(L_, 1);
  lua_pushstring(L_, path.c_str());
  lua_setfield(L_, -2, "path");
  lua_pop(L_, 1);
}

}  // namespace scripthost
