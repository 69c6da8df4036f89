// Public: triggers, the rule engine for reactive effects. A `TriggerGroup`
// (filed in a world state under its uid, cloned with it) holds counted
// references to `Trigger`s, each with ordered conditions and actions.
// `TriggerDispatch` maps a named rule event to its number and offers it to
// the state's groups.
//
// Triggers, conditions and actions are built once per buff or AI phase and
// shared by every State of a battle's history, so they hold ids and
// configuration values only: whatever changes during play lives in the
// State, its units and buffs. A group's trigger list is one shared block
// (`Cow`): cloning a group for the next step counts a reference and the
// group itself comes from the step allocator's free lists, so a warm step
// clones its groups without touching the heap.
//
// Conditions live in battle/world/trigger_condition.h, actions in
// battle/world/trigger_action.h, event records in battle/world/trigger_param.h.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "battle/framework/emit_param.h"
#include "battle/framework/fsm.h"
#include "battle/support/cow.h"
#include "battle/support/step_allocator.h"
#include "battle/world/state.h"

namespace zelkbattle {

class Buff;
struct EventConfig;
struct TriggerConfig;
class Unit;

enum ETriggerEvent : int32_t {
  TriggerEvent_None = 0,
  TriggerEvent_BuffAttached = 1,
  TriggerEvent_BuffEnded = 2,
  TriggerEvent_BuffDispelled = 3,
  TriggerEvent_Tick = 4,
  TriggerEvent_BeforeAttack = 5,
  TriggerEvent_AfterAttack = 6,
  TriggerEvent_HpChanged = 7,
  TriggerEvent_DeathAverted = 8,
  TriggerEvent_UnitDead = 9,
  TriggerEvent_BeforeChant = 10,
  TriggerEvent_BeforeCast = 11,
  TriggerEvent_ShieldBroken = 12,
  TriggerEvent_BuffAdded = 13,
  TriggerEvent_Ignite = 14,
  TriggerEvent_SkillBeBroken = 15,
  TriggerEvent_MpChanged = 16,
  TriggerEvent_UnitRevive = 17,
  TriggerEvent_SkillCastEmpty = 18,
  TriggerEvent_AddBuffToOthers = 19,
  TriggerEvent_AfterSkillCast = 20,
  TriggerEvent_BuffStolen = 21,
  TriggerEvent_SoulChanged = 22,
  TriggerEvent_MoveSpaceChanged = 23,
  TriggerEvent_CostComboPoint = 24,
  TriggerEvent_EnergyChanged = 25,
  TriggerEvent_EnterIdle = 26,
  TriggerEvent_ExitIdle = 27,
  TriggerEvent_AiPhase = 101,
};

class TriggerCondition : public Ref {
 public:
  virtual bool check(State* state, const EmitParam* param) = 0;
  virtual int getDoFrequency() { return 1; }
};

class TriggerAction : public Ref {
 public:
  virtual void exec(State* state, const EmitParam* param) = 0;
};

class Trigger : public Ref {
 public:
  Trigger(ETriggerEvent event, TriggerConfig* cfg, EventConfig* eventCfg)
      : event_(event), eventCfg_(eventCfg), cfg_(cfg) {}
  ~Trigger() override;

  ETriggerEvent getTriggerEvent() const { return event_; }
  EventConfig* getEventConfig() const { return eventCfg_; }
  TriggerConfig* getTriggerConfig() const { return cfg_; }
  const std::vector<TriggerCondition*>& conditions() const { return conditions_; }
  const std::vector<TriggerAction*>& actions() const { return actions_; }
  void addCondition(TriggerCondition* cond);
  void addAction(TriggerAction* action);
  bool hasCond() const { return !conditions_.empty(); }
  bool hasAction() const { return !actions_.empty(); }
  bool tryDoAction(State* state, const EmitParam* param);
  bool doAction(State* state, const EmitParam* param, int count);

 private:
  ETriggerEvent event_;
  EventConfig* eventCfg_;
  TriggerConfig* cfg_;
  std::vector<TriggerCondition*> conditions_;
  std::vector<TriggerAction*> actions_;
};

// The counted references of a group's triggers: copying the list takes a
// reference to each, destroying it drops them.
class TriggerList {
 public:
  TriggerList() = default;
  TriggerList(const TriggerList& other);
  TriggerList& operator=(const TriggerList& other);
  ~TriggerList();
  void push_back(Trigger* t) { triggers_.push_back(t); }
  std::vector<Trigger*>::const_iterator begin() const { return triggers_.begin(); }
  std::vector<Trigger*>::const_iterator end() const { return triggers_.end(); }
  std::size_t size() const { return triggers_.size(); }
  bool empty() const { return triggers_.empty(); }
  Trigger* operator[](std::size_t i) const { return triggers_[i]; }

 private:
  std::vector<Trigger*> triggers_;
};

// A group's plain values (see battle/framework/fields.h). Not in the table:
// the trigger list, one block of counted references shared by every copy
// (the digest takes its count and event numbers).
#define ZELK_TRIGGER_GROUP_FIELDS(X)          \
  X(ETriggerType, type_, TriggerType_Buff)    \
  X(int32_t, uid_, 0)                         \
  X(bool, removed_, false)                    \
  X(int32_t, unitId_, 0)                      \
  X(int32_t, buffUid_, 0)
struct TriggerGroupFields {
  ZELK_FIELDS(ZELK_TRIGGER_GROUP_FIELDS)
};

// The shared trigger list, a base of its own ahead of the table, so the
// group's data members are its bases only (see TriggerGroupShape).
struct TriggerGroupTriggers {
  Cow<TriggerList> triggers_;
};

class TriggerGroup : private TriggerGroupTriggers, private TriggerGroupFields {
 public:
  TriggerGroup(ETriggerType type, int unitId, int buffUid, State* state, bool isClone);
  virtual ~TriggerGroup();
  TriggerGroup(const TriggerGroup&) = delete;
  TriggerGroup& operator=(const TriggerGroup&) = delete;
  // A group is made and one freed per group at every step of history mode.
  static void* operator new(std::size_t bytes) { return BlockRecycler::take(bytes); }
  static void operator delete(void* block, std::size_t bytes) noexcept { BlockRecycler::give(block, bytes); }

  int getUid() const { return uid_; }
  void setUid(int uid) { uid_ = uid; }
  ETriggerType getType() const { return type_; }
  int getUnitId() const { return unitId_; }
  int getBuffUid() const { return buffUid_; }
  bool isRemoved() const { return removed_; }
  void setRemoved(bool on) { removed_ = on; }
  void addTrigger(Trigger* t);
  bool tryDoAction(State* state, ETriggerEvent event, const EmitParam* param);
  bool doAction(State* state, ETriggerEvent event, const EmitParam* param);
  bool hasError() const;
  // The copy for a new State: same values, shared triggers; not filed.
  TriggerGroup* clone(State* state) const;
  static void release(TriggerGroup* g) { delete g; }
  const TriggerList& triggers() const { return triggers_.read(); }
  // Whether this group and `other` hold the very same trigger list.
  bool sharesTriggersWith(const TriggerGroup& other) const { return triggers_.sharesWith(other.triggers_); }
  TriggerGroupFields& fieldsForTest() { return *this; }

  // The group's values for the State's digest: the table, then its
  // triggers' count and event numbers.
  template <class F>
  void forEachField(F&& f) const;

 private:
  explicit TriggerGroup(const TriggerGroup& source, State*);
  bool procAction(State* state, ETriggerEvent event, const EmitParam* param, bool withConditions);
};

template <class F>
void TriggerGroup::forEachField(F&& f) const {
  static_cast<const TriggerGroupFields&>(*this).forEachField(f);
  f("triggerCount", static_cast<int32_t>(triggers().size()));
  for (const Trigger* t : triggers()) f("triggerEvent", static_cast<int32_t>(t ? t->getTriggerEvent() : 0));
}

// Every data member of a TriggerGroup: its two bases.
struct TriggerGroupShape : TriggerGroupTriggers, TriggerGroupFields {
  virtual ~TriggerGroupShape() = default;
};
ZELK_ASSERT_SHAPE(TriggerGroup, TriggerGroupShape);

struct EventInfo {
  std::string name;
  ETriggerEvent event = TriggerEvent_None;
};

class TriggerDispatch {
 public:
  static TriggerDispatch* Instance();
  static void Destroy();
  virtual ~TriggerDispatch() = default;

  void emit(State* state, const EmitParam& param);
  void onTriggerEvent(State* state, const EventInfo& info, const EmitParam& param);
  void regEvt(const std::string& name, ETriggerEvent event);
  // The names in their order of registration.
  const std::vector<EventInfo>& registered() const { return order_; }
  // How deep dispatches may nest (an action that raises an event is one
  // level); a deeper one is refused and logged.
  static constexpr int kMaxDepth = 32;
  int depth() const { return depth_; }
  // One more level for what runs a group's actions outside a dispatch (a
  // phase entry runs its phase-entered triggers directly), taken only below
  // kMaxDepth (the caller refuses at depth() == kMaxDepth, as a dispatch
  // does) and given back by leaveNesting.
  void enterNesting() { ++depth_; }
  void leaveNesting() { --depth_; }

 private:
  TriggerDispatch();
  static TriggerDispatch* instance_;
  std::map<std::string, EventInfo> events_;
  std::vector<EventInfo> order_;
  int depth_ = 0;
  // One copy of the State's group list per nesting level, reused from
  // emit to emit so that a warm dispatch does not allocate.
  std::vector<TriggerGroup*> walks_[kMaxDepth];
};

Trigger* generateTrigger(EventConfig* cfg, Unit* unit, Buff* buff);
std::vector<Trigger*> generateTriggers(const std::vector<EventConfig*>& cfgs, Unit* unit, Buff* buff);
void attachTriggers(TriggerGroup* group, const std::vector<Trigger*>& triggers);

}  // namespace zelkbattle
