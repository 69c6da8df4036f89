/*
 * Builds skill records and their per-level overrides from JSON, and answers questions about a
 * skill at a given level. readSkill fills one record, section by section, and attaches the level
 * records the store has already read. The getters then look for a value in the level record first
 * and fall back to the skill's own data or animation group. That fallback rests on nullable
 * values, whose set flag tells a key that was left out from one written as 0 or false. A skill
 * owns its projectiles, damage definitions and tracks, while effects and level records are
 * borrowed from the store.
 */
#include "battle/config/config_skill.h"

#include <cstdio>
#include <limits>

#include "battle/config/battle_config.h"
#include "battle/support/logger.h"

namespace zelkbattle {

namespace {

// The position of a name in these tables is the array index of its value: "sPar1" goes to sPar[0],
// "buffCh6" to buffCh[5]. readLvData and getSkillLvPar share them, so reading and looking up by
// name cannot drift apart.
const char* const kSParKeys[3] = {"sPar1", "sPar2", "sPar3"};
const char* const kBuffChKeys[6] = {"buffCh1", "buffCh2", "buffCh3", "buffCh4", "buffCh5", "buffCh6"};
const char* const kBuffTimeKeys[6] = {"buffTime1", "buffTime2", "buffTime3", "buffTime4", "buffTime5", "buffTime6"};
const char* const kBuffLayerNumKeys[6] = {"buffLayerNum1", "buffLayerNum2", "buffLayerNum3",
                                          "buffLayerNum4", "buffLayerNum5", "buffLayerNum6"};
const char* const kBParKeys[6] = {"bPar1", "bPar2", "bPar3", "bPar4", "bPar5", "bPar6"};
const char* const kBExtParKeys[6] = {"bExtPar1", "bExtPar2", "bExtPar3", "bExtPar4", "bExtPar5", "bExtPar6"};
const char* const kBuffScriptKeys[6] = {"buffScript1", "buffScript2", "buffScript3",
                                        "buffScript4", "buffScript5", "buffScript6"};
const char* const kBuffIdKeys[6] = {"buffId1", "buffId2", "buffId3", "buffId4", "buffId5", "buffId6"};

// Fills the same structure for a level record (levelKeys true) and for the skill's own data
// (false). Values are read as nullable so that a level can leave a key out and let the skill's own
// value show through.
void readLvData(const JsonValue& v, SkillLvData* d, bool levelKeys) {
  for (int i = 0; i < 3; ++i) d->sPar[i] = getNullInt(v, kSParKeys[i]);
  for (int i = 0; i < 6; ++i) {
    d->buffCh[i] = getNullInt(v, kBuffChKeys[i]);
    d->buffTime[i] = getNullInt(v, kBuffTimeKeys[i]);
    d->buffLayerNum[i] = getNullInt(v, kBuffLayerNumKeys[i]);
    d->bPar[i] = getNullInt(v, kBParKeys[i]);
    d->bExtPar[i] = getNullInt(v, kBExtParKeys[i]);
  }
  // The cost and cool-down keys are spelled differently in the two sections;
  // a skill's own data never sets "damage".
  if (levelKeys) {
    d->damage = getNullInt(v, "damage");
    d->manaCost = getNullInt(v, "manacost");
    d->rageCost = getNullInt(v, "ragecost");
    d->energyCost = getNullInt(v, "energycost");
    d->comboPointCost = getNullInt(v, "combopointcost");
    d->cd = getNullInt(v, "cd");
  } else {
    d->manaCost = getNullInt(v, "mana_cost");
    d->rageCost = getNullInt(v, "rage_cost");
    d->energyCost = getNullInt(v, "energy_cost");
    d->comboPointCost = getNullInt(v, "combo_point_cost");
    d->cd = getNullInt(v, "cdD");
  }
  d->consumeAllComboPoint = getNullBool(v, "consumeAllComboPoint");
  d->consumeComboPointMax = getNullInt(v, "consumeComboPointMax");
}

// "par" of a party or sort rule: a string as written, an integer in decimal.
std::string readPar(const JsonValue& element) {
  // A missing "par" and one that is neither a string nor convertible to an integer both give an
  // empty string. The number 7 gives "7", which partyParamIn and sortParamOf later turn back into
  // an integer.
  const JsonValue* par = findMember(element, "par");
  if (par == nullptr) return std::string();
  if (par->IsString()) return std::string(par->GetString(), par->GetStringLength());
  int32_t n = 0;
  if (jsonToInt(*par, &n)) return std::to_string(n);
  return std::string();
}

}  // namespace

// Each projectile frees its own damage definitions in turn. The level maps are left alone, because
// readSkill copies them from the store and their records are shared with it.
SkillConfig::~SkillConfig() {
  for (ProjectileConfig* p : projectiles) delete p;
  for (DamageDef* d : damageDefs) delete d;
  for (TrackConfig* t : tracks) delete t;
}

// A level without a record, or with a null one, yields the skill's own data, so callers always get
// a usable reference. It points into the skill or the level record and is valid only as long as
// that object lives.
const SkillLvData& SkillConfig::getSkillLvData(int lv) const {
  auto it = levelups.find(lv);
  return it == levelups.end() || it->second == nullptr ? base : it->second->data;
}

// The override is found in two steps, by level and then by animation id. Null means that this
// level changes nothing for the animation.
SkillAnimationLevelupConfig* SkillConfig::getSkillAnimationLvData(int lv, int animationId) const {
  auto byLevel = animationLevelups.find(lv);
  if (byLevel == animationLevelups.end()) return nullptr;
  auto it = byLevel->second.find(animationId);
  return it == byLevel->second.end() ? nullptr : it->second;
}

// The set flag is tested, not the value, so a level that says false overrides a skill that says
// true.
bool SkillConfig::getConsumeAllComboPoint(int lv) const {
  const NullBool& level = getSkillLvData(lv).consumeAllComboPoint;
  return level.set ? level.value : base.consumeAllComboPoint.value;
}

// The skill's own data never has damage set, so a level without a record also ends at the damage
// definition. With an amount of 50 there, a level damage of 0 gives 0 and an absent one gives 50.
int32_t SkillConfig::getDamage(int lv) const {
  const NullInt& level = getSkillLvData(lv).damage;
  return level.set ? level.value : damageDef()->amount;
}

// Finds the slot that holds the buff and returns the extra parameter of the same slot. The first
// matching slot wins if an id occurs twice, and an id in no slot gives 0.
int32_t SkillConfig::getSkillLvExtPar(int lv, int buffIdToFind) const {
  for (int i = 0; i < 6; ++i) {
    if (buffId[i] == buffIdToFind) return pick(getSkillLvData(lv).bExtPar[i], base.bExtPar[i]);
  }
  return 0;
}

// Resolves a parameter by its JSON name: the numbered families first, then the three names that
// have a getter of their own.
int32_t SkillConfig::getSkillLvPar(int lv, const std::string& key) const {
  const SkillLvData& d = getSkillLvData(lv);
  for (int i = 0; i < 3; ++i) {
    if (key == kSParKeys[i]) return pick(d.sPar[i], base.sPar[i]);
  }
  // Pairs a table of names with a pointer to the member array it describes. One pointer serves
  // both the level's data and the skill's own, so a new six-slot family needs only another row
  // below.
  struct Family {
    const char* const* keys;
    const NullInt (SkillLvData::*values)[6];
  };
  static const Family kFamilies[] = {{kBParKeys, &SkillLvData::bPar},
                                     {kBExtParKeys, &SkillLvData::bExtPar},
                                     {kBuffChKeys, &SkillLvData::buffCh},
                                     {kBuffTimeKeys, &SkillLvData::buffTime},
                                     {kBuffLayerNumKeys, &SkillLvData::buffLayerNum}};
  for (const Family& f : kFamilies) {
    for (int i = 0; i < 6; ++i) {
      // For "bPar3" this matches at i = 2 and hands pick the level's bPar[2] and the skill's own
      // bPar[2].
      if (key == f.keys[i]) return pick((d.*f.values)[i], (base.*f.values)[i]);
    }
  }
  // These go through the getters because their fallback can differ from the families': damage, for
  // one, falls back to the damage definition.
  if (key == "damage") return getDamage(lv);
  if (key == "manacost") return getManaCost(lv);
  if (key == "cd") return getCdD(lv);
  // The largest int32 marks an unknown name. Callers have to test for it before doing arithmetic,
  // as adding to it would overflow.
  return std::numeric_limits<int32_t>::max();
}

// The index is a position in the list, not an animation id. Negative values are turned away before
// the cast, which would make them huge.
const AnimationGroup* SkillConfig::animationAt(int index) const {
  if (index < 0 || index >= static_cast<int>(animations.size())) return nullptr;
  return &animations[static_cast<size_t>(index)];
}

// Bridges the two ways of naming an animation: with groups of ID 7 and 9, index 1 looks up the
// override for ID 9.
const SkillAnimationLevelupConfig* SkillConfig::animationOverride(int lv, int index) const {
  const AnimationGroup* group = animationAt(index);
  return group == nullptr ? nullptr : getSkillAnimationLvData(lv, group->id);
}

// Generates one getter per time field. An index outside the list gives 0; otherwise the level's
// value is used if it is set, even when it is 0, and the group's value if not.
#define ZELK_ANIMATION_TIME(Getter, field)                                        \
  int32_t SkillConfig::Getter(int lv, int index) const {                          \
    const AnimationGroup* group = animationAt(index);                             \
    if (group == nullptr) return 0;                                               \
    const SkillAnimationLevelupConfig* over = animationOverride(lv, index);       \
    return over != nullptr && over->field.set ? over->field.value : group->field; \
  }
// The second argument must name a field that exists in both AnimationGroup and
// SkillAnimationLevelupConfig, since the macro reads it from either.
ZELK_ANIMATION_TIME(getAnimationchantD, chantD)
ZELK_ANIMATION_TIME(getAnimationprepareD, prepareD)
ZELK_ANIMATION_TIME(getAnimationreleaseD, releaseD)
ZELK_ANIMATION_TIME(getAnimationreleaseFinishD, releaseFinishD)
ZELK_ANIMATION_TIME(getAnimationrestrictionD, restrictionD)
ZELK_ANIMATION_TIME(getAnimationrecoverD, recoverD)
#undef ZELK_ANIMATION_TIME

std::string SkillConfig::getAnimationStringchantAnim(int lv, int index) const {
  // Same order of choice as the time getters, but an index outside the list gives an empty string.
  // A level can also set an empty name, which then replaces the group's.
  const AnimationGroup* group = animationAt(index);
  if (group == nullptr) return std::string();
  const SkillAnimationLevelupConfig* over = animationOverride(lv, index);
  return over != nullptr && over->chant.set ? over->chant.value : group->chant;
}

std::string SkillConfig::getAnimationStringreleaseAnim(int lv, int index) const {
  const AnimationGroup* group = animationAt(index);
  if (group == nullptr) return std::string();
  const SkillAnimationLevelupConfig* over = animationOverride(lv, index);
  return over != nullptr && over->release.set ? over->release.value : group->release;
}

// Tells whether the parameter of the given party rule is among the groups: "12" matches {3, 12}. A
// skill without a rule of that type gives false.
bool SkillConfig::partyParamIn(int32_t type, const std::vector<int32_t>& groups) const {
  auto it = targetParties.find(type);
  if (it == targetParties.end()) return false;
  const int32_t value = stringToInt(it->second.param);
  for (int32_t g : groups) {
    if (g == value) return true;
  }
  return false;
}

// The first rule of the given kind decides. The -1 for no such rule looks the same as a parameter
// written as -1.
int32_t SkillConfig::sortParamOf(int32_t by) const {
  for (const TargetSortParam& sort : targetSorts) {
    if (sort.by == by) return stringToInt(sort.param);
  }
  return -1;
}

bool SkillConfig::hasGroup(int32_t g) const {
  for (int32_t mine : group) {
    if (mine == g) return true;
  }
  return false;
}

// One filled slot out of six is enough.
bool SkillConfig::hasBuffScript() const {
  for (const std::string& script : buffScript) {
    if (!script.empty()) return true;
  }
  return false;
}

// Buff scripts and buff ids must be both present or both absent, and the kind must be known.
// Nothing here compares them slot by slot.
bool SkillConfig::checkValid() const {
  if (kind == SKILL_KIND_UNKNOWN) return false;
  return hasBuffScript() == hasBuffId();
}

// Returns the range of the first damage definition of the last skill on the channel chain, or 0 if
// that skill has none. A skill without a channel answers for itself.
int32_t SkillConfig::getDamageRange() const {
  const BattleConfig* skills = store != nullptr ? store : BattleConfig::getInstance();
  // Follows the first channel sub-skill while there is one. A chain that
  // comes back to a record already on it is a configuration fault: stop
  // at the last new record. The chain is re-walked from the start for the
  // test, so no memory is taken; chains are a few records long.
  const SkillConfig* config = this;
  // length counts the records from this skill up to config, both included, and so bounds the
  // search below.
  for (int length = 1; !config->channel.empty(); ++length) {
    const SkillConfig* next = skills->getSkillConfig(config->channel.front());
    // A sub-skill that cannot be found ends the walk, and the record reached so far supplies the
    // range.
    if (next == nullptr) break;
    const SkillConfig* seen = this;
    bool visited = false;
    // For a chain 10, 20, 10: at length 1 next is 20, which differs from 10, so the walk moves on.
    // At length 2 next is 10, which equals the first record, so it stops and the range comes from
    // 20.
    for (int i = 0; i < length; ++i) {
      if (seen == next) {
        visited = true;
        break;
      }
      // The records stepped through here have a non-empty channel and a sub-skill that was found,
      // because the outer loop has already passed over the same links. Relaxing either outer test
      // would break this line.
      seen = skills->getSkillConfig(seen->channel.front());
    }
    if (visited) {
      glog.error("skill(%d) channel chain comes back to skill(%d): damage range of skill(%d)", id, next->id,
                 config->id);
      break;
    }
    config = next;
  }
  return config->damageDefs.empty() ? 0 : config->damageDefs.front()->range;
}

// Reads one level's overrides; null for an element that is not an object. The true passed below
// selects the level spelling of the cost keys and lets damage be set.
SkillLevelupConfig* BattleConfig::readSkillLevelup(const JsonValue& v) const {
  if (!v.IsObject()) return nullptr;
  auto* r = new SkillLevelupConfig();
  r->skillId = getInt(v, "skillId", 0);
  r->skillLv = getInt(v, "skillLv", 0);
  readLvData(v, &r->data, true);
  return r;
}

// Reads one level's changes to one animation. Names and times stay nullable, so each can fall back
// to the animation group on its own.
SkillAnimationLevelupConfig* BattleConfig::readSkillAnimationLevelup(const JsonValue& v) const {
  if (!v.IsObject()) return nullptr;
  auto* r = new SkillAnimationLevelupConfig();
  r->skillId = getInt(v, "skillId", 0);
  r->skillLv = getInt(v, "skillLv", 0);
  r->animationId = getInt(v, "animationId", 0);
  r->chant = getNullString(v, "chant");
  r->release = getNullString(v, "release");
  r->chantD = getNullInt(v, "chantD");
  r->prepareD = getNullInt(v, "prepareD");
  r->releaseD = getNullInt(v, "releaseD");
  r->releaseFinishD = getNullInt(v, "releaseFinishD");
  r->restrictionD = getNullInt(v, "restrictionD");
  r->recoverD = getNullInt(v, "recoverD");
  return r;
}

// Returns a new skill owned by the caller, or null when the id is missing or not an integer. That
// test comes before the allocation, so the early return has nothing to free.
SkillConfig* BattleConfig::readSkill(const JsonValue& v) const {
  int32_t id = 0;
  const JsonValue* idv = findMember(v, "_id");
  if (idv == nullptr || !jsonToInt(*idv, &id)) return nullptr;

  auto* s = new SkillConfig();
  // getDamageRange follows channel ids through this pointer, so a skill finds its sub-skills in
  // the store that read it and not in the global instance.
  s->store = this;
  s->id = id;
  s->name = getString(v, "name", "");
  s->icon = getString(v, "icon", "");
  s->skillDesc = getString(v, "skillDesc", "");
  s->kind = makeSkillKind(getString(v, "kind", ""));
  s->priority = getInt(v, "priority", 0);
  s->threat = getInt(v, "threat", 0);
  s->threatCritPercentage = getInt(v, "threatCritPercentage", 0);
  // A skill without a range gets the largest int32, not 0, so code that adds to the range has to
  // mind overflow.
  s->range = getInt(v, "range", std::numeric_limits<int32_t>::max());
  s->aiWeight = getInt(v, "aiWeight", 0);
  s->shake = getInt(v, "shake", 0);
  s->keepShake = getInt(v, "keepShake", 0);
  s->noTargetShake = getInt(v, "noTargetShake", 0);
  s->keepSkillRelease = getBool(v, "keepSkillRelease", false);
  s->respondImmediSameDirection = getBool(v, "respondImmediSameDirection", false);
  s->respondImmedi = getBool(v, "respondImmedi", false);
  s->bookingNextAtk = getBool(v, "bookingNextAtk", false);
  s->screenMask = getBool(v, "screenMask", false);
  s->forceTarget = getBool(v, "forceTarget", false);
  s->canBreakOther = getBool(v, "canBreakOther", false);
  s->canBeBroken = getBool(v, "canBeBroken", false);
  s->willBePunished = getBool(v, "willBePunished", false);
  s->canBeBrokenByAccDamageScript = getString(v, "canBeBrokenByAccDamageScript", "");
  s->canBeBrokenType = getInt(v, "canBeBrokenType", 0);
  s->canBeBrokenByAccDamagePar = getInt(v, "canBeBrokenByAccDamagePar", 0);
  s->markTarget = getBool(v, "markTarget", false);
  s->knockDown = getBool(v, "knockDown", false);
  s->realtimeStatistics = getBool(v, "realtimeStatistics", false);
  s->canBreakAttack = getBool(v, "canBreakAttack", false);
  s->canBounceSkill = getBool(v, "canBounceSkill", false);
  s->weaponRange = getBool(v, "weaponRange", false);
  s->canReleaseReaper = getBool(v, "canReleaseReaper", false);
  s->equalDivisionTarget = getBool(v, "equalDivisionTarget", false);
  s->canAttackSpecialTarget = getBool(v, "canAttackSpecialTarget", false);
  s->detectionRange = getBool(v, "detectionRange", false);
  s->canTargetFakeNpc = getBool(v, "canTargetFakeNpc", false);
  s->sCore = getBool(v, "sCore", false);
  // These three are on unless the JSON turns them off, unlike the flags before them.
  s->canCritical = getBool(v, "canCritical", true);
  s->canMiss = getBool(v, "canMiss", true);
  s->canMissPVP = getBool(v, "canMissPVP", true);
  s->hitP = getInt(v, "hitP", 10000);

  // The defaults inside this block and the next two apply only when the section exists. Without
  // "summon", for instance, summonMax keeps its initial value and not the 10 given here.
  if (const JsonValue* summon = findMember(v, "summon")) {
    s->summonEffect = effectById(*summon, "effect");
    s->summonMax = getInt(*summon, "summonMax", 10);
    if (const JsonValue* args = findArray(v, "summonArgs")) {
      for (const JsonValue& e : args->GetArray()) s->summonArgs.push_back(readSummonArg(e));
    }
  }
  if (const JsonValue* transform = findMember(v, "transform")) {
    s->transformEffect = effectById(*transform, "transformEffect");
    s->transformGroupId = getInt(*transform, "transformGroupId", 0);
    s->transformAIPhase = getInt(*transform, "transformAIPhase", 1);
    s->transformInheritHP = getBool(*transform, "transformInheritHP", false);
    s->transformHPPercentage = getInt(*transform, "transformHPPercentage", 0);
  }
  if (const JsonValue* teleport = findMember(v, "teleport")) {
    s->teleportType = makeTeleportType(getString(*teleport, "teleportType", ""));
    s->teleportParam = getInt(*teleport, "teleportParam", 0);
  }
  s->stealBuffChance = getInt(v, "stealBuffChance", 0);
  s->stealBuffPar = getString(v, "stealBuffPar", "");
  // Parsed once at load, so that the text need not be taken apart during a battle.
  if (!s->stealBuffPar.empty()) s->stealBuffPars = makeStealBuffPars(s->stealBuffPar);

  s->scriptName = getString(v, "scriptName", "");
  // Script i and id i describe the same buff slot, with "buffScript1" and "buffId1" both at index
  // 0.
  for (int i = 0; i < 6; ++i) {
    s->buffScript[i] = getString(v, kBuffScriptKeys[i], "");
    s->buffId[i] = getInt(v, kBuffIdKeys[i], 0);
  }
  readLvData(v, &s->base, false);

  const JsonValue& target = getValue(v, "target");
  s->select = getBool(target, "select", false);
  s->targetKind = makeTargetKind(getString(target, "type", ""));
  // Collected in a list first, because "partypar" refers to parties by position and a map keyed by
  // type would lose it. With two parties and one parameter, the second party keeps an empty one;
  // surplus parameters are ignored.
  std::vector<TargetPartyParam> parties;
  if (const JsonValue* a = findArray(target, "party")) {
    for (const JsonValue& e : a->GetArray()) parties.push_back({makeTargetParty(getString(e, "who", "")), ""});
  }
  if (const JsonValue* a = findArray(target, "partypar")) {
    for (rapidjson::SizeType i = 0; i < a->Size() && i < parties.size(); ++i) parties[i].param = readPar((*a)[i]);
  }
  for (const TargetPartyParam& party : parties) s->targetParties[party.type] = party;  // later keeps its parameter
  if (const JsonValue* a = findArray(target, "sort")) {
    // Several rules are logged as an error, yet all are kept in order, and "sortpar" below is
    // matched to them by position.
    for (const JsonValue& e : a->GetArray()) s->targetSorts.push_back({makeTargetSort(getString(e, "by", "")), ""});
    if (s->targetSorts.size() > 1) glog.error("skill:%d has more target sort rule!!!!", s->id);
  }
  if (const JsonValue* a = findArray(target, "sortpar")) {
    for (rapidjson::SizeType i = 0; i < a->Size() && i < s->targetSorts.size(); ++i) {
      s->targetSorts[i].param = readPar((*a)[i]);
    }
  }

  if (const JsonValue* a = findArray(v, "animations")) {
    // The order of the list is the index that the animation getters take, while ID is what ties a
    // group to its level overrides.
    for (const JsonValue& e : a->GetArray()) {
      AnimationGroup g;
      g.id = getInt(e, "ID", 0);
      g.chant = getString(e, "chant", "");
      g.release = getString(e, "release", "");
      g.chantD = getInt(e, "chantD", 0);
      g.prepareD = getInt(e, "prepareD", 0);
      g.releaseD = getInt(e, "releaseD", 0);
      g.releaseFinishD = getInt(e, "releaseFinishD", 0);
      g.restrictionD = getInt(e, "restrictionD", 0);
      g.recoverD = getInt(e, "recoverD", 0);
      s->animations.push_back(g);
    }
  }
  if (const JsonValue* a = findArray(v, "tracks")) {
    for (const JsonValue& e : a->GetArray()) s->tracks.push_back(readTrackCfg(e));
  }

  s->multiSkill = makeMultiSkillType(getString(v, "multiSkill", ""));
  s->channelCanMove = getBool(v, "channelCanMove", false);
  s->channelAutoMove = getBool(v, "channelAutoMove", false);
  s->channelCanCancelByMove = getBool(v, "channelCanCancelByMove", true);
  s->isChantUseAttackSpeed = getBool(v, "isChantUseAttackSpeed", false);
  s->isChantCanCharge = getBool(v, "isChantCanCharge", false);
  s->damageByDistance = getBool(v, "damageByDistance", false);
  const std::string channelText = getString(v, "channelType", "");
  s->channelType = makeChannelType(channelText);
  // The parameter stays 1 except for the one type that carries it in the text after a bar: a
  // second part of "3" gives 3.
  s->channelParam = 1;
  if (s->channelType == CHANNEL_SEQUENCE_BY_CP_CONSUME) {
    std::vector<std::string> parts = splitString(channelText, "|");
    if (parts.size() >= 2) s->channelParam = stringToInt(parts[1]);
  }
  s->channelGroup = getInt(v, "channelGroup", 1);
  s->channel = getIntArray(v, "channel");

  if (const JsonValue* a = findArray(v, "projectiles")) {
    // readProjectile never returns null, so the destructor and users of the list meet no null
    // entries.
    for (const JsonValue& e : a->GetArray()) s->projectiles.push_back(readProjectile(e));
  }
  s->projectileSpawnType = makeProjectileSpawnType(getString(v, "projectileSpawnType", ""));
  if (const JsonValue* a = findArray(v, "effects")) {
    for (const JsonValue& e : a->GetArray()) {
      if (!e.IsString()) continue;
      if (EffectConfig* effect = getEffectConfig(std::string(e.GetString(), e.GetStringLength()))) {
        s->effects.push_back(effect);
      }
    }
  }
  if (const JsonValue* a = findArray(v, "damageDef")) {
    for (const JsonValue& e : a->GetArray()) {
      // Elements that are not objects come back as null and are skipped. Among the rest the order
      // counts, as getDamageRange reads the first.
      if (DamageDef* def = readDamageDef(e)) s->damageDefs.push_back(def);
    }
  }
  for (int32_t effect : getIntArray(v, "ignore")) s->ignore.insert(effect);
  s->group = getIntArray(v, "group");

  // Only level records read before this skill are seen; the section order
  // puts both level sections first.
  auto levels = skill_levelups_.find(s->id);
  // Copies the map but not the records: the skill sees the same level objects as the store, which
  // must outlive its use of them.
  if (levels != skill_levelups_.end()) s->levelups = levels->second;
  auto animationLevels = skill_animation_levelups_.find(s->id);
  if (animationLevels != skill_animation_levelups_.end()) s->animationLevelups = animationLevels->second;

  // This is the negation of checkValid. A failing skill is only logged and still returned, so a
  // caller that wants to reject it has to call checkValid itself.
  if (s->kind == SKILL_KIND_UNKNOWN || s->hasBuffScript() != s->hasBuffId()) {
    glog.error("check skill(%d) failed", s->id);
  }
  return s;
}

}  // namespace zelkbattle
