#include "battle/lua/lua_battle_runtime.h"

#include <cstdio>
#include <cstring>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>

#include "platform/scripthost/binding_registry.h"
#include "platform/scripthost/type_name_maps.h"

namespace zelklua {
namespace {

// Registry keys: addresses of these bytes, pushed as light user data.
char kCache;       // light pointer -> datum (weak values)
char kMetatables;  // class id -> metatable

lua_State* g_host = nullptr;
// Counts the changes of g_host: what was taken under one host (a function
// reference) names nothing under the next, even a state at the same address.
uint64_t g_hostGeneration = 0;

// States the module handed to Lua: the driver destroys States as its history
// moves on (and on rewinds), so their boxes are cleared when they go.
std::unordered_set<const void*>& watchedStates() {
  static std::unordered_set<const void*> set;
  return set;
}

// Results that `fill` gave a State the script holds, with that State; the
// State's end marks the entry (the result's pointer then names nothing).
struct FilledState {
  const zelkbattle::State* state;
  bool gone;
};
std::unordered_map<const zelkbattle::ProgressResult*, FilledState>& filledStates() {
  static std::unordered_map<const zelkbattle::ProgressResult*, FilledState> map;
  return map;
}

void stateReleased(zelkbattle::State* s) {
  if (g_host == nullptr || watchedStates().erase(s) == 0) return;
  forgetObject(g_host, s);
  for (auto& [result, filled] : filledStates()) {
    if (filled.state == s) filled.gone = true;
  }
}

int g_handlerDepth = 0;

// The driver's members that Lua may hold end with it; the States the
// script made for it (State:new, cloneNext) outlive it without an owner.
void forgetCoreParts(lua_State* L, zelkbattle::BattleCore* core) {
  const std::vector<zelkbattle::State*>& history = core->getStates();
  for (const void* p : watchedStates()) {
    auto* s = static_cast<zelkbattle::State*>(const_cast<void*>(p));
    if (s->owner() == core && std::find(history.begin(), history.end(), s) == history.end()) s->setOwner(nullptr);
  }
  zelkbattle::ProgressResult* result = core->getProgressResult();
  filledStates().erase(result);
  forgetObject(L, result, kOwnerEnded);
  forgetObject(L, core->getEventEmitter(), kOwnerEnded);
  for (zelkbattle::Signal* s : {core->getProcessedSignal(), core->getRewindedSignal(), core->getFastForwardSignal(),
                                core->getSyncStateSignal()}) {
    forgetObject(L, s, kOwnerEnded);
  }
}

// __gc of a sentinel in the registry: the Lua state is closing.
int hostClosing(lua_State* L) {
  if (L == g_host || g_host == nullptr) {
    g_host = nullptr;
    ++g_hostGeneration;
    watchedStates().clear();
    filledStates().clear();
    zelkbattle::State::releaseHook = nullptr;
  }
  return 0;
}

std::unordered_map<std::type_index, int>& typeClasses() {
  static std::unordered_map<std::type_index, int> map;
  return map;
}

void pushPrivate(lua_State* L, char* key) {  // [-0, +1]
  lua_pushlightuserdata(L, key);
  lua_rawget(L, LUA_REGISTRYINDEX);
}

int absIndex(lua_State* L, int idx) { return (idx < 0 && idx > LUA_REGISTRYINDEX) ? lua_gettop(L) + idx + 1 : idx; }

const char* typeOf(int cls) { return cls >= 0 && cls < kClassCount ? kLuaTypes[cls] : "?"; }

// __gc of every battle class: an owned object goes with its class's
// destructor; a borrowed one stays with the battle.
int collect(lua_State* L) {
  auto* b = static_cast<BattleBox*>(lua_touserdata(L, 1));
  if (b == nullptr || lua_objlen(L, 1) != sizeof(BattleBox) || b->magic != kBoxMagic) return 0;
  void* p = b->ptr;
  bool owned = b->gcOwned && p != nullptr && b->deleter != nullptr;
  b->ptr = nullptr;
  b->gcOwned = false;
  if (p != nullptr) {
    // Drop the cache entry unless it already names a newer datum.
    pushPrivate(L, &kCache);
    lua_pushlightuserdata(L, p);
    lua_rawget(L, -2);
    bool same = lua_rawequal(L, -1, 1) != 0;
    lua_pop(L, 1);
    if (same) {
      lua_pushlightuserdata(L, p);
      lua_pushnil(L);
      lua_rawset(L, -3);
    }
    lua_pop(L, 1);
  }
  if (owned) {
    if (b->cls == C_BattleCore) forgetCoreParts(L, static_cast<zelkbattle::BattleCore*>(p));
    if (b->cls == C_ProgressResult) filledStates().erase(static_cast<zelkbattle::ProgressResult*>(p));
    b->deleter(p);
  }
  return 0;
}

int toString(lua_State* L) {
  auto* b = static_cast<BattleBox*>(lua_touserdata(L, 1));
  lua_pushfstring(L, "%s: %p", typeOf(b != nullptr ? b->cls : -1), b != nullptr ? b->ptr : nullptr);
  return 1;
}

void pushMetatable(lua_State* L, int cls) {  // [-0, +1]
  pushPrivate(L, &kMetatables);
  lua_rawgeti(L, -1, cls + 1);
  lua_remove(L, -2);
}

}  // namespace

lua_State* hostState() { return g_host; }
uint64_t hostGeneration() { return g_hostGeneration; }

BattleBox* toBoxSlow(lua_State* L, int idx) {
  idx = absIndex(L, idx);
  lua_getfield(L, idx, ".c_instance");
  BattleBox* b = nullptr;
  if (lua_type(L, -1) == LUA_TUSERDATA) {
    auto* p = static_cast<BattleBox*>(lua_touserdata(L, -1));
    if (lua_objlen(L, -1) == sizeof(BattleBox) && p->magic == kBoxMagic) b = p;
  }
  // The datum stays referenced by the table, so the box outlives the pop.
  lua_pop(L, 1);
  return b;
}

void badReceiver(lua_State* L, scripthost::ScriptError& err, const BattleBox* b, int cls, const char* label) {
  (void)L;
  if (b == nullptr) {
    err.set("%s: the receiver is not a %s (call it with ':' on an object)", label, typeOf(cls));
  } else if (!derivesFrom(b->cls, cls)) {
    err.set("%s: the receiver is a %s, not a %s", label, typeOf(b->cls), typeOf(cls));
  } else {
    deadArgument(err, b);
  }
}

void deadArgument(scripthost::ScriptError& err, const BattleBox* b) {
  if (b->ptr == nullptr && b->handedOver) {
    err.set("%s object was handed to the battle and cannot be used from the script any more", typeOf(b->cls));
  } else if (b->ptr == nullptr && b->gone == kOwnerEnded) {
    err.set("%s object is gone: the battle or store that owned it was released after this value was handed out",
            typeOf(b->cls));
  } else if (b->ptr == nullptr && b->gone == kLentOnly) {
    err.set("%s object is gone: it was lent to a handler for that call only, and the call has returned",
            typeOf(b->cls));
  } else if (b->ptr == nullptr) {
    err.set("%s object was released and cannot be used any more", typeOf(b->cls));
  } else if (b->genWord == &zelkbattle::BattleConfig::recordEpoch) {
    err.set("%s object is gone: the configuration store was reloaded or destroyed after this value was handed out",
            typeOf(b->cls));
  } else {
    err.set("%s object is gone: the battle recycled it after this value was handed out", typeOf(b->cls));
  }
}

bool readEventArray(lua_State* L, int idx, std::vector<zelkbattle::EmitParam*>* out) {
  if (out == nullptr || !lua_istable(L, idx)) return false;
  idx = absIndex(L, idx);
  // The length is a border, not a count: thirty keys can claim 2^29, which
  // would be walked one index at a time (by fill three times over).
  size_t n = lua_objlen(L, idx);
  if (n > scripthost::kMaxIntListEntries) return false;
  std::vector<zelkbattle::EmitParam*> read;
  for (size_t i = 1; i <= n; ++i) {
    lua_rawgeti(L, idx, static_cast<int>(i));
    if (lua_type(L, -1) == LUA_TUSERDATA) {
      BattleBox* b = toBox(L, -1);
      if (b == nullptr || !derivesFrom(b->cls, C_EmitParam) || !isLive(b)) {
        lua_pop(L, 1);
        return false;
      }
      read.push_back(castTo<zelkbattle::EmitParam>(b->ptr, b->cls));
    }
    lua_pop(L, 1);
  }
  out->insert(out->end(), read.begin(), read.end());
  return true;
}

bool readSkillTable(lua_State* L, int idx, std::map<int, zelkbattle::Skill*>* out) {
  if (out == nullptr || !lua_istable(L, idx)) return false;
  idx = absIndex(L, idx);
  std::map<int, zelkbattle::Skill*> read;
  lua_pushnil(L);
  while (lua_next(L, idx) != 0) {
    // Only a real number key is read (lua_tonumber would turn a string key
    // into a number in place and break the walk).
    if (lua_type(L, -2) == LUA_TNUMBER && lua_type(L, -1) == LUA_TUSERDATA) {
      BattleBox* b = toBox(L, -1);
      if (b == nullptr || !derivesFrom(b->cls, C_Skill)) {
        lua_pop(L, 2);
        return false;
      }
      if (isLive(b)) read.emplace(scripthost::saturateToInt32(lua_tonumber(L, -2)), castTo<zelkbattle::Skill>(b->ptr, b->cls));
    }
    lua_pop(L, 1);
  }
  for (const auto& entry : read) out->insert(entry);
  return true;
}

bool readSkillMap(lua_State* L, int idx, zelkbattle::SkillMap* out) {
  std::map<int, zelkbattle::Skill*> read;
  if (out == nullptr || !readSkillTable(L, idx, &read)) return false;
  *out = zelkbattle::SkillMap(read.begin(), read.end());
  return true;
}

void handOverSkills(lua_State* L, int idx) {
  if (!lua_istable(L, idx)) return;
  idx = absIndex(L, idx);
  lua_pushnil(L);
  while (lua_next(L, idx) != 0) {
    if (lua_type(L, -2) == LUA_TNUMBER && lua_type(L, -1) == LUA_TUSERDATA) {
      BattleBox* b = toBox(L, -1);
      if (b != nullptr && b->mine) handOver(L, -1);
    }
    lua_pop(L, 1);
  }
}

void pushBattleObject(lua_State* L, void* ptr, int cls, const uint32_t* genWord) {
  if (ptr == nullptr) {
    lua_pushnil(L);
    return;
  }
  if (genWord == nullptr) genWord = generationWord(cls, ptr);
  pushPrivate(L, &kCache);
  int cache = lua_gettop(L);
  lua_pushlightuserdata(L, ptr);
  lua_rawget(L, cache);
  if (lua_type(L, -1) == LUA_TUSERDATA) {
    auto* b = static_cast<BattleBox*>(lua_touserdata(L, -1));
    bool fresh = genWord == b->genWord && (genWord == nullptr || *genWord == b->gen);
    if (b->ptr == ptr && fresh) {
      if (b->cls != cls && !derivesFrom(b->cls, cls) && derivesFrom(cls, b->cls)) {
        pushMetatable(L, cls);
        lua_setmetatable(L, -2);
        b->cls = static_cast<uint8_t>(cls);
      }
      if (b->cls == cls || derivesFrom(b->cls, cls)) {
        lua_remove(L, cache);
        return;
      }
    }
    // A stale box (recycled block) or an unrelated class at the same
    // address: the old datum stays as it is and a new one takes the slot.
  }
  lua_pop(L, 1);
  auto* b = static_cast<BattleBox*>(lua_newuserdata(L, sizeof(BattleBox)));
  b->ptr = ptr;
  b->genWord = genWord;
  b->gen = genWord != nullptr ? *genWord : 0;
  b->magic = kBoxMagic;
  b->cls = static_cast<uint8_t>(cls);
  b->gcOwned = false;
  b->mine = false;
  b->handedOver = false;
  b->gone = kNotGone;
  b->deleter = nullptr;
  pushMetatable(L, cls);
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, ptr);
  lua_pushvalue(L, -2);
  lua_rawset(L, cache);
  lua_remove(L, cache);
  if (cls == C_State) watchedStates().insert(ptr);
}

namespace detail {
TypeSlot typeSlots[kTypeSlots];
}  // namespace detail

namespace {
// The class of a registered native type by its type_info's address. A later
// registration of the same type wins, as in typeClasses(), also for the
// slots of other type_info objects of that type.
void addTypeSlot(const std::type_info* type, int cls) {
  for (detail::TypeSlot& slot : detail::typeSlots) {
    if (slot.type != nullptr && *slot.type == *type) slot.cls = cls;
  }
  for (size_t i = detail::typeSlotOf(type);; i = (i + 1) & (detail::kTypeSlots - 1)) {
    detail::TypeSlot& slot = detail::typeSlots[i];
    if (slot.type == nullptr || slot.type == type) {
      slot = {type, cls};
      return;
    }
  }
}
}  // namespace

int classOfTypeByName(const std::type_info& type) {
  auto& map = typeClasses();
  auto it = map.find(std::type_index(type));
  if (it != map.end()) return it->second;
  // A type another registration mapped (the maps are process-wide).
  const char* lua = scripthost::TypeNameMaps::luaTypeOf(type);
  if (lua == nullptr) return -1;
  for (int c = 0; c < kClassCount; ++c) {
    if (std::strcmp(kLuaTypes[c], lua) == 0) return c;
  }
  return -1;
}

void pushOwnedRaw(lua_State* L, void* p, int cls, void (*deleter)(void*)) {
  pushBattleObject(L, p, cls, generationWord(cls, p));
  if (BattleBox* b = toBox(L, -1)) {
    // A record the script made is its own: no store's reload ends it.
    if (b->genWord == &zelkbattle::BattleConfig::recordEpoch) b->genWord = nullptr;
    b->gcOwned = true;
    b->mine = true;
    b->deleter = deleter;
  }
}

void pushEvent(lua_State* L, zelkbattle::EmitParam* e, int cls) {
  void* q = castFrom<zelkbattle::EmitParam>(e, cls);
  pushBattleObject(L, q, cls, &zelkbattle::ProgressResult::eventEpoch);
}

void handOver(lua_State* L, int idx) {
  BattleBox* b = toBox(L, idx);
  if (b == nullptr || b->ptr == nullptr) return;
  clearBox(L, idx);
  b->handedOver = true;
}

void markMine(lua_State* L, int idx) {
  if (BattleBox* b = toBox(L, idx)) b->mine = true;
}

bool mayEnd(lua_State* L, scripthost::ScriptError& err, const char* label) {
  BattleBox* b = toBox(L, 1);
  if (b != nullptr && b->mine) return outsideHandlers(err, label);
  err.set("%s: this %s belongs to the battle (or to the configuration store), not to the script", label,
          typeOf(b != nullptr ? b->cls : -1));
  return false;
}

bool giveOver(lua_State* L, scripthost::ScriptError& err, const char* label, int idx) {
  BattleBox* b = toBox(L, idx);
  if (b == nullptr || b->ptr == nullptr) return true;  // nil: nothing passes
  if (!b->mine) {
    err.set("%s: argument %d, this %s, belongs to the battle or to another object; only an object the script "
            "made (new, create) can be given",
            label, idx - 1, typeOf(b->cls));
    return false;
  }
  handOver(L, idx);
  return true;
}

HandlerScope::HandlerScope() { ++g_handlerDepth; }
HandlerScope::~HandlerScope() { --g_handlerDepth; }

bool outsideHandlers(scripthost::ScriptError& err, const char* label) {
  if (g_handlerDepth == 0) return true;
  err.set("%s: cannot be called from inside a battle handler (the battle is in the middle of the call that ran the "
          "handler); call it after that call returns",
          label);
  return false;
}

bool storeMayChange(scripthost::ScriptError& err, const char* label, const zelkbattle::BattleConfig* store) {
  if (store != nullptr && store != zelkbattle::BattleConfig::getInstance()) return true;
  const auto& live = zelkbattle::BattleCore::liveCores();
  if (live.empty()) return true;
  std::string ids;
  for (const zelkbattle::BattleCore* core : live) {
    if (ids.size() > 200) {
      ids += ", ...";
      break;
    }
    ids += ids.empty() ? "\"" : ", \"";
    ids += core->getBattleId();
    ids += '"';
  }
  err.set("%s: the configuration store is in use by %d live battle(s) (%s): release them first", label,
          static_cast<int>(live.size()), ids.c_str());
  return false;
}

void destroyStore(lua_State* L, scripthost::ScriptError& err, zelkbattle::BattleConfig* store) {
  if (store != zelkbattle::BattleConfig::getInstance()) {
    BattleBox* b = toBox(L, 1);
    if (b == nullptr || !b->gcOwned) {
      err.set("battle.BattleConfig:destory: this store belongs to another object, not to the script");
      return;
    }
    clearBox(L, 1);
    delete store;
    return;
  }
  if (!storeMayChange(err, "battle.BattleConfig:destory", store)) return;
  forgetObject(L, store, kOwnerEnded);
  zelkbattle::BattleConfig::destory();
}

void destroyResConfig(lua_State* L, ::BattleResConfig* res) {
  forgetObject(L, zelkbattle::BattleConfig::getInstance(), kOwnerEnded);
  res->destroy();
}

void releaseCore(lua_State* L, zelkbattle::BattleCore* core) {
  forgetCoreParts(L, core);
  zelkbattle::BattleCore::release(core);
}

void noteFilledState(zelkbattle::ProgressResult* result, zelkbattle::State* state) {
  if (state == nullptr) {
    filledStates().erase(result);
  } else {
    filledStates()[result] = FilledState{state, false};
  }
}

void pushResultState(lua_State* L, scripthost::ScriptError& err, zelkbattle::ProgressResult* result) {
  auto it = filledStates().find(result);
  if (it != filledStates().end() && it->second.state != result->state) {
    filledStates().erase(it);  // refilled by its driver since
  } else if (it != filledStates().end() && it->second.gone) {
    err.set("battle.ProgressResult:getState: the battle.State given to fill is gone: it was released or collected "
            "after the call");
    return;
  }
  pushBattleObject(L, ptrOf(result->state), C_State);
}

void clearBox(lua_State* L, int idx) {
  BattleBox* b = toBox(L, idx);
  if (b == nullptr) return;
  void* p = b->ptr;
  b->ptr = nullptr;
  b->gcOwned = false;
  b->mine = false;
  if (p != nullptr) {
    pushPrivate(L, &kCache);
    lua_pushlightuserdata(L, p);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }
}

void forgetObject(lua_State* L, void* ptr, Gone why) {
  if (ptr == nullptr) return;
  pushPrivate(L, &kCache);
  lua_pushlightuserdata(L, ptr);
  lua_rawget(L, -2);
  if (lua_type(L, -1) == LUA_TUSERDATA) {
    if (BattleBox* b = toBox(L, -1); b != nullptr && b->ptr == ptr) {
      clearBox(L, -1);
      b->gone = why;
    }
  }
  lua_pop(L, 2);
}

}  // namespace zelklua

using zelklua::kClasses;
using zelklua::kClassTableSize;

int register_all_battle(lua_State* L) {
  using scripthost::BindingRegistry;
  BindingRegistry::open(L);
  if (zelklua::g_host != L) {
    zelklua::g_host = L;
    ++zelklua::g_hostGeneration;
    zelklua::watchedStates().clear();
    zelkbattle::State::releaseHook = &zelklua::stateReleased;
    lua_newuserdata(L, 1);
    lua_newtable(L);
    lua_pushcfunction(L, zelklua::hostClosing);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, "zelk.battle.host");
  }
  for (char* key : {&zelklua::kCache, &zelklua::kMetatables}) {
    lua_pushlightuserdata(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    bool exists = lua_istable(L, -1);
    lua_pop(L, 1);
    if (exists) continue;
    lua_pushlightuserdata(L, key);
    lua_newtable(L);
    if (key == &zelklua::kCache) {
      lua_newtable(L);
      lua_pushliteral(L, "v");
      lua_setfield(L, -2, "__mode");
      lua_setmetatable(L, -2);
    }
    lua_rawset(L, LUA_REGISTRYINDEX);
  }

  // Each class's metatable collects and prints its values itself, and is
  // kept by class id for the pushes.
  scripthost::registerModule(L, "battle", kClasses, kClassTableSize, nullptr, scripthost::ClassNames::ByField,
                             +[](lua_State* L, const zelklua::ClassEntry& c) {
                               lua_pushcfunction(L, zelklua::collect);
                               lua_setfield(L, -2, "__gc");
                               lua_pushcfunction(L, zelklua::toString);
                               lua_setfield(L, -2, "__tostring");
                               zelklua::pushPrivate(L, &zelklua::kMetatables);
                               lua_pushvalue(L, -2);
                               lua_rawseti(L, -2, c.cls + 1);
                               lua_pop(L, 1);
                               zelklua::typeClasses()[std::type_index(*c.native)] = c.cls;
                               zelklua::addTypeSlot(c.native, c.cls);
                             });
  return 1;
}
