// Whether a unit may apply a skill now, the AI's usable skills and the queue
// of NPC skills to cast next, the basic attack bookkeeping and cancelling
// the skill in progress.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "battle/config/config_skill.h"
#include "battle/config/config_vocab.h"
#include "battle/framework/emit_param.h"
#include "battle/support/logger.h"
#include "battle/support/random.h"
#include "battle/support/saturating.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "battle/world/unit_fsm.h"

namespace zelkbattle {

namespace {

// The buff effects that may forbid casting, in the order a skill's
// ignore list is matched against them.
constexpr int kRestrictingEffects[] = {14, 1, 11, 12, 13, 15, 3, 16, 17};

// Makes `c` the one-skill entry of `id` in place, so a reused entry keeps
// its lists' storage.
void setSingleSkill(AiSkillConfig& c, int id) {
  c.chances.assign(1, AiSkillChance{id, 1});
  c.skillIds.assign(1, id);
  c.delay = 0;
  c.castMax = 0;
  c.npcId = 0;
  c.summonMax = 0;
}

// The slot `n` of a reused out-list: grown only when the list is short.
AiSkill& slot(std::vector<AiSkill>& out, int n) {
  if (static_cast<size_t>(n) == out.size()) out.emplace_back();
  return out[n];
}

// The one-skill list of the resource test; nothing it calls asks again.
std::vector<Skill*>& usabilityScratch() {
  static std::vector<Skill*> list;
  return list;
}

}  // namespace

std::vector<int> Unit::getAllRestrictedSkillBuffEffects() {
  std::vector<int> out;
  for (int effect : kRestrictingEffects) {
    if (hasBuffEffect(effect)) out.push_back(effect);
  }
  return out;
}

bool Unit::canApplySkill(Skill* skill, bool verbose, bool checkResource) {
  State* s = ctx();
  const bool talk = verbose && s != nullptr;
  if (skill == nullptr) {
    if (talk) s->warn("skill is null");
    return false;
  }
  if (skill->cfg() == nullptr) return false;
  if (!skill->canIgnoreRestrictEffects(getAllRestrictedSkillBuffEffects())) return false;
  if (skill->isBasicAttack() && !isP() && !isPartner()) {
    if (talk) s->warn("skill is basic attack, invalid skill");
    return false;
  }
  if (!skill->checkTrackCondition()) {
    if (talk) glog.warn("track skill need unit speed greater than 0, skillid=%d", skill->cfg()->id);
    return false;
  }
  if (!skill->checkSummonNum()) {
    if (talk) {
      s->addEphemeralEvent(new EvtTipsParam(s->currentTime(), getId(), 0, -1, {}, TipsType_SummonLimit));
      s->warn("skill summonNumOver");
    }
    return false;
  }
  if (checkResource) {
    Skill* one[] = {skill};
    std::vector<Skill*>& list = usabilityScratch();
    list.assign(one, one + 1);
    if (!checkResoure(list, verbose)) return false;
  }
  if (skill->getComboBuffID() >= 1 && !hasBuff(skill->getComboBuffID())) {
    if (talk) {
      s->warn("skill comboBuff not found, skillid=%d, buffid=%d", skill->cfg()->id, skill->getComboBuffID());
    }
    return false;
  }
  // The queue: a queued skill that holds the unit decides whether this one
  // may wait behind it; readiness is judged only against a different skill.
  Skill* last = instructions.empty() ? nullptr : getInstructionSkill(getLastInstruction());
  if (!instructions.empty()) {
    if (last == nullptr) return true;
    if (!last->isBasicAttack() || skill->isBasicAttack()) {
      if (!last->canReleaseOtherSkill()) return checkSubscribe(skill);
    }
  }
  if (last == nullptr || last == skill) return true;
  if (!skill->isReady()) {
    if (talk) glog.warn("skill is not ready, skillid=%d", skill->cfg()->id);
    return false;
  }
  return true;
}

bool Unit::hasCastingSkill(const std::vector<int>& skillIds, bool checkResource) {
  for (int id : skillIds) {
    Skill* skill = getSkill(id);
    if (skill == nullptr) {
      if (State* s = ctx()) s->error("Unit::hasCastingSkill npcId(%d) skillId(%d)", npcId(), id);
      continue;
    }
    if (!skill->isReady() || !canApplySkill(skill, false, checkResource)) return true;
  }
  return false;
}

int Unit::getUsableSkills(bool checkResource, std::vector<AiSkill>& out, Random& random) {
  int n = 0;
  State* s = ctx();
  if (!npcWillCastSkills.empty()) {
    for (int id : npcWillCastSkills) {
      Skill* skill = getSkill(id);
      if (skill == nullptr || skill->cfg() == nullptr || skill->cfg()->kind == SKILL_KIND_INTERACTIVE) continue;
      AiSkill& entry = slot(out, n++);
      setSingleSkill(entry.config, id);
      entry.skill = skill;
    }
    npcWillCastSkills.clear();
    return n;
  }
  const int now = s != nullptr ? s->currentTime() : 0;
  for (const AiSkillConfig& e : usableSkills) {
    // The delay is in seconds from the configuration: compared in 64 bits,
    // a delay too long for a battle is never over.
    if (e.delay >= 1 && int64_t{now} - phaseEnterTime < int64_t{e.delay} * 1000) continue;
    if (e.castMax >= 1 && hasSkillCastMax(e.skillIds, e.castMax)) continue;
    int id = 0;
    if (!e.chances.empty()) {
      // Weights come from the configuration: sums saturate rather than wrap.
      int total = 0;
      for (const AiSkillChance& c : e.chances) total = sat::add(total, c.weight);
      int64_t r = random.rand(0, sat::sub(total, 1));
      for (const AiSkillChance& c : e.chances) {
        r -= c.weight;
        if (r < 0) {
          id = c.skillId;
          break;
        }
      }
    }
    Skill* skill = getSkill(id);
    if (skill == nullptr) {
      if (s != nullptr) s->error("Unit::getUsableSkills npcId(%d) skillId(%d)", npcId(), id);
      continue;
    }
    if (skill->getComboBuffID() >= 1) continue;
    if (skill->cfg() != nullptr && skill->cfg()->kind == SKILL_KIND_INTERACTIVE) continue;
    if ((skill->isTargetKindFollowParty() || skill->isTargetKindFollowPartyPoint()) &&
        skill->getEligibleTargets(false).empty()) {
      continue;
    }
    if (hasCastingSkill(e.skillIds, checkResource)) continue;
    if (!skill->isReady() || !canApplySkill(skill, false, checkResource)) continue;
    AiSkill& entry = slot(out, n++);
    entry.config = e;
    entry.skill = skill;
  }
  return n;
}

// ---- the AI's skill lists ----

void Unit::resetUsableSkillIds() {
  usableSkills.clear();
  for (const auto& entry : skills) {
    Skill* skill = entry.second;
    if (skill == nullptr || skill->isBasicAttack()) continue;
    usableSkills.emplace_back(entry.first);
  }
}

void Unit::setUsableSkillIds(const std::vector<AiSkillConfig>& list) {
  for (const AiSkillConfig& c : list) {
    for (int id : c.skillIds) {
      if (getSkill(id) != nullptr) continue;
      if (State* s = ctx()) s->error("<AI> not found skill in Unit::setUsableSkillIds npcid(%d) skillid(%d)", npcId(), id);
      return;
    }
  }
  usableSkills.assign(list.begin(), list.end());
}

void Unit::insertUsableSkill(const AiSkillConfig& c) { usableSkills.insert(usableSkills.begin(), c); }

void Unit::clearUsableSkillIds() { usableSkills.clear(); }

void Unit::insertNpcWillCastSkill(int skillId) { npcWillCastSkills.insert(npcWillCastSkills.begin(), skillId); }

void Unit::removeFirstNpcWillCastSkill() {
  if (!npcWillCastSkills.empty()) npcWillCastSkills.erase(npcWillCastSkills.begin());
}

// ---- basic attacks ----

std::vector<int> Unit::basicAttacks() const {
  std::vector<int> out;
  for (const auto& entry : skills) {
    Skill* skill = entry.second;
    if (skill != nullptr && skill->isBasicAttack()) out.push_back(skill->cfg()->id);
  }
  return out;
}

bool Unit::isExistBasicAttack(int skillId) const {
  for (const auto& entry : skills) {
    Skill* skill = entry.second;
    if (skill != nullptr && skill->isBasicAttack() && skill->cfg()->id == skillId) return true;
  }
  return false;
}

void Unit::changeBasicAttackId(int skillId) {
  if (isExistBasicAttack(skillId)) {
    basicAttack = skillId;
  } else if (State* s = ctx()) {
    s->error("Unit::changeBasicAttackId fail skillId=%d", skillId);
  }
}

// ---- the skill in progress ----

int Unit::cancelSkill(int now, int nextSkillId) {
  int result = -1;
  if (Skill* skill = skillInProgress()) {
    skill->recordCastTimes();
    result = skill->cancel(24, now, false, true, true, true, 0);
    popInstructionBySkillId(skill->id());
    UnitFsm::Instance()->transition(this, State_Idle);
  }
  if (nextSkillId > 0) insertNpcWillCastSkill(nextSkillId);
  return result;
}

Skill* Unit::skillAppliedPreRecover() {
  Skill* found = nullptr;
  int count = 0;
  for (const auto& entry : skills) {
    Skill* skill = entry.second;
    if (skill != nullptr && !skill->appliedPreReleaseFinish()) continue;
    found = skill;
    ++count;
  }
  if (count == 1) return found;
  if (count > 1) {
    if (State* s = ctx()) s->debug("TODO: more than one skills appliedPreRecover");
  }
  return nullptr;
}

// ---- lists ----

const std::vector<int>& Unit::getGroups() const {
  static std::vector<int> groups;
  groups.assign(proto().groups().begin(), proto().groups().end());
  return groups;
}

std::vector<int> Unit::getBuyedItemsByType(int type) const {
  std::vector<int> out;
  for (const ShopItem& item : shopItems) {
    if (item.type == type) out.push_back(item.instanceId);
  }
  return out;
}

}  // namespace zelkbattle
