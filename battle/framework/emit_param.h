// Public: the event record root `EmitParam` and the event classes that the
// scripts receive in a progress result's event list.
//
// Producers create these on the heap and hand them to
// State::addEphemeralEvent; from then on the State, and after the step the
// driver's progress result, owns them. Each class keeps the single virtual
// destructor of the root, through which the list deletes it; the scripting
// interface tells the classes apart by their run-time type. The trigger
// records answer `asTrigger`, so the dispatch and the conditions, which see
// every event of a step, reach them without a run-time type query.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "battle/support/name_table.h"
#include "battle/support/step_allocator.h"
#include "battle/support/vocabulary.h"

namespace zelkbattle {

class Skill;
class TriggerEmitterParam;
class Unit;

class EmitParam {
 public:
  explicit EmitParam(const std::string& name) : name_(&internName(name)) {}
  explicit EmitParam(const char* name) : name_(&internName(name)) {}
  virtual ~EmitParam() = default;
  // Records are made and deleted at every step (cast, move and hit events,
  // the scripts' event list): their memory is recycled like the world
  // state's. Class-wide, so every record's new and delete agree.
  static void* operator new(std::size_t bytes) { return BlockRecycler::take(bytes); }
  static void operator delete(void* block, std::size_t bytes) noexcept { BlockRecycler::give(block, bytes); }

  const std::string& getName() const { return *name_; }
  // The trigger record this is; null for every other event.
  virtual const TriggerEmitterParam* asTrigger() const { return nullptr; }

 private:
  // Interned (battle/support/name_table.h): a record carries no text of its own.
  const std::string* name_;
};

// The tips numbers the rules produce: shop refusals, the summon limit, kills.
enum TipsType : int32_t {
  TipsType_None = 0,
  TipsType_Buy = 1,               // the purchase handler's starting value
  TipsType_BuyRefused = 2,        // bad count, no command, NPC or dead buyer
  TipsType_BuyNoItem = 3,         // no shop item of that id
  TipsType_BuyNoMoney = 4,
  TipsType_BuyBuffItemFull = 5,   // three buff items already held
  TipsType_BuyUniqueItemHeld = 6, // a type-1 item already held
  TipsType_BuySummonLimit = 7,
  TipsType_SummonLimit = 8,
  TipsType_Kill = 9,
  TipsType_BuySkillInProgress = 11,
};

// The values of one hit, carried by value in EvtOnHitParam.
struct HitParam {
  HitParam() = default;
  HitParam(int time, int buffCasterId, int casterId, int targetId, int casterSummonerId,
           int targetSummonerId, int damage, bool isMiss, bool isCritical, bool isBlocked,
           bool isLimited, int hitType, int shake, int leechHP, bool isTargetInStealth)
      : time(time), buffCasterId(buffCasterId), casterId(casterId), targetId(targetId),
        casterSummonerId(casterSummonerId), targetSummonerId(targetSummonerId), damage(damage),
        isMiss(isMiss), isCritical(isCritical), isBlocked(isBlocked), isLimited(isLimited),
        hitType(hitType), shake(shake), leechHP(leechHP), isTargetInStealth(isTargetInStealth) {}

  int getTime() const { return time; }
  int getBuffCasterId() const { return buffCasterId; }
  int getCasterId() const { return casterId; }
  int getTargetId() const { return targetId; }
  int getCasterSummonerId() const { return casterSummonerId; }
  int getTargetSummonerId() const { return targetSummonerId; }
  int getDamage() const { return damage; }
  bool getIsMiss() const { return isMiss; }
  bool getIsCritical() const { return isCritical; }
  bool getIsBlocked() const { return isBlocked; }
  bool getIsLimited() const { return isLimited; }
  int getHitType() const { return hitType; }
  int getShake() const { return shake; }
  int getLeechHP() const { return leechHP; }
  bool getIsTargetInStealth() const { return isTargetInStealth; }

  int32_t time = 0;
  int32_t buffCasterId = 0;
  int32_t casterId = 0;
  int32_t targetId = 0;
  int32_t casterSummonerId = 0;
  int32_t targetSummonerId = 0;
  int32_t damage = 0;
  bool isMiss = false;
  bool isCritical = false;
  bool isBlocked = false;
  bool isLimited = false;
  int32_t hitType = 0;
  int32_t shake = 0;
  int32_t leechHP = 0;
  bool isTargetInStealth = false;
};

class EvtOnProjectileBounceParam : public EmitParam {
 public:
  EvtOnProjectileBounceParam(int projectileId, int casterId, int targetId, int pos)
      : EmitParam(EVT_ON_BOUNCE_PROJECTILE), projectileId(projectileId), casterId(casterId),
        targetId(targetId), pos(pos) {}
  int getProjectileId() const { return projectileId; }
  int getCasterId() const { return casterId; }
  int getTargetId() const { return targetId; }
  int getPos() const { return pos; }

  int32_t projectileId;
  int32_t casterId;
  int32_t targetId;
  int32_t pos;
};

class EvtSkillCancelParam : public EmitParam {
 public:
  EvtSkillCancelParam(int time, int skillUid, int skillId, int casterId, int targetId,
                      bool isSubSkill, bool isComboSkill, int reason)
      : EmitParam(EVT_SKILL_CANCELLED), time(time), skillUid(skillUid), skillId(skillId),
        casterId(casterId), targetId(targetId), isSubSkill(isSubSkill),
        isComboSkill(isComboSkill), reason(reason) {}
  int getTime() const { return time; }
  int getSkillUid() const { return skillUid; }
  int getSkillId() const { return skillId; }
  int getCasterId() const { return casterId; }
  int getTargetId() const { return targetId; }
  int getIsSubSkill() const { return isSubSkill; }
  int getIsComboSkill() const { return isComboSkill; }
  int getReason() const { return reason; }

  int32_t time;
  int32_t skillUid;
  int32_t skillId;
  int32_t casterId;
  int32_t targetId;
  bool isSubSkill;
  bool isComboSkill;
  int32_t reason;
};

class EvtOnHitParam : public EmitParam {
 public:
  EvtOnHitParam(int kind, const HitParam& hitPar, const std::string& tag, int skillId, int uid,
                bool isSubSkill, bool isComboSkill, int buffId)
      : EmitParam(EVT_ON_HIT), kind(kind), hitPar(hitPar), tag(tag), skillId(skillId), uid(uid),
        isSubSkill(isSubSkill), isComboSkill(isComboSkill), buffId(buffId) {}
  int getKind() const { return kind; }
  HitParam* getHitPar() { return &hitPar; }
  const HitParam* getHitPar() const { return &hitPar; }
  const std::string& getTag() const { return tag; }
  int getSkillId() const { return skillId; }
  int getUid() const { return uid; }
  bool getIsSubSkill() const { return isSubSkill; }
  bool getIsComboSkill() const { return isComboSkill; }
  int getBuffId() const { return buffId; }

  int32_t kind;
  HitParam hitPar;
  std::string tag;
  int32_t skillId;
  int32_t uid;
  bool isSubSkill;
  bool isComboSkill;
  int32_t buffId;
};

class EvtOnImmuneParam : public EmitParam {
 public:
  EvtOnImmuneParam(int time, int casterId, int targetId, int tag)
      : EmitParam(EVT_ON_IMMUNE), time(time), casterId(casterId), targetId(targetId), tag(tag) {}
  int getTime() const { return time; }
  int getCasterId() const { return casterId; }
  int getTargetId() const { return targetId; }
  int getTag() const { return tag; }

  int32_t time;
  int32_t casterId;
  int32_t targetId;
  int32_t tag;
};

class EvtOnSummonParam : public EmitParam {
 public:
  EvtOnSummonParam(int time, int causeKind, int causeId, int casterId, std::vector<int> posList)
      : EmitParam(EVT_ON_SUMMON), time(time), causeKind(causeKind), causeId(causeId),
        casterId(casterId), posList(std::move(posList)) {}
  int getTime() const { return time; }
  int getCauseKind() const { return causeKind; }
  int getCauseId() const { return causeId; }
  int getCasterId() const { return casterId; }
  const std::vector<int>& getPosList() const { return posList; }

  int32_t time;
  int32_t causeKind;
  int32_t causeId;
  int32_t casterId;
  std::vector<int> posList;
};

class EvtOnTransformParam : public EmitParam {
 public:
  EvtOnTransformParam(int time, int skillId, int casterId)
      : EmitParam(EVT_ON_TRANSFORM), time(time), skillId(skillId), casterId(casterId) {}
  int getTime() const { return time; }
  int getSkillId() const { return skillId; }
  int getCasterId() const { return casterId; }

  int32_t time;
  int32_t skillId;
  int32_t casterId;
};

class EvtOnBattleStartParam : public EmitParam {
 public:
  explicit EvtOnBattleStartParam(int time) : EmitParam(EVT_ON_BATTLE_START), time(time) {}
  int getTime() const { return time; }
  int32_t time;
};

class EvtOnRoundStartParam : public EmitParam {
 public:
  explicit EvtOnRoundStartParam(int time) : EmitParam(EVT_ON_ROUND_START), time(time) {}
  int getTime() const { return time; }
  int32_t time;
};

class EvtOnRefreshKillListParam : public EmitParam {
 public:
  explicit EvtOnRefreshKillListParam(int time) : EmitParam(EVT_ON_REFRESH_KILLLIST), time(time) {}
  int getTime() const { return time; }
  int32_t time;
};

class EvtOnRoundSpaceParam : public EmitParam {
 public:
  explicit EvtOnRoundSpaceParam(int time) : EmitParam(EVT_ON_ROUND_SPACE), time(time) {}
  int getTime() const { return time; }
  int32_t time;
};

class EvtOnRoundPrepareParam : public EmitParam {
 public:
  EvtOnRoundPrepareParam(int time, int round) : EmitParam(EVT_ON_ROUND_PREPARE), time(time), round(round) {}
  int getTime() const { return time; }
  int getRound() const { return round; }
  int32_t time;
  int32_t round;
};

class EvtOnBossAppearParam : public EmitParam {
 public:
  explicit EvtOnBossAppearParam(int time) : EmitParam(EVT_ON_BOSS_APPEAR), time(time) {}
  int getTime() const { return time; }
  int32_t time;
};

class EvtOnReviveParam : public EmitParam {
 public:
  EvtOnReviveParam(int time, int targetId, int pos)
      : EmitParam(EVT_ON_REVIVE), time(time), targetId(targetId), pos(pos) {}
  int getTime() const { return time; }
  int getTargetId() const { return targetId; }
  int getPos() const { return pos; }
  int32_t time;
  int32_t targetId;
  int32_t pos;
};

class EvtOnFlagParam : public EmitParam {
 public:
  EvtOnFlagParam(int time, int targetId, int casterId, int flagId)
      : EmitParam(EVT_ON_FLAG), time(time), targetId(targetId), casterId(casterId), flagId(flagId) {}
  int getTime() const { return time; }
  int getTargetId() const { return targetId; }
  int getCasterId() const { return casterId; }
  int getFlagId() const { return flagId; }
  int32_t time;
  int32_t targetId;
  int32_t casterId;
  int32_t flagId;
};

class EvtBuffPhaseParam : public EmitParam {
 public:
  // event is one of BUFF_PHASE_ENTER, BUFF_PHASE_ACTIVE, BUFF_PHASE_EXIT.
  EvtBuffPhaseParam(int time, const std::string& event, int uid, int id, int casterId, int bearerId)
      : EmitParam(EVT_BUFF_PHASE), time(time), event(event), uid(uid), id(id), casterId(casterId),
        bearerId(bearerId) {}
  int getTime() const { return time; }
  const std::string& getEvent() const { return event; }
  int getUid() const { return uid; }
  int getId() const { return id; }
  int getCasterId() const { return casterId; }
  int getBearerId() const { return bearerId; }
  int32_t time;
  std::string event;
  int32_t uid;
  int32_t id;
  int32_t casterId;
  int32_t bearerId;
};

class EvtTipsParam : public EmitParam {
 public:
  EvtTipsParam(int time, int unitId, int continuousKill, int targetUnitId, std::vector<int> assists,
               int tipsType)
      : EmitParam(EVT_TIPS), time(time), unitId(unitId), continuousKill(continuousKill),
        targetUnitId(targetUnitId), assists(std::move(assists)), tipsType(tipsType) {}
  int getTime() const { return time; }
  int getUnitId() const { return unitId; }
  int getContinuousKill() const { return continuousKill; }
  int getTargetUnitId() const { return targetUnitId; }
  const std::vector<int>& getAssists() const { return assists; }
  int getTipsType() const { return tipsType; }
  int32_t time;
  int32_t unitId;
  int32_t continuousKill;
  int32_t targetUnitId;
  std::vector<int> assists;
  int32_t tipsType;
};

class EvtUnitTalkParam : public EmitParam {
 public:
  EvtUnitTalkParam(int time, int unitId, const std::string& content)
      : EmitParam(EVT_UNIT_TALK), time(time), unitId(unitId), content(content) {}
  int getTime() const { return time; }
  int getUnitId() const { return unitId; }
  const std::string& getContent() const { return content; }
  int32_t time;
  int32_t unitId;
  std::string content;
};

class EvtUnitSoulChangedParam : public EmitParam {
 public:
  EvtUnitSoulChangedParam(int time, int unitId, int oldSoul, int newSoul)
      : EmitParam(EVT_UNIT_SOUL_CHANGED), time(time), unitId(unitId), oldSoul(oldSoul), newSoul(newSoul) {}
  int getTime() const { return time; }
  int getUnitId() const { return unitId; }
  int getOldSoul() const { return oldSoul; }
  int getNewSoul() const { return newSoul; }
  int32_t time;
  int32_t unitId;
  int32_t oldSoul;
  int32_t newSoul;
};

// Emitted by the normal skill machine when a cast ends. The time is carried
// along but nobody reads it.
class EvtDoneParam : public EmitParam {
 public:
  EvtDoneParam(Skill* skill, int skillId, int time)
      : EmitParam(EVT_SIGNAL), skill(skill), skillId(skillId), time(time) {}
  Skill* getSkill() const { return skill; }
  int getSkillId() const { return skillId; }
  int getTime() const { return time; }
  Skill* skill;
  int32_t skillId;
  int32_t time;
};

// Emitted by the unit machine when one of its unit's skills has finished.
class EvtSkillDoneParam : public EmitParam {
 public:
  EvtSkillDoneParam(Unit* unit, int skillId) : EmitParam(EVT_SIGNAL), unit(unit), skillId(skillId) {}
  Unit* getUnit() const { return unit; }
  int getSkillId() const { return skillId; }
  Unit* unit;
  int32_t skillId;
};

}  // namespace zelkbattle
