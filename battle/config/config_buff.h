// Public: scene objects, visual effects, buff effects, buffs with their event
// lists, start buffs and trigger descriptions read from config.json.
//
// Owned by the configuration store; immutable after loading; outside every
// battle state, so nothing here rolls back.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zelkbattle {

// Names the armature and animation of a scene object. It holds nothing but strings, so copies are
// independent, and it can live on the heap or inside another record, as in EffectConfig.
class ObjectConfig {
 public:
  ObjectConfig() = default;
  ObjectConfig(const std::string& id_, const std::string& dir_, const std::string& armature, const std::string& anim)
      : id(id_), dir(dir_), armatureName(armature), animation(anim) {}
  static ObjectConfig* create() { return new ObjectConfig(); }
  // The copy is a separate heap object that the caller must release itself.
  ObjectConfig* clone() const { return new ObjectConfig(*this); }
  // Deletes the object, so call it once, and only on one made with new, create() or clone(). The
  // object embedded in an EffectConfig must not be released this way.
  void release() { delete this; }

  const std::string& getId() const { return id; }
  const std::string& getDir() const { return dir; }
  const std::string& getArmatureName() const { return armatureName; }
  const std::string& getAnimation() const { return animation; }

  std::string id;
  std::string dir;
  std::string armatureName;
  std::string animation;
};

// A visual effect with the scene object it shows stored by value, so the two share one lifetime.
class EffectConfig {
 public:
  EffectConfig() = default;
  static EffectConfig* create() { return new EffectConfig(); }
  void release() { delete this; }

  const std::string& getId() const { return id; }
  const std::string& getBengin() const { return begin; }
  const std::string& getEnd() const { return end; }
  const std::string& getPlace() const { return place; }
  const std::string& getParam() const { return param; }
  int32_t getOffsetX() const { return offsetX; }
  // Points into this effect: the pointer is never null, must not be released, and dangles once the
  // effect is released.
  ObjectConfig* getObjectCfg() { return &object; }
  const std::string& getSfxFile() const { return sfx; }
  int32_t getEffectSize() const { return size; }
  int32_t getLine() const { return line; }
  int32_t getZorder() const { return zOrder; }
  int32_t getBlendFunc() const { return blendFunc; }

  std::string id;
  std::string begin;
  std::string end;
  std::string place;
  std::string param;
  int32_t offsetX = 0;
  ObjectConfig object;  // always present; its id stays empty
  std::string sfx;
  int32_t size = 100;
  int32_t line = 0;
  int32_t zOrder = 1;
  int32_t blendFunc = 0;
};

// How a buff looks while attached to a unit. Several getters go by other names than the fields
// behind them, so check the field before changing one. The member defaults match those used when a
// record is read.
class BuffEffectConfig {
 public:
  BuffEffectConfig() = default;
  static BuffEffectConfig* create() { return new BuffEffectConfig(); }
  void release() { delete this; }
  // Buff phase names the presentation scripts compare against.
  static const char* getBengin() { return "enter-buff"; }
  static const char* getEnd() { return "exit-buff"; }
  static const char* getActive() { return "active-buff"; }

  int32_t getScaleSize() const { return scaleSize; }
  // Returns bind, the numeric counterpart of EffectConfig's textual place.
  int32_t getPlace() const { return bind; }
  int32_t getOffsetY() const { return offsetY; }
  const std::string& getAffectAnimation() const { return affectAni; }
  // Any non-zero value counts as in front, and a record that says nothing is in front.
  bool isAtFront() const { return atFront != 0; }
  // Returns resName, which is read from the "res_name" key.
  const std::string& getDir() const { return resName; }
  const std::string& getBornAnimation() const { return bornAni; }
  const std::string& getDeadAnimation() const { return deadAni; }
  int32_t getChangeStatus() const { return changeStatus; }
  const std::string& getArmatureName() const { return armature; }
  int32_t getEffectSize() const { return effectSize; }
  const std::string& getIdleAnimation() const { return idleAni; }
  int32_t getId() const { return id; }
  // Returns the bone name.
  const std::string& getParam() const { return bone; }
  int32_t getBlendFunc() const { return blendFunc; }

  int32_t scaleSize = 100;
  int32_t bind = 1;
  int32_t offsetY = 0;
  std::string affectAni;
  int32_t atFront = 1;
  std::string resName;
  std::string bornAni;
  std::string deadAni;
  int32_t changeStatus = 0;
  std::string armature;
  int32_t effectSize = 100;
  std::string idleAni;
  int32_t id = 0;
  std::string bone;
  int32_t blendFunc = 0;
};

// One event of a buff or of an AI phase: which trigger it instantiates and
// the filters the combat rules turn into conditions.
struct EventConfig {
  int32_t eventId = 0;
  // Codes made from the ";"-separated words of "skillKind"; empty when the key is missing.
  std::set<int32_t> skillKinds;
  bool isMasterSkill = false;
  // Used as a set: the reader stores true for each id present, so test for the key. buffIds works
  // the same way.
  std::map<int32_t, bool> skillGroups;
  std::map<int32_t, bool> buffIds;
  int32_t buffType = 0;
  // The "buffId" text as read, before it was split into buffIds.
  std::string buffIdText;
  int32_t bnpcId = 0;
  int32_t hpLessThan = 0;
  int32_t hpGreaterThan = 0;
  int32_t mpLessThan = 0;
  int32_t mpGreaterThan = 0;
  int32_t energyLessThan = 0;
  int32_t energyGreaterThan = 0;
  // A value above 0 is what makes BuffConfig::hasInterval true.
  int32_t interval = 0;
  int32_t moveSpace = 0;
  int32_t chance = 0;
  int32_t delay = 0;
  std::string eventAPar;
  std::string eventAPar2;
};

// A buff's settings together with the events it owns. The type codes exist twice, as type1 to
// type5 and as the set in types, and generateTypes has to bring the set up to date after the codes
// change.
class BuffConfig {
 public:
  BuffConfig() = default;  // as the scripts create one: layer 1, bShowCD on
  ~BuffConfig();
  // Not copyable, because a copy would hold the same event pointers and both destructors would
  // delete them.
  BuffConfig(const BuffConfig&) = delete;
  BuffConfig& operator=(const BuffConfig&) = delete;
  static BuffConfig* create() { return new BuffConfig(); }
  // Runs the destructor and so frees the events too; pointers obtained through getEvents dangle
  // afterwards.
  void release() { delete this; }

  int32_t getId() const { return id; }
  const std::string& getName() const { return name; }
  // Looks at type1 alone. With type1 = 3 and type2 = 1, hasType(1) is true but isPositive is
  // false; isNegative follows the same rule with 2.
  bool isPositive() const { return type1 == 1; }
  bool isNegative() const { return type1 == 2; }
  // Searches the derived set, so it is false for every code until generateTypes has run.
  bool hasType(int32_t type) const { return types.count(type) != 0; }
  // Adds each of type1..type5 that is at least 1 to the type set.
  void generateTypes();
  bool hasSpecialEffect() const { return sEffect != 0; }
  int32_t specialEffect() const { return sEffect; }
  const std::string& getIcon() const { return icon; }
  const std::string& getShowDesc() const { return showDesc; }
  // Null on a buff made by create() until someone sets the field, so check it before use.
  BuffEffectConfig* getBuffEffectConfig() const { return buffEffect; }
  bool hasInterval() const;
  const std::string& getIconUI() const { return iconUI; }
  const std::string& getIconUIDesc() const { return iconUIDesc; }
  const std::string& getDisplayDesc() const { return displayDesc; }
  const std::string& getChangeRes() const { return changeRes; }
  bool getbShowCD() const { return bShowCD; }
  bool getbCore() const { return bCore; }
  int32_t getDisplaySort() const { return displaySort; }
  // Returns a copy, unlike getEvents, which returns a reference that is valid only while the buff
  // lives.
  std::vector<int32_t> getCombinationGroup() const { return combinationGroup; }
  const std::vector<EventConfig*>& getEvents() const { return events; }

  int32_t id = 0;
  std::string name;
  int32_t type1 = 0, type2 = 0, type3 = 0, type4 = 0, type5 = 0;
  // Keyed by type code. generateTypes stores 1 for each and only adds, so clear the map first if a
  // code has been removed.
  std::map<int32_t, int32_t> types;
  int32_t layer = 1;
  int32_t layerMax = 0;
  int32_t sEffect = 0;
  int32_t uEffect = 0;
  int32_t sRestrict = 0;
  int32_t priority = 0;
  std::string sAdd;
  std::string sDisabling;
  std::vector<int32_t> immunity;
  int32_t isRes = 0;
  std::string icon;
  std::string showDesc;
  BuffEffectConfig* buffEffect = nullptr;  // not owned
  std::vector<EventConfig*> events;        // owned
  std::string iconUI;
  std::string iconUIDesc;
  std::string displayDesc;
  std::string changeRes;
  bool bShowCD = true;
  bool bCore = false;
  int32_t displaySort = 0;
  std::vector<int32_t> combinationGroup;
};

// A start buff refers to its buff by id, not by pointer, so the two can be released in either
// order.
class StartBuffConfig {
 public:
  void release() { delete this; }
  int32_t getId() const { return id; }
  int32_t getBuffId() const { return buffId; }
  const std::string& getName() const { return name; }
  const std::string& getStartBuffDesc() const { return startBuffDesc; }
  const std::string& getIcon() const { return icon; }
  // Builds a new list on each call. It has three entries in the order par1, par2, par3, with unset
  // ones as 0, so an index maps directly to a field.
  std::vector<int32_t> strengths() const { return {par1, par2, par3}; }

  int32_t id = 0;
  int32_t buffId = 0;
  std::string name;
  std::string startBuffDesc;
  std::string icon;
  int32_t par1 = 0, par2 = 0, par3 = 0;
  int32_t time = 0;
};

// A trigger description: the event that fires it and the actions it runs,
// as codes of the trigger machinery.
struct TriggerConfig {
  // Key of the record; readTrigger gives null without it. The codes below default to 0 when their
  // key is missing.
  int32_t id = 0;
  int32_t event = 0;
  int32_t atkPosition = 0;
  int32_t atkResult = 0;
  int32_t damageType = 0;
  int32_t action1 = 0;
  int32_t action2 = 0;
};

}  // namespace zelkbattle
