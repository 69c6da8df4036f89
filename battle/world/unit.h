// Public: `Unit`, one fighter on the battle line (hero, partner, NPC,
// monster, boss, summon or building).
//
// A unit lives in one world state and is deep-copied into the next by
// `clone`: its skills, buffs, instruction queue, threat table and
// statistics all roll back with the state. The description record never
// changes after creation, so every copy of a unit shares one (a unit that
// becomes another takes a new record rather than editing the shared one).
// Configuration records it points to (`aiBotSkill`, `aiTargetLevels`) are
// borrowed and shared.
//
// Built: creation from a description record and cloning, identity and
// classification, hit points, resources and the rolls run against the unit
// (battle/units/unit_resources.cpp), buff bookkeeping (battle/units/unit_buffs.cpp),
// buff attachment and the attribute refresh (battle/units/unit_buff_rules.cpp),
// the per-step command loop, the command makers and the statistics side of
// death. Movement, damage, skills and AI answer neutral results until their
// rules fill them in.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "battle/config/config_ai.h"
#include "battle/config/config_vocab.h"
#include "battle/framework/battle_statistics.h"
#include "battle/framework/command.h"
#include "battle/framework/entity.h"
#include "battle/framework/fields.h"
#include "battle/framework/property.h"
#include "battle/support/cow.h"
#include "battle/support/shared_record.h"
#include "battle/support/step_allocator.h"
#include "proto/battle2.pb.h"

namespace zelkbattle {

class Buff;
class Property;
class Random;
class Skill;
class SkillConfig;
class State;
class TriggerGroup;
struct DealDamageInfo;
struct DealDamageResult;
enum TipsType : int32_t;  // battle/framework/emit_param.h

enum BlockType : int32_t { BlockType_None = 0, BlockType_All = 1, BlockType_FOE = 2, BlockType_PAL = 3 };
enum ProjectileBlockType : int32_t {
  ProjectileBlockType_None = 0,
  ProjectileBlockType_FOE = 1,
  ProjectileBlockType_PAL = 2,
};

BlockType makeBlockType(int value);
// A new skill of `owner` for the configuration of `skillId`; null (and an
// error when there is a state) without one.
Skill* createSkill(State* state, Unit* owner, int skillId, int level);
// The bounds are put in order first, so a negative maximum clamps into
// [maximum, 0].
int clampToRange(int v, int a, int b);
// 0 for an empty text, else atoi.
int textToInt(const std::string& text);
// "3|-500;4" -> [[3, -500], [4]]: groups by ";", numbers by "|", read like
// atoi; runs of separators make no empty group or number.
std::vector<std::vector<int32_t>> splitIntGroups(const std::string& par);
ProjectileBlockType makeProjectileBlockType(int value);
bool isFoe(Entity* a, Entity* b);
// Shield order: higher configured priority first, then the older buff.
bool cmpBuff(Buff* a, Buff* b);
// Sorts shields by cmpBuff (not a stable sort, as the server's).
void sortShieldBuff(std::vector<Buff*>& shields);

// An AI entry the unit may use now, with the skill chosen for it (borrowed
// from the unit).
struct AiSkill {
  AiSkillConfig config;
  Skill* skill = nullptr;
};

// One queued skill of a unit.
struct Instruction {
  int32_t skillId = 0;
  int32_t targetId = 0;
  int32_t itemFlag = 0;
  int32_t itemInstanceId = 0;
  int32_t subSkillId = 0;

  int effectiveId() const { return itemFlag != 0 ? itemInstanceId : skillId; }
  bool namesSkill() const { return effectiveId() > 0; }
};

struct ShopItem {
  int32_t instanceId = 0;
  int32_t itemId = 0;
  int32_t type = 0;
  int32_t skillId = 0;
  int32_t price = 0;
  int32_t num = 0;
};

struct ChantSpeed {
  int32_t fast = 0;
  int32_t fastd = 0;
};

// Key of the buff-tag cache; ordered by caster first, then tag.
struct BuffTagIndex {
  int32_t tag = 0;
  int32_t casterId = 0;
  bool operator<(const BuffTagIndex& o) const {
    return casterId != o.casterId ? casterId < o.casterId : tag < o.tag;
  }
};

// A unit's plain values (see battle/framework/fields.h): copied by the struct's
// copy construction, digested and dumped from this one list. Add a field
// here, in one line. Not in the table, because their copy is not a plain
// one: the skills, item skills and buffs (each cloned for the new unit).
#define ZELK_UNIT_FIELDS(X)                                         \
  X(int32_t, aiLastTargetSwitchTime, 0)                             \
  X(int32_t, aiLastSkillCommandTime, 0)                             \
  X(int32_t, aiNextBotSkillTime, 0)                                 \
  X(BotAISkill*, aiBotSkill, nullptr) /* borrowed configuration */  \
  X(StepIntVector, aiPendingSkillIds, )                             \
  X(int32_t, aiNextDangerCheckTime, 0)                              \
  X(int32_t, aiLastRetreatTime, 0)                                  \
  X(int32_t, aiLargestHpLoss, 0)                                    \
  X(int32_t, aiRetreatDestination, 0)                               \
  X(int32_t, aiLastRollCheckTime, 0)                                \
  X(int32_t, aiPlannedRollTime, 0)                                  \
  X(SharedRecord<battle2::Unit>, protoUnit, ) /* empty: default */  \
  X(int32_t, originalUnitModelId, 0)                                \
  X(int32_t, lastUnitModelId, 0)                                    \
  X(StepInstructionList, instructions, )                            \
  X(Instruction, subscribe, )                                       \
  X(int32_t, baseSpeed, 0)                                          \
  X(int32_t, basicAttack, 0)                                        \
  X(int32_t, nextBasicTargetId, 0)                                  \
  X(bool, lockSkillTarget, false)                                   \
  X(int32_t, basicFailoverTime, 0)                                  \
  X(int32_t, enterHurtTime, 0)                                      \
  X(int32_t, lastDeadTime, 0)                                       \
  X(int32_t, lastShunDeathTime, 0)                                  \
  X(ChantSpeed, chantSpeed, )                                       \
  X(BlockType, blockType, BlockType_None)                           \
  X(ProjectileBlockType, projectileBlockType, ProjectileBlockType_None) \
  X(int32_t, projectileBlockFactor, 0)                              \
  X(int32_t, phase, 0)                                              \
  X(int32_t, phaseEnterTime, 0)                                     \
  X(StepAiSkillVector, usableSkills, )                              \
  X(StepIntIntMap, skillCastTimes, )                                \
  X(int32_t, triggerGroupUid, 0)                                    \
  X(StepIntVector, npcWillCastSkills, )                             \
  X(bool, autoBattleEnable, false)                                  \
  X(int32_t, summonerId, 0)                                         \
  X(int32_t, finalSummonerId, 0)                                    \
  X(bool, isSummonerClone, false)                                   \
  X(bool, isRefreshUnit, false)                                     \
  X(int32_t, flag, 0)                                               \
  X(int32_t, manualMoveFlag, 2)                                     \
  X(UnitStat, unitStat, )                                           \
  X(StepThreatMap, threats, )                                       \
  X(int32_t, lastThreatReduceTime, 0)                               \
  X(bool, isTransforming, false)                                    \
  X(int32_t, trackTotalDistance, 0)                                 \
  X(int32_t, trackCurrentDistance, 0)                               \
  X(int32_t, continuousDamageCriticalCount, 0)                      \
  X(bool, propsDirty, true)                                         \
  X(StepBuffTagMap, buffTagCache, )                                 \
  X(StepIntIntMap, buffEffectCache, )                               \
  X(int32_t, bornPos, 0)                                            \
  X(int32_t, money, 0)                                              \
  X(StepShopItemList, shopItems, )                                  \
  X(int32_t, moneyUpdateTime, 0)                                    \
  X(int32_t, itemInstanceCounter, 0)                                \
  X(Cow<Property>, dieProps, ) /* empty: none; shared until written */ \
  X(SkillAiTargetLevelMgr*, aiTargetLevels, nullptr) /* borrowed */ \
  X(int32_t, disguiseProtectRemain, 0)                              \
  X(int32_t, reviveRemainTime, 0) /* written by State::reviveNoLimit */

using StepIntVector = StepVector<int32_t>;
using StepInstructionList = StepList<Instruction>;
using StepAiSkillVector = StepVector<AiSkillConfig>;
using StepIntIntMap = StepFlatMap<int, int>;
using StepThreatMap = StepFlatMap<int, int64_t>;
using StepBuffTagMap = StepFlatMap<BuffTagIndex, int>;
using StepShopItemList = StepList<ShopItem>;
using SkillMap = StepFlatMap<int, Skill*>;
using BuffMap = StepFlatMap<int, Buff*>;

// A copy of a unit's live buffs for a walk that may end, add or change
// buffs (and refill the live-buff list in a nested call). The copies reuse
// one buffer per nesting depth, so a warm step walks without heap
// allocations. Battle thread only.
class BuffWalk {
 public:
  explicit BuffWalk(const std::vector<Buff*>& live);
  ~BuffWalk();
  BuffWalk(const BuffWalk&) = delete;
  BuffWalk& operator=(const BuffWalk&) = delete;
  std::vector<Buff*>::const_iterator begin() const { return buffs_->begin(); }
  std::vector<Buff*>::const_iterator end() const { return buffs_->end(); }

 private:
  std::vector<Buff*>* buffs_;
  std::vector<Buff*> own_;  // deeper than the shared buffers reach
};

struct UnitFields {
  ZELK_FIELDS(ZELK_UNIT_FIELDS)
};

class Unit : public Entity, private UnitFields {
  // The AI keeps its per-unit memory (the ai... fields) in the unit.
  friend class UnitAI;

 public:
  // Unit state-machine states.
  enum : int32_t {
    State_None = 0,
    State_Start = 1,
    State_Idle = 2,
    State_Restricted = 3,
    State_Move = 4,
    State_Skill = 5,
    State_Hurt = 6,
    State_Dead = 7,
  };

  Unit(State* state, int teamId);
  // A unit of `teamId` whose Property starts as a copy of `props`.
  Unit(State* state, int teamId, const Property& props);
  Unit(State* state, const battle2::Unit& desc);
  // The copy of `source` for the State `next`, skills and buffs excepted
  // (clone() adds those).
  Unit(State* next, const Unit& source);
  ~Unit() override;

  // ---- entity slots ----
  void release() final;
  void update(int now, int dt, State* prev) override;
  Entity* clone(State* state) final;

 protected:
  void rewriteOwn(State* next, const Entity& source) final;

 public:
  void onAddState() override {}
  Unit* asUnit() override { return this; }
  const Unit* asUnit() const override { return this; }
  bool isP() override;
  bool isNpc() override;
  bool isNormalNpc() override;
  bool isBoss() override;
  bool isPartner() override;
  bool isMonster() override;
  bool isSummon() override { return summonerId != 0; }
  bool isBot() override { return userId() < 0; }
  int npcId() override { return proto().npcid(); }

  // ---- creation and cloning ----
  SkillMap cloneSkills(State* state, Unit* newOwner) const;
  SkillMap cloneItemSkills(State* state, Unit* newOwner) const;
  BuffMap cloneBuffs(State* state, Unit* newOwner) const;
  // Its skills and buffs retire with it, and are written over pairwise by
  // the rewrite (rewriteAs): the surplus released, the missing cloned.
  bool retire() final;
  void setSkills(const SkillMap& m) { skills = m; }
  void setItemSkills(const SkillMap& m) { itemSkills = m; }
  void setBuffs(const BuffMap& m) { buffs = m; }
  // The description record, shared by every copy of this unit; read-only.
  const battle2::Unit* getProtoUnit() const { return &proto(); }
  const battle2::Unit& proto() const {
    return protoUnit ? *protoUnit : battle2::Unit::default_instance();
  }
  int getOriginalUnitModelId() const { return originalUnitModelId; }
  void setOriginalUnitModelId(int id) { originalUnitModelId = id; }
  int getLastUnitModelId() const { return lastUnitModelId; }
  void setLastUnitModelId(int id) { lastUnitModelId = id; }
  const Property* getDieProps() const { return dieProps ? &dieProps.read() : nullptr; }

  // ---- classification ----
  bool isResouce() const { return proto().npckind() == battle2::NpcKind_Resource; }
  bool isBuilding() const { return proto().buildingtype() > 0; }
  bool isFakeUnit() const { return proto().fakenpc() == 1; }
  bool isTeamLeader() const { return proto().isleader(); }
  bool isHighPriority() const { return proto().priority() == 1; }
  bool isLowPriority() const { return proto().priority() == 2; }
  bool compareDuty(int duty) const { return proto().duty() == duty; }
  bool hasGroup(int group) const;
  bool CheckNpcIDList(std::vector<int>& ids);
  bool isEligibleTarget(bool allowRevivable);
  bool canInteractWith(int unitId);
  int interactWith(int unitId, int);

  // ---- description getters ----
  std::string name() const;
  int level() const { return proto().prop().level(); }
  int classId() const;
  int userId() const;
  int unitKind() const { return proto().kind(); }
  int masterType() const { return proto().mastertype(); }
  int relatedNpcId() const { return proto().relatednpcid(); }
  int unitModelId() const { return proto().unitmodelid(); }
  int rangeCollision() const { return proto().rangecollision(); }
  int attackDistance() const { return proto().attackdistance(); }
  int getHurtD() const { return proto().hurttime(); }
  int getAI() const { return proto().ai(); }
  int getRelatedNpcUnitId();

  // ---- state and field getters ----
  bool isStartState() const { return getState() == State_Start; }
  bool isIdleState() const { return getState() == State_Idle; }
  bool isRestrictedState() const { return getState() == State_Restricted; }
  bool isMoveState() const { return getState() == State_Move; }
  bool isSkillState() const { return getState() == State_Skill; }
  bool isHurtState() const { return getState() == State_Hurt; }
  int getSummonerId() const { return summonerId; }
  void setSummonerId(int id) { summonerId = id; }
  int getFinalSummonerId() const { return finalSummonerId; }
  void setFinalSummonerId(int id) { finalSummonerId = id; }
  bool getIsSummonerClone() const { return isSummonerClone; }
  void setIsSummonerClone(bool on) { isSummonerClone = on; }
  bool isRefresh() const { return isRefreshUnit; }
  void setIsRefresh(bool on) { isRefreshUnit = on; }
  int getFlag() const { return flag; }
  void setFlag(int f) { flag = f; }
  void cleanFlag() { flag = 0; }
  int getManualMoveFlag() const { return manualMoveFlag; }
  void setManualMoveFlag(int f) { manualMoveFlag = f; }
  bool isManualMoving() const { return manualMoveFlag != 2; }
  int getEnterHurtTime() const { return enterHurtTime; }
  void setEnterHurtTime(int t) { enterHurtTime = t; }
  int getLastDeadTime() const { return lastDeadTime; }
  void setLastDeadTime(int t) { lastDeadTime = t; }
  int getReviveRemainTime() const { return reviveRemainTime; }
  void setReviveRemainTime(int ms) { reviveRemainTime = ms; }
  int getPhase() const { return phase; }
  void setPhase(int p) { phase = p; }
  int getPhaseEnterTime() const { return phaseEnterTime; }
  void setPhaseEnterTime(int t) { phaseEnterTime = t; }
  bool isAutoBattleEnable() const { return autoBattleEnable; }
  bool getIsTransforming() const { return isTransforming; }
  void resetIsTransforming() { isTransforming = false; }
  BlockType getBlockType() const { return blockType; }
  ProjectileBlockType getProjectileBlockType() const { return projectileBlockType; }
  int getProjectileBlockFactor() const { return projectileBlockFactor; }
  UnitStat* getUnitStat() { return &unitStat; }
  const ChantSpeed& getChantSpeed() const { return chantSpeed; }
  int basicAttackId() const { return basicAttack; }
  int getBasicFailoverTime() const { return basicFailoverTime; }
  int getNextBasicTargetId() const { return nextBasicTargetId; }
  bool isLockSkillTarget() const { return lockSkillTarget; }
  int getReviveIntervalTime() const { return 20000; }
  bool isCanShowPvpReviveUI();
  bool isOverDeadAnimTime() { return isCanShowPvpReviveUI(); }
  int getMoney() const { return money; }
  int getBornPos() const { return bornPos; }
  void resetToStartState();
  bool canEnterHurtState();

  // ---- reads the scripts make (the Lua module's unit getters) ----
  int hp() const { return props() ? props()->curHp() : 0; }
  bool alive() const { return hp() > 0; }
  bool dead() const { return hp() < 1; }
  int manaMax() const { return props() ? props()->mpmax() : 0; }
  int getSoul() const { return props() ? props()->getSoul() : 0; }
  bool isSpecialHP() const { return hpType() == 2; }
  // The common cooldown between two skills of a unit, ms.
  int commonCD() const { return 1000; }

  // ---- hit points and resources ----
  int hpMax() const;
  void setHp(int hp, bool emitEvent);
  void changeHp(int delta, bool force);
  void resetHp();
  int hpPercent10K() const;
  void changeHPPercent10K(int p);
  int mana() const;
  int rage() const;
  int energy() const;
  int comboPoint() const;
  void setMana(int v);
  void setRage(int v);
  void setEnergy(int v);
  void setComboPoint(int v);
  void changeMana(int delta);
  void changeRage(int delta);
  void changeEnergy(int delta);
  void changeComboPoint(int delta);
  // Regeneration: the rate per ms accumulates in a remainder of 1/10000
  // points; whole points go through the change (gain factor, blocking tag).
  void restoreMana(int dt);
  void restoreRage(int dt);
  void restoreEnergy(int dt);
  void addSoul(int delta);
  int getSoulLostWhenKilled() const;
  int speed() const;
  int absSpeed() const;
  // At least 200 (0 without a Property).
  int attackSpeed() const;
  // The move speed taken at creation and at transformation.
  int baseMoveSpeed() const { return baseSpeed; }
  int rageMax() const;
  int energyMax() const;
  int comboPointMax() const;
  int mpre() const;
  int manaFraction() const;
  int resilience() const;
  int mpcostp() const;
  int rpcostp() const;
  int epcostp() const;
  int mpPercent10K() const;
  int ragePercent10K() const;
  int energyPercent10K() const;
  void changeMpPercent10K(int p);
  void changeRagePercent10K(int p);
  void changeEnergyPercent10K(int p);
  // Trigger actions: the parameter text is a number.
  void setManaAction(const std::string& par);
  void modManaAction(const std::string& par);
  void modManaActionByProp(const std::string& par);
  void setRageAction(const std::string& par);
  void modRageAction(const std::string& par);
  void modRageActionByProp(const std::string& par);
  void setEnergyAction(const std::string& par);
  void modEnergyAction(const std::string& par);
  void modEnergyActionByProp(const std::string& par);
  void setComboPointAction(const std::string& par);
  void modComboPointAction(const std::string& par);
  // The summed costs of the skills against the current values; the first
  // shortfall fails (a warning when asked). False for an empty list.
  bool checkResoure(std::vector<Skill*>& skillList, bool warn);
  void captureChantSpeed();
  void addContinuousDamageCriticalCount() { ++continuousDamageCriticalCount; }
  void resetContinuousDamageCriticalCount() { continuousDamageCriticalCount = 0; }
  int getContinuousDamageCriticalCount() const { return continuousDamageCriticalCount; }
  int getUnitFaceByTargetPos(int p) const;
  static int getFactorByFace(int face) { return face != 0 ? 1 : -1; }
  int factor() const { return getFactorByFace(face()); }
  int initFactor() const { return getFactorByFace(getInitFace()); }
  bool isManualMoveSameDirectionWithFace() const { return manualMoveFlag == face(); }
  int getTrackTotalDistance() const { return trackTotalDistance; }
  void setTrackTotalDistance(int d) { trackTotalDistance = d; }
  int getTrackCurrentDistance() const { return trackCurrentDistance; }
  void setTrackCurrentDistance(int d) { trackCurrentDistance = d; }

  // ---- rolls and formulas run against this unit ----
  bool rollHit(const DealDamageInfo& info);
  bool rollBlock(const DealDamageInfo& info);
  bool rollCritical(const DealDamageInfo& info);
  int increaseDamage(int amount, const DealDamageInfo& info, bool flag);
  int decreaseDamage(int amount, const DealDamageInfo& info, bool flag);
  int fiveElementsDamage(int amount, const DealDamageInfo& info);
  bool canDefenseDamage(int school) const;
  int runSkillScript(SkillConfig* cfg, int level, Property* attacker, int a, int b, int c, int d);

  // ---- buff bookkeeping (battle/units/unit_buffs.cpp) ----
  BuffMap& getBuffs() { return buffs; }
  int getBuffsLen() const { return static_cast<int>(buffs.size()); }
  // The smallest uid's buff, deceased or not.
  Buff* getFirstBuff() const { return buffs.empty() ? nullptr : buffs.begin()->second; }
  // The live buffs in uid order, in one scratch list that every call
  // refills: valid until the next call. Walks copy it first.
  std::vector<Buff*>& getActiveBuffs();
  Buff* getBuff(int uid) const;
  Buff* getNextBuffById(int uid) const;
  void generateBuffTags();
  void generateBuffEffects();
  void generateBuffCaches();
  // From the caches: one ordered lookup, no walk (caster 0: any caster).
  bool hasBuffTag(int tag, int casterId) const { return buffTagCache.count(BuffTagIndex{tag, casterId}) > 0; }
  bool hasBuffEffect(int effect) const { return buffEffectCache.count(effect) > 0; }
  Buff* getBuffByTag(int tag, int casterId);
  Buff* getBuffByEffect(int effect, int casterId);
  bool hasBuff(int buffId);
  bool hasBuffByCasterId(int buffId, int casterId);
  int getBuffCount(int buffId, int casterId);
  bool immuneTag(int tag);
  StepIntIntMap buffTypes();
  std::vector<Buff*> getDamageLimitBuffs();
  bool restricted() const { return getRestrictedBuffEffect() != 0; }
  int getRestrictedBuffEffect() const;
  bool superRestricted() const { return hasBuffEffect(13); }
  bool isInStealth() const { return hasBuffTag(1009, 0); }
  bool isInDisguise() const { return hasBuffTag(1027, 0); }
  bool isInCompleteStealth() const { return hasBuffTag(1028, 0); }
  bool isInSoulTransform() const { return hasBuffTag(1029, 0); }
  bool shouldHideAllHpUI() const { return hasBuffTag(1025, 0); }
  bool isInDisguiseProtect() const { return disguiseProtectRemain > 0; }
  void setBuffCount(int buffId, int n, int casterId);
  bool addBuffCount(int buffId, int n, int casterId);
  void copyItemFromBuff(Buff* other);
  void setBuffLifeRemain(int buffId, int ms, int casterId);
  void addBuffLifeRemain(int buffId, int ms, int casterId);
  // Caster first, unlike addBuffLifeRemain.
  void modBuffLifeRemain(int casterId, int buffId, int ms);
  void modBuffsLifeRemain(int casterId, const std::map<int, int>& buffMs);
  void refreshBuffLayer(int buffId, int casterId);
  void clearBuffModProps(int buffId, int casterId);
  void setBuffCaster(int buffId, const UnitBaseProp& caster, const Property& casterProp, bool matchCaster);
  void updateBuffs(int now, int dt);
  void dispelBuffsWithTag(int tag);
  void dispelBuffsWithTags(const std::vector<int>& tags);
  void dispelBuffsWithTagFromCaster(int tag, int casterId);
  void dispelBuffsWithTagsFromCaster(const std::vector<int>& tags, int casterId);
  void dispelBuffWithId(int uid);
  void onRemoveBuff(Buff* b);
  void purgeBuffs(int now, int dt);
  // Out of the map without releasing: the buff moves to the thief.
  bool removeStealBuff(Buff* b);
  void addBattleBuffs();
  void breakShield();
  void shunDeath();
  int damageLimit(int damage);
  int procDamageShunDeath(int now, int damage, DealDamageResult& result);
  void shieldMaxModified();
  void refreshShields() { shieldMaxModified(); }
  void setDieProps(const Property& p);

  // ---- buff attachment and attributes (battle/units/unit_buff_rules.cpp) ----
  // True when attached as a new buff; false when refused or merged (the
  // caller then releases the passed buff).
  bool addBuff(Buff* b);
  bool _addBuff(Buff* b);
  bool addStealBuff(Buff* b);
  bool immuneTo(Buff* b);
  bool isImmuneEventBuffTag(int tag) const;
  void knockDown(const DealDamageInfo& info, int now);
  void cleanBuff(int buffId);
  void cleanBuffsIgnoreTag(int tag);
  void cleanBuffs();
  void cleanBuffsWithEffect(int effect);
  void refreshProperties(bool force);
  void setPropsDirty(bool on) { propsDirty = on; }
  void makePropDirty() { propsDirty = true; }
  bool isPropsDirty() const { return propsDirty; }
  StepLayerMap buffLayers();
  StepBuffTypeMap getBuffIdToTypeMap();
  void addStartBuffs();
  void addKillSelfBuff(int ms);
  // Removes the first held item of that instance id; 1.
  int useItem(int instanceId);

  // ---- skills (their rules arrive with the skill code) ----
  SkillMap& getSkills() { return skills; }
  Skill* getSkill(int skillId) const;
  Skill* getItemSkill(int instanceId) const;
  Skill* createSkill(State* state, Unit* owner, int skillId, int level);
  void changeBasicAttackId(int skillId);
  void cancelInProgressSkills(int reason, int time, bool, int exceptSkillId);
  void clearAllSkillsCD();
  void clearSkills();
  void resetBasicAttackSubSkillIndex();
  void disableBasicKeepAttack() {}
  void setNextBasicTargetId(int id);
  void setLockSkillTarget(bool lock) { lockSkillTarget = nextBasicTargetId >= 1 ? lock : false; }
  int changeSkillTarget(int targetId);
  int cancelSkill(int now, int skillId);
  int finishSkillChantCharge(int now, int skillId);

  // ---- instruction queue and subscription ----
  int getInstructionsCount() const { return static_cast<int>(instructions.size()); }
  Instruction getNextInstruction() const;
  Instruction getLastInstruction() const;
  void queueInstruction(const Instruction& ins);
  void prependInstruction(const Instruction& ins);
  void popInstruction();
  void popInstructionBySkillId(int skillId);
  void clearInstructions() { instructions.clear(); }
  Skill* getInstructionSkill(const Instruction& ins) const;
  Unit* getInstructionTarget(const Instruction& ins) const;
  void setSubscribe(Instruction ins) { subscribe = ins; }
  Instruction* getSubscribe() { return &subscribe; }
  int getSubscribeSkillId() const { return subscribe.skillId; }
  void cancelSubscribe() { subscribe = Instruction(); }
  bool isHasSubscribe() const { return subscribe.namesSkill(); }

  // ---- command makers: new commands owned by the caller ----
  Command* makeSkillCommand(int time, int skillId, int targetId, int subSkillId);
  Command* makeCancelSkillCommand(int time, int skillId, int targetId);
  Command* makeMoveStartCommand(int time, int direction);
  Command* makeMoveStopCommand(int time);
  Command* makeReviveCommand(int time);
  Command* makeTalkCommand(int time, const std::string& text);
  Command* makeChangeAttackCommand(int time, int skillId);
  Command* makeSetSkillTargetCommand(int time, int targetId);

  // ---- trigger group and threat ----
  int createTriggerGroup();
  TriggerGroup* getTriggerGroup() const;
  void releaseTriggerGroup();
  int64_t getThreat(int unitId) const;
  void clearThreat(int unitId);
  void clearAllThreat() { threats.clear(); }
  void recordFields(FieldRecorder& r) const override;
  // The table, for tests that fill every field.
  UnitFields& fieldsForTest() { return *this; }
  void clearThreatOnOthers();
  void periodicReduceThreat();

  // ---- unit operations behind commands ----
  int escape(int now);
  void talk(int now, const std::string& content);
  void setTargetFlag(int targetId, int flagId);
  int summonMonster(int count, const MonStru* entries);
  int switchAutoBattle(bool on, int aiId);
  void enterPhase(int phaseIndex, int);
  int getLeftReviveTimes();

  // ---- damage, death and revive ----
  DealDamageResult realizeDamage(int time, DealDamageInfo& info, bool quiet);
  int procScriptDamage(int time, DealDamageInfo& info, DealDamageResult& result, bool noEffects);
  void knockBack(const DealDamageInfo& info);
  bool canBounceSkill();
  void die(int now, const DealDamageInfo& killing);
  void dealDead(int now, const DealDamageInfo& killing, Unit* killer);
  void revive(const std::string& scriptName, bool full, Unit* reviver, bool invincible, bool toBornPos);
  void reviveSpecial(bool toBornPos);
  void resetUnitState();
  bool transformTo(State* state, const battle2::Unit& desc, bool keepHpPercent, int hpPercent10K, int phase);
  int fixMovePosWithBlock(int pos);

  // ---- damage taken, sharing, shields and hit reactions (battle/units/unit_damage.cpp, battle/units/unit_hit.cpp) ----
  // The sharing steps take what the step before left; `activeShares` holds
  // the kinds already passing this hit on (ShareKind bits), which a nested
  // step skips: two groups of full share would otherwise hand one amount
  // back and forth without end.
  enum ShareKind : int { ShareKind_ShadowLink = 1, ShareKind_Shared = 2, ShareKind_NoCaster = 4 };
  int procSharedDamage(int now, int attackerId, int amount, DealDamageInfo& info, DealDamageResult& result,
                       int activeShares = 0);
  int procShadowLinkSharedDamageBuff(int now, int amount, DealDamageInfo& info, DealDamageResult& result,
                                     int activeShares = 0);
  int procSharedDamageBuff(int now, int attackerId, int amount, DealDamageInfo& info, DealDamageResult& result,
                           int activeShares = 0);
  int procSharedDamageBuffNoCaster(int now, int attackerId, int amount, DealDamageInfo& info,
                                   DealDamageResult& result, int activeShares = 0);
  // The live shield buffs in the order they absorb.
  std::vector<Buff*> getShieldBuffs();
  // What of `amount` passes the shields.
  int costShield(int amount);
  void drag(const DealDamageInfo& info);
  void procEphemeralEvent(int now, DealDamageInfo& info, DealDamageResult& result);
  AIPhase* getAIPhaseCfg(int aiId, int phaseIndex);

  // ---- used by skills ----
  int track(Skill* skill, int dt);
  void moveMissTargetCheck();
  void addThreat(int unitId, int64_t amount);
  // Gives `unitId` the table's highest threat × "copy_threat" / 100.
  void copyHighestThreat(int unitId);
  bool canApplySkill(Skill* skill, bool verbose, bool checkResource);
  bool withinRangeVision(Unit* other) const;
  int getTauntTargetId() const;
  int execSubscribe(Instruction ins);
  void resetBasicFailoverTime();
  int getSkillCastTimes(int skillId);
  void setSkillCastTimes(int skillId, int n) { skillCastTimes[skillId] = n; }
  SkillAiTargetLevelMgr* getAiTargetLevels() const { return aiTargetLevels; }

  // ---- the unit's turn: queue trimming, subscription, timers, idle events ----
  void reorgInstructions(int now);
  Unit* getNextBasicTarget() const;
  void updateBasicFailoverTime(int dt);
  void progressCD(int dt);
  void updateMoney(int now);
  void emitEnterIdleEvent();
  void emitExitIdleEvent();
  SkillMap& getItemSkills() { return itemSkills; }
  void updateItemSkill();
  // The held shop item of that instance id, null when none.
  ShopItem* getItem(int instanceId);

  // ---- shop items, item skills and purchases (battle/units/unit_items.cpp) ----
  int getItemIdByInstanceID(int instanceId);
  // True once the held items of `type`, counted in list order, reach `count`.
  bool isItemFull(unsigned type, unsigned count) const;
  void delItemSkill(unsigned instanceId);
  void removeItemSkill(unsigned instanceId);
  void removeItemSkillBySkillId(unsigned skillId);
  Skill* createItemSkill(unsigned skillId, unsigned instanceId, int type, int now, int dt);
  // The item skill's buffs ("buffScript2" to "buffScript6") on its predicted
  // targets; 1, or -1 without skill, configuration, state or attributes.
  int handleItemBuff(unsigned skillId, unsigned itemInstanceId, Skill* skill);
  // 1 when every item was handled; -1 when refused (`tips` says why) or when
  // an immediate cast was refused. A count below 1 is refused; the cost is
  // price × count.
  // The most shop items one unit holds at once; a purchase past it is refused.
  static constexpr size_t kMaxHeldItems = size_t{1} << 16;
  int buyItem(int itemId, int count, int now, int dt, const Command* command, TipsType& tips);
  // This unit's living resource NPCs of a zombie battle.
  int getSummonResourceNpcCount();
  // Money the scripts give or set (the shop's own spending is buyItem's).
  // Amounts are unsigned, as the shop counts them; the sum wraps like the
  // shop's unsigned arithmetic instead of overflowing the signed field.
  void addMoney(unsigned amount) { money = static_cast<int32_t>(static_cast<uint32_t>(money) + amount); }
  void setMoney(unsigned amount) { money = static_cast<int32_t>(amount); }


  // ---- movement, tracking and blocking (battle/units/unit_move.cpp) ----
  int calMovePos(int dt);
  void move(int dt);
  void moveToTargetPos(int dt, int targetPos);
  void moveAbsolutely(int distance, int factor);
  void handlePassiveMovement(int dt);
  int calTrackPos(Skill* skill, int dt);

  // ---- skill usability, basic attacks and AI skill lists (battle/units/unit_usability.cpp) ----
  bool hasCastingSkill(const std::vector<int>& skillIds, bool checkResource);
  // Fills `out` from index 0 and answers how many entries are valid; the
  // list is reused and never shrunk, so a kept list allocates nothing.
  int getUsableSkills(bool checkResource, std::vector<AiSkill>& out, Random& random);
  std::vector<int> getAllRestrictedSkillBuffEffects();
  void resetUsableSkillIds();
  void setUsableSkillIds(const std::vector<AiSkillConfig>& list);
  void insertUsableSkill(const AiSkillConfig& c);
  void clearUsableSkillIds();
  const StepAiSkillVector& getUsableSkillList() const { return usableSkills; }
  void insertNpcWillCastSkill(int skillId);
  void removeFirstNpcWillCastSkill();
  const StepIntVector& getNpcWillCastSkills() const { return npcWillCastSkills; }
  std::vector<int> basicAttacks() const;
  bool isExistBasicAttack(int skillId) const;
  Skill* skillAppliedPreRecover();
  // One process-wide list that every call refills.
  const std::vector<int>& getGroups() const;
  std::vector<int> getBuyedItemsByType(int type) const;
  // The per-step rules' subscription test (a stand-in until they land).
  bool checkSubscribe(Skill* skill);

  // ---- skill lookup, progress, breaking and cooldown modifiers (battle/units/unit_skill_progress.cpp,
  // battle/units/unit_skills.cpp); only `skills` is modified, never `itemSkills` ----
  Skill* basicAttackSkill() const;
  Skill* getInteractiveSkill() const;
  Skill* skillRoll() const;
  bool hasSkillInProto(int skillId) const;
  Unit* getNextBasicEligibleTarget() const;
  Skill* skillInProgress();
  Skill* skillInProgressCanBreak() const;
  Skill* superSkillPreProgress() const;
  Skill* trackSkillInProgress();
  Skill* skillInChant();
  Skill* skillInHitMoveProgress();
  Skill* skillInChanneling();
  bool checkMoveCmd(int direction);
  void procAccDamageBrokenSkill(int now, int damage, bool isHit);
  void modSkillCDByGroup(int group, int ms);  // group -1: every configured skill
  void setSkillCDByGroup(int group, int ms);
  void modSkillCDByKind(SkillKind kind, int ms);
  void setSkillCDByKind(SkillKind kind, int ms);
  void modSkillCDById(int skillId, int ms);
  void setSkillCDById(int skillId, int ms);
  // A percentage of 10000 or more is refused with an error: no stretch of
  // the remaining cooldown is defined for it.
  void modSkillCDPercentByGroup(int group, int p);
  void modSkillCdDPercentByGroup(int group, int p);
  void modSkillCdDPercentByKind(SkillKind kind, int p);
  void setSkillResourceCostDeltaByGroup(int group, int delta);
  void setSkillResourceCostPercentDeltaByGroup(int group, int p);
  void modSkillCdDPercentByKindAction(const std::string& par);
  void modSkillCDByKindAction(const std::string& par);
  void setSkillCDByKindAction(const std::string& par);
  void modSkillHaloState(const std::string& par);
  void clearSkillCastTimes();
  bool hasSkillCastMax(const std::vector<int>& skillIds, int n);
  void removeUsableSkillBySkillId(int skillId);
  void addPunishBrokenBuff();
  void addKnockDownBuff();
  void addReviveInvincibleBuff();

  // ---- skill group actions of the trigger rules: "group|value" entries
  // separated by ";" (battle/units/unit_skills.cpp) ----
  void modSkillCDByGroupAction(const std::string& par);
  void setSkillCDByGroupAction(const std::string& par);
  void setSkillResourceCostDeltaByGroupAction(const std::string& par);
  void setSkillResourceCostPercentDeltaByGroupAction(const std::string& par);
  void modSkillCDPercentByGroupAction(const std::string& par);
  void modSkillCdDPercentByGroupAction(const std::string& par);
  // Ignites, for each (buff id, layers) in key order, this caster's buffs of that id.
  void igniteBuff(int casterId, int buffId, int layers);
  void igniteBuffs(int casterId, const std::map<int, int>& buffLayers);

  // ---- AI phases and the unit's trigger group (battle/units/unit_phase.cpp) ----
  void generatePhaseTriggerGroup(int aiId);
  void generateTriggerGroup(int aiId);
  void generateTriggerGroupByPhase(AIPhase* phase);

 private:
  void initEmpty();
  void createSkillsFromDesc(State* state, bool chooseBasicAttack);
  // Files a skill under its id (releasing one it replaces), cooldown 0.
  void storeSkill(Skill* skill);
  // A described skill with its combo skills, all filed; null when the
  // skill cannot be made (its combos are then not made either).
  Skill* createSkillWithCombos(State* state, const battle2::Skill& entry);

  // Owned and cloned with the unit; see the table for the rest.
  SkillMap itemSkills;
  SkillMap skills;
  BuffMap buffs;
};

// Every data member of a Unit: the tables, and the owned skills and buffs
// (cloned one by one for the next State: a plain copy would share the
// previous State's objects).
struct UnitShape : Entity, UnitFields {
  SkillMap itemSkills;
  SkillMap skills;
  BuffMap buffs;
};
ZELK_ASSERT_SHAPE(Unit, UnitShape, UnitFields);

}  // namespace zelkbattle
