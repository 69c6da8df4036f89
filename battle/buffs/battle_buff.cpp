/*
 * Creates the buffs that skills, items, start records and fixed effects put on units, and hands
 * finished buffs to their bearer. The formula path runs a grant script, looks up each resulting
 * buff id, and has CObjFactory build a buff with its time adjusted to the target. The fixed path
 * starts from empty caster attributes and, for movements, adds a speed modifier while the buff
 * still has no bearer. Either way the caller owns the result until it goes to attachBuff, which
 * gives it to the unit or releases it.
 */
#include "battle/world/battle_buff.h"

#include <cmath>
#include <limits>

#include "battle/config/battle_config.h"
#include "battle/config/config_buff.h"
#include "battle/config/config_skill.h"
#include "battle/script/script_manager.h"
#include "battle/support/logger.h"
#include "battle/world/buff.h"
#include "battle/world/obj_factory.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"

namespace zelkbattle {

// The caster attributes and parameter list of the fixed buffs.
const Property& EmptyProperty() {
  // A function-local static, so the returned reference stays valid after the call and callers can
  // bind to it.
  static const Property empty;
  return empty;
}

const std::vector<int>& EmptyStrengths() {
  static const std::vector<int> empty;
  return empty;
}

// ---- BattleBuff ----

bool BattleBuff::hasTargetType(int type) const {
  for (int t : record_.targets()) {
    if (t == type) return true;
  }
  return false;
}

// The listed types are alternatives. With targets {1, 2}, a unit that is a boss but not a normal
// NPC fails the test for type 1 and is still accepted by the one for type 2.
bool BattleBuff::canAddBuff(Unit* unit) const {
  if (!unit) return false;
  if (hasTargetType(4) && unit->isP()) return true;
  if (hasTargetType(1) && !unit->isP() && unit->isNormalNpc() && !unit->isSummon() && !unit->isRefresh()) {
    return true;
  }
  if (hasTargetType(3) && !unit->isP() && unit->isSummon()) return true;
  if (hasTargetType(2) && !unit->isP()) return unit->isBoss();
  return false;
}

Buff* generateBuffFromBattleBuff(State*, const BattleBuff*, Unit*) { return nullptr; }

// ---- attaching ----

void attachBuff(Unit* unit, Buff* buff) {
  if (!unit) {
    glog.error("attachBuff fail bearer is NULL");
    Entity::release(buff);  // nobody would own it
    return;
  }
  if (!buff) {
    glog.error("attachBuff fail buff is NULL");
    return;
  }
  // Tested before addBuff, so an immune unit never takes the buff in. Ownership came with the
  // call, which is why the refused buff is released here.
  if (unit->immuneTo(buff)) {
    if (State* s = unit->ctx()) s->info("%d IMMUNE TO BUFF %d", unit->getId(), buff->buffId());
    buff->release();
    return;
  }
  // A false result means the unit did not keep the buff. The caller cannot tell from outside which
  // way it went, so it should not use the pointer afterwards.
  if (!unit->addBuff(buff)) buff->release();
}

// Ownership of each element passes on with the call. The vector itself is not emptied, so its
// pointers must not be released a second time.
void attachBuffs(Unit* unit, const std::vector<Buff*>& buffs) {
  for (Buff* b : buffs) attachBuff(unit, b);
}

void attachBuffs(Unit* unit, const std::list<Buff*>& buffs) {
  for (Buff* b : buffs) attachBuff(unit, b);
}

// ---- fixed buffs ----

namespace {

// In milliseconds. The makers that check it log an error for a shorter duration, but still build
// the buff with the value given.
constexpr int kMinFixedDuration = 50;

// What the fixed buffs share: empty caster attributes, extra parameter 0, one layer and caster
// skill level 1. The caster is known only through its UnitBaseProp snapshot.
Buff* makeFixed(State* state, int buffId, const UnitBaseProp& caster, int duration, bool generateUid,
                const std::vector<int>& strengths) {
  Buff* b = CObjFactory::Instance()->CreateBuff(state, buffId, caster, EmptyProperty(), duration, strengths,
                                                generateUid, 0, 1);
  b->setCasterSkillLv(1);
  return b;
}

// Turns a distance into a speed. A distance of 600 over 200 ms gives 3 per ms, and direction -1
// makes absspeed -3. The division is integral, so 500 over 200 ms gives 2.
Buff* makeMovement(State* state, int buffId, const UnitBaseProp& caster, int direction, int distance, int duration,
                   bool generateUid) {
  Buff* b = makeFixed(state, buffId, caster, duration, generateUid, EmptyStrengths());
  // 64-bit product: a server distance times the direction stays in range
  // only after the division; INT_MIN / -1 would trap.
  const int64_t perMs = duration != 0 ? static_cast<int64_t>(distance) / duration : distance;
  // With a duration of 0 the division is skipped and perMs is the whole distance. The product is
  // formed in 64 bits and then clamped, because absspeed is set from a 32-bit value.
  const int64_t speed = direction * perMs;
  Property delta;
  delta.set_absspeed(static_cast<int32_t>(std::max<int64_t>(
      std::min<int64_t>(speed, std::numeric_limits<int32_t>::max()), std::numeric_limits<int32_t>::min())));
  // The buff has no bearer yet, so this only fills its modifier and marks it dirty; onAttached
  // passes the mark on to the unit.
  b->addModProp(delta);
  return b;
}

}  // namespace

Buff* makeBuffKnocBack(State* state, const UnitBaseProp& caster, int direction, int distance, int duration,
                       bool generateUid) {
  if (duration < kMinFixedDuration) glog.error("BuffKnockBack: duration can not less than %d", kMinFixedDuration);
  return makeMovement(state, FixedBuff_KnockBack, caster, direction, distance, duration, generateUid);
}

Buff* makeBuffDrag(State* state, const UnitBaseProp& caster, int direction, int distance, int duration,
                   bool generateUid) {
  if (duration < kMinFixedDuration) glog.error("BuffDrag: duration can not less than %d", kMinFixedDuration);
  return makeMovement(state, FixedBuff_Drag, caster, direction, distance, duration, generateUid);
}

Buff* makeBuffKnockDown(State* state, const UnitBaseProp& caster, int direction, int distance, int duration,
                        bool generateUid) {
  if (duration < kMinFixedDuration) {
    glog.error("BuffKnockDown: duration(%d) can not less than %d", duration, kMinFixedDuration);
  }
  return makeMovement(state, FixedBuff_KnockDown, caster, direction, distance, duration, generateUid);
}

// No minimum is checked here, so a very short recovery is accepted without a log entry.
Buff* makeBuffHitRecover(State* state, const UnitBaseProp& caster, int duration, bool generateUid) {
  return makeFixed(state, FixedBuff_HitRecover, caster, duration, generateUid, EmptyStrengths());
}

Buff* makeBuffKillSelf(State* state, const UnitBaseProp& caster, int duration, bool generateUid) {
  if (duration < kMinFixedDuration) glog.error("BuffKillSelf: duration can not less than %d", kMinFixedDuration);
  return makeFixed(state, FixedBuff_KillSelf, caster, duration, generateUid, EmptyStrengths());
}

Buff* makeBuffPunishBroken(State* state, const UnitBaseProp& caster, int duration, bool generateUid) {
  return makeFixed(state, FixedBuff_PunishBroken, caster, duration, generateUid, EmptyStrengths());
}

Buff* makeBuffReviveInvincible(State* state, const UnitBaseProp& caster, int duration, bool generateUid) {
  if (duration < kMinFixedDuration) {
    glog.error("BuffReviveiInvincible: duration can not less than %d", kMinFixedDuration);
  }
  // The buff copies this list into its own strengths_, the numbers modPropertiesAction hands to
  // the property script.
  static const std::vector<int> kFull{10000};
  return makeFixed(state, FixedBuff_ReviveInvincible, caster, duration, generateUid, kFull);
}

// ---- buffs from formulas and records ----

namespace {

// (factor + 10000) / 10000 × time, rounded up, in single precision.
int scaledDuration(int time, int factor) {
  // A factor of -2500 on a time of 1001 gives 0.75 × 1001 = 750.75, rounded up to 751. Above
  // 16777216 the conversion of time to float can already round it.
  const float v = std::ceil((static_cast<float>(factor) + 10000.0f) / 10000.0f * static_cast<float>(time));
  // The range is tested before the cast, because converting a float outside int's range is
  // undefined. 2147483648 is the first value too large.
  if (!(v < 2147483648.0f)) return std::numeric_limits<int32_t>::max();
  if (!(v >= -2147483648.0f)) return std::numeric_limits<int32_t>::min();
  return static_cast<int>(v);
}

}  // namespace

int buffTimeOnTarget(int time, int buffType1, const Property* target) {
  // Without a target there is no factor to apply. A type1 that is neither positive nor negative
  // also leaves the time as configured.
  if (time == 0 || !target) return time;
  if (buffType1 == BuffType_Positive) return scaledDuration(time, target->posbufffactor());
  if (buffType1 == BuffType_Negative) return scaledDuration(time, target->negbufffactor());
  return time;
}

namespace {

// One grant formula's buffs; `onMissing` reports an unknown buff id.
template <class Missing, class Made>
void grant(State* state, const std::string& buffScript, SkillConfig* cfg, int skillLv, Property& casterProp,
           const UnitBaseProp& caster, Unit* target, Unit* other, Missing onMissing, Made made) {
  // No formula means no grant, and the script is not run.
  if (buffScript.empty()) return;
  std::vector<ScriptBuff> records;
  Script::BuffAdd(records, &casterProp, target ? target->props() : nullptr, cfg, skillLv, buffScript,
                  other ? other->props() : nullptr);
  BattleConfig* config = BattleConfig::getInstance();
  for (const ScriptBuff& r : records) {
    const BuffConfig* bc = config->getBuffConfig(r.buffId);
    if (!bc) {
      // An unknown id costs only its own record; the loop goes on with the others.
      onMissing(r.buffId);
      continue;
    }
    const int extPar = cfg ? cfg->getSkillLvExtPar(skillLv, r.buffId) : 0;
    // Scaled once, when the buff is granted. The result becomes the buff's duration_, from which
    // the resilience step on attaching starts again, so both reductions can apply to one buff.
    const int time = buffTimeOnTarget(r.time, bc->type1, target ? target->props() : nullptr);
    Buff* b = CObjFactory::Instance()->CreateBuff(state, r.buffId, caster, casterProp, time, r.pars, true, extPar,
                                                  r.layers);
    b->setCasterSkillLv(skillLv);
    made(b);
  }
}

}  // namespace

// The returned buffs have no bearer and belong to the caller. The vector is empty when the script
// is empty or none of its ids is known.
std::vector<Buff*> generateBuffsFromCfg(State* state, const std::string& buffScript, SkillConfig* cfg, int skillLv,
                                        Property& casterProp, const UnitBaseProp& caster, Unit* target, Unit* other,
                                        Skill* skill) {
  std::vector<Buff*> out;
  grant(
      state, buffScript, cfg, skillLv, casterProp, caster, target, other,
      [&](int buffId) {
        if (state) {
          state->error("generateBuffsFromCfg fail skillid=%d, buffscript=%s, buffid=%d", skill ? skill->id() : 0,
                       buffScript.c_str(), buffId);
        }
      },
      // A held item's skill marks its buffs with the item, which the buff's
      // end then uses up.
      [&](Buff* b) {
        // At the buff's end the item is looked for on the unit whose entity id is in casterProp,
        // so the attributes passed in have to be those of the item's holder.
        if (skill != nullptr && skill->getItemID() != 0) b->addItemID(static_cast<int>(skill->getItemID()));
        out.push_back(b);
      });
  return out;
}

// Appends to the list without clearing it, so several grants can be collected in one. Each buff is
// marked with the item instance, and unknown buff ids are passed over without a log entry.
void generateItemBuffsFromCfg(std::list<Buff*>& out, unsigned itemInstanceId, State* state,
                              const std::string& buffScript, SkillConfig* cfg, int skillLv, Property& casterProp,
                              const UnitBaseProp& caster, Unit* target, Unit* other) {
  grant(
      state, buffScript, cfg, skillLv, casterProp, caster, target, other, [](int) {},
      [&](Buff* b) {
        b->addItemID(static_cast<int>(itemInstanceId));
        out.push_back(b);
      });
}

Buff* generateStartBuffFromCfg(State* state, StartBuffConfig* startBuff, Unit* unit, int level) {
  // Checked first, since the errors below are logged through state and the new buff takes its
  // caster from unit.
  if (!state || !unit || !unit->props()) return nullptr;
  if (!startBuff) {
    state->error("generateStartBuffsFromCfg fail startBuffCfg is null");
    return nullptr;
  }
  // Looked up before creation because the Buff constructor accepts an unknown id and merely leaves
  // its configuration null.
  if (!BattleConfig::getInstance()->getBuffConfig(startBuff->buffId)) {
    state->error("generateStartBuffsFromCfg fail startbuff=%d, buffid=%d", startBuff->id, startBuff->buffId);
    return nullptr;
  }
  // The unit is its own caster, for the snapshot and the attributes alike. The configured time is
  // used as it stands, without buffTimeOnTarget.
  Buff* b = CObjFactory::Instance()->CreateBuff(state, startBuff->buffId, UnitBaseProp(unit), *unit->props(),
                                                startBuff->time, startBuff->strengths(), true, 0, 1);
  b->setCasterSkillLv(level);
  return b;
}

}  // namespace zelkbattle
