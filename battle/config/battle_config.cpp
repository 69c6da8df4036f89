/*
 * Loads config.json through the file loader and files its records in maps keyed by id, which the
 * getters then search. reload reads and parses the text, drops the old store, checks for a
 * checksum string and only then hands the document to loadSections. That method walks the sections
 * in a fixed order, calls one reader per element and files the result by one of two rules: the
 * first record of a key stays, or the later one replaces it. The maps hold raw owning pointers, so
 * a refused or replaced record is deleted on the spot and the rest go in releaseDatas. A file
 * loader must be set before load, or nothing is read.
 */
#include "battle/config/battle_config.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "battle/support/logger.h"

namespace zelkbattle {

BattleConfig* BattleConfig::instance_ = nullptr;
// Static, so the count outlives destory: a reader that compares it across a destroyed and rebuilt
// store still sees the change.
uint32_t BattleConfig::recordEpoch = 0;

namespace {

// Records refused during the load in progress (loads are single-threaded).
int g_duplicates = 0;

// Clearing straight after the deletes leaves no dangling pointer behind, so a second call on the
// same map does nothing.
template <typename Map>
void deleteAll(Map* map) {
  for (auto& entry : *map) delete entry.second;
  map->clear();
}

// Files `record` under `key`; the first record of a key stays and a later one
// is logged with `message` and freed.
template <typename Map, typename Key, typename Record, typename... Args>
void insertFirstWins(Map* table, const Key& key, Record* record, const char* message, Args... args) {
  // A failed emplace leaves the stored record untouched, so only the newcomer has to be freed.
  if (!table->emplace(key, record).second) {
    ++g_duplicates;
    // Log before the delete: for objects and effects, args holds a c_str() that points into the
    // record itself.
    glog.error(message, args...);
    delete record;
  }
}

// Later wins: the replaced record is freed.
template <typename Map, typename Record>
void insertLaterWins(Map* table, int key, Record* record) {
  // The key is taken by value, so it stays good even though callers pass the id of a record.
  // Replacements are neither logged nor added to g_duplicates.
  auto it = table->find(key);
  if (it == table->end()) {
    table->emplace(key, record);
  } else {
    delete it->second;
    it->second = record;
  }
}

// Fills out[0] with the lower and out[1] with the upper bound as the Min and Max getters read
// them, so "5-10" gives 5 and 10. Both slots are written whatever the text holds, so no older
// bound survives.
void readRange(const std::string& text, int out[2]) {
  // A range with one bound reads 0 for the other.
  std::vector<int32_t> bounds = splitToInts(text, "-");
  out[0] = bounds.size() > 0 ? bounds[0] : 0;
  out[1] = bounds.size() > 1 ? bounds[1] : 0;
}

}  // namespace

// Goes through releaseDatas, so destroying a filled store also moves recordEpoch.
BattleConfig::~BattleConfig() { releaseDatas(); }

// Creates the store on first use. The pointer holds until destory; the next call after that builds
// a new, empty store.
BattleConfig* BattleConfig::getInstance() {
  if (instance_ == nullptr) instance_ = new BattleConfig();
  return instance_;
}

// The file loader goes with the instance, so setFileLoader must be called again before the next
// load. Without an instance this does nothing.
void BattleConfig::destory() {
  delete instance_;
  instance_ = nullptr;
}

void BattleConfig::load(const char* prefix) {
  // The prefix is kept for later reloads and is joined to the file name with no separator, so
  // "res/" reads "res/config.json". Null counts as no prefix.
  prefix_ = prefix != nullptr ? prefix : "";
  reload();
}

void BattleConfig::reload() {
  if (loader_ == nullptr) return;
  // Reset before reading, so every failure below reports its own error with both counters at zero.
  report_ = LoadReport();
  const std::string path = prefix_ + "config.json";
  const std::string text = loader_->readFile(path);
  // Returning here, ahead of releaseDatas, keeps the records of the previous load usable when the
  // file cannot be read.
  if (text.empty()) {
    glog.info("BattleConfig::reload can not load config.json!");
    report_.errors.push_back(path + ": cannot be read, or is empty");
    return;
  }
  rapidjson::Document doc;
  // Iterative: a downloaded file nested a million levels deep must not
  // exhaust the stack.
  doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
  // From here the old records are gone, even if the new text turns out to be invalid: a bad file
  // leaves no records, while an unreadable one leaves the old ones.
  releaseDatas();
  // The parse result is tested first, so a document that failed to parse is not searched. The
  // checksum is the one member a file must have; a section that is absent is just skipped.
  const JsonValue* checksum = doc.HasParseError() ? nullptr : findMember(doc, "checksum");
  if (checksum == nullptr || !checksum->IsString()) {
    glog.error("BattleConfig load config Error!!!");
    if (doc.HasParseError()) {
      report_.errors.push_back(path + ": not valid JSON: " + rapidjson::GetParseError_En(doc.GetParseError()) +
                               " (at byte " + std::to_string(doc.GetErrorOffset()) + ")");
    } else {
      report_.errors.push_back(path + ": no \"checksum\" string at the top level");
    }
    return;
  }
  checksum_.assign(checksum->GetString(), checksum->GetStringLength());
  // Both counters are shared by all loads, so they are zeroed just before the sections are read
  // and copied to the report right after.
  jsonReadTally() = JsonReadTally();
  g_duplicates = 0;
  loadSections(doc);
  report_.wrongTypes = jsonReadTally().wrongTypes;
  report_.duplicates = g_duplicates;
}

void BattleConfig::loadSections(const JsonValue& root) {
  // The order matters: later sections link to records of earlier ones.
  if (const JsonValue* s = findArray(root, "objects")) {
    for (const JsonValue& e : s->GetArray()) {
      if (ObjectConfig* r = readObject(e)) {
        insertFirstWins(&objects_, r->id, r, "already have projectile id=%s", r->id.c_str());
      }
    }
  }
  // effectById finds only effects filed by then, so any section whose records link to effects has
  // to come after this one.
  if (const JsonValue* s = findArray(root, "effects")) {
    for (const JsonValue& e : s->GetArray()) {
      if (EffectConfig* r = readEffect(e)) {
        insertFirstWins(&effects_, r->id, r, "already have effect id=%s", r->id.c_str());
      }
    }
  }
  if (const JsonValue* s = findArray(root, "buffeffects")) {
    for (const JsonValue& e : s->GetArray()) {
      if (BuffEffectConfig* r = readBuffEffect(e)) {
        insertFirstWins(&buff_effects_, r->id, r, "already have buff effect id=%d", r->id);
      }
    }
  }
  if (const JsonValue* s = findArray(root, "skilllevelup")) {
    for (const JsonValue& e : s->GetArray()) {
      if (SkillLevelupConfig* r = readSkillLevelup(e)) {
        // The key has two levels, and operator[] makes the inner map the first time a skill
        // appears. Skill 5 may have levels 1 and 2, but a second entry for level 2 is logged and
        // freed.
        insertFirstWins(&skill_levelups_[r->skillId], r->skillLv, r, "already have skilllvup id=%d, lv=%d",
                        r->skillId, r->skillLv);
      }
    }
  }
  if (const JsonValue* s = findArray(root, "skillanimationlevelup")) {
    for (const JsonValue& e : s->GetArray()) {
      if (SkillAnimationLevelupConfig* r = readSkillAnimationLevelup(e)) {
        // Three levels here: skill, then level, then animation. Only an entry that repeats all
        // three ids is refused.
        insertFirstWins(&skill_animation_levelups_[r->skillId][r->skillLv], r->animationId, r,
                        "already have skillanimationlvup id=%d, lv=%d, animation=%d", r->skillId, r->skillLv,
                        r->animationId);
      }
    }
  }
  if (const JsonValue* s = findArray(root, "skills")) {
    for (const JsonValue& e : s->GetArray()) {
      if (SkillConfig* r = readSkill(e)) insertFirstWins(&skills_, r->id, r, "already have skill id=%d", r->id);
    }
  }
  if (const JsonValue* s = findArray(root, "buffs")) {
    for (const JsonValue& e : s->GetArray()) {
      if (BuffConfig* r = readBuff(e)) insertFirstWins(&buffs_, r->id, r, "already have buff id=%d", r->id);
    }
  }
  if (const JsonValue* s = findArray(root, "startbuffs")) {
    for (const JsonValue& e : s->GetArray()) {
      StartBuffConfig* r = readStartBuff(e);
      if (r == nullptr) continue;
      // Checked against the buff table: a start buff may not reuse a buff's id.
      if (buffs_.count(r->id) != 0) {
        ++g_duplicates;
        glog.error("already have start buff id=%d", r->id);
        delete r;
        continue;
      }
      // Among start buffs themselves the later one wins, unlike a clash with the buff table above,
      // which refuses the newcomer.
      insertLaterWins(&start_buffs_, r->id, r);
    }
  }
  if (const JsonValue* s = findArray(root, "buffevents")) {
    for (const JsonValue& e : s->GetArray()) {
      if (TriggerConfig* r = readTrigger(e)) {
        insertFirstWins(&triggers_, r->id, r, "already have trigger config id=%d", r->id);
      }
    }
  }
  if (const JsonValue* s = findArray(root, "ais")) {
    for (const JsonValue& e : s->GetArray()) {
      if (AIConfig* r = readAI(e)) insertFirstWins(&ais_, r->id, r, "already have ai config id=%d", r->id);
    }
  }
  if (const JsonValue* s = findArray(root, "k_v_pairs")) loadKVPairs(*s);
  if (const JsonValue* s = findArray(root, "bot-ais")) {
    for (const JsonValue& e : s->GetArray()) {
      if (BotAIConfig* r = readBotAI(e)) insertLaterWins(&bot_ais_, r->id, r);
    }
  }
  if (const JsonValue* s = findArray(root, "lion")) {
    for (const JsonValue& e : s->GetArray()) {
      if (SceneConfig* r = readScene(e)) insertLaterWins(&scenes_, r->id, r);
    }
  }
  if (const JsonValue* s = findArray(root, "lion_monster")) {
    for (const JsonValue& e : s->GetArray()) {
      if (SupperMonsterConfig* r = readSupperMonster(e)) insertLaterWins(&supper_monsters_, r->id, r);
    }
  }
  if (const JsonValue* s = findArray(root, "melee_config")) {
    // Only the first element counts. releaseDatas has already nulled melee_, so the assignment
    // overwrites no live record; an element that is not an object leaves it null.
    if (!s->Empty()) melee_ = readMelee((*s)[0]);
  }
  if (const JsonValue* s = findArray(root, "melee_shop")) loadShop(*s, &melee_items_, &melee_items_by_type_);
  if (const JsonValue* s = findArray(root, "zombie_config")) {
    if (!s->Empty()) zombie_ = readZombie((*s)[0]);
  }
  if (const JsonValue* s = findArray(root, "zombie_shop")) loadShop(*s, &zombie_items_, &zombie_items_by_type_);
  if (const JsonValue* s = findArray(root, "zombie_worth")) {
    for (const JsonValue& e : s->GetArray()) {
      int32_t id = 0;
      const JsonValue* idv = findMember(e, "_id");
      // An entry without an integer "_id" is skipped. A repeated id takes the later worth, with no
      // log and no duplicate counted.
      if (idv == nullptr || !jsonToInt(*idv, &id)) continue;
      zombie_worth_[id] = getInt(e, "worth", 0);
    }
  }
}

void BattleConfig::loadKVPairs(const JsonValue& section) {
  for (const JsonValue& e : section.GetArray()) {
    if (!e.IsObject()) continue;
    const std::string key = getString(e, "key", "");
    const std::string value = getString(e, "value", "");
    // The five keys named here go to fields of their own and not into kv_pairs_, so
    // getKVPairsValue does not find them. If one is repeated the later value replaces the earlier;
    // for all other keys the first stays.
    if (key == "immune_floattext") {
      immune_event_tags_ = splitToInts(value, ";");
    } else if (key == "float_level_prop") {
      float_lv_prop_percent_ = splitToInts(value, ";");
    } else if (key == "bot_skill_tick") {
      readRange(value, bot_skill_tick_);
    } else if (key == "ai_red_circle_tick") {
      readRange(value, red_circle_tick_);
    } else if (key == "ai_red_circle_retreat_valve") {
      readRange(value, red_circle_retreat_valve_);
    } else if (!kv_pairs_.emplace(key, stringToInt(value)).second) {
      ++g_duplicates;
      glog.error("already have KVPairs config key=%s", key.c_str());
    }
  }
}

// Files each item twice: the record by id in `items`, and its id under its type in `byType`. The
// type index holds ids rather than pointers, so it owns nothing and replacing a record cannot
// leave it dangling.
void BattleConfig::loadShop(const JsonValue& section, std::map<int, ShopItemConfig*>* items,
                            std::map<int, std::list<int>>* byType) {
  for (const JsonValue& e : section.GetArray()) {
    ShopItemConfig* r = readShopItem(e);
    if (r == nullptr) continue;
    (*byType)[r->type].push_back(r->id);
    insertLaterWins(items, r->id, r);
  }
}

void BattleConfig::releaseDatas() {
  // An empty store (one never loaded, or released already) ends no record.
  if (!checksum_.empty() || !skills_.empty() || !buffs_.empty() || !objects_.empty() || !effects_.empty()) {
    ++recordEpoch;
  }
  deleteAll(&objects_);
  deleteAll(&skills_);
  deleteAll(&effects_);
  deleteAll(&buff_effects_);
  deleteAll(&buffs_);
  deleteAll(&start_buffs_);
  deleteAll(&triggers_);
  deleteAll(&ais_);
  deleteAll(&bot_ais_);
  deleteAll(&scenes_);
  deleteAll(&supper_monsters_);
  deleteAll(&melee_items_);
  deleteAll(&zombie_items_);
  melee_items_by_type_.clear();
  zombie_items_by_type_.clear();
  zombie_worth_.clear();
  kv_pairs_.clear();
  // The inner maps hold owning pointers too, so their records are freed before the outer map is
  // cleared; clearing alone would leak them.
  for (auto& bySkill : skill_levelups_) deleteAll(&bySkill.second);
  skill_levelups_.clear();
  for (auto& bySkill : skill_animation_levelups_) {
    for (auto& byLevel : bySkill.second) deleteAll(&byLevel.second);
  }
  skill_animation_levelups_.clear();
  delete melee_;
  melee_ = nullptr;
  delete zombie_;
  zombie_ = nullptr;
  immune_event_tags_.clear();
  float_lv_prop_percent_.clear();
  // Zeroed so that a new file without these keys reads 0 for both bounds and not the bounds of the
  // previous file.
  bot_skill_tick_[0] = bot_skill_tick_[1] = 0;
  red_circle_tick_[0] = red_circle_tick_[1] = 0;
  red_circle_retreat_valve_[0] = red_circle_retreat_valve_[1] = 0;
}

// Searches with find and not operator[], so asking for an unknown skill adds no empty inner map.
// Null means that either the skill or the level is unknown.
SkillLevelupConfig* BattleConfig::getSkillLvupConfig(int skillId, int level) const {
  auto it = skill_levelups_.find(skillId);
  return it == skill_levelups_.end() ? nullptr : find(it->second, level);
}

SkillAnimationLevelupConfig* BattleConfig::getSkillAnimationLvupConfig(int skillId, int level,
                                                                       int animationId) const {
  auto bySkill = skill_animation_levelups_.find(skillId);
  if (bySkill == skill_animation_levelups_.end()) return nullptr;
  auto byLevel = bySkill->second.find(level);
  return byLevel == bySkill->second.end() ? nullptr : find(byLevel->second, animationId);
}

// Answers 0 both for an unknown scene and for one whose timeBonusMonsterID is absent.
int BattleConfig::getSceneConfigTimeMonsterID(int id) const {
  SceneConfig* scene = find(scenes_, id);
  return scene == nullptr ? 0 : scene->timeBonusMonsterID;
}

ShopItemConfig* BattleConfig::getItemConfig(unsigned id) const {
  // The melee shop is asked first, so an id sold in both shops yields the melee item.
  if (ShopItemConfig* item = find(melee_items_, static_cast<int>(id))) return item;
  return find(zombie_items_, static_cast<int>(id));
}

std::vector<int> BattleConfig::getItemListByType(int itemType, int battleType) const {
  const std::map<int, std::list<int>>* byType = nullptr;
  if (battleType == 3) byType = &melee_items_by_type_;
  if (battleType == 302) byType = &zombie_items_by_type_;
  if (byType == nullptr) return {};
  auto it = byType->find(itemType);
  if (it == byType->end()) return {};
  // Returns a copy in the order of the shop section, so the list stays usable after a reload,
  // though its ids may then no longer resolve.
  return std::vector<int>(it->second.begin(), it->second.end());
}

int BattleConfig::getZombieWorth(int npcId) const {
  auto it = zombie_worth_.find(npcId);
  return it == zombie_worth_.end() ? 0 : it->second;
}

int BattleConfig::getKVPairsValue(const std::string& key, int def) const {
  auto it = kv_pairs_.find(key);
  // A stored 0 is a normal answer and is not logged; only a missing key falls back to `def`.
  if (it != kv_pairs_.end()) return it->second;
  glog.error("can not find KVPairs config key=%s !!!", key.c_str());
  return def;
}

// Resolves an effect id held in member `key` to the filed record. Null covers a missing member,
// one that is not a string and an unknown id alike. The effect stays owned by effects_, so the
// caller must not delete it.
EffectConfig* BattleConfig::effectById(const JsonValue& v, const char* key) const {
  const JsonValue* id = findMember(v, key);
  if (id == nullptr || !id->IsString()) return nullptr;
  return find(effects_, std::string(id->GetString(), id->GetStringLength()));
}

}  // namespace zelkbattle
