/*
 * Turns kills in a lion battle into new monsters. onKill filters the kill, grants any time bonus,
 * records the npc id and passes it to NContinueKillProcess, which tries the dead monster's
 * follow-up first and then either handles a three-kill or adds a random monster. A boss is only
 * marked as pending there; UpdateDelaySummon has to keep running for it to arrive. Picks draw from
 * the State's generator, so the number and order of draws are part of the simulation.
 */
#include "battle/world/wave_lion.h"

#include "battle/config/battle_config.h"
#include "battle/framework/emit_param.h"
#include "battle/framework/property.h"
#include "battle/support/saturating.h"
#include "battle/world/battle_core.h"
#include "battle/world/obj_factory.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "battle/world/wave_rules.h"

namespace zelkbattle {
namespace {

const SceneConfig* sceneOf(const State& s) {
  const BattleCore* owner = s.owner();
  return owner != nullptr ? BattleConfig::getInstance()->getSceneConfig(owner->getTimes()) : nullptr;
}

const battle2::Unit* npcRecord(const google::protobuf::RepeatedPtrField<battle2::Unit>& units,
                               uint32_t npcId) {
  for (const battle2::Unit& u : units) {
    if (u.kind() == 2 && static_cast<uint32_t>(u.npcid()) == npcId) return &u;
  }
  return nullptr;
}

}  // namespace

void LionBook::addMonster(State& s, uint32_t npcId) {
  BattleCore* owner = s.owner();
  if (owner == nullptr) return;
  Unit* unit = nullptr;
  for (const auto* records : {&owner->getDesc().units(), &owner->getDesc().serverrefreshunits()}) {
    const battle2::Unit* rec = npcRecord(*records, npcId);
    if (rec != nullptr) unit = CObjFactory::Instance()->CreateUnit(&s, *rec);
    // The second list is searched only when the first yields no unit.
    if (unit != nullptr) break;
  }
  // Leaving before the draw below keeps the generator untouched when nothing was created.
  if (unit == nullptr) return;
  unit->setIsRefresh(true);
  const std::map<uint32_t, int32_t>& positions = owner->getFreshPositions();
  const int k = s.random().rand(1, static_cast<int>(positions.size()));
  auto it = positions.find(static_cast<uint32_t>(k));
  // Positions are looked up by the number drawn, from 1 up; a number missing from the table puts
  // the unit at 0.
  unit->setPos(it != positions.end() ? it->second : 0);
  s.addEntity(unit);
}

bool LionBook::summonMonsterIsFull(const State& s, uint32_t limit) const {
  const BattleCore* owner = s.owner();
  if (owner == nullptr) return false;
  uint32_t total = 0;
  for (const auto& [npc, count] : callCounts_) {
    // Adds up recorded calls of common monsters, not the monsters now alive. A limit of 0 is full
    // at once.
    if (owner->isCommMonster(npc)) total += count;
  }
  return total >= limit;
}

void LionBook::addCommMonster(State& s) {
  const SceneConfig* scene = sceneOf(s);
  if (scene == nullptr || scene->normalMonsterLib.empty()) return;
  // The server draws against the boss library's total here, so a pick can
  // find nothing; kept as it is, being part of the shared simulation.
  const int r = s.random().rand(1, librarySum(scene->bossMonsterLib));
  if (const uint32_t npc = pickFromLibrary(scene->normalMonsterLib, r)) summon(s, npc);
}

void LionBook::addBossMonster(State& s) {
  const SceneConfig* scene = sceneOf(s);
  if (scene == nullptr || scene->bossMonsterLib.empty()) return;
  const int r = s.random().rand(1, librarySum(scene->normalMonsterLib));
  const uint32_t npc = pickFromLibrary(scene->bossMonsterLib, r);
  // The range comes from the other library, as in addCommMonster, so the pick can be 0.
  // bossCalled_ then stays false and a later kill can try again.
  if (npc == 0) return;
  pendingBoss_ = npc;
  bossCountdown_ = kBossDelayMs;
  // Set at the call and not on arrival, so addRandMonster already stops adding monsters during the
  // countdown.
  bossCalled_ = true;
  s.addEphemeralEvent(new EvtOnBossAppearParam(s.currentTime()));
}

void LionBook::addRandMonster(State& s, uint32_t limit) {
  if (s.owner() == nullptr || bossCalled_) return;
  if (summonMonsterIsFull(s, limit)) {
    addBossMonster(s);
  } else {
    addCommMonster(s);
  }
}

void LionBook::UpdateDelaySummon(State& s, int dt) {
  if (pendingBoss_ == 0) return;
  if (stepBossCountdown(bossCountdown_, dt)) {
    const uint32_t boss = pendingBoss_;
    summon(s, boss);
    // From here the early return above takes over, so one call brings one boss.
    pendingBoss_ = 0;
  }
}

void LionBook::addSupperMonster(State& s, uint32_t npcId) {
  BattleCore* owner = s.owner();
  if (owner == nullptr) return;
  const SupperMonsterConfig* cfg = BattleConfig::getInstance()->getSupperMonsterConfig(npcId);
  if (cfg == nullptr) return;
  if (cfg->type == 0) {
    const int r = s.random().rand(1, librarySum(cfg->followMonsterLib));
    if (const uint32_t npc = pickFromLibrary(cfg->followMonsterLib, r)) summon(s, npc);
    return;
  }
  if (cfg->followMonsterLib.empty()) return;
  const int r = s.random().rand(1, 10000);
  const int players = owner->getPlayerNum();
  const int extra = players >= 2 ? players - 1 : 0;
  const Monster& first = cfg->followMonsterLib.begin()->second;
  // With weight 2000, a delta of 500 and 3 players, extra is 2 and the threshold 3000, so a roll
  // of 1 to 3000 out of 10000 summons. One player adds nothing to the weight.
  if (r <= sat::add(sat::mul(cfg->chanceDeltaPerPlayer, extra), first.weight)) summon(s, first.npcId);
}

void LionBook::addNContinuedKillMonster(State& s, uint32_t npcId) {
  const SupperMonsterConfig* cfg = BattleConfig::getInstance()->getSupperMonsterConfig(npcId);
  if (cfg == nullptr || cfg->conditionNum == 0) return;
  if (trailingKills(recentKills_, npcId) < cfg->conditionNum) return;
  if (cfg->conditionNum == 3) {
    if (specialFollowUpDone_) return;
    addSupperMonster(s, npcId);
    // Set even when the roll brought no monster: this follow-up gets a single try, while those
    // with another conditionNum can repeat.
    specialFollowUpDone_ = true;
    return;
  }
  addSupperMonster(s, npcId);
}

void LionBook::NContinueKillProcess(State& s, uint32_t npcId) {
  BattleCore* owner = s.owner();
  if (owner == nullptr) return;
  // Has to run before the clear below, because it counts the run of kills in recentKills_.
  addNContinuedKillMonster(s, npcId);
  if (isThreeKilled(s, npcId)) {
    if (!bossCalled_) addBossMonster(s);
    // Cleared even if the boss was called earlier, so the next three-kill needs three new kills.
    recentKills_.clear();
    return;
  }
  addRandMonster(s, owner->getLimitNum());
}

void LionBook::onKill(State& s, Entity* killer, Entity* victim) {
  BattleCore* owner = s.owner();
  if (owner == nullptr || !owner->isLionBattle() || killer == nullptr || victim == nullptr) return;
  // Ids are given out per State, so the pointers are compared to make sure both entities are the
  // ones filed in this one.
  if (s.getEntityById(killer->getId()) != killer || s.getEntityById(victim->getId()) != victim) return;
  Unit* dead = victim != nullptr ? victim->asUnit() : nullptr;
  // Summons and fake units earn no time bonus and do not enter the kill lists.
  if (dead == nullptr || !victim->isMonster() || victim->isSummon() || dead->isFakeUnit()) return;
  const uint32_t npc = static_cast<uint32_t>(victim->npcId());
  const SceneConfig* scene = sceneOf(s);
  if (scene != nullptr && static_cast<uint32_t>(scene->timeBonusMonsterID) == npc) {
    owner->addGameLength(static_cast<uint32_t>(scene->timeBonusPerMonster));
    s.addAddedTime(static_cast<uint32_t>(scene->timeBonusPerMonster));
  }
  // killList_ stops growing once the special follow-up is done. recentKills_ goes on, and must
  // hold this kill before NContinueKillProcess judges it.
  if (!specialFollowUpDone_) pushKill(killList_, npc);
  pushKill(recentKills_, npc);
  s.addEphemeralEvent(new EvtOnRefreshKillListParam(s.currentTime()));
  NContinueKillProcess(s, npc);
}

bool LionBook::isThreeKilled(const State& s, uint32_t npcId) const {
  const BattleCore* owner = s.owner();
  return owner != nullptr && owner->isCommMonster(npcId) && threeKilled(recentKills_, npcId);
}

std::vector<int> LionBook::getKillList() const {
  // Copied back to front, so the last entry of killList_ comes first.
  return std::vector<int>(killList_.rbegin(), killList_.rend());
}

bool LionBook::hasMonster(const State& s) const {
  // A boss still counting down counts as present, so the field does not read as cleared while it
  // is on its way.
  if (pendingBoss_ != 0) return true;
  for (const auto& [id, e] : s.getEntities()) {
    Unit* u = e != nullptr ? e->asUnit() : nullptr;
    if (u != nullptr && u->props() != nullptr && u->props()->curHp() > 0 && u->isMonster() &&
        !u->isFakeUnit()) {
      return true;
    }
  }
  return false;
}

}  // namespace zelkbattle
