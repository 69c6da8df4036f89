// The world state's unit queries, bulk operations, revive rules, MVP choice
// and AI scheduling. Every walk is in ascending entity id.
#include <algorithm>

#include "battle/config/battle_config.h"
#include "battle/framework/entity.h"
#include "battle/support/logger.h"
#include "battle/support/saturating.h"
#include "battle/world/battle_core.h"
#include "battle/world/state.h"
#include "battle/world/trigger.h"
#include "battle/world/unit.h"
#include "battle/world/unit_ai.h"

namespace zelkbattle {

namespace {

// Hit points alone decide: 1 is alive, 0 or less is dead, so every unit falls in exactly one of
// the two. Neither helper checks for a null unit or null props.
bool alive(Unit* u) { return u->props()->curHp() > 0; }
bool dead(Unit* u) { return u->props()->curHp() < 1; }

}  // namespace

// Clears out first, then keeps entries that both report the unit kind and convert to a Unit. The
// queries below rely on this: none of their pointers is null.
void State::getUnits(std::vector<Unit*>& out) const {
  out.clear();
  for (const auto& entry : entities_) {
    Entity* e = entry.second;
    if (!e || e->kind() != EntityKind_Unit) continue;
    if (Unit* u = e->asUnit()) out.push_back(u);
  }
}

// Appends to out without clearing it, unlike getUnits, as do the other queries that fill a
// caller's vector. out must not be scratch_units_ itself, since pushing to it during the walk
// would invalidate the loop.
void State::getAliveUnits(std::vector<Unit*>& out) const {
  getUnits(scratch_units_);
  for (Unit* u : scratch_units_) {
    if (alive(u)) out.push_back(u);
  }
}

void State::getDeadUnits(std::vector<Unit*>& out, int teamId) const {
  getUnits(scratch_units_);
  for (Unit* u : scratch_units_) {
    if (dead(u) && u->teamId() == teamId) out.push_back(u);
  }
}

// Returns true when the team has no living player unit, which includes a team with no player units
// at all. Callers tell the two apart by whether out received anything, as forceRevive does.
bool State::getAllDeadPlayerUnitsByTeamId(std::vector<Unit*>& out, int teamId) const {
  getUnits(scratch_units_);
  bool noneAlive = true;
  for (Unit* u : scratch_units_) {
    if (u->teamId() != teamId || !u->isP()) continue;
    if (dead(u)) {
      out.push_back(u);
    } else {
      noneAlive = false;
    }
  }
  return noneAlive;
}

void State::getNpcByNpcId(int npcId, std::vector<Unit*>& out) const {
  getUnits(scratch_units_);
  for (Unit* u : scratch_units_) {
    if (u->npcId() == npcId) out.push_back(u);
  }
}

void State::getAliveNpcs(int npcId, std::vector<Unit*>& out) const {
  getUnits(scratch_units_);
  for (Unit* u : scratch_units_) {
    if (u->npcId() == npcId && alive(u)) out.push_back(u);
  }
}

void State::getNpcsByNpcGroup(int group, std::vector<Unit*>& out) const {
  getUnits(scratch_units_);
  for (Unit* u : scratch_units_) {
    if (u->isNpc() && u->hasGroup(group)) out.push_back(u);
  }
}

void State::getNpcsByNpcGroupAndSummonerId(int group, std::vector<Unit*>& out, int summonerId) const {
  getUnits(scratch_units_);
  for (Unit* u : scratch_units_) {
    if (u->isNpc() && u->hasGroup(group) && u->getSummonerId() == summonerId) out.push_back(u);
  }
}

void State::getSummonsByTeamId(int teamId, std::vector<Unit*>& out) const {
  getUnits(scratch_units_);
  for (Unit* u : scratch_units_) {
    if (u->teamId() == teamId && u->isSummon() && alive(u)) out.push_back(u);
  }
}

void State::getFoeSummons(int teamId, std::vector<Unit*>& out) { getSummonsByTeamId(getOtherTeamId(teamId), out); }

void State::getUnitsWithBuffTag(std::vector<Unit*>& out, int sub, int tag, int excludeId) const {
  getUnits(scratch_units_);
  for (Unit* u : scratch_units_) {
    if (!alive(u) || !u->hasBuffTag(tag, sub)) continue;
    // An excludeId of 0 excludes nobody.
    if (excludeId != 0 && u->getId() == excludeId) continue;
    out.push_back(u);
  }
}

void State::getUnitsWithBlock(std::vector<Unit*>& out) const {
  getUnits(scratch_units_);
  for (Unit* u : scratch_units_) {
    // Either sign of blocking is enough, and hit points are not looked at, so dead units can be
    // listed too.
    if (u->getBlockType() != BlockType_None || u->hasBuffTag(1024, 0)) out.push_back(u);
  }
}

void State::getUnitsIntersectWithPoint(std::vector<Unit*>& out, int x) const {
  getUnits(scratch_units_);
  for (Unit* u : scratch_units_) {
    const int r = u->rangeCollision();
    // The edge counts as a hit: a unit at 100 with a collision range of 50 matches x from 50 to
    // 150.
    if (sat::distance(u->pos(), x) <= r) out.push_back(u);
  }
}

void State::getFoeUnitsWithProjectileBlock(int teamId, std::vector<Unit*>& out) {
  // Resolved before the walk because getOtherTeamId may refill scratch_units_, which would break a
  // loop already running over it.
  const int other = getOtherTeamId(teamId);
  getUnits(scratch_units_);
  for (Unit* u : scratch_units_) {
    if (u->teamId() == other && u->getProjectileBlockType() == ProjectileBlockType_FOE) out.push_back(u);
  }
}

void State::getPalUnitsWithProjectileBlock(int teamId, std::vector<Unit*>& out) const {
  getUnits(scratch_units_);
  for (Unit* u : scratch_units_) {
    if (u->teamId() == teamId && u->getProjectileBlockType() == ProjectileBlockType_PAL) out.push_back(u);
  }
}

std::vector<Unit*> State::filterUnitsByTeamId(int teamId) const {
  std::vector<Unit*> out;
  getUnits(scratch_units_);
  for (Unit* u : scratch_units_) {
    // A teamId below 1 means every team; the alive test applies either way.
    if (alive(u) && (teamId < 1 || u->teamId() == teamId)) out.push_back(u);
  }
  return out;
}

// Starts from the living units of filterUnitsByTeamId, so the dead never appear. The limit is
// strict: with hp10k 3000, a unit at 2999 is kept and one at 3000 is not.
std::vector<Unit*> State::filterUnitsByLessHP(int teamId, int hp10k) const {
  std::vector<Unit*> out;
  for (Unit* u : filterUnitsByTeamId(teamId)) {
    if (u->hpPercent10K() < hp10k) out.push_back(u);
  }
  return out;
}

// The lowest entity id wins when several units match, and a dead unit can be returned; GetAliveNpc
// is the lookup that also tests hit points.
Unit* State::getUnitByUserId(int userId) const {
  getUnits(scratch_units_);
  for (Unit* u : scratch_units_) {
    if (u->userId() == userId) return u;
  }
  return nullptr;
}

Unit* State::getUnitByNpcId(int npcId) const {
  getUnits(scratch_units_);
  for (Unit* u : scratch_units_) {
    if (u->npcId() == npcId) return u;
  }
  return nullptr;
}

Unit* State::GetAliveNpc(int npcId) const {
  getUnits(scratch_units_);
  for (Unit* u : scratch_units_) {
    if (u->npcId() == npcId && alive(u)) return u;
  }
  return nullptr;
}

int State::getAliveUnitsCountByTeamId(int teamId, bool skipBuildings) const {
  const TeamTally t = teamTally(teamId);
  return skipBuildings ? t.aliveCountedNoBuildings : t.aliveCounted;
}

int State::getOtherTeamId(int teamId) {
  // The team of the first unit (ascending id) outside teamId: with one other
  // team holding units that is the answer; with several, the walk decides.
  int other = 0;
  int others = 0;
  for (const auto& entry : team_tallies_) {
    // Teams whose tally holds no units are passed over, so an emptied team cannot be the answer.
    if (entry.first == teamId || entry.second.units < 1) continue;
    other = entry.first;
    ++others;
  }
  // The tallies settle it only for exactly one other team; with none or several, the walk below
  // decides.
  if (others == 1) return other;
  getUnits(scratch_units_);
  for (Unit* u : scratch_units_) {
    if (u->teamId() != teamId) return u->teamId();
  }
  error("not found teamId in State::getOtherTeamId");
  return 0;
}

int State::getTeamInitFaceing(int teamId) {
  getUnits(scratch_units_);
  for (Unit* u : scratch_units_) {
    if (u->teamId() == teamId) return u->getInitFace();
  }
  error("not found unit int teamId\xEF\xBC\x9A%d in State::getTeamInitFaceing", teamId);
  return 0;
}

bool State::isSinglePlayer() const {
  int players = 0;
  for (const auto& entry : entities_) {
    // Dead players count as well, so a death does not change the result.
    if (entry.second && entry.second->isP()) ++players;
  }
  return players == 1;
}

// ---- bulk operations ----

void State::cleanUnitsFlag() {
  getUnits(scratch_units_);
  for (Unit* u : scratch_units_) u->cleanFlag();
}

void State::cleanUnitsFlagOfTeam(int teamId) {
  getUnits(scratch_units_);
  for (Unit* u : scratch_units_) {
    if (u->teamId() == teamId) u->cleanFlag();
  }
}

void State::cleanUnitsFlagOfOtherTeam(int teamId) {
  getUnits(scratch_units_);
  for (Unit* u : scratch_units_) {
    if (u->teamId() != teamId) u->cleanFlag();
  }
}

void State::clearThreatOnOthers(int unitId) {
  getUnits(scratch_units_);
  for (Unit* u : scratch_units_) u->clearThreat(unitId);
}

// Picks the player unit with the highest value, over all teams when teamId is 0. With no value
// above 0 it stores id 0, replacing an earlier choice.
void State::calMvpValue(int teamId) {
  int best = 0;
  int64_t bestValue = 0;
  getUnits(scratch_units_);
  for (Unit* u : scratch_units_) {
    if (!u->isP() || (teamId != 0 && u->teamId() != teamId)) continue;
    const int64_t value = u->getUnitStat()->getMvpValue();
    // Strictly greater, so a tie keeps the lower id: values 300, 500, 500 for ids 1, 2, 3 choose
    // 2.
    if (value > bestValue) {
      bestValue = value;
      best = u->getId();
    }
  }
  setMvpUnitId(best);
}

// ---- revives ----

bool State::cmpUnitDeadTime(Unit* a, Unit* b) {
  if (!a) return b != nullptr;
  if (!b) return false;
  return a->getLastDeadTime() < b->getLastDeadTime();
}

void State::sortDeadUnit(std::vector<Unit*>& units) {
  // Stable: equal death times keep their ascending id, the same on every peer.
  std::stable_sort(units.begin(), units.end(), cmpUnitDeadTime);
}

void State::forceRevive(bool onlyWhenAllDead) {
  // The team ids are copied out first, so no iterator into left_revive_times_ is held while
  // revives are spent below.
  std::vector<int> teams;
  for (const auto& entry : left_revive_times_) {
    if (entry.second > 0) teams.push_back(entry.first);
  }
  std::vector<Unit*> deadPlayers;
  for (int team : teams) {
    deadPlayers.clear();
    const bool allDead = getAllDeadPlayerUnitsByTeamId(deadPlayers, team);
    if ((!onlyWhenAllDead || allDead) && !deadPlayers.empty()) {
      sortDeadUnit(deadPlayers);
      Unit* first = deadPlayers.front();
      // The order matters: useLeftReviveTimes comes last, so it is not called until the
      // longest-dead player has been down for 2000. A death at 5000 qualifies from 7000 on.
      if (first && time_ - first->getLastDeadTime() >= 2000 && useLeftReviveTimes(team)) {
        first->reviveSpecial(false);
        // Removed so that the bot loop below does not revive the same unit again.
        deadPlayers.erase(deadPlayers.begin());
      }
    }
    // Bots are considered whether or not the block above ran, so onlyWhenAllDead does not hold
    // them back; each waits out its own 2000.
    for (Unit* u : deadPlayers) {
      if (u && u->isBot() && time_ - u->getLastDeadTime() >= 2000) {
        useLeftReviveTimes(team);
        u->reviveSpecial(false);
      }
    }
  }
}

void State::reviveNoLimit() {
  // Stays in force without an owner, for other kinds of battle, or when the matching config is
  // null.
  int interval = 20000;
  if (owner_) {
    BattleConfig* cfg = BattleConfig::getInstance();
    if (owner_->isMeleeBattle()) {
      if (MeleeConfig* melee = cfg->getMeleeConfig()) interval = melee->reviveInterval(time_);
    } else if (owner_->isZombieBattle()) {
      if (ZombieConfig* zombie = cfg->getZombieConfig()) interval = zombie->playerReviveInterval;
    }
  }
  getUnits(scratch_units_);
  // A list of its own, because any query on this State refills scratch_units_ and reviveSpecial
  // runs inside the loop below.
  std::vector<Unit*> deadPlayers;
  for (Unit* u : scratch_units_) {
    if (u->isP() && dead(u)) deadPlayers.push_back(u);
  }
  for (Unit* u : deadPlayers) {
    const int since = time_ - u->getLastDeadTime();
    if (since < interval) {
      // With an interval of 20000, a death at 5000 seen at 12000 leaves 13000; once 20000 have
      // passed the unit revives instead.
      u->setReviveRemainTime(interval - since);
    } else {
      u->reviveSpecial(true);
    }
  }
}

// ---- AI ----

void State::unitAi(Unit* unit, UnitAI* ai, int now, std::list<Command*>& out) {
  // Players are left out here; runServerAi drives those on auto battle through roleAI.
  if (!unit || !ai || unit->isP()) return;
  if (unit->props()->curHp() <= 0) return;
  if (unit->getState() == Unit::State_None || unit->isStartState()) return;
  if (unit->isPartner()) {
    // Partners think on every call, while other units do so only when now is an exact multiple of
    // 300: at 600, but not at 650.
    ai->partnerAI(now, this, random_, unit, out);
  } else if (now % 300 == 0) {
    ai->npcAI(now, this, random_, unit, out);
  }
}

void State::runServerAi(UnitAI* ai, int now) {
  if (!ai || !owner_) return;
  // A local list rather than scratch_units_: roleAI receives this State, and any query it makes
  // would overwrite the shared one in mid-walk.
  std::vector<Unit*> units;
  getUnits(units);
  for (Unit* u : units) {
    if (owner_->isPvpBattle() && u->isAutoBattleEnable() && u->isCanShowPvpReviveUI() &&
        u->getLeftReviveTimes() > 0) {
      // The revive is queued as a command, not applied to the unit here.
      owner_->enqueue(u->makeReviveCommand(now));
    }
    if (u->isP() && u->isAutoBattleEnable() && alive(u) && u->getState() != Unit::State_None &&
        !u->isStartState()) {
      std::list<Command*> commands;
      // The AI's own generator: the server-side play must not draw from
      // the world's, which a re-simulated step would not draw again.
      ai->roleAI(now, this, ai->random(), u, commands);
      for (Command* c : commands) {
        if (!c) {
          error("State::runServerAi unit %d NULL CMD", u->getId());
          continue;
        }
        owner_->enqueue(c);
      }
    }
  }
}

// Picks an index with a chance proportional to its weight. For weights 10, 30, 60 the total is
// 100; a draw of 35 goes to 25, then to -5, and gives index 1. An empty list or a zero total gives
// 0 without drawing from random_.
int State::calcWeightN(const std::vector<int>& weights) {
  // Sums and differences wrap at 32 bits as they do on the device; in
  // unsigned arithmetic, so weights from the server cannot overflow into
  // undefined behaviour.
  uint32_t total = 0;
  for (int w : weights) total += static_cast<uint32_t>(w);
  if (total == 0) return 0;
  uint32_t r = static_cast<uint32_t>(random_.rand(0, static_cast<int>(total - 1u)));
  for (size_t i = 0; i < weights.size(); ++i) {
    r -= static_cast<uint32_t>(weights[i]);
    // Read back as signed, a remainder below zero means the draw fell within this weight. A zero
    // weight leaves r unchanged and so is not picked.
    if (static_cast<int32_t>(r) < 0) return static_cast<int>(i);
  }
  return 0;
}

// Takes n / 2 numbers from r, 3 for seven buffs and none for fewer than two. Changing that count
// would shift every later draw from the same generator.
void shuffleVector(std::vector<Buff*>& v, Random& r) {
  const int n = static_cast<int>(v.size());
  if (n <= 1) return;
  for (int i = 0; i < n / 2; ++i) std::swap(v[i], v[r.rand(n - 1)]);
}

}  // namespace zelkbattle
