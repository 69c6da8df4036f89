/*
 * Turns parsed JSON records into heap-allocated buff, effect, event, start buff and trigger
 * records, and supplies the buff methods that need its event list. The readers are const members
 * of the configuration store and hand each new record to their caller, or null when the input
 * cannot be used. Keyed records need a usable "_id"; events only need to be JSON objects. Fields
 * that are missing fall back to the default named at the read, so a record is complete once its
 * reader returns. Reading a buff pulls in the rest: it derives the type set, looks up the visual
 * effect by id and reads the nested events.
 */
#include "battle/config/config_buff.h"

#include "battle/config/battle_config.h"

namespace zelkbattle {

// Frees the events, which readBuff allocates one by one. buffEffect is left alone because the buff
// only borrows it.
BuffConfig::~BuffConfig() {
  for (EventConfig* e : events) delete e;
}

void BuffConfig::generateTypes() {
  // Zero and negative codes mean no type and are dropped. A code given twice still yields one
  // entry with value 1, so type1 = 2, type2 = 7, type3 = 2 and zeros elsewhere give {2: 1, 7: 1}.
  for (int32_t t : {type1, type2, type3, type4, type5}) {
    if (t >= 1) types.emplace(t, 1);
  }
}

// True as soon as one event has a positive interval; a buff without events has none.
bool BuffConfig::hasInterval() const {
  for (const EventConfig* e : events) {
    if (e->interval > 0) return true;
  }
  return false;
}

ObjectConfig* BattleConfig::readObject(const JsonValue& v) const {
  std::string id;
  // The id is checked before anything is allocated, so a rejected record leaves nothing to free.
  if (!readStringId(v, &id)) return nullptr;
  auto* r = new ObjectConfig();
  r->id = id;
  // dir and armatureName sit in the nested "armature" object, while animation sits on the record
  // itself. Without "armature", getValue returns the shared null and both strings come out empty.
  const JsonValue& armature = getValue(v, "armature");
  r->dir = getString(armature, "dir", "");
  r->armatureName = getString(armature, "armatureName", "");
  r->animation = getString(v, "animation", "");
  return r;
}

EffectConfig* BattleConfig::readEffect(const JsonValue& v) const {
  std::string id;
  if (!readStringId(v, &id)) return nullptr;
  auto* r = new EffectConfig();
  r->id = id;
  r->begin = getString(v, "begin", "");
  r->end = getString(v, "end", "");
  // "where" is optional: reads on a missing one fall through to the defaults, so place and param
  // become empty and offsetX 0.
  const JsonValue& where = getValue(v, "where");
  r->place = getString(where, "place", "");
  r->param = getString(where, "param", "");
  r->offsetX = getInt(where, "offsetX", 0);
  // The embedded object is filled in place from two levels: armature names from
  // "object_.armature", animation and size from "object_". Note that size lands on the effect and
  // not on the object, and is 100 when "object_" is missing.
  const JsonValue& object = getValue(v, "object_");
  const JsonValue& armature = getValue(object, "armature");
  r->object.dir = getString(armature, "dir", "");
  r->object.armatureName = getString(armature, "armatureName", "");
  r->object.animation = getString(object, "animation", "");
  r->size = getInt(object, "size", 100);
  r->line = getInt(v, "line", 0);
  r->sfx = getString(v, "sfx", "");
  r->zOrder = getInt(v, "zOrder", 1);
  r->blendFunc = getInt(v, "blendFunc", 0);
  return r;
}

BuffEffectConfig* BattleConfig::readBuffEffect(const JsonValue& v) const {
  int32_t id = 0;
  // Same contract as the other keyed readers, but this id must be an integer; a string "_id" gives
  // null.
  if (!readIntId(v, &id)) return nullptr;
  auto* r = new BuffEffectConfig();
  r->scaleSize = getInt(v, "scaleSize", 100);
  r->bind = getInt(v, "bind", 1);
  r->offsetY = getInt(v, "offsetY", 0);
  r->affectAni = getString(v, "affectAni", "");
  r->atFront = getInt(v, "atFront", 1);
  r->resName = getString(v, "res_name", "");
  r->bornAni = getString(v, "bornAni", "");
  r->deadAni = getString(v, "deadAni", "");
  r->changeStatus = getInt(v, "change_status", 0);
  r->armature = getString(v, "armature", "");
  r->effectSize = getInt(v, "effectSize", 100);
  r->idleAni = getString(v, "idleAni", "");
  r->id = id;
  r->bone = getString(v, "bone", "");
  r->blendFunc = getInt(v, "blendFunc", 0);
  return r;
}

EventConfig* BattleConfig::readEventConfig(const JsonValue& v) const {
  // Events carry no "_id", so being an object is the only requirement. An empty object gives an
  // event with eventId 0 and no filters set.
  if (!v.IsObject()) return nullptr;
  auto* r = new EventConfig();
  r->eventId = getInt(v, "eventId", 0);
  // The list is split at ";" and each word is mapped to its code; words that map to the same code
  // collapse in the set.
  for (const std::string& word : splitString(getString(v, "skillKind", ""), ";")) {
    r->skillKinds.insert(makeSkillKind(word));
  }
  r->isMasterSkill = getBool(v, "isMasterSkill", false);
  r->skillGroups = splitToIntSet(getString(v, "skillGroup", ""));
  // The text is kept next to the parsed ids because parsing loses order and duplicates: "12;5;12"
  // is stored as written, while buffIds holds just 5 and 12.
  r->buffIdText = getString(v, "buffId", "");
  r->buffIds = splitToIntSet(r->buffIdText);
  r->buffType = makeBuffType(getInt(v, "buffType", 0));
  r->bnpcId = getInt(v, "bnpcId", 0);
  r->hpLessThan = getInt(v, "hpLessThan", 0);
  r->hpGreaterThan = getInt(v, "hpGreaterThan", 0);
  r->mpLessThan = getInt(v, "mpLessThan", 0);
  r->mpGreaterThan = getInt(v, "mpGreaterThan", 0);
  r->energyLessThan = getInt(v, "energyLessThan", 0);
  r->energyGreaterThan = getInt(v, "energyGreaterThan", 0);
  r->interval = getInt(v, "interval", 0);
  r->moveSpace = getInt(v, "moveSpace", 0);
  r->chance = getInt(v, "chance", 0);
  r->delay = getInt(v, "delay", 0);
  r->eventAPar = getString(v, "eventAPar", "");
  r->eventAPar2 = getString(v, "eventAPar2", "");
  return r;
}

BuffConfig* BattleConfig::readBuff(const JsonValue& v) const {
  int32_t id = 0;
  if (!readIntId(v, &id)) return nullptr;
  auto* r = new BuffConfig();
  r->id = id;
  r->name = getString(v, "name", "");
  r->type1 = getInt(v, "type1", 0);
  r->type2 = getInt(v, "type2", 0);
  r->type3 = getInt(v, "type3", 0);
  r->type4 = getInt(v, "type4", 0);
  r->type5 = getInt(v, "type5", 0);
  // Must follow the five type reads, since it builds the set from their current values; hasType
  // would otherwise find nothing.
  r->generateTypes();
  // The fallbacks here differ from the member initialisers: a record without these keys gets layer
  // 0, layerMax 1, bShowCD off and displaySort 1, whereas a buff from create() has 1, 0, on and 0.
  r->layer = getInt(v, "layer", 0);
  r->layerMax = getInt(v, "layerMax", 1);
  r->sEffect = getInt(v, "sEffect", 0);
  r->uEffect = getInt(v, "uEffect", 0);
  r->sRestrict = getInt(v, "sRestrict", 0);
  r->priority = getInt(v, "priority", 0);
  r->sAdd = getString(v, "sAdd", "");
  r->sDisabling = getString(v, "sDisabling", "");
  // Kept as a list, so order and repeats survive: "3;5;3" gives [3, 5, 3].
  r->immunity = splitToInts(getString(v, "immunity", ""), ";");
  r->isRes = getInt(v, "isRes", 0);
  r->bShowCD = getBool(v, "bShowCD", false);
  r->bCore = getBool(v, "bCore", false);
  r->icon = getString(v, "icon", "");
  r->showDesc = getString(v, "showDesc", "");
  r->combinationGroup = getIntArray(v, "combinationGroup");
  r->iconUI = getString(v, "iconUI", "");
  r->iconUIDesc = getString(v, "iconUIDesc", "");
  r->displayDesc = getString(v, "displayDesc", "");
  r->displaySort = getInt(v, "displaySort", 1);
  // The effect shares the buff's own id; no key in the record names it. The pointer is borrowed,
  // so the effect has to stay alive as long as the buff is used.
  r->buffEffect = getBuffEffectConfig(r->id);
  r->changeRes = getString(v, "changeRes", "");
  if (const JsonValue* a = findArray(v, "events")) {
    for (const JsonValue& e : a->GetArray()) {
      // Entries that are not objects are skipped, so an event's index can be lower than its index
      // in the JSON array. Pushed events belong to the buff from here on.
      if (EventConfig* event = readEventConfig(e)) r->events.push_back(event);
    }
  }
  return r;
}

StartBuffConfig* BattleConfig::readStartBuff(const JsonValue& v) const {
  int32_t id = 0;
  if (!readIntId(v, &id)) return nullptr;
  auto* r = new StartBuffConfig();
  r->id = id;
  r->buffId = getInt(v, "buffId", 0);
  r->name = getString(v, "name", "");
  r->startBuffDesc = getString(v, "startBuffDesc", "");
  r->icon = getString(v, "icon", "");
  // The three strengths default to 0 separately, so a record may set just some of them.
  r->par1 = getInt(v, "par1", 0);
  r->par2 = getInt(v, "par2", 0);
  r->par3 = getInt(v, "par3", 0);
  r->time = getInt(v, "time", 0);
  return r;
}

TriggerConfig* BattleConfig::readTrigger(const JsonValue& v) const {
  int32_t id = 0;
  // An unusable id rejects the whole trigger; any other missing code reads as 0.
  if (!readIntId(v, &id)) return nullptr;
  auto* r = new TriggerConfig();
  r->id = id;
  r->event = getInt(v, "event", 0);
  r->atkPosition = getInt(v, "atkPosition", 0);
  r->atkResult = getInt(v, "atkResult", 0);
  r->damageType = getInt(v, "damageType", 0);
  r->action1 = getInt(v, "action1", 0);
  r->action2 = getInt(v, "action2", 0);
  return r;
}

}  // namespace zelkbattle
