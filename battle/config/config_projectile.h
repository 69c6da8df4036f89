// Public: the nested records of a skill: damage definitions with their knock
// and drag effects, tracks, summon arguments and projectiles.
//
// Owned by the configuration store (through their skill); immutable after
// loading; outside every battle state, so nothing here rolls back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zelkbattle {

class EffectConfig;

struct KnockDownConfig {
  int32_t chance = 10000;  // per ten thousand
  int32_t distance = 0;
  int32_t duration = 0;  // ms
};

struct KnockBackConfig {
  int32_t chance = 10000;
  int32_t distance = 0;
  int32_t duration = 0;
  int32_t hitRecover = 0;  // ms of hit recovery after the knock-back
};

struct DragConfig {
  int32_t dragType = 0;
  int32_t dragDuration = 0;
  int32_t dragHitRecover = 0;
};

struct DamageDef {
  int32_t amount = 0;
  int32_t delay = 0;
  int32_t kind = 0;  // DamageDefKind
  int32_t range = 0;
  int32_t school = 1;  // DamageDefSchool
  int32_t maxVictims = 0;
  bool randomVictims = false;
  bool shareDamage = false;
  bool canIgnoreSpecialTarget = false;
  KnockDownConfig* knockDown = nullptr;  // owned
  KnockBackConfig* knockBack = nullptr;  // owned
  DragConfig* drag = nullptr;            // owned

  DamageDef() = default;
  ~DamageDef();
  DamageDef(const DamageDef&) = delete;
  DamageDef& operator=(const DamageDef&) = delete;

  // The definition of a skill or projectile that has none: a direct blow of
  // amount 0. One per owner kind, as the scripts may compare them.
  static DamageDef* skillDefault();
  static DamageDef* projectileDefault();
};

struct TrackConfig {
  int32_t speed = 0;     // 0: an instant jump
  int32_t location = 0;  // TrackLocation
  std::string animation;
  int32_t distance = 0;
  bool flagReturn = false;
  int32_t trackType = 0;
};

// A value: lists of them are copied with the record that holds them.
struct SummonArg {
  std::vector<int32_t> groupIds;
  int32_t summonType = 0;  // SummonType
  int32_t summonNum = 1;
  int32_t summonNum2 = 1;
  int32_t summonPos = 0;
  int32_t summonPos2 = 0;
  int32_t delayTime = 0;  // ms
  int32_t liveTime = 0;   // ms
  int32_t summonKind = 0;  // SummonKind
  std::map<int32_t, std::string> initializeScripts;

  // The initialise script of npc `key` (-1: of copies); a shared empty
  // string when there is none.
  const std::string& getSummonInitializeScript(int key) const {
    static const std::string kNone;
    auto it = initializeScripts.find(key);
    return it != initializeScripts.end() ? it->second : kNone;
  }

  // Settlements copy these at every step; the digest and the dump see them here.
  template <class F>
  void forEachField(F&& f) const {
    f("groupIds", groupIds), f("summonType", summonType), f("summonNum", summonNum), f("summonNum2", summonNum2);
    f("summonPos", summonPos), f("summonPos2", summonPos2), f("delayTime", delayTime), f("liveTime", liveTime);
    f("summonKind", summonKind), f("initializeScripts", initializeScripts);
  }
  template <class F>
  void forEachField(F&& f) {
    f("groupIds", groupIds), f("summonType", summonType), f("summonNum", summonNum), f("summonNum2", summonNum2);
    f("summonPos", summonPos), f("summonPos2", summonPos2), f("delayTime", delayTime), f("liveTime", liveTime);
    f("summonKind", summonKind), f("initializeScripts", initializeScripts);
  }
};

class ProjectileConfig {
 public:
  ProjectileConfig() = default;
  ~ProjectileConfig();
  ProjectileConfig(const ProjectileConfig&) = delete;
  ProjectileConfig& operator=(const ProjectileConfig&) = delete;
  static ProjectileConfig* create() { return new ProjectileConfig(); }
  void release() { delete this; }

  int32_t getId() const { return id; }
  const std::string& getObjectId() const { return objectId; }
  int32_t getDistance() const { return distance; }
  int32_t getSpeed() const { return speed; }
  int32_t getBindType() const { return bindType; }
  int32_t getZOrder() const { return zOrder; }
  int32_t getUniqueness() const { return uniqueness; }
  int32_t getHeadon() const { return headon; }
  int32_t getEffectSize() const { return effectSize; }
  const std::string& getFromPlace() const { return fromPlace; }
  const std::string& getFromParam() const { return fromParam; }
  const std::string& getToPlace() const { return toPlace; }
  const std::string& getToParam() const { return toParam; }
  int32_t getEffectMovement() const { return effectMovement; }
  bool getCanBounce() const { return canBounce; }
  bool getCanDamageIntersect() const { return canDamageIntersect; }
  const std::string& getDamageReductionScript() const { return damageReductionScript; }
  int32_t getDamageReductionParam() const { return damageReductionParam; }
  int32_t getCurvedFixedIndex() const { return curvedFixedIndex; }
  int32_t getCurvedRandomIndex() const { return curvedRandomIndex; }
  const std::vector<EffectConfig*>& getEffects() const { return effects; }
  const std::vector<DamageDef*>& getDamageDefs() const { return damageDefs; }
  DamageDef* damageDef() const { return damageDefs.empty() ? DamageDef::projectileDefault() : damageDefs.front(); }
  const std::vector<SummonArg>& getSummonArgs() const { return summonArgs; }
  EffectConfig* getSummonEffectCfg() const { return summonEffect; }

  int32_t id = 0;
  std::string objectId;
  int32_t distance = 0;
  int32_t speed = 0;
  int32_t bindType = 3;
  int32_t zOrder = 1;
  int32_t uniqueness = 1;
  int32_t headon = 2;  // 1 when "headon" is true
  int32_t effectSize = 100;
  std::string fromPlace;
  std::string fromParam;
  std::string toPlace;
  std::string toParam;
  int32_t effectMovement = 1;  // 2 when "curved" is true
  bool canBounce = true;
  bool canDamageIntersect = false;
  std::string damageReductionScript;
  int32_t damageReductionParam = 0;
  int32_t curvedFixedIndex = 0;
  int32_t curvedRandomIndex = 0;
  std::vector<EffectConfig*> effects;  // not owned
  std::vector<DamageDef*> damageDefs;  // owned
  std::vector<SummonArg> summonArgs;
  EffectConfig* summonEffect = nullptr;  // not owned
};

}  // namespace zelkbattle
