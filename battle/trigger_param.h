// Public: the event records of the named trigger events that units raise
// through `State::emit` (hit points, mana, energy and soul changes, buffs
// added). Each names the State the event happened in and answers whether a
// trigger group of a given unit is concerned (`isOwnerEvent`).
//
// Built on the emitter's stack for the one `emit` call; triggers never
// keep them.
#pragma once

#include <cstdint>

#include "battle/emit_param.h"

namespace zelkbattle {

class State;

class TriggerEmitterParam : public EmitParam {
 public:
  TriggerEmitterParam(const char* name, State* state) : EmitParam(name), state(state) {}
  virtual bool isOwnerEvent(int unitId, int buffUid) const = 0;

  State* state;
};

class TriggerUnitEmitterParam : public TriggerEmitterParam {
 public:
  TriggerUnitEmitterParam(const char* name, State* state, int unitId, int npcId)
      : TriggerEmitterParam(name, state), unitId(unitId), npcId(npcId) {}
  bool isOwnerEvent(int groupUnitId, int) const override { return groupUnitId == unitId; }

  int32_t unitId;
  int32_t npcId;
};

// Events every group of the State hears.
template <const char* Name>
class TriggerUnitBroadcastParam : public TriggerUnitEmitterParam {
 public:
  TriggerUnitBroadcastParam(State* state, int unitId, int npcId)
      : TriggerUnitEmitterParam(Name, state, unitId, npcId) {}
  bool isOwnerEvent(int, int) const override { return true; }
};

inline constexpr char kEvtUnitHpChanged[] = "unit-hpchanged";
inline constexpr char kEvtUnitMpChanged[] = "unit-mpchanged";
inline constexpr char kEvtUnitEnergyChanged[] = "unit-energychanged";
inline constexpr char kEvtUnitSoulChanged[] = "unit-soulchanged";

using TriggerUnitHpChangedParam = TriggerUnitBroadcastParam<kEvtUnitHpChanged>;
using TriggerUnitMpChangedParam = TriggerUnitBroadcastParam<kEvtUnitMpChanged>;
using TriggerUnitEnergyChangedParam = TriggerUnitBroadcastParam<kEvtUnitEnergyChanged>;
using TriggerUnitSoulChangedParam = TriggerUnitBroadcastParam<kEvtUnitSoulChanged>;

// A buff newly attached to a unit (the unit is the bearer).
class TriggerUnitBuffAddedParam : public TriggerUnitEmitterParam {
 public:
  TriggerUnitBuffAddedParam(State* state, int unitId, int npcId, int buffId, int buffType, int buffUid)
      : TriggerUnitEmitterParam("unit-buffadded", state, unitId, npcId),
        buffId(buffId),
        buffType(buffType),
        buffUid(buffUid) {}
  bool isOwnerEvent(int, int) const override { return true; }

  int32_t buffId;
  int32_t buffType;
  int32_t buffUid;
};

// A buff given to a unit, heard by the giver's groups: the unit id is the
// caster's, the npc id the bearer's.
class TriggerUnitAddBuffToOthersParam : public TriggerUnitEmitterParam {
 public:
  TriggerUnitAddBuffToOthersParam(State* state, int casterId, int bearerNpcId, int buffId, int buffType,
                                  int bearerId, int time)
      : TriggerUnitEmitterParam("unit-addbufftoothers", state, casterId, bearerNpcId),
        buffId(buffId),
        buffType(buffType),
        bearerId(bearerId),
        time(time) {}

  int32_t buffId;
  int32_t buffType;
  int32_t bearerId;
  int32_t time;
};

// ---- movement and skill breaking ----

// A unit moved; the distance is the absolute difference of its positions.
class TriggerUnitMoveSpaceChangedParam : public TriggerUnitEmitterParam {
 public:
  TriggerUnitMoveSpaceChangedParam(State* state, int unitId, int npcId, int distance)
      : TriggerUnitEmitterParam("unit-moveSpaceChanged", state, unitId, npcId), distance(distance) {}

  int32_t distance;
};

// A skill in progress was broken; the skill id is its configuration's.
class TriggerSkillBeBrokenParam : public TriggerEmitterParam {
 public:
  TriggerSkillBeBrokenParam(State* state, int unitId, int skillId)
      : TriggerEmitterParam("skill-be-broken", state), unitId(unitId), skillId(skillId) {}
  bool isOwnerEvent(int groupUnitId, int) const override { return groupUnitId == unitId; }

  int32_t unitId;
  int32_t skillId;
};

// ---- a unit entering and leaving Idle (heard by the unit's own groups) ----

class TriggerEnterIdleParam : public TriggerEmitterParam {
 public:
  TriggerEnterIdleParam(State* state, int unitId) : TriggerEmitterParam("unit-enterIdle", state), unitId(unitId) {}
  bool isOwnerEvent(int groupUnitId, int) const override { return groupUnitId == unitId; }

  int32_t unitId;
};

class TriggerExitIdleParam : public TriggerEmitterParam {
 public:
  TriggerExitIdleParam(State* state, int unitId) : TriggerEmitterParam("unit-exitIdle", state), unitId(unitId) {}
  bool isOwnerEvent(int groupUnitId, int) const override { return groupUnitId == unitId; }

  int32_t unitId;
};

}  // namespace zelkbattle
