// Public: the buff factories and `BattleBuff`.
//
// The factories make pooled buffs (with a generated uid unless asked not
// to) from their sources: a skill's buff script, a held item's skill, a
// unit's start buffs, and the seven fixed system buffs (knock-back, drag,
// knock-down, hit recovery, self-kill, broken-skill punishment, revive
// invincibility). They hand back buffs not yet attached; `attachBuff` either
// passes ownership to the unit or releases the buff at once.
//
// `BattleBuff` is a battle-wide buff of the description, fixed at set-up
// and not part of any world state. It is offered to the units of the kinds
// it names when their fight starts, and none ends up carrying it: the
// server's rules turn it into no buff at all (`generateBuffFromBattleBuff`).
#pragma once

#include <list>
#include <string>
#include <vector>

#include "proto/battle2.pb.h"

namespace zelkbattle {

class Buff;
class Property;
class Skill;
class SkillConfig;
class StartBuffConfig;
class State;
class Unit;
struct UnitBaseProp;

// The configuration ids of the fixed buffs; the battle configuration must
// define them (their tags, effects and triggers come from there).
enum FixedBuffId : int32_t {
  FixedBuff_KnockBack = 50000018,
  FixedBuff_HitRecover = 50000019,
  FixedBuff_Drag = 50000020,
  FixedBuff_KillSelf = 50000024,
  FixedBuff_PunishBroken = 50000025,
  FixedBuff_KnockDown = 50000028,
  FixedBuff_ReviveInvincible = 50000032,
};

// The caster attributes and the parameter list of the fixed buffs.
const Property& EmptyProperty();
const std::vector<int>& EmptyStrengths();

class BattleBuff {
 public:
  explicit BattleBuff(const battle2::BattleBuff& record) { record_.CopyFrom(record); }
  virtual ~BattleBuff() = default;

  int buffId() const { return record_.buffid(); }
  int level() const { return record_.level(); }
  std::vector<int> pars() const { return std::vector<int>(record_.pars().begin(), record_.pars().end()); }
  bool hasTargetType(int type) const;
  bool isTargetNpc() const { return hasTargetType(1); }
  bool isTargetBoss() const { return hasTargetType(2); }
  bool isTargetSummon() const { return hasTargetType(3); }
  bool isTargetPlayer() const { return hasTargetType(4); }
  bool canAddBuff(Unit* unit) const;

 private:
  battle2::BattleBuff record_;
};

// Immunity first, then the unit's layer rules; a buff the unit does not
// keep is released. The caller never touches the buff afterwards.
void attachBuff(Unit* unit, Buff* buff);
void attachBuffs(Unit* unit, const std::vector<Buff*>& buffs);
void attachBuffs(Unit* unit, const std::list<Buff*>& buffs);

Buff* makeBuffHitRecover(State* state, const UnitBaseProp& caster, int duration, bool generateUid);
Buff* makeBuffKillSelf(State* state, const UnitBaseProp& caster, int duration, bool generateUid);
Buff* makeBuffPunishBroken(State* state, const UnitBaseProp& caster, int duration, bool generateUid);
Buff* makeBuffReviveInvincible(State* state, const UnitBaseProp& caster, int duration, bool generateUid);
// Movement buffs: the modifier's `absspeed` is direction × (distance ÷
// duration), truncated (direction × distance over 0 ms).
Buff* makeBuffKnocBack(State* state, const UnitBaseProp& caster, int direction, int distance, int duration,
                       bool generateUid);
Buff* makeBuffDrag(State* state, const UnitBaseProp& caster, int direction, int distance, int duration,
                   bool generateUid);
Buff* makeBuffKnockDown(State* state, const UnitBaseProp& caster, int direction, int distance, int duration,
                        bool generateUid);

// The buffs a skill's buff script grants, in the formula's order, their
// durations scaled by the target's positive or negative buff factor.
std::vector<Buff*> generateBuffsFromCfg(State* state, const std::string& buffScript, SkillConfig* cfg, int skillLv,
                                        Property& casterProp, const UnitBaseProp& caster, Unit* target, Unit* other,
                                        Skill* skill);
// The same for a held item's skill: each buff carries the item instance id.
void generateItemBuffsFromCfg(std::list<Buff*>& out, unsigned itemInstanceId, State* state,
                              const std::string& buffScript, SkillConfig* cfg, int skillLv, Property& casterProp,
                              const UnitBaseProp& caster, Unit* target, Unit* other);
// A granted buff's life on its target: a positive ("type1" 1) or negative
// (2) buff of non-zero time lasts ceil((factor + 10000) / 10000 × time) with
// the target's "posbufffactor" or "negbufffactor", in single precision;
// other buffs, and no target, keep their time.
int buffTimeOnTarget(int time, int buffType1, const Property* target);
// A unit's start buff, cast by the unit itself.
Buff* generateStartBuffFromCfg(State* state, StartBuffConfig* startBuff, Unit* unit, int level);
// Null in every case, as the server's rules do.
Buff* generateBuffFromBattleBuff(State* state, const BattleBuff* battleBuff, Unit* unit);

}  // namespace zelkbattle
