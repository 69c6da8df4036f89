// Skill lifecycle, configuration accessors, cooldown, silence and costs.
#include "battle/world/skill.h"

#include <algorithm>
#include <cmath>

#include "battle/config/battle_config.h"
#include "battle/config/config_skill.h"
#include "battle/script/script.h"
#include "battle/script/script_manager.h"
#include "battle/support/saturating.h"
#include "battle/world/battle_core.h"
#include "battle/world/obj_factory.h"
#include "battle/world/skill_fsm.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"

namespace zelkbattle {

// ---- creation, copy, release ----

Skill::Skill(State* state, Unit* owner, SkillConfig* cfg, int level)
    : Skill(state, owner, cfg, cfg != nullptr ? cfg->getId() : 0, level, state != nullptr ? state->generateUid() : 0) {
  // The delegated constructor has already drawn a fresh uid from the State, or used 0 without one.
  // The trace needs the owner's id as well, so it is skipped for a skill without a unit.
  if (state_ != nullptr && owner_ != nullptr) {
    state_->trace("Skill(%d) generateUid uid:%d unit(%d)", mId, mUid, owner_->getId());
  }
}

Skill::Skill(State* state, Unit* owner, SkillConfig* cfg, int level, int uid)
    : Skill(state, owner, cfg, cfg != nullptr ? cfg->getId() : 0, level, uid) {}

Skill::Skill(State* state, Unit* owner, SkillConfig* cfg, int skillId, int level, int uid)
    : state_(state), owner_(owner) {
  init();
  // init() has just nulled both links that the initializer list set, so they must be assigned
  // again after it. The same holds for the id, level and configuration below: moving init()
  // further down would wipe them.
  state_ = state;
  owner_ = owner;
  mId = skillId;
  // Borrowed from the configuration, not copied, so the configuration has to outlive the skill.
  // name() handles the null case.
  mName = cfg != nullptr ? &cfg->getName() : nullptr;
  mSkillCfg = cfg;
  mLevel = level;
  mUid = uid;
}

Skill::Skill(State* state, Unit* newOwner, const Skill& source)
    : FsmClient(CopyOf{source}), SkillFields(source), state_(state), owner_(newOwner) {
  // The running sub-skill is cloned, not shared: each copy releases its own in the destructor, and
  // a shared pointer would be released twice. The clone belongs to the same new State and owner as
  // this copy.
  if (source.currentSubSkill_ != nullptr) currentSubSkill_ = source.currentSubSkill_->clone(state, newOwner);
}

Skill::~Skill() {
  // The destructor runs from the pool's release, after the delayed-release
  // list is gone or for a copy no State looks at any more: the sub-skill
  // goes at once.
  Skill::release(currentSubSkill_);
  currentSubSkill_ = nullptr;
}

void Skill::release() { CObjFactory::Instance()->ReleaseSkill(this); }

void Skill::copyFrom(State* state, Unit* newOwner, const Skill& source) {
  cloneBase(&source);
  fields::assign<SkillFields>(*this, source);
  state_ = state;
  owner_ = newOwner;
  if (source.currentSubSkill_ != nullptr) currentSubSkill_ = source.currentSubSkill_->clone(state, newOwner);
}

Skill* Skill::clone(State* state, Unit* newOwner) const {
  return CObjFactory::Instance()->CreateSkill(state, newOwner, *this);
}

// The times one cast stamps on its way through the phases.
void Skill::clearPhaseTimes() {
  mConfirmTime = 0;
  mApplyTime = 0;
  mLoopApplyTime = 0;
  mAniIndex = 0;
  mPrepareTime = 0;
  mReleaseTime = 0;
  mReleaseFinishTime = 0;
  mRestrictionTime = 0;
  mRecoverTime = 0;
  mDoneTime = 0;
  mTrackDoneTime = 0;
}

// Resets the object without releasing anything, so a caller that still owns a sub-skill has to
// release it first. It also nulls the State and owner, which the constructor restores afterwards.
void Skill::init() {
  // Everything of one cast and of the links; the name, the id lists and the
  // combo ids are what the unit set up and stay.
  mId = 0;
  mUid = 0;
  state_ = nullptr;
  owner_ = nullptr;
  mSkillCfg = nullptr;
  mLevel = 0;
  mCd = 0;
  mChangeCdDPercent = 0;
  clearPhaseTimes();
  mTrackTargetPos = 0;
  mTrackOriginPos = 0;
  mNextStateD = 0;
  mResourceCostDelta = 0;
  mChannelCostMp = 0;
  mChannelCostRp = 0;
  mChannelCostEp = 0;
  mRealComboPointCost = 0;
  mChannelNextSubSkillIndex = 0;
  mSubSkillIdFromInstruction = 0;
  currentSubSkill_ = nullptr;  // the link only
  mMasterSkillCfg = nullptr;
  mMasterSkillLv = 0;
  mSilenceTime = 0;
  mComboBuffID = 0;
  mComboMasterSkillId = 0;
  mIsKeepAttack = false;
  mReleaseTargetPoint = 0;
  mBeBrokenAccDamageMax = 0;
  mBeBrokenAccDamage = 0;
  mItemID = 0;
  mChantChargeTime = 0;
  mNeedFinishChantCharge = false;
  mHaloActive = false;
  mReleaseTarget = UnitBaseProp();
}

// Recurses through the running sub-skill with " sub" added to the label, so a skill recorded as
// "a" is followed by "a sub", and a sub-skill of that one by "a sub sub".
void Skill::recordFields(FieldRecorder& r, const std::string& label) const {
  r.object(label);
  r.table(fsmFields());
  r.field("lastParam", lastParam());
  r.table(static_cast<const SkillFields&>(*this));
  // A running sub-skill adds its own object to the record.
  if (currentSubSkill_ != nullptr) currentSubSkill_->recordFields(r, label + " sub");
}

// ---- links ----

const std::string& Skill::name() const {
  // A static string, because the method returns a reference and a local one would be gone by the
  // time the caller reads it.
  static const std::string kNone;
  return mName != nullptr ? *mName : kNone;
}

// Builds the sub-skill in the same State, for the same owner and at this skill's level, then links
// it to this skill as its master. It does not become currentSubSkill_ here; that is left to the
// caller, who holds the returned pointer.
Skill* Skill::createSubSkill(int subSkillId) {
  SkillConfig* subCfg = BattleConfig::getInstance()->getSkillConfig(subSkillId);
  Skill* sub = CObjFactory::Instance()->CreateSkill(state_, owner_, subCfg, mLevel);
  sub->setMasterSkill(this, mLevel);
  return sub;
}

// A null master changes the level only and leaves the earlier master configuration in place.
void Skill::setMasterSkill(Skill* master, int level) {
  if (master != nullptr) mMasterSkillCfg = master->mSkillCfg;
  mMasterSkillLv = level;
}

// The link is kept as a configuration and resolved through the owner on each call. A stored Skill
// pointer would still lead into the old State after a clone, while this lookup finds the master
// that belongs to the current owner. Null when the owner has no such skill.
Skill* Skill::getMasterSkill() const {
  if (owner_ == nullptr || mMasterSkillCfg == nullptr) return nullptr;
  return owner_->getSkill(mMasterSkillCfg->getId());
}

Skill* Skill::getComboMasterSkill() const { return owner_ != nullptr ? owner_->getSkill(mComboMasterSkillId) : nullptr; }

void Skill::releaseCurrentSubSkill() {
  if (currentSubSkill_ == nullptr) return;
  BattleCore* core = state_ != nullptr ? state_->owner() : nullptr;
  if (state_ != nullptr && core != nullptr) {
    // Someone may still hold the sub-skill this step (an event, the machine
    // that ticked it): it goes after the driver's delay.
    core->delayReleaseObject(currentSubSkill_);
  } else {
    // Without a State or core there is no delay list to hand the sub-skill to, so it goes back at
    // once.
    currentSubSkill_->release();
  }
  // Cleared on both paths, since the sub-skill is no longer owned here and the destructor would
  // otherwise release it a second time.
  currentSubSkill_ = nullptr;
}

// Drops what belongs to one cast: phase times, target, sub-skill lists and the running sub-skill.
// Cooldown, silence, the limit mBeBrokenAccDamageMax and mChannelNextSubSkillIndex are kept; the
// index is reset by cancel instead.
void Skill::onSkillDone() {
  clearPhaseTimes();
  mNextStateD = 0;
  mReleaseTarget = UnitBaseProp();
  mAwaitSubSkillIds.clear();
  mCastSubSkillIds.clear();
  releaseCurrentSubSkill();
  mReleaseTargetPoint = 0;
  mBeBrokenAccDamage = 0;
  mAwaitSubSkillTargetIds.clear();
  mUsedSubSkillTargetIds.clear();
}

void Skill::setReleaseTargetById(int unitId) {
  if (state_ == nullptr) return;
  // An id that no longer resolves leaves the previous snapshot untouched, so a target that has
  // left the State keeps its last known values.
  if (Unit* u = state_->getUnitById(unitId)) mReleaseTarget = UnitBaseProp(u);
}

// The count is stored in the owner under the skill id, so it does not depend on the lifetime of
// this Skill object.
void Skill::recordCastTimes() {
  if (mSkillCfg == nullptr || owner_ == nullptr) return;
  owner_->setSkillCastTimes(mId, owner_->getSkillCastTimes(mId) + 1);
}

// ---- configuration accessors ----

bool Skill::isBasicAttack() const { return mSkillCfg != nullptr && mSkillCfg->isBasicAttack(); }
bool Skill::isRoll() const { return mSkillCfg != nullptr && mSkillCfg->isRollSkill(); }
bool Skill::isLegend() const { return mSkillCfg != nullptr && mSkillCfg->isLegendSkill(); }
bool Skill::isSoul() const { return mSkillCfg != nullptr && mSkillCfg->isSoulSkill(); }

// A configured priority wins unless it is 0, which counts as not set. Then a basic attack ranks 1
// and other skills 2; a skill without configuration also ranks 1.
int Skill::priority() const {
  if (mSkillCfg == nullptr) return 1;
  if (mSkillCfg->getPriority() != 0) return mSkillCfg->getPriority();
  return mSkillCfg->isBasicAttack() ? 1 : 2;
}

int Skill::threat() const { return mSkillCfg != nullptr ? mSkillCfg->getThreat() : 0; }
int Skill::getTargetKind() const { return mSkillCfg != nullptr ? mSkillCfg->getTargetKind() : 0; }
bool Skill::hasTargetParty() const { return mSkillCfg != nullptr && mSkillCfg->hasTargetParty(); }
bool Skill::targetSelectionNeeded() const { return mSkillCfg != nullptr && mSkillCfg->targetSelectionNeeded(); }

int Skill::targetSortType() const {
  // Only the first sort rule is reported; 0 covers both a missing configuration and an empty list.
  if (mSkillCfg == nullptr || mSkillCfg->targetSorts.empty()) return 0;
  return mSkillCfg->targetSorts.front().by;
}

int Skill::getChannelType() const { return mSkillCfg != nullptr ? mSkillCfg->getChannelType() : -1; }
int Skill::getChannelGroup() const { return mSkillCfg != nullptr ? mSkillCfg->getChannelGroup() : 0; }
bool Skill::isChanneled() const { return mSkillCfg != nullptr && mSkillCfg->isChanneled(); }
bool Skill::isDetectionRange() const { return mSkillCfg != nullptr && mSkillCfg->isDetectionRange(); }
bool Skill::getCanBeBroken() const { return mSkillCfg != nullptr && mSkillCfg->getCanBeBroken(); }
bool Skill::canBeBrokenByAccDamage() const { return mSkillCfg != nullptr && mSkillCfg->getCanBeBrokenByAccDamage(); }
bool Skill::getEqualDivisionTarget() const { return mSkillCfg != nullptr && mSkillCfg->getEqualDivisionTarget(); }
bool Skill::getIsShowScreenMask() const { return mSkillCfg != nullptr && mSkillCfg->getScreenMask(); }
bool Skill::getIsForceTarget() const { return mSkillCfg != nullptr && mSkillCfg->getForceTarget(); }
bool Skill::getIsMarkTarget() const { return mSkillCfg != nullptr && mSkillCfg->getIsMarkTarget(); }
bool Skill::getCanBreakAttack() const { return mSkillCfg != nullptr && mSkillCfg->getCanBreakAttack(); }
bool Skill::getKeepSkillRelease() const { return mSkillCfg != nullptr && mSkillCfg->getKeepSkillRelease(); }
bool Skill::getCanMoveInPrepare(bool sameDirection) const {
  return mSkillCfg != nullptr && mSkillCfg->getCanMoveInPrepare(sameDirection);
}
bool Skill::getCanSubscribeInPrepare() const { return mSkillCfg != nullptr && mSkillCfg->getCanSubscribeInPrepare(); }
bool Skill::getChannelCanMove() const { return mSkillCfg != nullptr && mSkillCfg->getChannelCanMove(); }
bool Skill::getChannelAutoMove() const { return mSkillCfg != nullptr && mSkillCfg->getChannelAutoMove(); }
bool Skill::getChannelCanCancelByMove() const {
  return mSkillCfg != nullptr && mSkillCfg->getChannelCanCancelByMove();
}
bool Skill::isGuideSkill() const { return mSkillCfg != nullptr && mSkillCfg->isGuideSkill(); }
bool Skill::isMultiStepSkill() const { return mSkillCfg != nullptr && mSkillCfg->isMultiStepSkill(); }
int Skill::getKeepShake() const { return mSkillCfg != nullptr ? mSkillCfg->getKeepShake() : 0; }
int Skill::getNoTargetShake() const { return mSkillCfg != nullptr ? mSkillCfg->getNoTargetShake() : 0; }
bool Skill::isTrackSkill() const { return mSkillCfg != nullptr && mSkillCfg->isTrackSkill(); }
TrackConfig* Skill::trackCfg() const { return mSkillCfg != nullptr ? mSkillCfg->trackCfg() : nullptr; }
// Answers -1 when there is no track configuration, as getChannelType does for a missing skill
// configuration.
int Skill::getTrackType() const {
  TrackConfig* t = trackCfg();
  return t != nullptr ? t->trackType : -1;
}
bool Skill::hasProjectile() const { return mSkillCfg != nullptr && mSkillCfg->hasProjectile(); }
bool Skill::isProjectileSpawnTypeTarget() const {
  return mSkillCfg != nullptr && mSkillCfg->isProjectileSpawnTypeTarget();
}
bool Skill::isProjectileSpawnTypeReleasePoint() const {
  return mSkillCfg != nullptr && mSkillCfg->isProjectileSpawnTypeReleasePoint();
}
bool Skill::isProjectileSpawnTypeFree() const { return mSkillCfg != nullptr && mSkillCfg->isProjectileSpawnTypeFree(); }
std::string Skill::scriptName() const { return mSkillCfg != nullptr ? mSkillCfg->getScriptName() : std::string(); }
std::string Skill::icon() const { return mSkillCfg != nullptr ? mSkillCfg->getIcon() : std::string(); }
DamageDef* Skill::damageDef() const { return mSkillCfg != nullptr ? mSkillCfg->damageDef() : nullptr; }

// ---- cooldown and silence ----

void Skill::applyCdfactor(int& base) const {
  if (owner_ == nullptr || owner_->props() == nullptr) return;
  // Widened and saturated: a server's factor near the int limits must not
  // overflow; in range the float arithmetic is the same.
  const float scaled =
      static_cast<float>(base) * static_cast<float>(static_cast<int64_t>(owner_->props()->cdfactor()) + 10000) /
      10000.0f;
  // Rounds up: a base of 1001 with a cdfactor of -2500 is 1001 * 7500 / 10000 = 750.75 and becomes
  // 751. A factor of 0 leaves the base as it is.
  base = sat::truncate(std::ceil(scaled));
}

// Applies two adjustments in turn: first the owner's cdfactor, then this skill's own change in
// ten-thousandths of the already scaled value. A base of 8000 with a cdfactor of -2500 gives 6000,
// and a change of -2000 takes off 1200, leaving 4800. Returns 0 without a configuration.
int Skill::cdD() const {
  if (mSkillCfg == nullptr) return 0;
  // The cooldown reads the skill's own level, also for a sub-skill.
  int base = mSkillCfg->getCdD(mLevel);
  applyCdfactor(base);
  const int product = static_cast<int>(static_cast<int64_t>(base) * mChangeCdDPercent);
  // ceil works towards the larger number, so a reduction loses its fraction: 1001 with a change of
  // -2500 is -250.25, rounded to -250, and the result is 751.
  return base + static_cast<int>(std::ceil(static_cast<float>(product) / 10000.0f));
}

// Negative times count as 0. The value is mirrored into the owner's properties under the skill id,
// so cooldown changes have to come through here to keep the two equal.
void Skill::setCD(int ms) {
  mCd = std::max(ms, 0);
  if (owner_ != nullptr && owner_->props() != nullptr) owner_->props()->setSkillCD(mId, mCd);
}

// The floor of -10000 is a full reduction: cdD then adds the negated base and gets 0. Anything
// lower would make the cooldown negative.
void Skill::setChangeCdDPercent(int tenThousandths) { mChangeCdDPercent = std::max(tenThousandths, -10000); }

void Skill::setSilenceTime(int ms) { mSilenceTime = std::max(ms, 0); }

// ---- costs ----

int Skill::resourceCost(int levelCost) const {
  // A level cost of 0 or less means the skill does not use this resource, and a positive delta
  // does not make it start to.
  if (levelCost <= 0) return 0;
  // A reduction cannot make a paid skill free: a cost of 30 with a delta of -50 gives -20 and is
  // charged as 1.
  return std::max(1, levelCost + mResourceCostDelta);
}

// A skill of channel type 7 costs nothing while its halo is active; rageCost and energyCost apply
// the same exception. Otherwise the configured cost for getMasterSkillLv() goes through
// resourceCost.
int Skill::manaCost() const {
  if (getChannelType() == 7 && mHaloActive) return 0;
  if (mSkillCfg == nullptr) return 0;
  return resourceCost(mSkillCfg->getManaCost(getMasterSkillLv()));
}

int Skill::rageCost() const {
  if (getChannelType() == 7 && mHaloActive) return 0;
  if (mSkillCfg == nullptr) return 0;
  return resourceCost(mSkillCfg->getRageCost(getMasterSkillLv()));
}

int Skill::energyCost() const {
  if (getChannelType() == 7 && mHaloActive) return 0;
  if (mSkillCfg == nullptr) return 0;
  return resourceCost(mSkillCfg->getEnergyCost(getMasterSkillLv()));
}

bool Skill::haveEnoughResourceCost() const {
  if (owner_ == nullptr) return false;
  return owner_->mana() >= manaCost() && owner_->rage() >= rageCost() && owner_->energy() >= energyCost();
}

// Pays all three resources or none: the check comes first, so a shortage of one leaves the others
// untouched and returns false.
bool Skill::costUnitResource() {
  if (!haveEnoughResourceCost()) return false;
  // Read once before any change, so that the amounts taken and the amounts recorded in the
  // properties below are the same. Zero costs are recorded too and overwrite those of the previous
  // skill.
  const int mp = manaCost();
  const int rp = rageCost();
  const int ep = energyCost();
  if (mp > 0) owner_->changeMana(-mp);
  if (rp > 0) owner_->changeRage(-rp);
  if (ep > 0) owner_->changeEnergy(-ep);
  if (Property* p = owner_->props()) {
    p->lastSkillCostMp = mp;
    p->lastSkillCostRp = rp;
    p->lastSkillCostEp = ep;
  }
  return true;
}

// Freezes the costs for the channel. costSingleChannelResource charges from these values, so a
// later change of level, delta or halo does not alter what the remaining parts cost.
void Skill::setChannelCostUnitResource() {
  mChannelCostMp = manaCost();
  mChannelCostRp = rageCost();
  mChannelCostEp = energyCost();
}

void Skill::clearChannelCostUnitResource() {
  mChannelCostMp = 0;
  mChannelCostRp = 0;
  mChannelCostEp = 0;
}

// Charges one part of the frozen channel cost. The division drops the remainder: 100 mana over 3
// parts takes 33 each time, 99 in total. A skill that is not channelled pays the whole amount in
// one call.
bool Skill::costSingleChannelResource() {
  if (owner_ == nullptr) return false;
  int mp = mChannelCostMp;
  int rp = mChannelCostRp;
  int ep = mChannelCostEp;
  if (isChanneled()) {
    int n = getRealChannelSize();
    // Prevents a division by zero; the single part then carries the full cost.
    if (n <= 0) n = 1;
    mp /= n;
    rp /= n;
    ep /= n;
  }
  // Checked for all three before the first change, so a failed payment takes nothing.
  if (owner_->mana() < mp || owner_->rage() < rp || owner_->energy() < ep) return false;
  owner_->changeMana(-mp);
  owner_->changeRage(-rp);
  owner_->changeEnergy(-ep);
  if (Property* p = owner_->props()) {
    p->lastSkillCostMp = mp;
    p->lastSkillCostRp = rp;
    p->lastSkillCostEp = ep;
  }
  return true;
}

int Skill::comboPointCost() const { return mSkillCfg != nullptr ? mSkillCfg->getComboPointCost(getMasterSkillLv()) : 0; }

bool Skill::isConsumeAllComboPoint() const {
  return mSkillCfg != nullptr && mSkillCfg->getConsumeAllComboPoint(getMasterSkillLv());
}

int Skill::comsumeComboPointMax() const {
  return mSkillCfg != nullptr ? mSkillCfg->getConsumeComboPointMax(getMasterSkillLv()) : 0;
}

// Returns the points actually spent, or 0 when the owner has fewer than the cost. With 5 points, a
// cost of 1 and consume-all set, a limit of 3 spends 3; a limit of 0 means the owner's maximum, so
// with a maximum of 5 all 5 go.
int Skill::costUnitComboPoint() {
  if (owner_ == nullptr) return 0;
  const int have = owner_->comboPoint();
  if (have < comboPointCost()) return 0;
  int n = comboPointCost();
  if (isConsumeAllComboPoint()) {
    int limit = comsumeComboPointMax();
    if (limit == 0) limit = owner_->comboPointMax();
    n = std::min(have, limit);
  }
  owner_->changeComboPoint(-n);
  return n;
}

// Stores the script's result as well as returning it. Without a configuration or owner it returns
// 0 and leaves the stored limit unchanged.
int Skill::calculateBeBrokenAccDamageMax() {
  if (mSkillCfg == nullptr || owner_ == nullptr) return 0;
  mBeBrokenAccDamageMax = Script::CalculateSkillBeBrokenAccDamage(mSkillCfg->getCanBeBrokenByAccDamageScript(),
                                                                  owner_->props(),
                                                                  mSkillCfg->getCanBeBrokenByAccDamagePar());
  return mBeBrokenAccDamageMax;
}

// ---- cancel ----

int Skill::cancel(int reason, int time, bool silence, bool resetCd, bool, bool keepChannelIndex, int silenceTime) {
  // Silence needs the core's battle description and the event needs the machine, so without a
  // State or core nothing is changed and -1 is returned.
  if (state_ == nullptr || state_->owner() == nullptr) return -1;
  if (silence) {
    // A time of 0 asks for the battle's default punishment time; any other value is used as
    // passed, with negatives raised to 0 by setSilenceTime.
    if (silenceTime == 0) silenceTime = state_->owner()->getDesc().env().breakpunishmenttime();
    setSilenceTime(silenceTime);
  }
  if (resetCd) resetCD();
  if (!keepChannelIndex) mChannelNextSubSkillIndex = 0;
  // Silence, cooldown and channel index are already updated at this point, so those changes stand
  // whatever the machine returns.
  return NormalSkillFsm::Instance()->cancel(this, reason, time);
}

}  // namespace zelkbattle
