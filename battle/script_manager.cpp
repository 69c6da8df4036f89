/*
 * Supplies neutral formula results and passes random draws to the current State's generator. The
 * formula entry points change no Property and hand damage back as it came, though several still
 * set the level on the caller's SkillConfig. The draws reach their State through the single
 * manager, so setGameState has to come first.
 */
#include "battle/script_manager.h"

#include "battle/config_skill.h"
#include "battle/logger.h"
#include "battle/state.h"

namespace zelkbattle {

ScriptManager* ScriptManager::instance_ = nullptr;

ScriptManager* ScriptManager::Instance() {
  if (!instance_) instance_ = new ScriptManager();
  return instance_;
}

// Clearing the pointer lets the next Instance() build a fresh manager, whose State is null until
// it is set again.
void ScriptManager::Destroy() {
  delete instance_;
  instance_ = nullptr;
}

void Script::RunCaclProp(Property*) {}

// An input of 250 comes back as 250, whatever the school or critical flag.
int Script::RunIncreaseDamage(Property*, Property*, int damage, int, bool) { return damage; }
int Script::RunDecreaseDamage(Property*, Property*, int damage, int, bool) { return damage; }
int Script::RunFiveElementsDamage(Property*, Property*, int damage, int) { return damage; }
void Script::DoBuffProperty(Property&, const char*, const std::vector<int>&) {}

// Appends nothing to the buff list; a null cfg just skips the level change.
void Script::BuffAdd(std::vector<ScriptBuff>&, Property*, Property*, SkillConfig* cfg, int level, const std::string&,
                     Property*) {
  if (cfg) cfg->setLevel(level);
}

void Script::InitializeSummonUnitProperty(const std::string& function, Property*, Property*) {
  if (function.empty()) glog.warn("Summon unit property function is empty!");
}

int Script::RunSkill(Property*, Property*, SkillConfig* cfg, int level, int, int, int, int) {
  if (cfg) cfg->setLevel(level);
  return 0;
}

bool Script::RunRollHit(Property*, Property*, SkillConfig* cfg, int level) {
  if (cfg) cfg->setLevel(level);
  return false;
}

bool Script::RunRollBlock(Property*, Property*, SkillConfig* cfg, int level) {
  if (cfg) cfg->setLevel(level);
  return false;
}

bool Script::RunRollCritical(Property*, Property*, SkillConfig* cfg, int level) {
  if (cfg) cfg->setLevel(level);
  return false;
}

int BattleRandN(int n) {
  State* s = ScriptManager::Instance()->getGameState();
  return s ? s->random().rand(n) : -1;
}

int BattleRandRange(int a, int b) {
  State* s = ScriptManager::Instance()->getGameState();
  return s ? s->random().rand(a, b) : -1;
}

// Turns the bool roll into 1 or 0, which keeps -1 distinct for a missing State.
int BattleRand10K(int p) {
  State* s = ScriptManager::Instance()->getGameState();
  return s ? (s->random().roll10K(p) ? 1 : 0) : -1;
}

}  // namespace zelkbattle
