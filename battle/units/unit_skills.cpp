// The unit operations the skill rules call.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "battle/config/battle_config.h"
#include "battle/config/config_buff.h"
#include "battle/config/config_json.h"
#include "battle/config/config_skill.h"
#include "battle/config/config_vocab.h"
#include "battle/support/saturating.h"
#include "battle/support/vocabulary.h"
#include "battle/world/battle_buff.h"
#include "battle/world/buff.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "battle/world/unit_fsm.h"

namespace zelkbattle {

// Carries out what skill rules and trigger actions ask of a unit: threat, taunt, subscribed
// skills, cooldown and cost changes, and buffs the unit gives itself. A parameter text is split
// into pairs, each pair is converted and handed to a typed modifier, and the group and kind
// modifiers walk `skills` through forEachConfiguredSkill with one function to select and one to
// apply. That walk drops skills without a configuration before selecting, which is why the
// selectors read cfg() unchecked. Malformed entries are logged and skipped, so the good entries of
// the same text still take effect. Sums that could overflow are saturated.
void Unit::addThreat(int unitId, int64_t amount) {
  if (isP() || unitId == getId() || amount == 0) return;
  auto it = threats.find(unitId);
  if (it != threats.end()) {
    int64_t sum = 0;
    // Overflow upward holds at the int64 limit and overflow downward becomes 0. An ordinary
    // negative sum is raised to 0 below: threat 30 with amount -50 ends at 0, and the entry stays.
    if (__builtin_add_overflow(it->second, amount, &sum)) sum = amount > 0 ? INT64_MAX : 0;
    it->second = std::max<int64_t>(0, sum);
  } else if (amount > 0) {
    // A unit not yet in the table is entered only by a positive amount, so reducing unknown threat
    // adds no entry.
    threats[unitId] = amount;
  }
}

void Unit::copyHighestThreat(int unitId) {
  int64_t highest = 0;
  for (const auto& entry : threats) highest = std::max(highest, entry.second);
  // Reached with 0 when the table is empty or holds no positive value; nothing is written then.
  if (highest == 0) return;
  static const std::string kKey = "copy_threat";
  const int64_t percent = BattleConfig::getInstance()->getKVPairsValue(kKey, 0);
  // 64-bit product as the server computes it; a threat near the int64 limit
  // saturates instead of wrapping.
  int64_t product = 0;
  if (__builtin_mul_overflow(highest, percent, &product)) product = percent > 0 ? INT64_MAX : INT64_MIN;
  // Replaces the unit's entry even if it was higher. The percent is in hundredths and the division
  // truncates: a highest threat of 333 at 50 percent gives 16650 / 100 = 166.
  threats[unitId] = product / 100;
}

bool Unit::withinRangeVision(Unit* other) const {
  // No unit to measure against counts as in range, so callers must treat null separately if it
  // matters.
  if (other == nullptr) return true;
  // Subtracted in 64 bits, because two far-apart int positions could overflow an int. A distance
  // equal to the range still counts as seen.
  return std::llabs(static_cast<int64_t>(other->pos()) - pos()) <= proto().rangevision();
}

// The first living buff with special effect 4 settles the answer. If its caster is missing or has
// no health left the result is 0, and later taunts are not consulted.
int Unit::getTauntTargetId() const {
  State* s = ctx();
  for (const auto& entry : buffs) {
    Buff* b = entry.second;
    if (b == nullptr || b->deceased()) continue;
    const BuffConfig* cfg = BattleConfig::getInstance()->getBuffConfig(b->buffId());
    if (cfg == nullptr || cfg->specialEffect() != 4) continue;
    Unit* taunter = s != nullptr ? s->getUnitById(b->casterId()) : nullptr;
    return taunter != nullptr && taunter->props()->curHp() > 0 ? taunter->getId() : 0;
  }
  return 0;
}

int Unit::execSubscribe(Instruction ins) {
  State* s = ctx();
  const int t = s != nullptr ? s->currentTime() : 0;
  Command* c = makeSkillCommand(t, ins.skillId, ins.targetId, 0);
  // Cleared before the command is handled, so handling it starts with no old subscription. `ins`
  // is a copy, so clearing the unit's own subscription cannot change the values used below.
  cancelSubscribe();
  if (c == nullptr) return -1;
  if (s != nullptr) s->trace("execSubscribe start unit(%d) skillId(%d) targetId(%d)", getId(), ins.skillId, ins.targetId);
  const int r = UnitFsm::Instance()->handleSkillCommand(this, t, c, 0, 0);
  // The command made here is released here, after the handler has finished with it.
  c->release();
  if (s != nullptr) s->trace("execSubscribe end");
  return r;
}

// Restarts the countdown that updateBasicFailoverTime runs down.
void Unit::resetBasicFailoverTime() {
  static const std::string kKey = KV_FAILOVER_TIME;
  basicFailoverTime = BattleConfig::getInstance()->getKVPairsValue(kKey, 0);
}

// Looking up an id with no count yet inserts it with 0, so this query can grow the table and
// cannot be const.
int Unit::getSkillCastTimes(int skillId) { return skillCastTimes[skillId]; }

// True as soon as one listed skill reaches n; an empty list gives false.
bool Unit::hasSkillCastMax(const std::vector<int>& skillIds, int n) {
  for (int id : skillIds) {
    if (getSkillCastTimes(id) >= n) return true;
  }
  return false;
}

// ---- progress ----

Skill* Unit::skillInProgress() {
  // Own skills come first, so an item skill is returned only when no own skill is in progress.
  for (const auto& entry : skills) {
    if (entry.second != nullptr && entry.second->inProgress()) return entry.second;
  }
  for (const auto& entry : itemSkills) {
    if (entry.second != nullptr && entry.second->inProgress()) return entry.second;
  }
  return nullptr;
}

void Unit::clearSkillCastTimes() { skillCastTimes.clear(); }

// ---- cooldown and cost modifiers ----
//
// Only the unit's own skills take part, never its item skills, and a skill
// without a configuration never does.

namespace {

// A cooldown change that keeps the sum in range: a stretched cooldown or a
// trigger's amount may reach far beyond any configured duration.
void addCD(Skill* s, int ms) { s->setCD(sat::add(s->getCD(), ms)); }

// Group -1 selects every skill offered. cfg() is not checked here, so call this only on skills
// known to have a configuration.
bool inGroup(const Skill* s, int group) { return group == -1 || s->cfg()->hasGroup(group); }

// The remaining cooldown stretched (p >= 0) as if the whole duration had
// grown by that share, or shortened (p < 0) by it; truncated toward zero.
// The float steps are the server's.
int cooldownPercentDelta(int remaining, int p) {
  // The result is the change to add, not the new cooldown, and p is in ten-thousandths. With 8000
  // left, p = 5000 gives 8000 / 0.5 - 8000 = 8000 more, while p = -5000 gives 8000 * -0.5 = -4000.
  // p must be below 10000, or the divisor is zero or negative; cooldownPercentAllowed guards that.
  const float cd = static_cast<float>(remaining);
  const float q = p / 10000.0;
  const float d = p >= 0 ? cd / (1.0 - q) - cd : cd * q;
  return sat::truncate(d);
}

// The null tests come before `select`, so both functions may use the skill and its configuration
// freely.
template <class Select, class Apply>
void forEachConfiguredSkill(SkillMap& skills, Select select, Apply apply) {
  for (const auto& entry : skills) {
    Skill* s = entry.second;
    if (s != nullptr && s->cfg() != nullptr && select(s)) apply(s);
  }
}

// `operation` only names the caller in the log line. Negative percents pass, since shortening
// multiplies and does not divide.
bool cooldownPercentAllowed(Unit* u, const char* operation, int p) {
  if (p < 10000) return true;
  // 1 - p / 10000 would be zero or negative: no stretch is defined.
  if (State* s = u->ctx()) s->error("Unit(%d) %s percent(%d) must be below 10000", u->getId(), operation, p);
  return false;
}

// Applies each "a|b" entry of a trigger action's parameter text; any other
// entry is logged and skipped. Runs of separators make no empty pieces.
template <class Apply>
void forEachActionPair(Unit* u, const std::string& par, const char* action, Apply apply) {
  State* s = u->ctx();
  for (const std::string& entry : splitString(par, ";")) {
    const std::vector<std::string> parts = splitString(entry, "|");
    if (parts.empty()) continue;  // nothing but separators
    if (parts.size() != 2) {
      if (s != nullptr) s->error("Unit(%d) %s par(%s) is error", u->getId(), action, par.c_str());
      continue;
    }
    apply(parts[0], parts[1]);
  }
  // Logged once after the whole text, also when some of its entries were rejected.
  if (s != nullptr) s->info("Unit(%d) %s par=%s", u->getId(), action, par.c_str());
}

SkillKind kindOf(const std::string& word) { return static_cast<SkillKind>(makeSkillKind(word)); }

}  // namespace

// Also resets skills without a configuration, which the group and kind modifiers pass over. Item
// skills keep their cooldown.
void Unit::clearAllSkillsCD() {
  for (auto& entry : skills) {
    if (entry.second) entry.second->setCD(0);
  }
  // The cooldowns kept in the unit's properties are dropped together with those in the skill
  // objects, so the two do not disagree.
  props()->skillCDs.clear();
}

// Adds to the remaining cooldown, with a negative ms shortening it, whereas setSkillCDByGroup
// replaces it.
void Unit::modSkillCDByGroup(int group, int ms) {
  forEachConfiguredSkill(skills, [group](Skill* s) { return inGroup(s, group); }, [ms](Skill* s) { addCD(s, ms); });
}

void Unit::setSkillCDByGroup(int group, int ms) {
  forEachConfiguredSkill(skills, [group](Skill* s) { return inGroup(s, group); }, [ms](Skill* s) { s->setCD(ms); });
}

void Unit::modSkillCDByKind(SkillKind kind, int ms) {
  forEachConfiguredSkill(skills, [kind](Skill* s) { return s->cfg()->kind == kind; }, [ms](Skill* s) { addCD(s, ms); });
}

void Unit::setSkillCDByKind(SkillKind kind, int ms) {
  forEachConfiguredSkill(skills, [kind](Skill* s) { return s->cfg()->kind == kind; }, [ms](Skill* s) { s->setCD(ms); });
}

// An id the unit does not have is ignored. Unlike the group and kind forms, this one does not ask
// for a configuration.
void Unit::modSkillCDById(int skillId, int ms) {
  if (Skill* s = getSkill(skillId)) addCD(s, ms);
}

void Unit::setSkillCDById(int skillId, int ms) {
  if (Skill* s = getSkill(skillId)) s->setCD(ms);
}

void Unit::modSkillCDPercentByGroup(int group, int p) {
  // A percent of 10000 or more drops the whole call, as there is no other effect to apply.
  if (!cooldownPercentAllowed(this, "modSkillCDPercentByGroup", p)) return;
  forEachConfiguredSkill(skills, [group](Skill* s) { return inGroup(s, group); },
                         [p](Skill* s) { addCD(s, cooldownPercentDelta(s->getCD(), p)); });
}

// The duration share accumulates whatever p is; the remaining cooldown is
// stretched only for a share below 100%.
void Unit::modSkillCdDPercentByGroup(int group, int p) {
  const bool stretch = cooldownPercentAllowed(this, "modSkillCdDPercentByGroup", p);
  forEachConfiguredSkill(skills, [group](Skill* s) { return inGroup(s, group); }, [p, stretch](Skill* s) {
    // The stretch works on the cooldown left at the moment of the call, while the share below is a
    // running sum. A call with 5000 doubles what remains; a second one doubles the new remainder,
    // but the share only goes from 5000 to 10000.
    if (stretch) addCD(s, cooldownPercentDelta(s->getCD(), p));
    s->setChangeCdDPercent(s->getChangeCdDPercent() + p);
  });
}

// Same rule as the group form: at 10000 or above the error is logged and only the share changes.
void Unit::modSkillCdDPercentByKind(SkillKind kind, int p) {
  const bool stretch = cooldownPercentAllowed(this, "modSkillCdDPercentByKind", p);
  forEachConfiguredSkill(skills, [kind](Skill* s) { return s->cfg()->kind == kind; }, [p, stretch](Skill* s) {
    if (stretch) addCD(s, cooldownPercentDelta(s->getCD(), p));
    s->setChangeCdDPercent(s->getChangeCdDPercent() + p);
  });
}

// Overwrites the previous delta and does not add to it. The percent form below writes the same
// field, so whichever runs last counts.
void Unit::setSkillResourceCostDeltaByGroup(int group, int delta) {
  forEachConfiguredSkill(skills, [group](Skill* s) { return inGroup(s, group); },
                         [delta](Skill* s) { s->setResourceCostDelta(delta); });
}

void Unit::setSkillResourceCostPercentDeltaByGroup(int group, int p) {
  forEachConfiguredSkill(skills, [group](Skill* s) { return inGroup(s, group); }, [p](Skill* s) {
    const SkillConfig* cfg = s->cfg();
    const int lv = s->getMasterSkillLv();
    // The base is the first positive cost among mana, rage and energy, in that order, at the level
    // getMasterSkillLv gives. A skill with several costs is therefore scaled by one of them only.
    int base = cfg->getManaCost(lv);
    if (base <= 0) base = cfg->getRageCost(lv);
    if (base <= 0) base = cfg->getEnergyCost(lv);
    int delta = 0;
    // Rounds up, toward positive infinity: a base of 55 with p = 1000 gives 5.5 and a delta of 6,
    // with p = -1000 it gives -5.5 and a delta of -5.
    if (base > 0) delta = sat::truncate(std::ceil(static_cast<float>(sat::mul(base, p)) / 10000.0f));
    // Also written when no cost is positive, which resets an earlier delta to 0.
    s->setResourceCostDelta(delta);
  });
}

// ---- trigger actions with a parameter text ----

void Unit::modSkillCdDPercentByKindAction(const std::string& par) {
  forEachActionPair(this, par, "modSkillCdDPercentByKindAction", [this](const std::string& kind, const std::string& p) {
    modSkillCdDPercentByKind(kindOf(kind), textToInt(p));
  });
}

void Unit::modSkillCDByKindAction(const std::string& par) {
  forEachActionPair(this, par, "modSkillCDByKindAction", [this](const std::string& kind, const std::string& ms) {
    modSkillCDByKind(kindOf(kind), textToInt(ms));
  });
}

void Unit::setSkillCDByKindAction(const std::string& par) {
  forEachActionPair(this, par, "setSkillCDByKindAction", [this](const std::string& kind, const std::string& ms) {
    setSkillCDByKind(kindOf(kind), textToInt(ms));
  });
}

// ---- skill group actions: "group|value" entries ----

std::vector<std::vector<int32_t>> splitIntGroups(const std::string& par) {
  std::vector<std::vector<int32_t>> groups = splitToIntVectors(par);
  // A group of separators alone ("||") is no group.
  groups.erase(std::remove_if(groups.begin(), groups.end(), [](const std::vector<int32_t>& g) { return g.empty(); }),
               groups.end());
  return groups;
}

namespace {

// Every group of exactly two numbers goes to `op`; any other group logs the
// action's error line with the whole parameter and is skipped.
void forEachGroupAction(Unit* u, const std::string& par, const char* action, void (Unit::*op)(int, int)) {
  State* s = u->ctx();
  for (const std::vector<int32_t>& group : splitIntGroups(par)) {
    // The size test must precede the call, which reads both elements.
    if (group.size() != 2) {
      if (s != nullptr) s->error("Unit(%d) %s par(%s) is error", u->getId(), action, par.c_str());
      continue;
    }
    (u->*op)(group[0], group[1]);
  }
  if (s != nullptr) s->info("Unit(%d) %s par=%s", u->getId(), action, par.c_str());
}

}  // namespace

void Unit::modSkillCdDPercentByGroupAction(const std::string& par) {
  forEachGroupAction(this, par, "modSkillCdDPercentByGroupAction", &Unit::modSkillCdDPercentByGroup);
}

void Unit::modSkillCDByGroupAction(const std::string& par) {
  forEachGroupAction(this, par, "modSkillCDByGroupAction", &Unit::modSkillCDByGroup);
}

void Unit::setSkillCDByGroupAction(const std::string& par) {
  forEachGroupAction(this, par, "setSkillCDByGroupAction", &Unit::setSkillCDByGroup);
}

// A pair with a percent of 10000 or more has the right shape and passes here;
// modSkillCDPercentByGroup then refuses it and logs under its own name.
void Unit::modSkillCDPercentByGroupAction(const std::string& par) {
  forEachGroupAction(this, par, "modSkillCDPercentByGroupAction", &Unit::modSkillCDPercentByGroup);
}

void Unit::setSkillResourceCostDeltaByGroupAction(const std::string& par) {
  forEachGroupAction(this, par, "setSkillResourceCostDeltaByGroupAction", &Unit::setSkillResourceCostDeltaByGroup);
}

void Unit::setSkillResourceCostPercentDeltaByGroupAction(const std::string& par) {
  forEachGroupAction(this, par, "setSkillResourceCostPercentDeltaByGroupAction",
                     &Unit::setSkillResourceCostPercentDeltaByGroup);
}

void Unit::modSkillHaloState(const std::string& par) {
  forEachActionPair(this, par, "modSkillHaloState", [this](const std::string& id, const std::string& state) {
    Skill* s = getSkill(textToInt(id));
    // Only the number 1 means on; any other value means off.
    const bool on = textToInt(state) == 1;
    // The setter is called only on a real change, so repeating the same action leaves the skill
    // alone.
    if (s != nullptr && s->isHaloActive() != on) s->setHaloActive(on);
  });
}

// ---- housekeeping ----

void Unit::clearSkills() {
  // The maps are emptied after their skills are released, so no entry is left pointing at a
  // released skill.
  for (auto& entry : skills) Skill::release(entry.second);
  skills.clear();
  for (auto& entry : itemSkills) Skill::release(entry.second);
  itemSkills.clear();
}

void Unit::removeUsableSkillBySkillId(int skillId) {
  auto it = std::find_if(usableSkills.begin(), usableSkills.end(), [skillId](const AiSkillConfig& c) {
    // An entry is matched by its first skill id alone. The empty test has to come first, because
    // front() on an empty list is undefined. Only the first matching entry is removed.
    return !c.skillIds.empty() && c.skillIds.front() == skillId;
  });
  if (it != usableSkills.end()) usableSkills.erase(it);
}

// ---- buffs the unit gives itself ----

void Unit::addPunishBrokenBuff() {
  // The unit is the source as well as the bearer of the buff. The maker may return null, and then
  // nothing is attached.
  if (Buff* b = makeBuffPunishBroken(ctx(), UnitBaseProp(this), 0, true)) attachBuff(this, b);
}

void Unit::addKnockDownBuff() {
  if (Buff* b = makeBuffKnockDown(ctx(), UnitBaseProp(this), 0, 0, 0, true)) attachBuff(this, b);
}

void Unit::addReviveInvincibleBuff() {
  // Two seconds of invincibility after a revive.
  if (Buff* b = makeBuffReviveInvincible(ctx(), UnitBaseProp(this), 2000, true)) attachBuff(this, b);
}

}  // namespace zelkbattle
