// A channelled skill's sub-skills: which ones a pass runs (by channel type),
// the target each one gets, the equal division of targets, the loop, and
// the share of the channel's cost each sub-skill pays. Each sub-skill is a
// skill of its own driven by `SubSkillFsm` (skill_fsm.h).
#include <cstdint>
#include <vector>

#include "battle/config/battle_config.h"
#include "battle/config/config_projectile.h"
#include "battle/config/config_skill.h"
#include "battle/config/config_vocab.h"
#include "battle/world/skill.h"
#include "battle/world/skill_fsm.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"

namespace zelkbattle {

namespace {

// The usual cancel of a channel: no silence, no cooldown restart, the
// channel index back to 0.
void cancelChannel(Skill* s, int reason, int now) { s->cancel(reason, now, false, false, true, false, 0); }

// Positions lo .. hi (both included) of `ids`, those that exist.
std::vector<int> positions(const std::vector<int>& ids, int64_t lo, int64_t hi) {
  std::vector<int> out;
  for (int64_t p = lo < 0 ? 0 : lo; p <= hi && p < static_cast<int64_t>(ids.size()); ++p) {
    out.push_back(ids[static_cast<size_t>(p)]);
  }
  return out;
}

// Group `index` of size g: positions index × g .. index × g + g − 1.
std::vector<int> group(const std::vector<int>& ids, int64_t index, int g) {
  return positions(ids, index * g, index * g + g - 1);
}

}  // namespace

std::vector<int> Skill::channelSubSkillIds() const {
  if (mSkillCfg == nullptr) {
    if (state_ != nullptr) state_->error("Skill::channelSubSkillIds mSkillCfg is null");
    return {};
  }
  return mSkillCfg->getChannel();
}

int Skill::getRealChannelSize() const {
  if (mSkillCfg == nullptr) return 0;
  const auto n = static_cast<unsigned>(mSkillCfg->getChannel().size());
  const int g = getChannelGroup();
  switch (getChannelType()) {
    case CHANNEL_NEXT:
    case CHANNEL_RANDOM:
    case CHANNEL_SELECT_BY_CP_CONSUME:
    case CHANNEL_SELECT_BY_COMMAND:
    case CHANNEL_SWITCH_BY_SELECT:
      return 1;
    case CHANNEL_ALL:
    case CHANNEL_LOOP:
      if (g > 1) return static_cast<int>(n / static_cast<unsigned>(g));
      return static_cast<int>(n);
    default:
      return static_cast<int>(n);
  }
}

void Skill::setChannelNextSubSkillIndex() {
  const int n = mSkillCfg != nullptr ? static_cast<int>(mSkillCfg->getChannel().size()) : 0;
  const int g = getChannelGroup();
  const int groups = g > 0 ? n / g : n;
  if (++mChannelNextSubSkillIndex >= groups) mChannelNextSubSkillIndex = 0;
}

bool Skill::isRealSubSkill(SkillConfig* sub) const {
  if (sub == nullptr || state_ == nullptr) return false;
  const int kind = sub->getTargetKind();
  if (getChannelGroup() <= 1 || (kind != TARGET_KIND_FOLLOW_PARTY && kind != TARGET_KIND_FOLLOW_PARTY_POINT)) {
    return true;
  }
  if (!sub->hasTargetParty()) return true;
  Unit* target = state_->getUnitById(mReleaseTarget.id);
  return target != nullptr && isEligibleTargetByCfg(state_, sub, owner_, target);
}

// ---- equal division of targets ----

void Skill::initDivideTargets() {
  mAwaitSubSkillTargetIds.clear();
  mUsedSubSkillTargetIds.clear();
}

void Skill::resetSubSkillTargets() {
  if (!mAwaitSubSkillTargetIds.empty() || mUsedSubSkillTargetIds.empty()) return;
  mAwaitSubSkillTargetIds.assign(mUsedSubSkillTargetIds.begin(), mUsedSubSkillTargetIds.end());
  mUsedSubSkillTargetIds.clear();
}

Unit* Skill::getNextDivideTarget() {
  // An ineligible target leaves the rotation for good: it is neither used
  // nor waiting once taken off.
  while (!mAwaitSubSkillTargetIds.empty()) {
    const int id = mAwaitSubSkillTargetIds.front();
    mAwaitSubSkillTargetIds.erase(mAwaitSubSkillTargetIds.begin());
    Unit* u = state_ != nullptr ? state_->getUnitById(id) : nullptr;
    if (u != nullptr && u->isEligibleTarget(false)) {
      mUsedSubSkillTargetIds.push_back(id);
      resetSubSkillTargets();
      return u;
    }
    resetSubSkillTargets();
  }
  return nullptr;
}

// ---- the Channeling state ----

void Skill::selectChannelSubSkills() {
  faceToTarget();
  const std::vector<int> ids = channelSubSkillIds();
  const int n = static_cast<int>(ids.size());
  const int g = getChannelGroup();
  std::vector<int> selected;
  switch (getChannelType()) {
    case CHANNEL_ALL:
    case CHANNEL_LOOP:
      mAwaitSubSkillIds.assign(ids.begin(), ids.end());
      mCastSubSkillIds.assign(ids.begin(), ids.end());
      if (state_ != nullptr) mLoopApplyTime = state_->currentTime();
      return;
    case CHANNEL_NEXT:
      selected = group(ids, mChannelNextSubSkillIndex, g);
      setChannelNextSubSkillIndex();
      break;
    case CHANNEL_RANDOM:
      // The draw is over the ids, not the groups (as the server draws): past
      // the last group it selects nothing and the channel ends at once.
      if (state_ != nullptr) selected = group(ids, state_->random().rand(n), g);
      break;
    case CHANNEL_SELECT_BY_CP_CONSUME:
      selected = positions(ids, int64_t{mRealComboPointCost} - 1, int64_t{mRealComboPointCost} - 1);
      break;
    case CHANNEL_SEQUENCE_BY_CP_CONSUME: {
      // Row c holds c + b − 1 ids; the rows lie one after another.
      const int64_t c = mRealComboPointCost;
      const int64_t b = mSkillCfg != nullptr ? mSkillCfg->getChannelParam() : 1;
      const int64_t sum = c * (c + 1) / 2;
      selected = positions(ids, sum - c + (c - 1) * (b - 1), sum - 1 + (b - 1) * c);
      break;
    }
    case CHANNEL_SELECT_BY_COMMAND:
      for (int id : ids) {
        if (id == mSubSkillIdFromInstruction) {
          selected.push_back(id);
          break;
        }
      }
      break;
    case CHANNEL_SWITCH_BY_SELECT:
      if (n != 2) {
        if (state_ != nullptr) {
          state_->debug("Skill(%d) exec NormalSkillChannelingState::onEnter the subSkill num must = 2 but now = %d",
                        mId, n);
        }
        return;
      }
      selected.push_back(mHaloActive ? ids[1] : ids[0]);
      break;
    default:
      return;
  }
  mAwaitSubSkillIds.assign(selected.begin(), selected.end());
  mCastSubSkillIds.assign(selected.begin(), selected.end());
}

bool Skill::channelTick(int now, int dt) {
  // 1. Auto move toward a follow-party target.
  if (getTargetKind() == TARGET_KIND_FOLLOW_PARTY && getChannelAutoMove()) {
    Unit* target = state_->getUnitById(mReleaseTarget.id);
    if (target == nullptr || !target->isEligibleTarget(mSkillCfg->getCanReleaseReaper())) {
      cancelChannel(this, 2, now);
      return false;
    }
    if (owner_ != nullptr) {
      owner_->faceTo(target);
      if (!withinRange(target, 100)) owner_->moveToTargetPos(dt, getNearestAttackPos(target));
    }
  }
  // 2. A finished sub-skill makes room for the next.
  if (currentSubSkill_ != nullptr && currentSubSkill_->duringDone()) releaseCurrentSubSkill();

  // 3. The next sub-skill, with its target.
  if (currentSubSkill_ == nullptr) {
    if (mAwaitSubSkillIds.empty() && getChannelType() == CHANNEL_LOOP) {
      // A loop goes on while its target is hurt, or gone.
      Unit* target = state_->getUnitById(mReleaseTarget.id);
      if (target == nullptr || target->props() == nullptr || target->props()->curHp() != target->hpMax()) {
        const std::vector<int> ids = channelSubSkillIds();
        mAwaitSubSkillIds.assign(ids.begin(), ids.end());
        mCastSubSkillIds.assign(ids.begin(), ids.end());
        mLoopApplyTime = now;
      }
    }
    while (!mAwaitSubSkillIds.empty()) {
      const int id = mAwaitSubSkillIds.front();
      mAwaitSubSkillIds.erase(mAwaitSubSkillIds.begin());
      Skill* sub = createSubSkill(id);
      const int kind = sub->cfg() != nullptr ? sub->getTargetKind() : TARGET_KIND_NONE;
      bool taken = true;
      int cancelReason = 0;
      if (kind == TARGET_KIND_POINT) {
        if (withInRangePoint(mReleaseTargetPoint, 100)) {
          sub->setTargetPos(mReleaseTargetPoint);
        } else {
          cancelReason = 14;
        }
      } else if (kind == TARGET_KIND_FOLLOW_PARTY || kind == TARGET_KIND_FOLLOW_PARTY_POINT) {
        if (sub->hasTargetParty()) {
          if (getChannelGroup() > 1) {
            if (sub->isUnitEligibleTarget(state_->getUnitById(mReleaseTarget.id))) {
              sub->setReleaseTarget(mReleaseTarget);
            } else {
              taken = false;  // this one is dropped, the next id is tried
            }
          } else if (Unit* picked = sub->pickReleaseTarget(true)) {
            sub->setReleaseTargetById(picked->getId());
          } else {
            cancelReason = 2;
          }
        } else {
          const bool divide = getEqualDivisionTarget();
          Unit* candidate = divide ? getNextDivideTarget() : state_->getUnitById(mReleaseTarget.id);
          if (candidate != nullptr && candidate->isEligibleTarget(sub->cfg()->getCanReleaseReaper())) {
            sub->setReleaseTarget(divide ? UnitBaseProp(candidate) : mReleaseTarget);
          } else if (sub->damageDef() != nullptr && sub->damageDef()->kind == DAMAGE_KIND_GT_AOE &&
                     sub->isFullScreenSkill()) {
            sub->setReleaseTarget(mReleaseTarget);
          } else {
            cancelReason = 2;
          }
        }
      }
      if (cancelReason != 0) {
        sub->release();  // never ticked: nothing else holds it
        cancelChannel(this, cancelReason, now);
        return false;
      }
      if (!taken) {
        sub->release();
        continue;
      }
      currentSubSkill_ = sub;
      break;
    }
  }

  // 4. Tick the running sub-skill (one started now runs its first tick at
  // once), or end the channel.
  if (currentSubSkill_ != nullptr) {
    SubSkillFsm::Instance()->tick(currentSubSkill_, now, dt);
    return false;
  }
  return true;
}

}  // namespace zelkbattle
