// Public: NPC AI with phases, bot AI, and the settings of the special battle
// modes (timed monster waves, melee, zombie) with their shops.
//
// Owned by the configuration store; immutable after loading; outside every
// battle state, so nothing here rolls back.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "battle/config/config_buff.h"
#include "battle/config/config_skill.h"

namespace zelkbattle {

struct AiSkillChance {
  int32_t skillId = 0;
  int32_t weight = 0;
};

// One "aiSkill" entry of a phase; a plain value the units copy.
struct AiSkillConfig {
  AiSkillConfig() = default;
  explicit AiSkillConfig(int32_t skillId) : chances{{skillId, 1}}, skillIds{skillId} {}

  std::vector<AiSkillChance> chances;
  std::vector<int32_t> skillIds;
  int32_t delay = 0;  // s after entering the phase
  int32_t castMax = 0;
  int32_t npcId = 0;
  int32_t summonMax = 0;

  // Units copy these at every step; the digest and the dump see them here.
  template <class F>
  void forEachField(F&& f) const {
    f("chances", chances), f("skillIds", skillIds), f("delay", delay), f("castMax", castMax);
    f("npcId", npcId), f("summonMax", summonMax);
  }
  template <class F>
  void forEachField(F&& f) {
    f("chances", chances), f("skillIds", skillIds), f("delay", delay), f("castMax", castMax);
    f("npcId", npcId), f("summonMax", summonMax);
  }
};

struct AIPhase {
  AIPhase() = default;
  ~AIPhase();
  AIPhase(const AIPhase&) = delete;
  AIPhase& operator=(const AIPhase&) = delete;

  int32_t phaseIndex = 0;
  std::vector<AiSkillConfig*> aiSkills;  // owned
  std::vector<EventConfig*> events;      // owned
};

struct SkillAiTargetLevelInfo {
  std::vector<int32_t> skillIds;
  std::vector<std::vector<int32_t>> targetLevels;  // non-empty tiers in order
  std::vector<TargetSortParam> sortRules;
};

// Skill id -> its target tiers. One info may serve several skill ids, so the
// manager owns the infos in a list of its own and the map only borrows them.
class SkillAiTargetLevelMgr {
 public:
  void add(std::unique_ptr<SkillAiTargetLevelInfo> info);
  SkillAiTargetLevelInfo* get(int32_t skillId) const;
  const std::map<int32_t, SkillAiTargetLevelInfo*>& bySkill() const { return by_skill_; }

 private:
  std::vector<std::unique_ptr<SkillAiTargetLevelInfo>> infos_;
  std::map<int32_t, SkillAiTargetLevelInfo*> by_skill_;
};

struct AIConfig {
  AIConfig() = default;
  ~AIConfig();
  AIConfig(const AIConfig&) = delete;
  AIConfig& operator=(const AIConfig&) = delete;

  AIPhase* getPhase(int32_t index) const;

  int32_t id = 0;
  std::map<int32_t, AIPhase*> phases;           // owned
  SkillAiTargetLevelMgr* targetLevels = nullptr;  // owned; null without "ai_target"
};

struct BotAISkill {
  std::vector<int32_t> skillIds;
  int32_t by = 0;  // TargetSort
  int32_t condition = 0;
  int32_t condPar = 0;
  int32_t weight = 0;
};

struct BotAIConfig {
  BotAIConfig() = default;
  ~BotAIConfig();
  BotAIConfig(const BotAIConfig&) = delete;
  BotAIConfig& operator=(const BotAIConfig&) = delete;

  int32_t id = 0;
  int32_t by = 0;  // TargetSort
  std::vector<BotAISkill*> skills;  // owned
};

struct Monster {
  uint32_t npcId = 0;
  int32_t weight = 0;
};

using MonsterLib = std::map<uint32_t, Monster>;

// "1001|30;1002|70": entries of fewer than two numbers are skipped and the
// first entry of an npc id wins.
MonsterLib parseMonsterLib(const std::string& text);

struct SceneConfig {
  int32_t id = 0;
  int32_t sceneId = 0;  // a second copy of "_id"
  int32_t refreshTimeLimitNormal = 0;
  int32_t timeBonusMonsterID = 0;
  int32_t timeBonusPerMonster = 0;
  int32_t refreshInterval = 0;  // ms; 0 switches random refreshes off
  int32_t monsterPos = 0;
  MonsterLib normalMonsterLib;
  MonsterLib bossMonsterLib;
};

struct SupperMonsterConfig {
  int32_t id = 0;
  int32_t conditionNum = 0;
  int32_t chanceDeltaPerPlayer = 0;
  int32_t type = 0;
  MonsterLib followMonsterLib;
};

struct MeleeConfig {
  int32_t numResPerTime = 0;
  int32_t resPercentagePerKill = 0;
  int32_t numResWhenBorn = 0;
  int32_t resGetAccelerateTime = 0;
  int32_t percentageFactorResPerTime = 0;
  int32_t buildingScore = 0;
  int32_t heroScore = 0;
  int32_t monsterScore = 0;
  std::vector<std::pair<int32_t, int32_t>> playerReviveIntervals;  // {time limit, interval}

  // The interval of the first pair whose limit is at least `battleTime`, the
  // last interval past every limit, 20000 ms without pairs.
  int32_t reviveInterval(int32_t battleTime) const;
};

struct ZombieConfig {
  int32_t resNpcId = 0;
  int32_t numResPerTimePerResNpc = 0;
  int32_t numResWhenBorn = 0;
  int32_t numResPerTime = 0;
  int32_t numResWhenBorn2 = 0;
  int32_t numResPerTime2 = 0;
  int32_t numResWhenBorn3 = 0;
  int32_t numResPerTime3 = 0;
  int32_t playerReviveInterval = 0;  // ms
};

class ShopItemConfig {
 public:
  virtual ~ShopItemConfig() = default;
  void release() { delete this; }

  int32_t getItemID() const { return id; }
  int32_t getItemType() const { return type; }
  int32_t getItemPrice() const { return price; }
  int32_t getItemSkillID() const { return skillId; }
  const std::string& getItemIcon() const { return icon; }
  const std::string& getItemName() const { return name; }
  const std::string& getItemDesc() const { return desc; }
  int32_t getFeature() const { return feature; }

  int32_t id = 0;
  int32_t type = 0;  // ShopItemType
  int32_t price = 0;
  int32_t skillId = 0;
  std::string icon;
  std::string name;
  std::string desc;
  int32_t feature = 0;
};

}  // namespace zelkbattle
