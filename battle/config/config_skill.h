// Public: a skill's configuration record with its per-level tables.
//
// A level may override 41 values of the skill (`SkillLvData`); an override
// that a level does not set falls back to the skill's own value. Owned by the
// configuration store; immutable after loading except the current level the
// script runner sets; outside every battle state, so nothing here rolls back.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "battle/config/config_json.h"
#include "battle/config/config_projectile.h"

namespace zelkbattle {

// Holds what one skill can do and answers questions about it, with some answers depending on the
// skill level. A per-level getter first finds the record for the requested level and then takes an
// unset value from `base`, so a level record only has to list what it changes. The level-less
// twins do the same for `level_`, which setLevel has to fill first. Animation getters take a list
// position, while the per-level animation records are addressed by animation id. Most other
// accessors read the public fields directly, many by comparing them with the integer codes that
// the word parsers produce.
class BattleConfig;
class EffectConfig;

// The values a level may override. Unset means "use the skill's own value".
struct SkillLvData {
  // Arithmetic behind the 41 values: 3 here, 5 arrays of 6 below (30), and 8 single values. A new
  // member also needs its own getter, because nothing here walks the struct generically.
  NullInt sPar[3];
  NullInt buffCh[6];
  NullInt buffTime[6];
  NullInt buffLayerNum[6];
  NullInt bPar[6];
  // Slot i belongs to buffId[i] of the skill: getSkillLvExtPar finds the slot by buff id and then
  // reads this array, so the two must stay aligned.
  NullInt bExtPar[6];
  NullInt damage;
  NullInt manaCost;
  NullInt rageCost;
  NullInt energyCost;
  NullInt comboPointCost;
  // A NullBool cannot go through pick(), which takes NullInt. That is why getConsumeAllComboPoint
  // is the one cost getter without an inline body.
  NullBool consumeAllComboPoint;
  NullInt consumeComboPointMax;
  NullInt cd;
};

// The overrides of one skill at one level. SkillConfig reaches it through `levelups` and does not
// free it.
struct SkillLevelupConfig {
  int32_t skillId = 0;
  int32_t skillLv = 0;
  SkillLvData data;
};

// Overrides for one animation of one skill at one level. The three ids together name the record.
// Texts and durations are nullable so that a level can change one phase and leave the others to
// the AnimationGroup.
struct SkillAnimationLevelupConfig {
  int32_t skillId = 0;
  int32_t skillLv = 0;
  int32_t animationId = 0;
  NullString chant;
  NullString release;
  NullInt chantD;
  NullInt prepareD;
  NullInt releaseD;
  NullInt releaseFinishD;
  NullInt restrictionD;
  NullInt recoverD;
};

// The skill's own animation values, used where a level overrides nothing. They are plain rather
// than nullable because there is no further fallback behind them. `id` is what a
// SkillAnimationLevelupConfig refers to, and it is independent of the position in `animations`.
struct AnimationGroup {
  int32_t id = 0;
  std::string chant;
  std::string release;
  int32_t chantD = 0;  // ms of each phase of the skill's state machine
  int32_t prepareD = 0;
  int32_t releaseD = 0;
  int32_t releaseFinishD = 0;
  int32_t restrictionD = 0;
  int32_t recoverD = 0;
};

// One allowed target party. The parameter stays text, since only some party types, such as the two
// npc-group ones, have it read as a number.
struct TargetPartyParam {
  int32_t type = 0;  // TargetPartyType
  std::string param;
};

// One sort rule. As with the party parameter, the text is turned into a number only by the
// accessor that needs it.
struct TargetSortParam {
  int32_t by = 0;  // TargetSort
  std::string param;
};

// One skill's record. Fields are public so that the loader and the scripts can fill them directly;
// combat code should go through the accessors, which apply the level fallback that a direct read
// of `base` would skip.
class SkillConfig {
 public:
  SkillConfig() = default;  // as the scripts create one
  ~SkillConfig();
  // Copying is disabled because `projectiles`, `damageDefs` and `tracks` hold owned raw pointers.
  // A member-wise copy would leave two records owning the same objects.
  SkillConfig(const SkillConfig&) = delete;
  SkillConfig& operator=(const SkillConfig&) = delete;
  // Pairs with release(): the object comes from plain new and there is no reference count, so
  // whoever creates it must arrange exactly one release.
  static SkillConfig* create() { return new SkillConfig(); }
  // Only valid for a record allocated with new, never for one on the stack or inside another
  // object. The pointer is dead once this returns.
  void release() { delete this; }

  // The level the level-less accessors read; set by the script runner.
  void setLevel(int32_t level) { level_ = level; }
  int32_t getLevel() const { return level_; }

  // --- per level -----------------------------------------------------------
  // The data of the level record for exactly `lv`, else the skill's own.
  const SkillLvData& getSkillLvData(int lv) const;
  // Takes an animation id, unlike the index-based getters further down, which start from a
  // position in `animations`.
  SkillAnimationLevelupConfig* getSkillAnimationLvData(int lv, int animationId) const;

// Generates two accessors per array slot. For example (getBuffCh3, buffch3, buffCh, 2) yields
// getBuffCh3(lv), which reads slot 2 of the level record and falls back to slot 2 of `base`, and
// buffch3(), which calls it with `level_`. The index is zero-based while the names count from 1,
// so each pair must differ by one.
#define ZELK_SKILL_LV_GETTER(Get, twin, member, index)                                  \
  int32_t Get(int lv) const { return pick(getSkillLvData(lv).member[index], base.member[index]); } \
  int32_t twin() const { return Get(level_); }
  ZELK_SKILL_LV_GETTER(getSPar1, spar1, sPar, 0)
  ZELK_SKILL_LV_GETTER(getSPar2, spar2, sPar, 1)
  ZELK_SKILL_LV_GETTER(getSPar3, spar3, sPar, 2)
  ZELK_SKILL_LV_GETTER(getBuffCh1, buffch1, buffCh, 0)
  ZELK_SKILL_LV_GETTER(getBuffCh2, buffch2, buffCh, 1)
  ZELK_SKILL_LV_GETTER(getBuffCh3, buffch3, buffCh, 2)
  ZELK_SKILL_LV_GETTER(getBuffCh4, buffch4, buffCh, 3)
  ZELK_SKILL_LV_GETTER(getBuffCh5, buffch5, buffCh, 4)
  ZELK_SKILL_LV_GETTER(getBuffCh6, buffch6, buffCh, 5)
  ZELK_SKILL_LV_GETTER(getBuffTime1, bufftime1, buffTime, 0)
  ZELK_SKILL_LV_GETTER(getBuffTime2, bufftime2, buffTime, 1)
  ZELK_SKILL_LV_GETTER(getBuffTime3, bufftime3, buffTime, 2)
  ZELK_SKILL_LV_GETTER(getBuffTime4, bufftime4, buffTime, 3)
  ZELK_SKILL_LV_GETTER(getBuffTime5, bufftime5, buffTime, 4)
  ZELK_SKILL_LV_GETTER(getBuffTime6, bufftime6, buffTime, 5)
  ZELK_SKILL_LV_GETTER(getBuffLayerNum1, bufflayernum1, buffLayerNum, 0)
  ZELK_SKILL_LV_GETTER(getBuffLayerNum2, bufflayernum2, buffLayerNum, 1)
  ZELK_SKILL_LV_GETTER(getBuffLayerNum3, bufflayernum3, buffLayerNum, 2)
  ZELK_SKILL_LV_GETTER(getBuffLayerNum4, bufflayernum4, buffLayerNum, 3)
  ZELK_SKILL_LV_GETTER(getBuffLayerNum5, bufflayernum5, buffLayerNum, 4)
  ZELK_SKILL_LV_GETTER(getBuffLayerNum6, bufflayernum6, buffLayerNum, 5)
  ZELK_SKILL_LV_GETTER(getBPar1, bpar1, bPar, 0)
  ZELK_SKILL_LV_GETTER(getBPar2, bpar2, bPar, 1)
  ZELK_SKILL_LV_GETTER(getBPar3, bpar3, bPar, 2)
  ZELK_SKILL_LV_GETTER(getBPar4, bpar4, bPar, 3)
  ZELK_SKILL_LV_GETTER(getBPar5, bpar5, bPar, 4)
  ZELK_SKILL_LV_GETTER(getBPar6, bpar6, bPar, 5)
  ZELK_SKILL_LV_GETTER(getBExtPar1, bextpar1, bExtPar, 0)
  ZELK_SKILL_LV_GETTER(getBExtPar2, bextpar2, bExtPar, 1)
  ZELK_SKILL_LV_GETTER(getBExtPar3, bextpar3, bExtPar, 2)
  ZELK_SKILL_LV_GETTER(getBExtPar4, bextpar4, bExtPar, 3)
  ZELK_SKILL_LV_GETTER(getBExtPar5, bextpar5, bExtPar, 4)
  ZELK_SKILL_LV_GETTER(getBExtPar6, bextpar6, bExtPar, 5)
#undef ZELK_SKILL_LV_GETTER

  int32_t getManaCost(int lv) const { return pick(getSkillLvData(lv).manaCost, base.manaCost); }
  // An override of 0 counts as set. With a base cost of 30, a level that leaves rageCost unset
  // costs 30, but a level that sets it to 0 costs nothing.
  int32_t getRageCost(int lv) const { return pick(getSkillLvData(lv).rageCost, base.rageCost); }
  int32_t getEnergyCost(int lv) const { return pick(getSkillLvData(lv).energyCost, base.energyCost); }
  int32_t getComboPointCost(int lv) const { return pick(getSkillLvData(lv).comboPointCost, base.comboPointCost); }
  bool getConsumeAllComboPoint(int lv) const;
  int32_t getConsumeComboPointMax(int lv) const {
    return pick(getSkillLvData(lv).consumeComboPointMax, base.consumeComboPointMax);
  }
  // A level with no record of its own gets `base` from getSkillLvData, so pick() then compares
  // `base` with itself and still returns the skill's own value.
  int32_t getCdD(int lv) const { return pick(getSkillLvData(lv).cd, base.cd); }
  // The level's "damage", else the amount of `damageDef()`.
  int32_t getDamage(int lv) const;
  // The fallback here is the amount of damageDef(), not `base.damage` as the pattern of the other
  // getters would suggest.
  int32_t damage() const { return getDamage(level_); }
  // bExtPar of the first buff slot (1..6) whose buff id is `buffId`; 0 when none.
  int32_t getSkillLvExtPar(int lv, int buffId) const;
  // A per-level value by its key name; 2147483647 for an unknown name.
  int32_t getSkillLvPar(int lv, const std::string& name) const;

  // --- animations (index = position in the animation list) -----------------
  // Out of range gives 0 or the empty string: these are reachable from Lua.
  int getAnimationCount() const { return static_cast<int>(animations.size()); }
  // The durations are in milliseconds. `index` is a position, so the id of the animation found
  // there is what links it to a per-level override.
  int32_t getAnimationchantD(int lv, int index) const;
  int32_t getAnimationprepareD(int lv, int index) const;
  int32_t getAnimationreleaseD(int lv, int index) const;
  int32_t getAnimationreleaseFinishD(int lv, int index) const;
  int32_t getAnimationrestrictionD(int lv, int index) const;
  int32_t getAnimationrecoverD(int lv, int index) const;
  // Returned by value, so the empty string for a bad index needs no object that outlives the call.
  std::string getAnimationStringchantAnim(int lv, int index) const;
  std::string getAnimationStringreleaseAnim(int lv, int index) const;
  // Short aliases from here to getReleaseAnim. They hold no logic of their own, so a change to the
  // lookup belongs in the long-named getters.
  int32_t chantD(int lv, int index) const { return getAnimationchantD(lv, index); }
  int32_t prepareD(int lv, int index) const { return getAnimationprepareD(lv, index); }
  int32_t releaseD(int lv, int index) const { return getAnimationreleaseD(lv, index); }
  int32_t releaseFinishD(int lv, int index) const { return getAnimationreleaseFinishD(lv, index); }
  int32_t restrictionD(int lv, int index) const { return getAnimationrestrictionD(lv, index); }
  int32_t recoverD(int lv, int index) const { return getAnimationrecoverD(lv, index); }
  std::string getChantAnim(int lv, int index) const { return getAnimationStringchantAnim(lv, index); }
  std::string getReleaseAnim(int lv, int index) const { return getAnimationStringreleaseAnim(lv, index); }

  // --- targets -------------------------------------------------------------
  bool canTarget(int partyType) const { return targetParties.count(partyType) != 0; }
  // Without any party entry every canTarget call is false, because membership in the map is the
  // whole test.
  bool hasTargetParty() const { return !targetParties.empty(); }
  // The literal codes from here on are TargetPartyType values. 13 and 15 are missing from this run
  // because these parties also need their parameter compared, which the npc-group accessors do.
  bool canTargetFoe() const { return canTarget(0); }
  bool canTargetSelf() const { return canTarget(1); }
  bool canTargetPal() const { return canTarget(2); }
  bool canTargetBuffCaster() const { return canTarget(3); }
  bool canTargetBuffEventTrigger() const { return canTarget(4); }
  bool canTargetBuffEventTarget() const { return canTarget(5); }
  bool canTargetFoeSummon() const { return canTarget(6); }
  bool canTargetSelfSummon() const { return canTarget(7); }
  bool canTargetPalSummon() const { return canTarget(8); }
  bool canTargetSelfSummoner() const { return canTarget(9); }
  bool canTargetFoeNotSummoner() const { return canTarget(10); }
  bool canTargetPalNotSummoner() const { return canTarget(11); }
  bool canTargetBoss() const { return canTarget(12); }
  bool canTargetPalCorpse() const { return canTarget(14); }
  bool canTargetFoeMonster() const { return canTarget(16); }
  bool canTargetPalMonster() const { return canTarget(17); }
  // The npc-group party's parameter, read as atoi does, is one of `groups`.
  bool canTargetNpcGroup(const std::vector<int32_t>& groups) const { return partyParamIn(13, groups); }
  // Same test as canTargetNpcGroup, but against the entry for the summoner's npc group, code 15.
  // Having one of the two parties does not satisfy the other.
  bool canTargetSummonerNpcGroup(const std::vector<int32_t>& groups) const { return partyParamIn(15, groups); }
  bool targetSelectionNeeded() const { return select; }
  int32_t getTargetKind() const { return targetKind; }
  // The codes are TargetKind values, where 2 is the plain point and 3 is the point that follows
  // the party. They do not follow the order of the words in the parser's table.
  bool isTargetKindNone() const { return targetKind == 0; }
  bool isTargetKindFollowParty() const { return targetKind == 1; }
  bool isTargetKindPoint() const { return targetKind == 2; }
  bool isTargetKindFollowPartyPoint() const { return targetKind == 3; }
  // The parameter of the first sort rule 13 / 11 read as an int; -1 when none.
  int32_t getCustomMarkedTag() const { return sortParamOf(13); }
  int32_t getTargetMasterMarkedId() const { return sortParamOf(11); }

  // --- kind and flags ------------------------------------------------------
  int32_t getId() const { return id; }
  const std::string& getName() const { return name; }
  const std::string& getIcon() const { return icon; }
  const std::string& getDesc() const { return skillDesc; }
  int32_t getKind() const { return kind; }
  // Kind codes are SkillKind values. Attack is 2 and skill is 1, so the order is easy to swap by
  // mistake. An unrecognised kind is 0 and makes every one of these predicates false.
  bool isBasicAttack() const { return kind == 2; }
  bool isSkill() const { return kind == 1; }
  bool isBuffSkill() const { return kind == 3; }
  bool isInteractiveSkill() const { return kind == 4; }
  bool isRollSkill() const { return kind == 5; }
  bool isLegendSkill() const { return kind == 6; }
  bool isSoulSkill() const { return kind == 7; }
  // Codes 1 and 2 are the guide and continuous types of MultiSkillType. The finishing type, 3, has
  // no predicate and has to be read through getMultiSkill.
  bool isGuideSkill() const { return multiSkill == 1; }
  bool isMultiStepSkill() const { return multiSkill == 2; }
  int32_t getMultiSkill() const { return multiSkill; }
  const std::vector<int32_t>& getGroups() const { return group; }
  bool hasGroup(int32_t g) const;
  int32_t getPriority() const { return priority; }
  int32_t getThreat() const { return threat; }
  int32_t getThreatCritPercentage() const { return threatCritPercentage; }
  int32_t getRange() const { return range; }
  // Only the exact value 2 splits damage. The default of 1 does not, so the field must not be
  // treated as a boolean.
  bool isSplitDamage() const { return splitDamage == 2; }
  int32_t getAiWeight() const { return aiWeight; }
  int32_t getChannelType() const { return channelType; }
  int32_t getChannelParam() const { return channelParam; }
  int32_t getChannelGroup() const { return channelGroup; }
  const std::vector<int32_t>& getChannel() const { return channel; }
  // Decided by the list of sub-skills, not by channelType. A record with a channel type but an
  // empty list is not channelled.
  bool isChanneled() const { return !channel.empty(); }
  int32_t getShake() const { return shake; }
  int32_t getKeepShake() const { return keepShake; }
  int32_t getNoTargetShake() const { return noTargetShake; }
  bool getKeepSkillRelease() const { return keepSkillRelease; }
  // Two separate permissions: one for moving in the same direction, one for any other move.
  // Neither implies the other.
  bool getCanMoveInPrepare(bool sameDirection) const {
    return sameDirection ? respondImmediSameDirection : respondImmedi;
  }
  bool getCanSubscribeInPrepare() const { return bookingNextAtk; }
  bool getScreenMask() const { return screenMask; }
  bool getForceTarget() const { return forceTarget; }
  bool getCanBreakOther() const { return canBreakOther; }
  bool getCanBeBroken() const { return canBeBroken; }
  bool getWillBePunished() const { return willBePunished; }
  // There is no separate flag: the presence of a script text is what switches this on, so clearing
  // the text switches it off.
  bool getCanBeBrokenByAccDamage() const { return !canBeBrokenByAccDamageScript.empty(); }
  const std::string& getCanBeBrokenByAccDamageScript() const { return canBeBrokenByAccDamageScript; }
  int32_t getCanBeBrokenType() const { return canBeBrokenType; }
  bool isSpecialBrokenType() const { return canBeBrokenType != 0; }
  int32_t getCanBeBrokenByAccDamagePar() const { return canBeBrokenByAccDamagePar; }
  bool getIsMarkTarget() const { return markTarget; }
  bool getIsKnockDown() const { return knockDown; }
  bool getRealtimeStatistics() const { return realtimeStatistics; }
  bool getCanBreakAttack() const { return canBreakAttack; }
  bool getCanBounceSkill() const { return canBounceSkill; }
  bool getWeaponRange() const { return weaponRange; }
  bool getCanReleaseReaper() const { return canReleaseReaper; }
  bool getEqualDivisionTarget() const { return equalDivisionTarget; }
  bool getCanAttackSpecialTarget() const { return canAttackSpecialTarget; }
  bool isDetectionRange() const { return detectionRange; }
  bool getCanTargetFakeNpc() const { return canTargetFakeNpc; }
  bool getSCore() const { return sCore; }
  bool getCanCritical() const { return canCritical; }
  bool getCanMiss() const { return canMiss; }
  bool getCanMissPVP() const { return canMissPVP; }
  int32_t hitp() const { return hitP; }
  bool getChannelCanMove() const { return channelCanMove; }
  bool getChannelAutoMove() const { return channelAutoMove; }
  bool getChannelCanCancelByMove() const { return channelCanCancelByMove; }
  bool getIsChantUseAttackSpeed() const { return isChantUseAttackSpeed; }
  bool getIsChantCanCharge() const { return isChantCanCharge; }
  bool getIsDamageByDistance() const { return damageByDistance; }
  // `effect` is looked up as an exact code in the `ignore` set. An empty set ignores nothing.
  bool isCanIgnoreBuffEffect(int32_t effect) const { return ignore.count(effect) != 0; }

  // --- linked records ------------------------------------------------------
  // The first damage definition, else a shared direct blow of amount 0.
  DamageDef* damageDef() const { return damageDefs.empty() ? DamageDef::skillDefault() : damageDefs.front(); }
  // Range of the first damage definition, following the channel to its first
  // sub-skill (and that one's, and so on) when the skill is channelled.
  int32_t getDamageRange() const;
  // The record keeps ownership of the pointers in this list. Callers may use them while the record
  // lives but must not delete them.
  const std::vector<ProjectileConfig*>& getProjectiles() const { return projectiles; }
  bool hasProjectile() const { return !projectiles.empty(); }
  int32_t getProjectileSpawnType() const { return projectileSpawnType; }
  // Compares with ProjectileSpawnType codes. 0 is both the default of the field and the parser's
  // answer for an unknown word.
  bool isProjectileSpawnTypeTarget() const { return projectileSpawnType == 0; }
  bool isProjectileSpawnTypeReleasePoint() const { return projectileSpawnType == 1; }
  bool isProjectileSpawnTypeFree() const { return projectileSpawnType == 2; }
  const std::vector<EffectConfig*>& getEffects() const { return effects; }
  // Only the first track counts, and a null first entry makes the skill trackless even if later
  // entries exist. trackCfg and getTrackAnim rely on this check before they touch front(), which
  // is undefined on an empty vector.
  bool isTrackSkill() const { return !tracks.empty() && tracks.front() != nullptr; }
  TrackConfig* trackCfg() const { return isTrackSkill() ? tracks.front() : nullptr; }
  std::string getTrackAnim() const { return isTrackSkill() ? tracks.front()->animation : std::string(); }
  EffectConfig* getSummonEffectCfg() const { return summonEffect; }
  int32_t getSummonMax() const { return summonMax; }
  const std::vector<SummonArg>& getSummonArgs() const { return summonArgs; }
  bool hasSummonArgs() const { return !summonArgs.empty(); }
  EffectConfig* getTransformEffectCfg() const { return transformEffect; }
  int32_t getTransformGroupId() const { return transformGroupId; }
  int32_t getTransformAIPhase() const { return transformAIPhase; }
  bool getTransformInheritHP() const { return transformInheritHP; }
  int32_t getTransformHPPercentage() const { return transformHPPercentage; }
  int32_t getTeleportType() const { return teleportType; }
  int32_t getTeleportParam() const { return teleportParam; }
  // The chance alone decides. A filled stealBuffPars list has no effect on this answer while the
  // chance is 0.
  bool canStealBuff() const { return stealBuffChance > 0; }
  int32_t getStealBuffChance() const { return stealBuffChance; }
  const std::vector<std::array<int32_t, 3>>& getStealBuffPars() const { return stealBuffPars; }
  const std::string& getScriptName() const { return scriptName; }
  bool hasSkillScript() const { return !scriptName.empty(); }

  // buffid1 to buffid6 read slots 0 to 5. Unlike the other buff values, the ids cannot be
  // overridden per level.
  int32_t buffid1() const { return buffId[0]; }
  int32_t buffid2() const { return buffId[1]; }
  int32_t buffid3() const { return buffId[2]; }
  int32_t buffid4() const { return buffId[3]; }
  int32_t buffid5() const { return buffId[4]; }
  int32_t buffid6() const { return buffId[5]; }
  // Looks at the first three slots only. A skill with an id in slot 4 alone answers false here,
  // although buffid4() returns that id.
  bool hasBuffId() const { return buffId[0] != 0 || buffId[1] != 0 || buffId[2] != 0; }
  bool hasBuffScript() const;
  // The position in buffScript is the meaning: 0 to 5 stand for the six moments named by these
  // accessors, so whoever fills the array must keep this order.
  const std::string& BUFF_BEFORE_CAST_ON_CASTER() const { return buffScript[0]; }
  const std::string& BUFF_BEFORE_HIT_ON_VICTIM() const { return buffScript[1]; }
  const std::string& BUFF_AFTER_HIT_ON_CASTER() const { return buffScript[2]; }
  const std::string& BUFF_AFTER_HIT_ON_VICTIM() const { return buffScript[3]; }
  const std::string& BUFF_BEFORE_CHANT_ON_CASTER() const { return buffScript[4]; }
  const std::string& BUFF_BEFORE_CHANT_ON_TARGET() const { return buffScript[5]; }
  // False for an unknown kind, or when buff scripts and buff ids 1..3 do not
  // come together.
  bool checkValid() const;

  // --- the record ----------------------------------------------------------
  std::string name;
  std::string icon;
  std::string skillDesc;
  int32_t id = 0;
  // 2 is the attack kind, so a record that the scripts create and leave alone counts as a basic
  // attack.
  int32_t kind = 2;
  std::vector<int32_t> group;
  int32_t priority = 0;
  int32_t threat = 0;
  int32_t threatCritPercentage = 0;
  // Keyed by party type, so a type occurs at most once and has exactly one parameter.
  std::map<int32_t, TargetPartyParam> targetParties;
  // A vector because order matters: where two rules share a code, the accessors that read a sort
  // parameter take the first.
  std::vector<TargetSortParam> targetSorts;
  bool select = false;
  int32_t range = 0;
  int32_t splitDamage = 1;
  int32_t aiWeight = 0;
  // An untouched record has no target (0), whereas an unknown word passed to makeTargetKind gives
  // follow-party (1). Absent and misspelt are therefore different cases.
  int32_t targetKind = 0;
  std::vector<AnimationGroup> animations;
  std::vector<ProjectileConfig*> projectiles;  // owned
  int32_t projectileSpawnType = 0;
  std::vector<EffectConfig*> effects;  // not owned
  std::vector<DamageDef*> damageDefs;  // owned
  std::vector<TrackConfig*> tracks;    // owned
  std::set<int32_t> ignore;
  std::map<int32_t, SkillLevelupConfig*> levelups;  // not owned
  std::map<int32_t, std::map<int32_t, SkillAnimationLevelupConfig*>> animationLevelups;  // not owned
  int32_t multiSkill = 0;
  // -1 lies outside the ChannelType codes, so a record without a type can be told from the "all"
  // type, which is 0.
  int32_t channelType = -1;
  int32_t channelParam = 1;
  int32_t channelGroup = 0;
  std::vector<int32_t> channel;
  int32_t shake = 0;
  int32_t keepShake = 0;
  int32_t noTargetShake = 0;
  bool keepSkillRelease = false;
  bool respondImmediSameDirection = false;
  bool respondImmedi = false;
  bool bookingNextAtk = true;
  bool screenMask = false;
  bool forceTarget = false;
  bool canBreakOther = true;
  bool canBeBroken = false;
  bool willBePunished = false;
  std::string canBeBrokenByAccDamageScript;
  int32_t canBeBrokenType = 0;
  int32_t canBeBrokenByAccDamagePar = 0;
  bool markTarget = false;
  bool knockDown = false;
  bool realtimeStatistics = false;
  bool canBreakAttack = false;
  bool canBounceSkill = false;
  bool weaponRange = false;
  bool canReleaseReaper = false;
  bool equalDivisionTarget = false;
  bool canAttackSpecialTarget = false;
  bool detectionRange = false;
  bool canTargetFakeNpc = false;
  bool sCore = false;
  // Belongs to someone else, like the pointers in `effects`, so it must stay alive as long as this
  // record is used. Null means no summon effect is linked.
  EffectConfig* summonEffect = nullptr;  // not owned
  int32_t summonMax = 10;
  std::vector<SummonArg> summonArgs;
  EffectConfig* transformEffect = nullptr;  // not owned
  int32_t transformGroupId = 0;
  int32_t transformAIPhase = 1;
  bool transformInheritHP = false;
  int32_t transformHPPercentage = 0;
  int32_t teleportType = 0;
  int32_t teleportParam = 0;
  int32_t stealBuffChance = 0;
  std::string stealBuffPar;
  // Triples in the form that makeStealBuffPars returns, with 0 as the third number where the text
  // had none.
  std::vector<std::array<int32_t, 3>> stealBuffPars;
  std::string scriptName;
  // 0 marks a free slot, which is how hasBuffId tells whether an id is present.
  int32_t buffId[6] = {0, 0, 0, 0, 0, 0};
  // The skill's own values, in the same struct as the level records. This lets getSkillLvData
  // return a reference to it when a level has no record.
  SkillLvData base;
  std::string buffScript[6];
  bool canCritical = true;
  bool canMiss = true;
  bool canMissPVP = false;
  int32_t hitP = 10000;
  bool channelCanMove = false;
  bool channelAutoMove = false;
  bool channelCanCancelByMove = true;
  bool isChantUseAttackSpeed = false;
  bool isChantCanCharge = false;
  bool damageByDistance = false;
  // The store that read the record, where channel sub-skills are looked up;
  // null for a record the scripts made: the process-wide store.
  const BattleConfig* store = nullptr;

 private:
  // `own.value` is returned without a look at `own.set`, so if both are unset the caller gets
  // whatever value an unset NullInt holds and cannot tell that nothing was configured.
  static int32_t pick(const NullInt& level, const NullInt& own) { return level.set ? level.value : own.value; }
  const AnimationGroup* animationAt(int index) const;
  const SkillAnimationLevelupConfig* animationOverride(int lv, int index) const;
  // With an empty `groups` there is nothing to match, so the answer can only be false.
  bool partyParamIn(int32_t type, const std::vector<int32_t>& groups) const;
  // Since -1 also means that no such rule exists, a rule whose parameter is really "-1" looks the
  // same to the caller.
  int32_t sortParamOf(int32_t by) const;

  // Mutable state in an otherwise fixed record, shared by everyone who holds this skill. A
  // level-less read sees the last level set, so code that knows its level should pass it to the
  // `lv` getters instead.
  int32_t level_ = 0;
};

}  // namespace zelkbattle
