// Public: `Skill`, one skill of a unit, client of the skill state machines.
//
// A skill is a basic attack, an active skill, an item skill, or a sub-skill
// that a channelled skill runs on its behalf. It ties a shared configuration
// record and a level to the run-time values of one cast: cooldown and
// silence, the start time of every phase, the time left in the current
// phase, the release target, the channel bookkeeping and the combo, item and
// charge flags. Its phases are driven by `NormalSkillFsm` (skill_fsm.h).
//
// Deep-copied with its unit into every new world state: every plain value is
// one line of `ZELK_SKILL_FIELDS`; the only clone rule written out is the
// running sub-skill's (owned, copied recursively). Skills come from the
// object factory's pool.
//
// The members are split by family: lifecycle, cooldown and costs
// (skill.cpp), phase timing and movement rules (skill_timing.cpp), range and
// eligibility (skill_range.cpp), target selection (skill_target.cpp), the
// cast, predictions and combos (skill_cast.cpp), the channel's sub-skills
// (skill_channel.cpp), summons and teleport (skill_summon.cpp).
//
// Target selection returns process-wide scratch lists (valid until the next
// call of the same operation); callers that keep one copy it. Battle thread
// only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/config/config_vocab.h"
#include "battle/framework/entity.h"
#include "battle/framework/fields.h"
#include "battle/framework/fsm.h"
#include "battle/support/object_pool.h"
#include "battle/support/object_recycle.h"
#include "battle/support/step_allocator.h"

namespace zelkbattle {

class ProjectileConfig;
class Random;
class SkillAiTargetLevelMgr;
class SkillConfig;
struct SummonArg;
class State;
class Unit;
struct ChantSpeed;
struct DamageDef;
struct SummonArg;
struct DealDamageInfo;
struct TargetSortParam;
struct TrackConfig;

using SkillIdList = StepVector<int32_t>;

// A skill's plain values (see battle/framework/fields.h), in the order the rules list
// them. Not in the table: the State and the owner (each copy belongs to the
// new ones) and the running sub-skill (owned; its copy is a deep one).
#define ZELK_SKILL_FIELDS(X)                                        \
  X(int32_t, mId, 0)                                                \
  X(int32_t, mUid, 0)                                               \
  X(const std::string*, mName, nullptr) /* the configuration's */  \
  X(SkillConfig*, mSkillCfg, nullptr) /* borrowed */                \
  X(int32_t, mLevel, 0)                                             \
  X(int32_t, mCd, 0)                                                \
  X(int32_t, mChangeCdDPercent, 0)                                  \
  X(int32_t, mConfirmTime, 0)                                       \
  X(int32_t, mApplyTime, 0)                                         \
  X(int32_t, mLoopApplyTime, 0)                                     \
  X(int32_t, mAniIndex, 0)                                          \
  X(int32_t, mPrepareTime, 0)                                       \
  X(int32_t, mReleaseTime, 0)                                       \
  X(int32_t, mReleaseFinishTime, 0)                                 \
  X(int32_t, mRestrictionTime, 0)                                   \
  X(int32_t, mRecoverTime, 0)                                       \
  X(int32_t, mDoneTime, 0)                                          \
  X(int32_t, mTrackDoneTime, 0)                                     \
  X(int32_t, mTrackTargetPos, 0)                                    \
  X(int32_t, mTrackOriginPos, 0)                                    \
  X(int32_t, mNextStateD, 0)                                        \
  X(UnitBaseProp, mReleaseTarget, )                                 \
  X(int32_t, mReleaseTargetPoint, 0)                                \
  X(int32_t, mResourceCostDelta, 0)                                 \
  X(int32_t, mChannelCostMp, 0)                                     \
  X(int32_t, mChannelCostRp, 0)                                     \
  X(int32_t, mChannelCostEp, 0)                                     \
  X(int32_t, mRealComboPointCost, 0)                                \
  X(int32_t, mChannelNextSubSkillIndex, 0)                          \
  X(int32_t, mSubSkillIdFromInstruction, 0)                         \
  X(SkillIdList, mAwaitSubSkillIds, )                               \
  X(SkillIdList, mCastSubSkillIds, )                                \
  X(SkillIdList, mAwaitSubSkillTargetIds, )                         \
  X(SkillIdList, mUsedSubSkillTargetIds, )                          \
  X(SkillConfig*, mMasterSkillCfg, nullptr) /* borrowed */          \
  X(int32_t, mMasterSkillLv, 0)                                     \
  X(SkillIdList, mComboSkillIds, )                                  \
  X(int32_t, mSilenceTime, 0)                                       \
  X(int32_t, mComboBuffID, 0)                                       \
  X(int32_t, mComboMasterSkillId, 0)                                \
  X(bool, mIsKeepAttack, false)                                     \
  X(int32_t, mBeBrokenAccDamageMax, 0)                              \
  X(int32_t, mBeBrokenAccDamage, 0)                                 \
  X(uint32_t, mItemID, 0)                                           \
  X(bool, mHaloActive, false)                                       \
  X(int32_t, mChantChargeTime, 0)                                   \
  X(bool, mNeedFinishChantCharge, false)

struct SkillFields {
  ZELK_FIELDS(ZELK_SKILL_FIELDS)
};

// Numbers of the skill state machines' states.
enum SkillState : int32_t {
  SkillState_CD = 1,
  SkillState_Ready = 2,
  SkillState_Deploy = 3,
  SkillState_Applicable = 4,
  SkillState_Chant = 5,
  SkillState_Track = 6,
  SkillState_Channeling = 7,
  SkillState_Prepare = 8,
  SkillState_Release = 9,
  SkillState_ReleaseFinish = 10,
  SkillState_Restriction = 11,
  SkillState_Recover = 12,
  SkillState_Done = 13,
};

// RecyObject comes after the table: members are laid out after the last
// base, so the table's tail padding cannot take a member unseen.
class Skill : public FsmClient, private SkillFields, public RecyObject {
 public:
  Skill* asSkill() override { return this; }
  // A skill for `owner`; the uid is the state's next one (0 without a state).
  Skill(State* state, Unit* owner, SkillConfig* cfg, int level);
  // The same with a given uid, without touching the counter or tracing.
  Skill(State* state, Unit* owner, SkillConfig* cfg, int level, int uid);
  // The unit's form: an explicit skill id, which a skill without a
  // configuration keeps.
  Skill(State* state, Unit* owner, SkillConfig* cfg, int skillId, int level, int uid);
  // The copy of `source` for the State `state`, owned by `newOwner`; the
  // running sub-skill is copied too.
  Skill(State* state, Unit* newOwner, const Skill& source);
  ~Skill() override;
  Skill(const Skill&) = delete;
  Skill& operator=(const Skill&) = delete;

  // Destroys the skill and hands its block back to the skill pool.
  void release() final;
  static void release(Skill* s) {
    if (s == nullptr) return;
    reviveRetired(s);
    s->release();
  }
  // Resets the run-time values; name, the id lists and the combo ids stay.
  void init();
  Skill* clone(State* state, Unit* newOwner) const;
  // The skill of a unit whose State is going (see Unit::retire): its
  // sub-skill goes, and whoever kept a pointer to it sees it gone.
  void retire() {
    Skill::release(currentSubSkill_);
    currentSubSkill_ = nullptr;
    // Its State and owner stay as they were: nothing reads them before
    // copyFrom sets them, and the destructor does not.
    ObjectAllocator<Skill>::retire(this);
  }
  // Rewrites a retired skill as the copy of `source` for `state`, owned by
  // `newOwner`: what the copy constructor gives. The caller revives it
  // first (reviveRetired).
  void copyFrom(State* state, Unit* newOwner, const Skill& source);
  // The state machine data and the table, under `label`; then the running
  // sub-skill's under `label` + " sub".
  void recordFields(FieldRecorder& r, const std::string& label) const;
  SkillFields& fieldsForTest() { return *this; }
  const SkillFields& fieldValues() const { return *this; }

  // ---- links ----
  int id() const { return mId; }
  int getUid() const { return mUid; }
  // The configuration's "name", kept when init() drops the configuration;
  // borrowed from the store, so a copy of the skill copies no text.
  const std::string& name() const;
  int level() const { return mLevel; }
  int getSkillLv() const { return mLevel; }
  SkillConfig* cfg() const { return mSkillCfg; }
  SkillConfig* getConfig() const { return mSkillCfg; }
  Unit* owner() const { return owner_; }
  Unit* unit() const { return owner_; }
  State* ctx() const { return state_; }
  Skill* createSubSkill(int subSkillId);
  void setMasterSkill(Skill* master, int level);
  Skill* getMasterSkill() const;
  SkillConfig* getMasterSkillConfig() const { return mMasterSkillCfg != nullptr ? mMasterSkillCfg : mSkillCfg; }
  int getMasterSkillLv() const { return mMasterSkillCfg != nullptr ? mMasterSkillLv : mLevel; }
  bool getIsSubSkill() const { return mMasterSkillCfg != nullptr; }
  void setComboMasterSkill(Skill* master) {
    if (master != nullptr) mComboMasterSkillId = master->id();
  }
  Skill* getComboMasterSkill() const;
  int getComboMasterSkillId() const { return mComboMasterSkillId; }
  Skill* currentSubSkill() const { return currentSubSkill_; }
  void setCurrentSubSkill(Skill* sub) { currentSubSkill_ = sub; }
  void releaseCurrentSubSkill();
  void onSkillDone();
  void clearPhaseTimes();
  void setReleaseTargetById(int unitId);
  void recordCastTimes();
  void confirmSkillTarget() {}

  // ---- configuration accessors (neutral without a configuration) ----
  bool isBasicAttack() const;
  bool isRoll() const;
  bool isLegend() const;
  bool isSoul() const;
  int priority() const;
  int threat() const;
  int getTargetKind() const;
  bool isTargetKindNone() const { return mSkillCfg != nullptr && getTargetKind() == 0; }
  bool isTargetKindFollowParty() const { return getTargetKind() == 1; }
  bool isTargetKindPoint() const { return getTargetKind() == 2; }
  bool isTargetKindFollowPartyPoint() const { return getTargetKind() == 3; }
  bool hasTargetParty() const;
  bool targetSelectionNeeded() const;
  int targetSortType() const;
  int getChannelType() const;
  int getChannelGroup() const;
  bool isChanneled() const;
  bool isDetectionRange() const;
  bool getCanBeBroken() const;
  bool canBeBrokenByAccDamage() const;
  bool getEqualDivisionTarget() const;
  bool getIsShowScreenMask() const;
  bool getIsForceTarget() const;
  bool getIsMarkTarget() const;
  bool getCanBreakAttack() const;
  bool getKeepSkillRelease() const;
  bool getCanMoveInPrepare(bool sameDirection) const;
  bool getCanSubscribeInPrepare() const;
  bool getChannelCanMove() const;
  bool getChannelAutoMove() const;
  bool getChannelCanCancelByMove() const;
  bool isGuideSkill() const;
  bool isMultiStepSkill() const;
  int getKeepShake() const;
  int getNoTargetShake() const;
  bool isTrackSkill() const;
  TrackConfig* trackCfg() const;
  int getTrackType() const;
  bool hasProjectile() const;
  bool isProjectileSpawnTypeTarget() const;
  bool isProjectileSpawnTypeReleasePoint() const;
  bool isProjectileSpawnTypeFree() const;
  std::string scriptName() const;
  std::string icon() const;
  DamageDef* damageDef() const;

  // ---- state queries (false while the state number is 0) ----
  bool inCD() const { return getState() == SkillState_CD; }
  bool isReady() const { return getState() == SkillState_Ready; }
  bool deploying() const { return getState() == SkillState_Deploy; }
  bool applicable() const { return getState() == SkillState_Applicable; }
  bool duringChanting() const { return getState() == SkillState_Chant; }
  bool duringTracking() const { return getState() == SkillState_Track; }
  bool duringChanneling() const { return getState() == SkillState_Channeling; }
  bool duringPrepare() const { return getState() == SkillState_Prepare; }
  bool duringRelease() const { return getState() == SkillState_Release; }
  bool duringReleaseFinish() const { return getState() == SkillState_ReleaseFinish; }
  bool duringRestriction() const { return getState() == SkillState_Restriction; }
  bool duringRecover() const { return getState() == SkillState_Recover; }
  bool duringDone() const { return getState() == SkillState_Done; }
  bool inProgress() const { return stateIn(SkillState_Chant, SkillState_Recover); }
  bool inProgressCanBreak() const { return stateIn(SkillState_Chant, SkillState_Channeling); }
  bool duringReleaseRecover() const { return stateIn(SkillState_Prepare, SkillState_Recover); }
  bool duringReleaseEnd() const { return stateIn(SkillState_ReleaseFinish, SkillState_Recover); }
  bool preProgress() const { return stateIn(SkillState_Deploy, SkillState_Applicable); }
  bool prePrepare() const { return stateIn(SkillState_Deploy, SkillState_Channeling); }
  bool appliedPreReleaseFinish() const { return stateIn(SkillState_Chant, SkillState_Release); }
  bool preReleaseFinish() const { return stateIn(SkillState_Deploy, SkillState_Release); }

  // ---- cooldown and silence ----
  int cdD() const;
  int getCD() const { return mCd; }
  void setCD(int ms);
  void modCD(int deltaMs) { setCD(mCd + deltaMs); }
  void resetCD() { setCD(cdD()); }
  int getChangeCdDPercent() const { return mChangeCdDPercent; }
  void setChangeCdDPercent(int tenThousandths);
  int getSilenceTime() const { return mSilenceTime; }
  void setSilenceTime(int ms);

  // ---- costs ----
  int manaCost() const;
  int rageCost() const;
  int energyCost() const;
  bool haveEnoughResourceCost() const;
  bool costUnitResource();
  void setChannelCostUnitResource();
  void clearChannelCostUnitResource();
  bool costSingleChannelResource();
  int comboPointCost() const;
  bool isConsumeAllComboPoint() const;
  int comsumeComboPointMax() const;
  int costUnitComboPoint();
  int calculateBeBrokenAccDamageMax();

  // ---- plain field accessors ----
  int getConfirmTime() const { return mConfirmTime; }
  void setConfirmTime(int t) { mConfirmTime = t; }
  int getApplyTime() const { return mApplyTime; }
  int getLoopApplyTime() const { return mLoopApplyTime; }
  int getPrepareTime() const { return mPrepareTime; }
  void setPrepareTime(int t) { mPrepareTime = t; }
  int getReleaseTime() const { return mReleaseTime; }
  void setReleaseTime(int t) { mReleaseTime = t; }
  int getReleaseFinishTime() const { return mReleaseFinishTime; }
  void setReleaseFinishTime(int t) { mReleaseFinishTime = t; }
  int getRestrictionTime() const { return mRestrictionTime; }
  void setRestrictionTime(int t) { mRestrictionTime = t; }
  int getRecoverTime() const { return mRecoverTime; }
  void setRecoverTime(int t) { mRecoverTime = t; }
  int getDoneTime() const { return mDoneTime; }
  void setDoneTime(int t) { mDoneTime = t; }
  int getTrackDoneTime() const { return mTrackDoneTime; }
  void setTrackDoneTime(int t) { mTrackDoneTime = t; }
  int getTrackTargetPos() const { return mTrackTargetPos; }
  // ---- setters and reads the scripts make (the Lua module) ----
  void setTrackTargetPos(int p) { mTrackTargetPos = p; }
  void setLoopApplyTime(int t) { mLoopApplyTime = t; }
  // The position of the current release target in the skill's state.
  int targetPos() const { return mReleaseTarget.getPos(state_); }
  int getTrackOriginPos() const { return mTrackOriginPos; }
  void setTrackOriginPos(int p) { mTrackOriginPos = p; }
  int getNextStateD() const { return mNextStateD; }
  void setNextStateD(int ms) { mNextStateD = ms; }
  // The next phase's length carried onto what is left of this one (the
  // lengths come from the configuration: the sum saturates).
  void addNextStateD(int ms);
  int getAniIndex() const { return mAniIndex; }
  int getComboBuffID() const { return mComboBuffID; }
  void setComboBuffID(int id) { mComboBuffID = id; }
  void setComboBuffId(int id) { mComboBuffID = id; }
  uint32_t getItemID() const { return mItemID; }
  void setItemID(uint32_t id) { mItemID = id; }
  bool isHaloActive() const { return mHaloActive; }
  void setHaloActive(bool on) { mHaloActive = on; }
  bool isKeepAttack() const { return mIsKeepAttack; }
  void setIsKeepAttack(bool on) { mIsKeepAttack = on; }
  void setKeepAttack(bool on) { mIsKeepAttack = on; }
  int getResourceCostDelta() const { return mResourceCostDelta; }
  void setResourceCostDelta(int d) { mResourceCostDelta = d; }
  int getRealComboPointCost() const { return mRealComboPointCost; }
  int getChannelCostMp() const { return mChannelCostMp; }
  int getChannelCostRp() const { return mChannelCostRp; }
  int getChannelCostEp() const { return mChannelCostEp; }
  int getChannelNextSubSkillIndex() const { return mChannelNextSubSkillIndex; }
  void resetChannelNextSubSkillIndex() { mChannelNextSubSkillIndex = 0; }
  int getSubSkillIdFromInstruction() const { return mSubSkillIdFromInstruction; }
  void setSubSkillIdFromInstruction(int id) { mSubSkillIdFromInstruction = id; }
  int getChantChargeTime() const { return mChantChargeTime; }
  bool isNeedFinishChantCharge() const { return mNeedFinishChantCharge; }
  void setNeedFinishChantCharge() { mNeedFinishChantCharge = true; }
  void clearNeedFinishChantCharge() { mNeedFinishChantCharge = false; }
  int getBeBrokenAccDamage() const { return mBeBrokenAccDamage; }
  void setBeBrokenAccDamage(int d) { mBeBrokenAccDamage = d; }
  int getBeBrokenAccDamageMax() const { return mBeBrokenAccDamageMax; }
  const UnitBaseProp& releaseTarget() const { return mReleaseTarget; }
  void setReleaseTarget(const UnitBaseProp& t) { mReleaseTarget = t; }
  int targetId() const { return mReleaseTarget.id; }
  bool releaseTargetIsSet() const { return mReleaseTarget.id != 0; }
  int getReleaseTargetPoint() const { return mReleaseTargetPoint; }
  void setTargetPos(int p) { mReleaseTargetPoint = p; }
  bool isComboSkill() const { return mComboBuffID >= 1; }
  const SkillIdList& getComboSkillIds() const { return mComboSkillIds; }
  void setComboSkillIds(const std::vector<int>& ids) { mComboSkillIds.assign(ids.begin(), ids.end()); }
  const SkillIdList& awaitSubSkillIds() const { return mAwaitSubSkillIds; }
  const SkillIdList& castSubSkillIds() const { return mCastSubSkillIds; }

  // ---- phase timing and movement (skill_timing.cpp) ----
  int chantD() const;
  int prepareD() const;
  int releaseD() const;
  int releaseFinishD() const;
  int restrictionD() const;
  int recoverD() const;
  int deployD() const { return 0; }
  static int calculateChantD(int chantD, const ChantSpeed& speed);
  int channelD() const;
  void setApplyTime(int time);
  bool isChantSkill() const;
  bool isChantCanChargeSkill() const;
  bool canBeSubscribed() const { return !isChantCanChargeSkill(); }
  int getLeftChantTime() const;
  void setChantChargeTime(int ms);
  int getAttackSpeed() const;
  bool isChantUseAttackSpeed() const;
  void updateNextStateD(int dt);
  int track(int dt);
  void recordTrackOriginPos();
  bool isTrackTargetPoint() const;
  void recordTrackTargetPos();
  bool checkTrackCondition() const;
  int calHitMovePos(int dt) const;
  void updateHitMove(int now, int dt);
  bool isCanCancelByMove(bool sameDirection) const;
  bool isCanCancelByKeepMove(bool sameDirection) const;
  bool canReleaseOtherSkill() const;
  bool canSubscribeOtherSkill() const;
  bool canBeBrokenByHurt() const;
  bool hasAwaitSubSkill() const;

  // ---- range and eligibility (skill_range.cpp) ----
  bool withInRangePoint(int point, int percent = 100) const;
  bool withinRange(Unit* target, int percent) const;
  bool withinRangeWhenChant() const;
  int getNearestAttackPos(Unit* target) const;
  bool canApply(Unit* target) const;
  bool checkCurrentTargetEligible() const;
  static bool isEligibleTargetByCfg(State* state, SkillConfig* cfg, Unit* caster, Unit* target);
  bool isUnitEligibleTarget(Unit* target) const;
  Unit* pickAssignTarget() const;
  static Unit* pickNearerTarget(State* state, Unit* caster, const std::vector<Unit*>& candidates);
  void faceToTarget();
  int getDamageRange() const;
  int getProjectileDamageRange() const;
  int getSkillDamageRangeKind() const;
  int getProjectileDamageRangeKind() const;
  bool isFullScreenSkill() const;
  bool canIgnoreRestrictEffects(const std::vector<int>& effects) const;
  static bool hasSummonArgs(SkillConfig* cfg);
  // The team's summon limit: false without a state or configuration, true
  // for a skill that summons nothing, else true while the team's summons
  // are fewer than the configuration's "summonMax".
  static bool checkSummonNumBySkillCfg(State* state, int teamId, SkillConfig* cfg);
  // The same for the owner's team (false without a state or owner).
  bool checkSummonNum() const;
  // The base range R of the range tests (before the percentage).
  int effectiveRange(bool weaponRange) const;
  // (int)(float(R × percent) / 100) with a 64-bit product, clamped into the
  // signed 32-bit range.
  static int reachOf(int range, int percent);

  // ---- target selection (skill_target.cpp) ----
  static std::vector<Unit*>& getEligibleTargetsByInfos(State* state, Unit* caster, SkillConfig* cfg,
                                                       int buffCasterId, int bounceBackTargetId,
                                                       int followAttackTargetId, bool checkVision, bool anyKind);
  std::vector<Unit*>& getEligibleTargets(bool anyKind) const;
  void getEligibleTargetsByPriority(std::vector<Unit*>& out) const;
  static Unit* pickTarget(State* state, Unit* caster, const std::vector<Unit*>& candidates, int sort,
                          Random& random, int masterMarkedTag);
  static bool checkAiSkillTarget(SkillAiTargetLevelMgr* levels, State* state, Unit* caster, SkillConfig* cfg,
                                 std::vector<Unit*>& candidates, std::vector<TargetSortParam>& sortRules);
  static Unit* pickReleaseTargetByInfos(State* state, Unit* caster, SkillConfig* cfg, int buffCasterId,
                                        int bounceBackTargetId, int followAttackTargetId, bool checkVision);
  Unit* pickReleaseTarget(bool checkVision) const;
  int getTargetPointPriorityTargetPos() const;

  // ---- cast, predictions, combos (skill_cast.cpp) ----
  void cast(int now);
  // The skill's damage request for `def` aimed at `target` / `point`.
  DealDamageInfo makeDamageInfo(const UnitBaseProp& target, int point, DamageDef* def, int chantChargeTime,
                                int distance) const;
  std::vector<Unit*> getPredictTargets() const;
  std::vector<int> getPredictTargetsId() const;
  std::vector<Unit*> getPredictTargetsProjectile() const;
  static std::vector<Unit*> getPredictTargetsByDamageInfo(State* state, SkillConfig* cfg, int targetId,
                                                          DamageDef* def, DealDamageInfo& request);
  // The predictions filled into `out` (cleared first): the cast keeps its
  // list's storage from call to call.
  void getPredictTargets(std::vector<Unit*>& out) const;
  static void getPredictTargetsByDamageInfo(State* state, SkillConfig* cfg, int targetId, DamageDef* def,
                                            DealDamageInfo& request, std::vector<Unit*>& out);
  Entity* spawnProjectile(ProjectileConfig* cfg, int index, Unit* target);
  void spawnProjectiles(Unit* target);
  Entity* spawnPointProjectile(ProjectileConfig* cfg, int index, int point);
  void spawnPointProjectiles(int point);
  void spawnFreeProjectiles();
  // The skill's projectile `index` of `cfg` toward `destination`, its
  // request aimed at `target` / `point`, added to the State.
  Entity* launchProjectile(ProjectileConfig* cfg, int index, const UnitBaseProp& target, int point,
                           int destination);
  // The distance to `to` that a "damageByDistance" skill's request carries.
  int distanceForDamage(int to) const;
  void getComboSkills(std::vector<Skill*>& out) const;
  void getCanApplyComboSkills(std::vector<Skill*>& out) const;
  Skill* getCanApplyComboSkill() const;
  void setRealComboPointCost(int points);
  // Before-chant buffs and event, after-cast event.
  void applyBuffsRightBeforeChant();
  void emitCastEvent();
  static bool canTransform(SkillConfig* cfg);
  static void transform(State* state, Unit* unit, SkillConfig* cfg, int time);
  // ---- summons and teleport (skill_summon.cpp) ----
  // What brought a summon about, as the "on-summon" event names it.
  enum SummonCause : int32_t { SummonCause_Projectile = 2, SummonCause_Skill = 5 };
  // Nothing for an empty list, else `summonGroups`.
  static void summon(State* state, const UnitBaseProp& summoner, const UnitBaseProp& target, int targetPos, int now,
                     const std::vector<SummonArg>& args, int targetKind, int causeId, int causeKind);
  // Every argument in order (copies for a first group id of -1 / -2, npcs
  // otherwise), then one "on-summon" event with the positions used.
  static void summonGroups(State* state, const UnitBaseProp& summoner, const UnitBaseProp& target, int targetPos,
                           int now, const std::vector<SummonArg>& args, int targetKind, int causeId, int causeKind);
  // Npcs of one group drawn from the argument's; the position used (0 when
  // nothing could be summoned). Draws: group index, count, members, offset.
  static int summonGroup(State* state, const UnitBaseProp& summoner, const UnitBaseProp& target, int targetPos,
                         const SummonArg& arg, int targetKind, bool& summoned);
  // Copies of unit `sourceId`; the position used. Draws: count, offset.
  static int summonCloneGroup(State* state, const UnitBaseProp& summoner, const UnitBaseProp& target, int targetPos,
                              int sourceId, const SummonArg& arg, int targetKind, bool& summoned);
  // The reference point of `arg` plus its offset (one draw when the offset
  // is a range), clamped into the battle line.
  static int summonPosition(State* state, const UnitBaseProp& summoner, const UnitBaseProp& target, int targetPos,
                            const SummonArg& arg, int targetKind);
  // `pos` clamped into 0 .. the map length (map length .. 0 for a map
  // shorter than 1); unchanged without a battle driver.
  static int clampToMap(State* state, int pos);
  // Moves `targets` by the configuration's "teleportType"; `now` is unused.
  static void teleport(State* state, Unit* owner, const std::vector<Unit*>& targets, SkillConfig* cfg, int now);

  // ---- channel book-keeping (the channel rules drive it) ----
  std::vector<int> channelSubSkillIds() const;
  int getRealChannelSize() const;
  void setChannelNextSubSkillIndex();
  bool isRealSubSkill(SkillConfig* sub) const;
  void addAwaitSubSkillTargetIds(int unitId) { mAwaitSubSkillTargetIds.push_back(unitId); }
  void initDivideTargets();
  void resetSubSkillTargets();
  Unit* getNextDivideTarget();
  // The Channeling state's entry: turns to the target and selects the
  // sub-skills of this pass by channel type.
  void selectChannelSubSkills();
  // The Channeling state's tick: auto move, the next sub-skill and its
  // target, its tick. True when no sub-skill is left (the channel ends);
  // false while it runs or when it was cancelled.
  bool channelTick(int now, int dt);

  // ---- cancel ----
  // The fifth flag is accepted and has no effect. -1 without a state or
  // battle driver, else the machine's result.
  int cancel(int reason, int time, bool silence, bool resetCd, bool, bool keepChannelIndex, int silenceTime);

 private:
  bool stateIn(int lo, int hi) const { return getState() >= lo && getState() <= hi; }
  int resourceCost(int levelCost) const;
  void applyCdfactor(int& base) const;

  State* state_;
  Unit* owner_;
  Skill* currentSubSkill_ = nullptr;  // owned
};

// Every data member of a Skill: the machine data, the table, and the links
// that a copy sets anew.
struct SkillShape : FsmClient, SkillFields, RecyObject {
  State* state_;         // the State it lives in: each copy gets the new one
  Unit* owner_;          // the owner in that State
  Skill* currentSubSkill_;  // owned, deep-copied (a plain copy would share it)
};
ZELK_ASSERT_SHAPE(Skill, SkillShape, RecyObject);

}  // namespace zelkbattle
