// Public: triggers, the rule engine for reactive effects. A `TriggerGroup`
// (filed in a world state under its uid, cloned with it) holds counted
// references to `Trigger`s, each with ordered conditions and actions.
// `TriggerDispatch` maps a named rule event to its number and offers it to
// the state's groups.
//
// Built now: groups, their uids, cloning, the removed flag, the dispatcher's
// name table. Conditions, actions and trigger generation arrive with the
// trigger rules; until then no trigger is generated and dispatch runs
// nothing.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "battle/emit_param.h"
#include "battle/fsm.h"
#include "battle/state.h"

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

class TriggerGroup {
 public:
  TriggerGroup(ETriggerType type, int unitId, int buffUid, State* state, bool isClone);
  virtual ~TriggerGroup();
  TriggerGroup(const TriggerGroup&) = delete;
  TriggerGroup& operator=(const TriggerGroup&) = delete;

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
  // The copy for a new State: same uid, shared triggers; not filed.
  TriggerGroup* clone(State* state) const;
  static void release(TriggerGroup* g) { delete g; }

 private:
  ETriggerType type_;
  int32_t uid_ = 0;
  bool removed_ = false;
  int32_t unitId_;
  int32_t buffUid_;
  std::vector<Trigger*> triggers_;
};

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

 private:
  TriggerDispatch();
  static TriggerDispatch* instance_;
  std::map<std::string, EventInfo> events_;
};

Trigger* generateTrigger(EventConfig* cfg, Unit* unit, Buff* buff);
std::vector<Trigger*> generateTriggers(const std::vector<EventConfig*>& cfgs, Unit* unit, Buff* buff);
void attachTriggers(TriggerGroup* group, const std::vector<Trigger*>& triggers);

}  // namespace zelkbattle
