// Skill phase durations, counting, tracks, the release push-back and the
// rules on what may interrupt a cast.
#include <algorithm>

#include "battle/config/battle_config.h"
#include "battle/config/config_skill.h"
#include "battle/support/saturating.h"
#include "battle/support/vocabulary.h"
#include "battle/world/battle_core.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"

namespace zelkbattle {

// ---- durations ----

int Skill::calculateChantD(int chantD, const ChantSpeed& speed) {
  // Products truncated toward zero, in this order, as the server does; in
  // 64 bits so a long chant with a large factor cannot overflow.
  auto scale = [](int64_t v, int64_t factor) { return static_cast<int32_t>(v * factor / 10000); };
  // Example: chantD 3000 with fast 2000 and fastd 5000 gives 3000 * 8000 / 10000 = 2400, then 2400
  // * 15000 / 10000 = 3600. The fraction is dropped after each step, so merging both factors into
  // one product could give a different millisecond.
  int t = scale(chantD, 10000 - static_cast<int64_t>(speed.fast));
  t = scale(t, static_cast<int64_t>(speed.fastd) + 10000);
  // A fast value above 10000 makes the first factor negative; a negative result ends as no chant
  // time.
  return std::max(t, 0);
}

// Depends on mAniIndex, which setApplyTime draws, so read it after setApplyTime when the value is
// for the new cast. The owner's chant speed is read at each call, and the result can change during
// a cast.
int Skill::chantD() const {
  if (mSkillCfg == nullptr || owner_ == nullptr) return 0;
  return calculateChantD(mSkillCfg->chantD(getMasterSkillLv(), mAniIndex), owner_->getChantSpeed());
}

// This and the four durations below come straight from the config at the master's level and the
// drawn animation; chant speed does not scale them.
int Skill::prepareD() const { return mSkillCfg != nullptr ? mSkillCfg->prepareD(getMasterSkillLv(), mAniIndex) : 0; }
int Skill::releaseD() const { return mSkillCfg != nullptr ? mSkillCfg->releaseD(getMasterSkillLv(), mAniIndex) : 0; }
int Skill::releaseFinishD() const {
  return mSkillCfg != nullptr ? mSkillCfg->releaseFinishD(getMasterSkillLv(), mAniIndex) : 0;
}
int Skill::restrictionD() const {
  return mSkillCfg != nullptr ? mSkillCfg->restrictionD(getMasterSkillLv(), mAniIndex) : 0;
}
int Skill::recoverD() const { return mSkillCfg != nullptr ? mSkillCfg->recoverD(getMasterSkillLv(), mAniIndex) : 0; }

// Adds up all stages of the channel's sub-skills at the master's level. Only the chant part is
// scaled by chant speed, and animation 0 is assumed because the sub-skills have drawn none yet.
// Time spent in Track is not part of the sum.
int Skill::channelD() const {
  if (owner_ == nullptr) return 0;
  const int lv = getMasterSkillLv();
  int total = 0;
  for (int id : mCastSubSkillIds) {
    SkillConfig* sub = BattleConfig::getInstance()->getSkillConfig(id);
    // Ids without a config, or whose config is not a real sub-skill, add nothing.
    if (sub == nullptr || !isRealSubSkill(sub)) continue;
    total += calculateChantD(sub->chantD(lv, 0), owner_->getChantSpeed()) + sub->prepareD(lv, 0) +
             sub->releaseD(lv, 0) + sub->releaseFinishD(lv, 0) + sub->restrictionD(lv, 0) + sub->recoverD(lv, 0);
  }
  return total;
}

// Starts the timing of a cast and picks the animation whose durations the getters above then
// return.
void Skill::setApplyTime(int time) {
  mApplyTime = time;
  const int groups = mSkillCfg != nullptr ? mSkillCfg->getAnimationCount() : 0;
  if (groups >= 1) {
    // One draw per apply, also with one group: part of the battle's sequence.
    if (state_ != nullptr) mAniIndex = state_->random().rand(groups);
    return;
  }
  // Without animation groups index 0 is used and no random number is drawn. Channeled skills may
  // lack groups, so they give no warning.
  if (!isChanneled() && state_ != nullptr) state_->warn("Skill::getAniIndex animations count 0!!!!! skillId:%d", mId);
  mAniIndex = 0;
}

// ---- chant ----

bool Skill::isChantSkill() const {
  return mSkillCfg != nullptr && mSkillCfg->chantD(getMasterSkillLv(), mAniIndex) > 0;
}

// isChantSkill is false without a config, which makes the dereference after it valid.
bool Skill::isChantCanChargeSkill() const { return isChantSkill() && mSkillCfg->getIsChantCanCharge(); }

int Skill::getLeftChantTime() const {
  const int now = state_ != nullptr ? state_->currentTime() : 0;
  // Example: applied at 1000 with a chant of 2400, at 1500 there are 1900 left; from 3400 on the
  // result stays 0.
  return std::max(0, sat::sub(sat::add(mApplyTime, chantD()), now));
}

void Skill::setChantChargeTime(int ms) {
  const int full = chantD();
  // std::clamp needs its lower bound first, hence the two orders. With a chant of 0 the charge
  // time is 0 whatever ms is.
  mChantChargeTime = full > 0 ? std::clamp(ms, 0, full) : std::clamp(ms, full, 0);
}

// ---- counting ----

int Skill::getAttackSpeed() const {
  // In ten-thousandths, where 10000 is normal speed; a large penalty stops at 200, and a skill
  // without an owner counts as normal.
  return owner_ != nullptr ? std::max(200, sat::add(10000, owner_->attackSpeed())) : 10000;
}

// A sub-skill follows the setting of its master's config, not its own. When the master or the
// config cannot be found, the answer is true.
bool Skill::isChantUseAttackSpeed() const {
  const SkillConfig* from = mSkillCfg;
  if (mMasterSkillCfg != nullptr) {
    Skill* master = getMasterSkill();
    if (master == nullptr) return true;
    from = master->mSkillCfg;
  }
  return from == nullptr || from->getIsChantUseAttackSpeed();
}

// Adds instead of setting, so a negative rest carries over: -20 left from one stage plus 300 for
// the next gives 280.
void Skill::addNextStateD(int ms) { mNextStateD = sat::add(mNextStateD, ms); }

void Skill::updateNextStateD(int dt) {
  // Such a chant runs in real time, because chant speed has already shortened its duration in
  // chantD.
  if (duringChanting() && !isChantUseAttackSpeed()) {
    mNextStateD = sat::sub(mNextStateD, dt);
    return;
  }
  // Whole multiples only: a bonus below +100% shortens nothing.
  const int k = getAttackSpeed() / 10000;
  // Example: a bonus of 10000 makes the speed 20000 and k 2, so a dt of 50 takes off 100; with a
  // bonus of 9999, k is still 1.
  mNextStateD = sat::sub(mNextStateD, sat::mul(dt, k));
}

// ---- track ----

int Skill::track(int dt) { return owner_ != nullptr ? owner_->track(this, dt) : 0; }

void Skill::recordTrackOriginPos() {
  if (owner_ != nullptr) mTrackOriginPos = owner_->pos();
}

bool Skill::isTrackTargetPoint() const {
  const int kind = getTargetKind();
  // Kinds 2 and 3 aim at a point; any other kind does so only when no target unit is set, shown by
  // id 0.
  if (kind == 2 || kind == 3) return true;
  return mReleaseTarget.id == 0;
}

// Fixes the end point of a track that does not follow a unit. For a unit target it returns early
// and leaves mTrackTargetPos as it was.
void Skill::recordTrackTargetPos() {
  if (mSkillCfg == nullptr || !isTrackTargetPoint()) return;
  TrackConfig* t = trackCfg();
  if (t == nullptr) return;
  const int kind = getTargetKind();
  int p = 0;
  if (kind == 2 || kind == 3) {
    p = mReleaseTargetPoint;
  } else if (owner_ != nullptr) {
    // In 64 bits: a configured distance from anywhere in the int range.
    p = sat::clamp(owner_->pos() + static_cast<int64_t>(owner_->factor()) * t->distance);
  }
  // Both sources are clamped to the map. Example: from 500 with factor -1 and distance 300 the
  // point is 200.
  mTrackTargetPos = clampToMap(state_, p);
}

// A track with positive speed needs an owner whose own speed is above 0, except for an NPC. Speed
// 0 and a missing track config pass without looking at the owner.
bool Skill::checkTrackCondition() const {
  TrackConfig* t = trackCfg();
  if (t == nullptr) return true;
  if (t->speed > 0 && owner_ != nullptr && owner_->props() != nullptr && owner_->props()->speed() > 0) return true;
  if (t->speed == 0) return true;
  return owner_ != nullptr && owner_->isNpc();
}

// ---- release push-back ----

int Skill::calHitMovePos(int dt) const {
  if (owner_ == nullptr || state_ == nullptr) return 0;
  const int p = owner_->pos();
  // The push-back applies while the step ends at most 250 after the release: released at 1000 with
  // a dt of 50, the last such step starts at 1200. Every early return yields the current position,
  // meaning no move.
  if (!owner_->isP() || state_->currentTime() + dt > mReleaseTime + 250 || getTargetKind() != 1) return p;
  if (mReleaseTarget.id == 0 || mReleaseTarget.id == owner_->getId()) return p;
  Unit* target = state_->getUnitById(mReleaseTarget.id);
  if (target == nullptr) return p;
  // In 64 bits: collision ranges, positions and the configured push-back
  // from anywhere in the int range; the place saturates.
  const int64_t touch = static_cast<int64_t>(owner_->rangeCollision()) + target->rangeCollision();
  const int64_t d = sat::distance(owner_->pos(), target->pos());
  // Units that just touch or stand apart need no push.
  if (d >= touch) return p;
  static const std::string kKey = KV_HIT_ADJUST_DIS;
  // The configured value is the push per 50 ms, so it is scaled by dt; without an entry it is 0
  // and nothing moves.
  const int64_t step = static_cast<int64_t>(dt) * BattleConfig::getInstance()->getKVPairsValue(kKey, 0) / 50;
  // Never pushes past the point of touching. Example: ranges of 60 each at distance 100 leave an
  // overlap of 20; a step of 30 is cut to 20, a step of 10 is used whole. The move goes against
  // factor().
  return sat::clamp(p - std::min(touch - d, step) * owner_->factor());
}

void Skill::updateHitMove(int now, int dt) {
  (void)now;
  if (owner_ == nullptr) return;
  // The block check works on the wanted place, and the map clamp comes last so that its result is
  // what gets stored.
  const int q = clampToMap(state_, owner_->fixMovePosWithBlock(calHitMovePos(dt)));
  if (owner_->ctx() != nullptr) {
    owner_->setPos(q);
  } else if (owner_->props() != nullptr) {
    owner_->props()->setPos(q);
  }
  // Runs even when the position stayed the same.
  owner_->moveMissTargetCheck();
}

// ---- interruption rules ----

bool Skill::isCanCancelByMove(bool sameDirection) const {
  switch (getState()) {
    case SkillState_Channeling:
      if (!getChannelCanMove()) return false;
      if (getChannelCanCancelByMove()) return true;
      // When the channel itself does not end by moving, the running sub-skill decides by its own
      // stage: in Release it refuses, in Chant it agrees. Between sub-skills the move cancels.
      return currentSubSkill_ == nullptr || currentSubSkill_->isCanCancelByMove(sameDirection);
    case SkillState_Track:
    case SkillState_Release:
    case SkillState_ReleaseFinish:
      return false;
    case SkillState_Prepare:
      return getCanMoveInPrepare(sameDirection);
    default:
      return true;
  }
}

bool Skill::isCanCancelByKeepMove(bool sameDirection) const {
  if (duringChanneling()) {
    // A channel that allows moving is not ended by a move that merely goes on.
    if (getChannelCanMove()) return false;
    if (!sameDirection) return true;
    if (!getChannelCanCancelByMove() && currentSubSkill_ != nullptr) {
      return currentSubSkill_->isCanCancelByKeepMove(sameDirection);
    }
    // Sub-skills still waiting keep the channel alive; after the last one was taken, the running
    // one decides.
    if (hasAwaitSubSkill()) return false;
    return currentSubSkill_ == nullptr || currentSubSkill_->isCanCancelByKeepMove(sameDirection);
  }
  // Outside a channel, a kept move in another direction cancels in every state, Release included.
  if (!sameDirection) return true;
  switch (getState()) {
    case SkillState_Chant:
    case SkillState_Track:
    case SkillState_Release:
    case SkillState_ReleaseFinish:
      return false;
    case SkillState_Prepare:
      return getCanMoveInPrepare(true);
    default:
      return true;
  }
}

// For the other channel types the answer is false even if ids are waiting, which lets
// restrictionTick hand over to a subscribed skill after any of their sub-skills.
bool Skill::hasAwaitSubSkill() const {
  switch (getChannelType()) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 5:
      return !mAwaitSubSkillIds.empty();
    default:
      return false;
  }
}

bool Skill::canReleaseOtherSkill() const {
  switch (getState()) {
    case SkillState_Deploy:
    case SkillState_Applicable:
    case SkillState_Recover:
      return true;
    case SkillState_Channeling:
      // Reads the list itself, whatever the channel type: only the last sub-skill can open the
      // way, and only once its own stage allows it.
      if (mAwaitSubSkillIds.empty() && currentSubSkill_ != nullptr && currentSubSkill_->canReleaseOtherSkill()) {
        return true;
      }
      break;
    case SkillState_Prepare:
      // The same flag steers canSubscribeOtherSkill: unset, another skill may start at once during
      // Prepare; set, it may be subscribed instead.
      if (!getCanSubscribeInPrepare()) return true;
      break;
    default:
      break;
  }
  return getIsSubSkill() && duringDone();
}

bool Skill::canSubscribeOtherSkill() const {
  switch (getState()) {
    case SkillState_Channeling:
      if (!mAwaitSubSkillIds.empty()) return true;
      return currentSubSkill_ != nullptr && currentSubSkill_->canSubscribeOtherSkill();
    case SkillState_Prepare:
      if (getCanSubscribeInPrepare()) return true;
      break;
    case SkillState_Release:
    case SkillState_ReleaseFinish:
      return true;
    default:
      break;
  }
  return duringRestriction();
}

// The basic attack test looks at this skill, so for a channel it is the master that must be one,
// while the Prepare stage may be that of its current sub-skill.
bool Skill::canBeBrokenByHurt() const {
  if (!isBasicAttack()) return false;
  if (duringPrepare()) return true;
  return duringChanneling() && currentSubSkill_ != nullptr && currentSubSkill_->duringPrepare();
}

}  // namespace zelkbattle
