/*
 * Turns the JSON of damage definitions, tracks, summon arguments and projectiles into config
 * records, and frees what those records own. readProjectile builds the largest record and calls
 * readDamageDef and readSummonArg for its nested lists. Apart from summon arguments, which travel
 * by value, the readers return new records that the caller has to take over. The two default
 * damage definitions stand outside that ownership and are shared for the whole run.
 */
#include "battle/config/config_projectile.h"

#include "battle/config/battle_config.h"

namespace zelkbattle {

// An effect the JSON did not define stays null, and deleting null does nothing, so no checks are
// needed.
DamageDef::~DamageDef() {
  delete knockDown;
  delete knockBack;
  delete drag;
}

namespace {

// Everything but the kind keeps its member initialiser, so the amount is 0 and no knock or drag
// effect is attached.
DamageDef* makeEmptyDirect() {
  auto* def = new DamageDef();
  def->kind = DAMAGE_KIND_DIRECT;
  return def;
}

}  // namespace

// Callers share this one object. It must never be deleted or put into a damageDefs list, because
// the list's owner deletes its entries.
DamageDef* DamageDef::skillDefault() {
  static DamageDef* def = makeEmptyDirect();  // lives as long as the process
  return def;
}

DamageDef* DamageDef::projectileDefault() {
  static DamageDef* def = makeEmptyDirect();
  return def;
}

// Frees the damage definitions alone: the effect pointers are borrowed, and the summon arguments
// are values that go with their vector.
ProjectileConfig::~ProjectileConfig() {
  for (DamageDef* def : damageDefs) delete def;
}

// Returns null for an element that is not an object, and callers then skip it, so a damageDefs
// list holds no null entries.
DamageDef* BattleConfig::readDamageDef(const JsonValue& v) const {
  if (!v.IsObject()) return nullptr;
  auto* def = new DamageDef();
  def->amount = getInt(v, "amount", 0);
  def->delay = getInt(v, "delay", 0);
  def->kind = makeDamageDefKind(getString(v, "kind", ""));
  def->range = getInt(v, "range", 0);
  def->school = makeDamageDefSchool(getString(v, "school", ""));
  def->maxVictims = getInt(v, "maxVictims", 0);
  def->randomVictims = getBool(v, "randomVictims", false);
  def->shareDamage = getBool(v, "shareDamage", false);
  def->canIgnoreSpecialTarget = getBool(v, "canIgnoreSpecialTarget", false);
  // Each effect exists only when its object carries the key that defines it.
  if (const JsonValue* o = findObject(v, "knockDown")) {
    if (findMember(*o, "knockDownChance") != nullptr) {
      def->knockDown = new KnockDownConfig();
      def->knockDown->chance = getInt(*o, "knockDownChance", 10000);
      def->knockDown->distance = getInt(*o, "knockDownDistance", 0);
      def->knockDown->duration = getInt(*o, "knockDownDuration", 0);
    }
  }
  if (const JsonValue* o = findObject(v, "knockBack")) {
    // The deciding key here is the duration, not the chance: {"duration": 300} alone gives a
    // knock-back with chance 10000 and distance 0.
    if (findMember(*o, "duration") != nullptr) {
      def->knockBack = new KnockBackConfig();
      def->knockBack->chance = getInt(*o, "chance", 10000);
      def->knockBack->distance = getInt(*o, "distance", 0);
      def->knockBack->duration = getInt(*o, "duration", 0);
      def->knockBack->hitRecover = getInt(*o, "hitRecover", 0);
    }
  }
  if (const JsonValue* o = findObject(v, "dragConfig")) {
    if (findMember(*o, "dragDuration") != nullptr) {
      def->drag = new DragConfig();
      def->drag->dragType = makeDragType(getString(*o, "dragType", ""));
      def->drag->dragDuration = getInt(*o, "dragDuration", 0);
      def->drag->dragHitRecover = getInt(*o, "dragHitRecover", 0);
    }
  }
  return def;
}

// Unlike readDamageDef this returns a record for each element it is given, so the list of tracks
// keeps the length and positions of the JSON array.
TrackConfig* BattleConfig::readTrackCfg(const JsonValue& v) const {
  auto* track = new TrackConfig();
  track->speed = getInt(v, "speed", 0);
  track->location = makeTrackLocation(getString(v, "location", ""));
  track->animation = getString(v, "animation", "");
  track->distance = getInt(v, "distance", 0);
  track->flagReturn = getBool(v, "flagReturn", false);
  track->trackType = getInt(v, "trackType", 0);
  return track;
}

SummonArg BattleConfig::readSummonArg(const JsonValue& v) const {
  SummonArg arg;
  // The ids come as one string parted by semicolons: "101;102" becomes the list 101, 102.
  arg.groupIds = splitToInts(getString(v, "groupId", ""), ";");
  arg.summonType = makeSummonType(getString(v, "summonType", "all"));
  arg.summonNum = getInt(v, "summonNum", 1);
  arg.summonNum2 = getInt(v, "summonNum2", 1);
  arg.summonPos = getInt(v, "summonPos", 0);
  // Has to follow the line above, whose result is the default: with "summonPos" 3 and no
  // "summonPos2", both become 3.
  arg.summonPos2 = getInt(v, "summonPos2", arg.summonPos);
  arg.delayTime = getInt(v, "delayTime", 0);
  arg.liveTime = getInt(v, "liveTime", 0);
  arg.summonKind = makeSummonKind(getString(v, "summonKind", "self"));
  arg.initializeScripts = splitToIntStringMap(getString(v, "initializeScript", ""));
  return arg;
}

// Never returns null; absent keys take the defaults given here. The caller owns the result.
ProjectileConfig* BattleConfig::readProjectile(const JsonValue& v) const {
  auto* p = new ProjectileConfig();
  p->id = getInt(v, "_id", 0);
  p->objectId = getString(v, "object_", "");
  p->distance = getInt(v, "distance", 0);
  p->speed = getInt(v, "speed", 0);
  p->headon = getBool(v, "headon", false) ? 1 : 2;
  const JsonValue& from = getValue(v, "wherefrom");
  p->fromPlace = getString(from, "place", "");
  p->fromParam = getString(from, "param", "");
  const JsonValue& to = getValue(v, "whereto");
  p->toPlace = getString(to, "place", "");
  p->toParam = getString(to, "param", "");
  p->effectMovement = getBool(v, "curved", false) ? 2 : 1;
  p->curvedFixedIndex = getInt(v, "single", 0);
  p->curvedRandomIndex = getInt(v, "random", 0);
  p->canBounce = getBool(v, "canBounce", true);
  p->canDamageIntersect = getBool(v, "canDamageIntersect", false);
  p->damageReductionScript = getString(v, "damageReductionScript", "");
  p->damageReductionParam = getInt(v, "damageReductionParam", 0);
  if (const JsonValue* a = findArray(v, "effects")) {
    for (const JsonValue& e : a->GetArray()) {
      if (!e.IsString()) continue;
      // An id for which the lookup gives null is dropped silently, so effects may be shorter than
      // the JSON array.
      if (EffectConfig* effect = getEffectConfig(std::string(e.GetString(), e.GetStringLength()))) {
        p->effects.push_back(effect);
      }
    }
  }
  if (const JsonValue* a = findArray(v, "damageDef")) {
    for (const JsonValue& e : a->GetArray()) {
      // Order matters: damageDef() on the projectile hands out the first entry, or the shared
      // default when the list is empty.
      if (DamageDef* def = readDamageDef(e)) p->damageDefs.push_back(def);
    }
  }
  if (const JsonValue* a = findArray(v, "summonArgs")) {
    for (const JsonValue& e : a->GetArray()) p->summonArgs.push_back(readSummonArg(e));
  }
  p->summonEffect = effectById(v, "summonEffect");
  return p;
}

}  // namespace zelkbattle
