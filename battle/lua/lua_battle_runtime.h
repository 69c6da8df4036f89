// Internal: the boxes and conversions under the Lua module `battle` - what
// the generated bindings (gen_bindings.py) and the hand-written ones call.
//
// A battle object reaches Lua as a full user datum, a `BattleBox`, with the
// metatable of its class (declared through the script host's registry, so
// method lookup follows the class tree and other modules' checks see the
// super types). The box adds what the script host's own boxes lack:
//   - the class id, so a receiver or argument is checked against the class
//     and its bases with one mask test;
//   - the object's generation: pooled objects (units, buffs, projectiles)
//     and the event records of progress results are recycled while Lua may
//     still hold them; a box remembers the generation word of its object at
//     push time and a call on a box whose word has moved on raises an error
//     naming the class instead of reaching whatever now uses the memory
//     (the driver's States are not pooled: their boxes are cleared when the
//     State is destroyed, through State::releaseHook);
//   - ownership: `gcOwned` (made with `new`: the collector deletes it with
//     the class's own destructor) and `mine` (the script may end it with
//     release/destroy). Calls that hand an object to the battle clear its box;
//     ending an object clears its box, so a later call raises an error;
//   - why a cleared box is empty (`handedOver`, `gone`), for the error text.
//
// One datum per native pointer (a weak cache), so pushing the same object
// twice gives the same Lua value. Main thread only. Stack effects are noted
// as [-pop, +push].
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <lua.hpp>

#include "battle/lua/lua_battle_classes.h"
#include "platform/scripthost/module_table.h"
#include "platform/scripthost/script_error.h"
#include "platform/scripthost/value_conversion.h"

namespace zelklua {

inline constexpr uint32_t kBoxMagic = 0x7a656c6bu;  // "zelk"

struct BattleBox {
  void* ptr;  // first, where the script host's own boxes keep their pointer
  const uint32_t* genWord;
  uint32_t gen;
  uint32_t magic;
  uint8_t cls;
  bool gcOwned;
  bool mine;
  bool handedOver;  // cleared because the script handed the object to the battle
  uint8_t gone;     // a Gone: cleared because what owned the object ended it
  void (*deleter)(void*);
};

// Why the box of an object that the script did not end was cleared.
enum Gone : uint8_t {
  kNotGone = 0,
  kOwnerEnded = 1,  // its battle (or the configuration store) was released
  kLentOnly = 2,    // lent to a handler for the call, and the call returned
};

// The class-table records and the conversions every generated module shares.
using scripthost::MethodEntry;
using ClassEntry = scripthost::ModuleClassEntry<ClassId>;
using scripthost::ptrOf;
using scripthost::pushString;
extern const ClassEntry kClasses[];
extern const size_t kClassTableSize;

// ---- reading ----

BattleBox* toBoxSlow(lua_State* L, int idx);  // tables with ".c_instance"
SCRIPTHOST_HOT BattleBox* toBox(lua_State* L, int idx) {
  // Full and light user data give a pointer; only a full datum of a box's
  // size can be a box (a light one has length 0).
  if (auto* b = static_cast<BattleBox*>(lua_touserdata(L, idx))) {
    return lua_objlen(L, idx) == sizeof(BattleBox) && b->magic == kBoxMagic ? b : nullptr;
  }
  return lua_type(L, idx) == LUA_TTABLE ? toBoxSlow(L, idx) : nullptr;
}
SCRIPTHOST_HOT bool isLive(const BattleBox* b) {
  return b->ptr != nullptr && (b->genWord == nullptr || *b->genWord == b->gen);
}

// Fills err for a receiver that is missing, of another class, released or
// stale.
SCRIPTHOST_COLD void badReceiver(lua_State* L, scripthost::ScriptError& err, const BattleBox* b, int cls,
                                 const char* label);
// Fills err for an object argument that was released or is stale.
SCRIPTHOST_COLD void deadArgument(scripthost::ScriptError& err, const BattleBox* b);

// The object at position 1, or null with err filled.
template <class T>
SCRIPTHOST_HOT T* receiver(lua_State* L, scripthost::ScriptError& err, int cls, const char* label) {
  BattleBox* b = toBox(L, 1);
  if (__builtin_expect(b != nullptr && derivesFrom(b->cls, cls) && isLive(b), 1)) return castTo<T>(b->ptr, b->cls);
  badReceiver(L, err, b, cls, label);
  return nullptr;
}

// An object argument: nil gives null; a box of the class or a derived one
// gives its object; anything else is refused. A dead box fills err (its text
// wins over the caller's invalid-arguments text).
template <class T>
SCRIPTHOST_HOT bool readObject(lua_State* L, int idx, int cls, T** out, scripthost::ScriptError& err) {
  if (lua_isnil(L, idx)) {
    *out = nullptr;
    return true;
  }
  BattleBox* b = toBox(L, idx);
  if (b == nullptr || !derivesFrom(b->cls, cls)) return false;
  if (!isLive(b)) {
    deadArgument(err, b);
    return false;
  }
  *out = castTo<T>(b->ptr, b->cls);
  return true;
}

// An array of event records: t[1] .. t[#t]; non-user-data entries are left
// out, a user datum that is no event record refuses the whole array, and so
// does a length past scripthost::kMaxIntListEntries.
bool readEventArray(lua_State* L, int idx, std::vector<zelkbattle::EmitParam*>* out);

// A table of skills into a map (Unit:setSkills, Unit:setItemSkills): every
// pair whose key is a number (truncated to an integer) and whose value is a
// live skill box goes in unless its key is already there; pairs of other
// keys or of non-user-data values are left out. False when the value is no
// table, or when a value is a user datum of another class.
bool readSkillTable(lua_State* L, int idx, std::map<int, zelkbattle::Skill*>* out);

// ---- pushing ----

// The box of ptr under class cls: the cached one when it still names this
// object (re-typed when cls derives from its class), else a fresh one.
// genWord: the word whose moving on ends the object; by default the pool
// block's for pooled classes, none for the others. nil for null. [-0, +1]
void pushBattleObject(lua_State* L, void* ptr, int cls, const uint32_t* genWord = nullptr);

// The module class of an object's run-time type; -1 when none is registered.
// The registered classes' own type_info objects are found by address in a
// small table filled at registration (one multiply and a compare or two per
// object); any other type_info - a type of another shared object, a type no
// class names - goes by name as before (classOfTypeByName).
namespace detail {
struct TypeSlot {
  const std::type_info* type;
  int cls;
};
inline constexpr size_t kTypeSlots = 256;  // a power of two, four times kClassCount: probes are rare
static_assert(kTypeSlots >= 4 * kClassCount);
extern TypeSlot typeSlots[kTypeSlots];
SCRIPTHOST_HOT size_t typeSlotOf(const std::type_info* type) {
  return static_cast<size_t>((reinterpret_cast<uintptr_t>(type) >> 3) * 0x9e3779b97f4a7c15ull >> 56) &
         (kTypeSlots - 1);
}
}  // namespace detail
int classOfTypeByName(const std::type_info& type);
SCRIPTHOST_HOT int classOfType(const std::type_info& type) {
  for (size_t i = detail::typeSlotOf(&type);; i = (i + 1) & (detail::kTypeSlots - 1)) {
    const detail::TypeSlot& slot = detail::typeSlots[i];
    if (slot.type == &type) return slot.cls;
    if (slot.type == nullptr) return classOfTypeByName(type);
  }
}

// A non-null p under class cls: as cls's native type where p converts to
// it, else as it is; the generation word is read at the address pushed.
template <class T>
inline void pushBattleObjectAs(lua_State* L, T* p, int cls) {
  void* q = castFrom<T>(p, cls);
  if (q == nullptr) q = static_cast<void*>(p);
  pushBattleObject(L, q, cls, generationWord(cls, q));
}

// Under the module class of the object's run-time type when the class has
// virtual functions and that type is registered, else under defaultCls.
template <class T>
inline void pushBattleObjectByType(lua_State* L, T* p, int defaultCls) {
  if (p == nullptr) {
    lua_pushnil(L);
    return;
  }
  if constexpr (std::is_polymorphic_v<T>) {
    int cls = classOfType(typeid(*p));
    if (cls >= 0 && cls != defaultCls && castFrom<T>(p, cls) != nullptr) {
      pushBattleObjectAs(L, p, cls);
      return;
    }
  }
  pushBattleObjectAs(L, p, defaultCls);
}

// A new object owned by the Lua collector (deleted with T's destructor) and
// by the script. [-0, +1]
template <class T>
void deleteAs(void* p) {
  delete static_cast<T*>(p);
}
void pushOwnedRaw(lua_State* L, void* p, int cls, void (*deleter)(void*));
template <class T>
inline void pushOwned(lua_State* L, T* p, int cls) {
  pushOwnedRaw(L, castFrom<T>(p, cls), cls, &deleteAs<T>);
}

inline void pushBytes(lua_State* L, const std::string& s) { lua_pushlstring(L, s.data(), s.size()); }
template <class C>
inline void pushIntArray(lua_State* L, const C& values) {
  lua_createtable(L, static_cast<int>(values.size()), 0);
  int i = 0;
  for (auto v : values) {
    lua_pushnumber(L, static_cast<lua_Number>(v));
    lua_rawseti(L, -2, ++i);
  }
}

// One Lua type for all elements: the first non-null element's (its run-time
// class for classes with virtual functions, elemCls otherwise); elements
// before the first registered one are left out; no holes. [-0, +1]
template <class T>
inline int arrayClass(T* p, int elemCls) {
  if constexpr (std::is_polymorphic_v<T>) {
    int cls = classOfType(typeid(*p));
    return cls >= 0 && castFrom<T>(p, cls) != nullptr ? cls : -1;
  } else {
    (void)p;
    return elemCls;
  }
}
template <class C>
inline void pushBattleArray(lua_State* L, const C& items, int elemCls) {
  lua_createtable(L, static_cast<int>(items.size()), 0);
  int cls = -1;
  int index = 0;
  for (auto* p : items) {
    if (p == nullptr) continue;
    if (cls < 0) cls = arrayClass(p, elemCls);
    if (cls < 0) continue;
    pushBattleObjectAs(L, ptrOf(p), cls);
    lua_rawseti(L, -2, ++index);
  }
}
// Keyed by the map's key, in ascending order. [-0, +1]
template <class M>
inline void pushBattleTable(lua_State* L, const M& items, int elemCls) {
  lua_createtable(L, 0, static_cast<int>(items.size()));
  int cls = -1;
  for (const auto& [key, p] : items) {
    if (p == nullptr) continue;
    if (cls < 0) cls = arrayClass(p, elemCls);
    if (cls < 0) continue;
    pushBattleObjectAs(L, ptrOf(p), cls);
    lua_rawseti(L, -2, static_cast<int>(key));
  }
}
// The entity map of a state: each entry under its own run-time class;
// entries of unregistered classes are left out. [-0, +1]
template <class M>
inline void pushEntityTable(lua_State* L, const M& items) {
  lua_createtable(L, 0, static_cast<int>(items.size()));
  for (const auto& [key, p] : items) {
    if (p == nullptr) continue;
    const int cls = classOfType(typeid(*p));
    if (cls < 0) continue;
    pushBattleObjectAs(L, p, cls);  // the class found once
    lua_rawseti(L, -2, static_cast<int>(key));
  }
}

// Event records of progress results: valid until a result is cleared.
void pushEvent(lua_State* L, zelkbattle::EmitParam* e, int cls);

// ---- ownership ----

// The object at idx passes to the battle, which may end it at any step: its
// box no longer owns it and reads as handed over (a later use raises an
// error instead of reaching an object the battle may have deleted); pushes
// of the object from the battle make a fresh box. [-0, +0]
void handOver(lua_State* L, int idx);
// The object at idx is the script's to end (results of create/Create and
// of the command makers, the glue singletons). [-0, +0]
void markMine(lua_State* L, int idx);
// True when the receiver may be ended by the script (and no battle handler
// runs: see outsideHandlers); else fills err.
bool mayEnd(lua_State* L, scripthost::ScriptError& err, const char* label);
// The object at idx passes to the battle (take) when the script owns it;
// an object that belongs to the battle or to another object is refused with
// err filled (two owners would end it twice). [-0, +0]
bool giveOver(lua_State* L, scripthost::ScriptError& err, const char* label, int idx);
// The object of the box at idx is gone: the box reads as released. [-0, +0]
void clearBox(lua_State* L, int idx);
// The same for whatever box names ptr (the object was ended natively);
// `why` names the reason a later use reads.
void forgetObject(lua_State* L, void* ptr, Gone why = kNotGone);

// A process-wide instance ends (Destroy): its box reads as gone. [-0, +0]
template <class T>
void endInstance(lua_State* L, T* instance, void (*destroy)()) {
  forgetObject(L, static_cast<void*>(instance), kOwnerEnded);
  destroy();
}

// ---- calls into the battle from its own handlers ----
//
// Signal and state-machine handlers run inside the native call that
// dispatched them (a step of `progress`, a transition of a skill), on the
// same Lua state. From there a script must not pull the ground from under
// that call: no battle is stepped, released or rewound, no shared state
// machine destroyed, no object ended. Such calls are refused with an error
// (deferring them would leave the script's next line on a battle that
// silently has not moved, or on an object that is already promised away).

// Marks a handler running for its lifetime (nested handlers count).
class HandlerScope {
 public:
  HandlerScope();
  ~HandlerScope();
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;
};
// True outside every handler; else fills err naming the call.
bool outsideHandlers(scripthost::ScriptError& err, const char* label);

// ---- the configuration store under live battles ----

// True when `store` (null: the process-wide one) may drop its records: it
// is not the process-wide store, or no battle lives; else fills err naming
// the live battles. Records of the store are values of epoch classes and
// go stale with BattleConfig::recordEpoch.
bool storeMayChange(scripthost::ScriptError& err, const char* label, const zelkbattle::BattleConfig* store);
// BattleConfig:destory: the process-wide store ends (when no battle lives);
// a store the script made ends itself, never the shared one.
void destroyStore(lua_State* L, scripthost::ScriptError& err, zelkbattle::BattleConfig* store);
// BattleResConfig:destroy: ends the store and the object; the store's box
// reads as gone.
void destroyResConfig(lua_State* L, ::BattleResConfig* res);

// ---- the driver's own objects ----

// BattleCore:release: the driver's result, emitter and signals go with it;
// their boxes read as gone.
void releaseCore(lua_State* L, zelkbattle::BattleCore* core);
// ProgressResult:getState: the State of the result, or an error when the
// State given to `fill` was destroyed since. [-0, +1]
void pushResultState(lua_State* L, scripthost::ScriptError& err, zelkbattle::ProgressResult* result);
// ProgressResult:fill was given `state`: it is watched for its end.
void noteFilledState(zelkbattle::ProgressResult* result, zelkbattle::State* state);

// ---- the unit, skill and configuration classes ----

// A new pooled object (a unit, skill or projectile made with `new`): the
// collector gives it back through its virtual release(), which returns the
// block to its pool. [-0, +1]
template <class T>
void releaseAs(void* p) {
  static_cast<T*>(p)->release();
}
template <class T>
inline void pushOwnedPooled(lua_State* L, T* p, int cls) {
  pushOwnedRaw(L, castFrom<T>(p, cls), cls, &releaseAs<T>);
}
// Unit:setSkills / Unit:setItemSkills: the table read as readSkillTable
// does, into the unit's map type.
bool readSkillMap(lua_State* L, int idx, zelkbattle::SkillMap* out);
// The unit owns the skills of the table at idx now: the boxes of the ones
// the script made stop owning them. [-0, +0]
void handOverSkills(lua_State* L, int idx);

// ---- glue helpers the tables call ----

// The configuration store's loader as the glue sets it: it reads through the
// process-wide ClientFileLoader of the moment (made on demand), so deleting
// that instance with `destory` never leaves the store a dangling reader.
zelkbattle::FileLoader* processLoader();
// ClientFileLoader:destory: deletes the process-wide instance, and clears
// its box when Lua holds one.
void destroyProcessLoader(lua_State* L);

// ---- the module ----

// The Lua state the module was registered in (script handlers call into it).
lua_State* hostState();
// Changes whenever the module moves to another Lua state or its state
// closes: a handler keeps it with its function reference to tell whether
// the reference still names its function.
uint64_t hostGeneration();

}  // namespace zelklua

// The module's two registrars, in the order the script host start runs them.
int register_all_battle(lua_State* L);
int register_all_battle_manual(lua_State* L);
