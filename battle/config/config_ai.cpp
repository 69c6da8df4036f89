/*
 * Builds the AI, bot, scene, monster, game mode and shop records from JSON elements, and holds the
 * look-ups and destructors some of them need. Each reader returns a new record that its caller
 * owns. Nested records are built from the top down: readAI calls readAIPhase, which calls
 * readAiSkillConfig and readEventConfig, and the parent's destructor later frees the children.
 * Several fields arrive as text holding groups of integers; these are split here, and groups too
 * short to use are dropped or given a default.
 */
#include "battle/config/config_ai.h"

#include "battle/config/battle_config.h"

namespace zelkbattle {

// The phase owns the skills and events that readAIPhase put in its lists, so deleting a phase is
// enough to free them.
AIPhase::~AIPhase() {
  for (AiSkillConfig* s : aiSkills) delete s;
  for (EventConfig* e : events) delete e;
}

void SkillAiTargetLevelMgr::add(std::unique_ptr<SkillAiTargetLevelInfo> info) {
  // The index borrows plain pointers while infos_ owns the objects. It is filled before the move
  // because `info` is null afterwards; the move does not change the object's address, so the
  // pointers stay good. If one info lists skills 7 and 8 and a later one lists 8, get(7) gives the
  // first and get(8) the second.
  for (int32_t skillId : info->skillIds) by_skill_[skillId] = info.get();  // a later info takes the place
  infos_.push_back(std::move(info));
}

SkillAiTargetLevelInfo* SkillAiTargetLevelMgr::get(int32_t skillId) const {
  auto it = by_skill_.find(skillId);
  return it == by_skill_.end() ? nullptr : it->second;
}

// targetLevels is made only for a non-empty "ai_target"; deleting null is harmless.
AIConfig::~AIConfig() {
  for (auto& entry : phases) delete entry.second;
  delete targetLevels;
}

AIPhase* AIConfig::getPhase(int32_t index) const {
  auto it = phases.find(index);
  return it == phases.end() ? nullptr : it->second;
}

BotAIConfig::~BotAIConfig() {
  for (BotAISkill* s : skills) delete s;
}

// Turns the text into monsters keyed by npc id. An entry needs two integers, and anything after
// the second is ignored. Entries {101, 3}, {101, 9} and {102} give a single monster, 101 with 3.
MonsterLib parseMonsterLib(const std::string& text) {
  MonsterLib lib;
  for (const std::vector<int32_t>& entry : splitToIntVectors(text)) {
    if (entry.size() < 2) continue;
    const uint32_t npcId = static_cast<uint32_t>(entry[0]);
    lib.emplace(npcId, Monster{npcId, entry[1]});  // the first entry of an npc id wins
  }
  return lib;
}

// Takes the first pair whose time is not below battleTime, scanning in configured order, so the
// times must ascend. With (60000, 5000) and (120000, 8000), time 60000 gives 5000 and 60001 gives
// 8000. Past the last time the last interval goes on applying; with no pairs the answer is 20000.
int32_t MeleeConfig::reviveInterval(int32_t battleTime) const {
  if (playerReviveIntervals.empty()) return 20000;
  for (const auto& pair : playerReviveIntervals) {
    if (pair.first >= battleTime) return pair.second;
  }
  return playerReviveIntervals.back().second;
}

AiSkillConfig* BattleConfig::readAiSkillConfig(const JsonValue& v) const {
  if (!v.IsObject()) return nullptr;
  auto* r = new AiSkillConfig();
  std::vector<std::vector<int32_t>> groups;
  for (std::vector<int32_t>& group : splitToIntVectors(getString(v, "skillId", ""))) {
    if (!group.empty()) groups.push_back(std::move(group));  // a group of bare "|" names no skill
  }
  // Empty groups are gone by now, so group[0] exists in both branches, and one usable group counts
  // as lone even if bare ones stood beside it. With no group at all both lists stay empty.
  if (groups.size() == 1) {
    r->chances.push_back({groups[0][0], 1});  // a lone skill has chance 1 whatever follows it
  } else {
    for (const std::vector<int32_t>& group : groups) {
      // A group without its chance is outside the format: it gets chance 0.
      r->chances.push_back({group[0], group.size() > 1 ? group[1] : 0});
    }
  }
  // skillIds repeats the ids of `chances` in the same order, including those with chance 0, so an
  // index means the same skill in both.
  for (const AiSkillChance& chance : r->chances) r->skillIds.push_back(chance.skillId);
  r->delay = getInt(v, "delay", 0);
  r->castMax = getInt(v, "castMax", 0);
  r->npcId = getInt(v, "npcId", 0);
  r->summonMax = getInt(v, "summonMax", 0);
  return r;
}

AIPhase* BattleConfig::readAIPhase(const JsonValue& v) const {
  if (!v.IsObject()) return nullptr;
  auto* r = new AIPhase();
  // Phases that leave out phaseIndex all get 0, and readAI then keeps only the last of them.
  r->phaseIndex = getInt(v, "phaseIndex", 0);
  if (const JsonValue* a = findArray(v, "aiSkill")) {
    for (const JsonValue& e : a->GetArray()) {
      if (AiSkillConfig* s = readAiSkillConfig(e)) r->aiSkills.push_back(s);
    }
  }
  if (const JsonValue* a = findArray(v, "events")) {
    for (const JsonValue& e : a->GetArray()) {
      if (EventConfig* event = readEventConfig(e)) r->events.push_back(event);
    }
  }
  return r;
}

// Does not return null, even when every field is missing; readAI relies on this, since add
// dereferences the info at once.
SkillAiTargetLevelInfo* BattleConfig::readSkillAiTargetLevel(const JsonValue& v) const {
  auto* r = new SkillAiTargetLevelInfo();
  r->skillIds = splitToInts(getString(v, "skillId", ""), ";");
  // Tiers keep their order but close up: if target1 is empty and target2 is not, target2 becomes
  // targetLevels[0]. The position therefore gives the rank and not the number in the key.
  for (const char* key : {"target1", "target2", "target3"}) {
    std::vector<int32_t> tier = splitToInts(getString(v, key, ""), ";");
    if (!tier.empty()) r->targetLevels.push_back(std::move(tier));  // an empty tier leaves no gap
  }
  const std::string type = getString(v, "type", "");
  // Without a type no sort rule is added, so sortRules may be empty.
  if (!type.empty()) r->sortRules.push_back({makeTargetSort(type), ""});
  return r;
}

AIConfig* BattleConfig::readAI(const JsonValue& v) const {
  int32_t id = 0;
  // The id is checked before anything is allocated, so a refused element leaves nothing to free.
  // The other readers that need an id do the same.
  if (!readIntId(v, &id)) return nullptr;
  auto* r = new AIConfig();
  r->id = id;
  if (const JsonValue* a = findArray(v, "phases")) {
    for (const JsonValue& e : a->GetArray()) {
      AIPhase* phase = readAIPhase(e);
      if (phase == nullptr) continue;
      auto it = r->phases.find(phase->phaseIndex);
      if (it == r->phases.end()) {
        r->phases.emplace(phase->phaseIndex, phase);
      } else {
        delete it->second;  // the later phase takes the place
        it->second = phase;
      }
    }
  }
  if (const JsonValue* a = findArray(v, "ai_target")) {
    // An empty array creates no manager, just as a missing one does, so users of targetLevels must
    // be ready for both cases.
    if (!a->Empty()) {
      r->targetLevels = new SkillAiTargetLevelMgr();
      for (const JsonValue& e : a->GetArray()) {
        r->targetLevels->add(std::unique_ptr<SkillAiTargetLevelInfo>(readSkillAiTargetLevel(e)));
      }
    }
  }
  return r;
}

// Builds a skill from whatever the element holds and does not return null, which is why readBotAI
// stores the result unchecked.
BotAISkill* BattleConfig::readBotAISkill(const JsonValue& v) const {
  auto* r = new BotAISkill();
  r->skillIds = getIntArray(v, "skill_id");
  r->by = makeTargetSort(getString(v, "by", ""));
  r->condition = getInt(v, "condition", 0);
  r->condPar = getInt(v, "condPar", 0);
  r->weight = getInt(v, "weight", 0);
  return r;
}

BotAIConfig* BattleConfig::readBotAI(const JsonValue& v) const {
  int32_t id = 0;
  if (!readIntId(v, &id)) return nullptr;
  auto* r = new BotAIConfig();
  r->id = id;
  // Here makeTargetSort is called even when "by" is missing, and then gets an empty string;
  // readSkillAiTargetLevel skips the call in that case.
  r->by = makeTargetSort(getString(v, "by", ""));
  if (const JsonValue* a = findArray(v, "skills")) {
    for (const JsonValue& e : a->GetArray()) r->skills.push_back(readBotAISkill(e));
  }
  return r;
}

SceneConfig* BattleConfig::readScene(const JsonValue& v) const {
  int32_t id = 0;
  if (!readIntId(v, &id)) return nullptr;
  auto* r = new SceneConfig();
  r->id = id;
  // Both id fields take the value of the element's one id.
  r->sceneId = id;
  r->refreshTimeLimitNormal = getInt(v, "refreshTimeLimitNormal", 0);
  r->timeBonusMonsterID = getInt(v, "timeBonusMonsterID", 0);
  r->timeBonusPerMonster = getInt(v, "timeBonusPerMonster", 0);
  r->refreshInterval = getInt(v, "refreshInterval", 0);
  r->monsterPos = getInt(v, "monsterPos", 0);
  r->normalMonsterLib = parseMonsterLib(getString(v, "strNormalMonsterLib", ""));
  r->bossMonsterLib = parseMonsterLib(getString(v, "strBossMonsterLib", ""));
  return r;
}

SupperMonsterConfig* BattleConfig::readSupperMonster(const JsonValue& v) const {
  int32_t id = 0;
  if (!readIntId(v, &id)) return nullptr;
  auto* r = new SupperMonsterConfig();
  r->id = id;
  r->conditionNum = getInt(v, "conditionNum", 0);
  r->chanceDeltaPerPlayer = getInt(v, "chanceDeltaPerPlayer", 0);
  r->type = getInt(v, "type", 0);
  r->followMonsterLib = parseMonsterLib(getString(v, "strFollowMonsterLib", ""));
  return r;
}

// Needs no id, since loadSections keeps one melee record. Null for an element that is not an
// object leaves the store without a melee config.
MeleeConfig* BattleConfig::readMelee(const JsonValue& v) const {
  if (!v.IsObject()) return nullptr;
  auto* r = new MeleeConfig();
  r->numResPerTime = getInt(v, "numResPerTime", 0);
  r->resPercentagePerKill = getInt(v, "resPercentagePerKill", 0);
  r->numResWhenBorn = getInt(v, "numResWhenBorn", 0);
  r->resGetAccelerateTime = getInt(v, "resGetAccelerateTime", 0);
  r->percentageFactorResPerTime = getInt(v, "percentageFactorResPerTime", 0);
  r->buildingScore = getInt(v, "buildingScore", 0);
  r->heroScore = getInt(v, "heroScore", 0);
  r->monsterScore = getInt(v, "monsterScore", 0);
  // Pairs are kept in the order of the text, unsorted, and reviveInterval depends on that order. A
  // group with one value is dropped.
  for (const std::vector<int32_t>& group : splitToIntVectors(getString(v, "playerReviveInterval", ""))) {
    if (group.size() >= 2) r->playerReviveIntervals.emplace_back(group[0], group[1]);
  }
  return r;
}

ZombieConfig* BattleConfig::readZombie(const JsonValue& v) const {
  if (!v.IsObject()) return nullptr;
  auto* r = new ZombieConfig();
  r->resNpcId = getInt(v, "resNpcId", 0);
  r->numResPerTimePerResNpc = getInt(v, "numResPerTimePerResNpc", 0);
  r->numResWhenBorn = getInt(v, "numResWhenBorn", 0);
  r->numResPerTime = getInt(v, "numResPerTime", 0);
  r->numResWhenBorn2 = getInt(v, "numResWhenBorn2", 0);
  r->numResPerTime2 = getInt(v, "numResPerTime2", 0);
  r->numResWhenBorn3 = getInt(v, "numResWhenBorn3", 0);
  r->numResPerTime3 = getInt(v, "numResPerTime3", 0);
  // A single integer here, where melee has a table of intervals by battle time.
  r->playerReviveInterval = getInt(v, "playerReviveInterval", 0);
  return r;
}

ShopItemConfig* BattleConfig::readShopItem(const JsonValue& v) const {
  int32_t id = 0;
  if (!readIntId(v, &id)) return nullptr;
  auto* r = new ShopItemConfig();
  r->id = id;
  // loadShop indexes items by this converted type and not by the raw number, so getItemListByType
  // must be asked with the converted value.
  r->type = makeShopItemType(getInt(v, "type", 0));
  r->price = getInt(v, "price", 0);
  r->skillId = getInt(v, "skillId", 0);
  r->icon = getString(v, "icon", "");
  r->name = getString(v, "name", "");
  r->desc = getString(v, "desc", "");
  r->feature = getInt(v, "feature", 0);
  return r;
}

}  // namespace zelkbattle
