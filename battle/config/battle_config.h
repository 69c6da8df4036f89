// Public: the process-wide store of the static battle data read from
// config.json.
//
// Records are owned here and immutable once loaded; pointers handed out stay
// valid until the next reload that reads a text, `releaseDatas` or `destory`.
// The store is outside every battle state: nothing in it rolls back. Single
// threaded: no reload may run while a battle reads the records.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "battle/config/config_ai.h"
#include "battle/config/config_buff.h"
#include "battle/config/config_json.h"
#include "battle/config/config_projectile.h"
#include "battle/config/config_skill.h"
#include "battle/config/config_vocab.h"
#include "battle/support/file_loader.h"

namespace zelkbattle {

class BattleConfig {
 public:
  BattleConfig() = default;
  virtual ~BattleConfig();
  BattleConfig(const BattleConfig&) = delete;
  BattleConfig& operator=(const BattleConfig&) = delete;

  static BattleConfig* getInstance();
  static void destory();  // sic: the name the scripts call

  void setFileLoader(FileLoader* loader) { loader_ = loader; }
  FileLoader* getFileLoader() const { return loader_; }
  void load(const char* prefix);
  void reload();
  std::string getChecksum() const { return checksum_; }

  // What the last load met: why it failed (empty when it loaded), and what it
  // passed over on the way. For people reading a tool's output; the battle
  // never looks at it.
  struct LoadReport {
    std::vector<std::string> errors;
    int wrongTypes = 0;  // members of the wrong type, read as missing
    int duplicates = 0;  // records refused because their key was taken
  };
  const LoadReport& lastLoadReport() const { return report_; }
  void releaseDatas();
  // Moves on whenever a store that holds records drops them (a reload that
  // read a text, releaseDatas, destory): a reader keeping record pointers
  // across calls compares it to know they are still valid.
  static uint32_t recordEpoch;

  SkillConfig* getSkillConfig(int id) const { return find(skills_, id); }
  BuffConfig* getBuffConfig(int id) const { return find(buffs_, id); }
  StartBuffConfig* getStartBuffConfig(int id) const { return find(start_buffs_, id); }
  BuffEffectConfig* getBuffEffectConfig(int id) const { return find(buff_effects_, id); }
  TriggerConfig* getTriggerConfig(int id) const { return find(triggers_, id); }
  AIConfig* getAIConfig(int id) const { return find(ais_, id); }
  BotAIConfig* getBotAIConfig(int id) const { return find(bot_ais_, id); }
  ObjectConfig* getObjectConfig(const std::string& id) const { return find(objects_, id); }
  EffectConfig* getEffectConfig(const std::string& id) const { return find(effects_, id); }
  SkillLevelupConfig* getSkillLvupConfig(int skillId, int level) const;
  SkillAnimationLevelupConfig* getSkillAnimationLvupConfig(int skillId, int level, int animationId) const;
  SceneConfig* getSceneConfig(unsigned id) const { return find(scenes_, static_cast<int>(id)); }
  int getSceneConfigTimeMonsterID(int id) const;
  SupperMonsterConfig* getSupperMonsterConfig(unsigned id) const {
    return find(supper_monsters_, static_cast<int>(id));
  }
  ShopItemConfig* getItemConfig(unsigned id) const;
  // Battle type 3 reads the melee shop, 302 the zombie shop; others get nothing.
  std::vector<int> getItemListByType(int itemType, int battleType) const;
  int getZombieWorth(int npcId) const;
  MeleeConfig* getMeleeConfig() const { return melee_; }
  ZombieConfig* getZombieConfig() const { return zombie_; }
  std::map<int, SkillConfig*> getSkillConfigs() const { return skills_; }
  std::map<int, BuffConfig*> getBuffConfigs() const { return buffs_; }
  // Logs "can not find KVPairs config key=%s !!!" and answers `def` for an unknown key.
  int getKVPairsValue(const std::string& key, int def) const;
  int getKVPairsValue(const std::string& key) const { return getKVPairsValue(key, 0); }
  const std::vector<int>& getImmuneEventTags() const { return immune_event_tags_; }
  const std::vector<int>& getFloatLvPropPercent() const { return float_lv_prop_percent_; }
  int getBotSkillTickMin() const { return bot_skill_tick_[0]; }
  int getBotSkillTickMax() const { return bot_skill_tick_[1]; }
  int getRedCircleTickMin() const { return red_circle_tick_[0]; }
  int getRedCircleTickMax() const { return red_circle_tick_[1]; }
  int getRedCircleRetreatValveMin() const { return red_circle_retreat_valve_[0]; }
  int getRedCircleRetreatValveMax() const { return red_circle_retreat_valve_[1]; }

  // Element readers, one per record kind. Each builds a record from one JSON
  // object (null when the element cannot make one) and reads nothing of
  // another type than it expects.
  ObjectConfig* readObject(const JsonValue& v) const;
  EffectConfig* readEffect(const JsonValue& v) const;
  BuffEffectConfig* readBuffEffect(const JsonValue& v) const;
  SkillLevelupConfig* readSkillLevelup(const JsonValue& v) const;
  SkillAnimationLevelupConfig* readSkillAnimationLevelup(const JsonValue& v) const;
  SkillConfig* readSkill(const JsonValue& v) const;
  BuffConfig* readBuff(const JsonValue& v) const;
  EventConfig* readEventConfig(const JsonValue& v) const;
  StartBuffConfig* readStartBuff(const JsonValue& v) const;
  TriggerConfig* readTrigger(const JsonValue& v) const;
  AIConfig* readAI(const JsonValue& v) const;
  AIPhase* readAIPhase(const JsonValue& v) const;
  AiSkillConfig* readAiSkillConfig(const JsonValue& v) const;
  SkillAiTargetLevelInfo* readSkillAiTargetLevel(const JsonValue& v) const;
  BotAIConfig* readBotAI(const JsonValue& v) const;
  BotAISkill* readBotAISkill(const JsonValue& v) const;
  SceneConfig* readScene(const JsonValue& v) const;
  SupperMonsterConfig* readSupperMonster(const JsonValue& v) const;
  MeleeConfig* readMelee(const JsonValue& v) const;
  ZombieConfig* readZombie(const JsonValue& v) const;
  ShopItemConfig* readShopItem(const JsonValue& v) const;
  DamageDef* readDamageDef(const JsonValue& v) const;
  TrackConfig* readTrackCfg(const JsonValue& v) const;
  SummonArg readSummonArg(const JsonValue& v) const;
  ProjectileConfig* readProjectile(const JsonValue& v) const;

 private:
  template <typename Map, typename Key>
  static typename Map::mapped_type find(const Map& map, const Key& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second;
  }
  EffectConfig* effectById(const JsonValue& v, const char* key) const;

  void loadSections(const JsonValue& root);
  void loadKVPairs(const JsonValue& section);
  void loadShop(const JsonValue& section, std::map<int, ShopItemConfig*>* items,
                std::map<int, std::list<int>>* byType);

  FileLoader* loader_ = nullptr;
  std::string prefix_;
  std::string checksum_;
  LoadReport report_;
  std::map<std::string, ObjectConfig*> objects_;
  std::map<int, SkillConfig*> skills_;
  std::map<int, BuffConfig*> buffs_;
  std::map<std::string, EffectConfig*> effects_;
  std::map<int, BuffEffectConfig*> buff_effects_;
  std::map<int, StartBuffConfig*> start_buffs_;
  std::map<int, TriggerConfig*> triggers_;
  std::map<int, AIConfig*> ais_;
  std::map<int, BotAIConfig*> bot_ais_;
  std::map<int, SceneConfig*> scenes_;
  std::map<int, SupperMonsterConfig*> supper_monsters_;
  std::map<int, ShopItemConfig*> melee_items_;
  std::map<int, ShopItemConfig*> zombie_items_;
  std::map<int, int> zombie_worth_;
  std::map<int, std::list<int>> melee_items_by_type_;
  std::map<int, std::list<int>> zombie_items_by_type_;
  std::map<std::string, int> kv_pairs_;
  std::map<int, std::map<int, SkillLevelupConfig*>> skill_levelups_;
  std::map<int, std::map<int, std::map<int, SkillAnimationLevelupConfig*>>> skill_animation_levelups_;
  MeleeConfig* melee_ = nullptr;
  ZombieConfig* zombie_ = nullptr;
  std::vector<int> immune_event_tags_;
  std::vector<int> float_lv_prop_percent_;
  int bot_skill_tick_[2] = {0, 0};
  int red_circle_tick_[2] = {0, 0};
  int red_circle_retreat_valve_[2] = {0, 0};

  static BattleConfig* instance_;
};

}  // namespace zelkbattle
