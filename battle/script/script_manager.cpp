#include "battle/script/script_manager.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "battle/config/config_skill.h"
#include "battle/framework/property.h"
#include "battle/script/bounded_patterns.h"
#include "battle/script/lua_to_cpp.h"
#include "battle/support/file_loader.h"
#include "battle/support/func_time.h"
#include "battle/support/logger.h"
#include "platform/luabind/luabind.h"

namespace zelkbattle {

ScriptManager* ScriptManager::instance_ = nullptr;

namespace {
ScriptManager::Limits g_limits;

// What the standard libraries offer that would take a call past its limits
// or end the process: debug.sethook takes the instruction budget away, a
// coroutine starts its own count of it, a finalizer of newproxy runs with
// hooks off (the collector calls it so), the rest of the debug library
// reaches the host's metatables and upvalues, and package.loadlib or a C
// loader brings any of them back from a shared library; io reads standard
// input (which blocks), os.execute waits for a command, os.exit ends the
// client. The script keeps debug.traceback, which the error reports use.
void withoutBudgetEscapes(lua_State* L) {
  lua_getglobal(L, "debug");
  lua_getfield(L, -1, "traceback");
  lua_newtable(L);
  lua_insert(L, -2);
  lua_setfield(L, -2, "traceback");
  lua_setglobal(L, "debug");
  lua_pop(L, 1);
  for (const char* name : {"coroutine", "newproxy", "io"}) {
    lua_pushnil(L);
    lua_setglobal(L, name);
  }
  lua_getglobal(L, "os");
  for (const char* name : {"execute", "exit"}) {
    lua_pushnil(L);
    lua_setfield(L, -2, name);
  }
  lua_pop(L, 1);
  lua_getglobal(L, "package");
  lua_pushnil(L);
  lua_setfield(L, -2, "loadlib");
  lua_getfield(L, -1, "loaded");  // would hand the libraries back to require
  for (const char* name : {"coroutine", "debug", "io"}) {
    lua_pushnil(L);
    lua_setfield(L, -2, name);
  }
  lua_pop(L, 1);
  lua_getfield(L, -1, "loaders");  // the preload table and Lua files only
  for (int i = static_cast<int>(lua_objlen(L, -1)); i > 2; --i) {
    lua_pushnil(L);
    lua_rawseti(L, -2, i);
  }
  lua_pop(L, 2);
}

int panicToLog(lua_State* L) {
  glog.error("battle script: unprotected error: %s", lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
  return 0;
}
}  // namespace

void ScriptManager::setLimits(const Limits& limits) { g_limits = limits; }
ScriptManager::Limits ScriptManager::limits() { return g_limits; }

// The cap refuses growth only inside a call, and there only to the script's
// own work, where the refusal is a memory error that the call's protected
// mode catches. The host's pushes between calls and inside a call (the
// arguments, the bindings' results, the reports) always succeed: outside
// the protected mode an error would have nowhere to go, inside a binding it
// would unwind C++ frames.
void* ScriptManager::allocate(void* ud, void* ptr, size_t oldSize, size_t newSize) {
  auto* self = static_cast<ScriptManager*>(ud);
  if (newSize == 0) {
    std::free(ptr);
    self->memoryUsed_ -= oldSize;
    return nullptr;
  }
  if (newSize > oldSize && self->callDepth_ > 0 && !luabind::inHostCode() &&
      self->memoryUsed_ - oldSize + newSize > g_limits.memoryBytes) {
    return nullptr;
  }
  void* block = std::realloc(ptr, newSize);
  if (block != nullptr) self->memoryUsed_ = self->memoryUsed_ - oldSize + newSize;
  return block;
}

void ScriptManager::budgetHook(lua_State* L, lua_Debug* ar) {
  (void)ar;
  // From now on every instruction raises, so that no pcall of the script
  // can swallow the error and run on.
  lua_sethook(L, &ScriptManager::budgetHook, LUA_MASKCOUNT, 1);
  luaL_error(L, "battle script: the call ran past its budget of %d instructions", g_limits.instructionsPerCall);
}

ScriptManager::CallBudget::CallBudget(ScriptManager* manager) : manager_(manager) {
  if (manager_->callDepth_++ == 0 && manager_->scriptState_ != nullptr) {
    lua_sethook(manager_->scriptState_, &ScriptManager::budgetHook, LUA_MASKCOUNT,
                g_limits.instructionsPerCall > 0 ? g_limits.instructionsPerCall : 1);
  }
}

ScriptManager::CallBudget::~CallBudget() {
  if (--manager_->callDepth_ == 0 && manager_->scriptState_ != nullptr) {
    lua_sethook(manager_->scriptState_, nullptr, 0, 0);
  }
}

ScriptManager* ScriptManager::Instance() {
  if (!instance_) instance_ = new ScriptManager();
  return instance_;
}

void ScriptManager::Destroy() {
  delete instance_;
  instance_ = nullptr;
}

namespace {
// Every manager alive, the process-wide one and the scripts' own.
// Never destroyed: a State may end after the static objects have.
std::vector<ScriptManager*>& liveManagers() {
  static auto* managers = new std::vector<ScriptManager*>();
  return *managers;
}
}  // namespace

ScriptManager::ScriptManager() {
  LuaToCppBattle::RegisterFuncs();
  liveManagers().push_back(this);
}

void ScriptManager::forgetGameState(const State* state) {
  for (ScriptManager* m : liveManagers()) {
    if (m->gameState_ == state) m->gameState_ = nullptr;
  }
}

ScriptManager::~ScriptManager() {
  auto& managers = liveManagers();
  managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
  if (scriptState_) lua_close(scriptState_);
  scriptState_ = nullptr;
  luaFuncNames_.clear();
}

void ScriptManager::load(const char* prefix, FileLoader* loader) {
  pathPrefix_ = prefix != nullptr ? prefix : "";
  fileLoader_ = loader;
  reload();
}

void ScriptManager::reload() {
  if (scriptState_) lua_close(scriptState_);
  memoryUsed_ = 0;
  scriptState_ = lua_newstate(&ScriptManager::allocate, this);
  luaFuncNames_.clear();
  if (!scriptState_) {
    glog.error("ScriptManager::reload: cannot create a Lua state");
    return;
  }
  lua_atpanic(scriptState_, &panicToLog);
  luaL_openlibs(scriptState_);
  withoutBudgetEscapes(scriptState_);
  // The standard pattern functions run a whole match where the budget's
  // hook never fires; these count their own work.
  bounded_patterns::install(scriptState_);
  luabind::init(scriptState_);
  std::string error;
  if (!luabind::dostring(scriptState_, "collectgarbage(\"setpause\", 100)\ncollectgarbage(\"setstepmul\", 5000)",
                         &error)) {
    glog.error("ScriptManager::reload: %s", error.c_str());
  }
  loadScript(pathPrefix_ + "battle.lua");
  loadLuaFuncNames();
  registerGlobalFuncs();
  registerGlobalVars();
  Property::regist2lua(scriptState_);
  registSkillConfig();
}

void ScriptManager::loadScript(const std::string& path) {
  if (!fileLoader_ || !scriptState_) return;
  const std::string code = fileLoader_->readFile(path);
  if (code.empty()) {
    glog.error("battle script %s cannot be read: the native formulas run alone", path.c_str());
    return;
  }
  const std::string chunkName = "@" + path;
  std::string error;
  CallBudget budget(this);
  if (!luabind::dobuffer(scriptState_, code.data(), code.size(), chunkName.c_str(), &error)) {
    glog.error("battle script %s does not load: %s", path.c_str(), error.c_str());
  }
}

void ScriptManager::loadLuaFuncNames() {
  luaFuncNames_.clear();
  lua_State* L = scriptState_;
  if (!L) return;
  lua_getglobal(L, "get_battle_luafuns");
  const bool defined = lua_isfunction(L, -1);
  lua_pop(L, 1);
  if (!defined) return;
  // "_ALERT" does not exist yet, so a failure is logged here, not through it.
  const int top = lua_gettop(L);
  lua_getglobal(L, "get_battle_luafuns");
  int status;
  {
    // The limits hold for the script's run only: the reads below are the
    // host's, and no refusal may reach them.
    CallBudget budget(this);
    status = lua_pcall(L, 0, 1, 0);
  }
  if (status != 0) {
    glog.error("get_battle_luafuns failed: %s", lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
    lua_settop(L, top);
    return;
  }
  luabind::table names(L, -1);
  lua_settop(L, top);
  const int n = names.size();
  if (n > kMaxListEntries) {
    glog.error("get_battle_luafuns: a list of %d names, more than %d: the native formulas run alone", n,
               kMaxListEntries);
    return;
  }
  for (int i = 1; i <= n; ++i) {
    names.push();
    lua_rawgeti(L, -1, i);
    // Numbers count as names too (Lua turns them into their text).
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
      size_t len = 0;
      const char* s = lua_tolstring(L, -1, &len);
      luaFuncNames_[std::string(s, len)] = true;
    }
    lua_settop(L, top);
  }
}

namespace {

// "_ALERT"(text): the text verbatim as an Error line, never as a pattern.
void alertToLog(const char* text) { glog.error("%s", text); }

}  // namespace

void ScriptManager::registerRandom() {
  luabind::def(scriptState_, "BattleRandN", &BattleRandN);
  luabind::def(scriptState_, "BattleRandRange", &BattleRandRange);
  luabind::def(scriptState_, "BattleRand10K", &BattleRand10K);
}

void ScriptManager::registerGlobalFuncs() {
  if (!scriptState_) return;
  registerRandom();
  luabind::def(scriptState_, "_ALERT", &alertToLog);
}

void ScriptManager::registerGlobalVars() {
  if (!scriptState_) return;
  luabind::set(scriptState_, "Physical", static_cast<int>(DamageSchool_Physical));
  luabind::set(scriptState_, "Magic", static_cast<int>(DamageSchool_Magic));
  luabind::set(scriptState_, "TrueDamage", static_cast<int>(DamageSchool_True));
  luabind::set(scriptState_, "Heal", static_cast<int>(DamageSchool_Heal));
  luabind::set(scriptState_, "TrueHeal", static_cast<int>(DamageSchool_TrueHeal));
}

void ScriptManager::registSkillConfig() {
  lua_State* L = scriptState_;
  if (!L) return;
  luabind::class_add<SkillConfig>(L, "SkillConfig");
  // Per-level values answer at the config's current level.
#define ZELK_SKILL_GETTER(name) luabind::class_def<SkillConfig>(L, #name, &SkillConfig::name);
  ZELK_SKILL_GETTER(damage)
  ZELK_SKILL_GETTER(spar1)
  ZELK_SKILL_GETTER(spar2)
  ZELK_SKILL_GETTER(spar3)
  ZELK_SKILL_GETTER(buffid1)
  ZELK_SKILL_GETTER(buffid2)
  ZELK_SKILL_GETTER(buffid3)
  ZELK_SKILL_GETTER(buffid4)
  ZELK_SKILL_GETTER(buffid5)
  ZELK_SKILL_GETTER(buffid6)
  ZELK_SKILL_GETTER(buffch1)
  ZELK_SKILL_GETTER(buffch2)
  ZELK_SKILL_GETTER(buffch3)
  ZELK_SKILL_GETTER(buffch4)
  ZELK_SKILL_GETTER(buffch5)
  ZELK_SKILL_GETTER(buffch6)
  ZELK_SKILL_GETTER(bufftime1)
  ZELK_SKILL_GETTER(bufftime2)
  ZELK_SKILL_GETTER(bufftime3)
  ZELK_SKILL_GETTER(bufftime4)
  ZELK_SKILL_GETTER(bufftime5)
  ZELK_SKILL_GETTER(bufftime6)
  ZELK_SKILL_GETTER(bufflayernum1)
  ZELK_SKILL_GETTER(bufflayernum2)
  ZELK_SKILL_GETTER(bufflayernum3)
  ZELK_SKILL_GETTER(bufflayernum4)
  ZELK_SKILL_GETTER(bufflayernum5)
  ZELK_SKILL_GETTER(bufflayernum6)
  ZELK_SKILL_GETTER(bpar1)
  ZELK_SKILL_GETTER(bpar2)
  ZELK_SKILL_GETTER(bpar3)
  ZELK_SKILL_GETTER(bpar4)
  ZELK_SKILL_GETTER(bpar5)
  ZELK_SKILL_GETTER(bpar6)
  ZELK_SKILL_GETTER(hitp)
  ZELK_SKILL_GETTER(getId)
#undef ZELK_SKILL_GETTER
}

void ScriptManager::test() {
  FuncTime timed("ScriptManager::test", 0);
  Property p;
  Script::DoBuffProperty(p, "buffdo57013011", std::vector<int>{10, 20, 30, 40});
}

}  // namespace zelkbattle
