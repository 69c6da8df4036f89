// Public: `BattleSpawner`, the one place where a description record becomes
// a live unit: the starting units, a wave spawn, the weighted npc-id pick,
// summons and summoned clones, transformations, client-side monsters, the
// refresh position and the switch of bots to auto battle.
//
// These are operations of the battle driver; the spawner holds nothing but
// the driver it acts for, so `BattleSpawner(core).op(...)` is the driver's
// `op`. Every operation acts on a given State, files units there with
// `State::addEntity` (the next entity id of that State) and draws only from
// that State's generator, so a re-simulated step spawns exactly the same.
// Single-threaded; the unit walks reuse one function-local vector each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace battle2 {
class Unit;
}

namespace zelkbattle {

class BattleCore;
class State;
class Unit;

class BattleSpawner {
 public:
  explicit BattleSpawner(BattleCore& core) : core_(core) {}

  // The description's `units`, created in order; their entity ids.
  std::vector<int> createUnitsByDesc(State* s);
  // One wave of the next-NPC table: 1 when a unit was created. An index
  // outside the table creates nothing.
  int refreshNextNpcsByIndex(State* s, int index, int faceDir, int teamId);
  // One npc id, or a weighted pick from "id|weight;id|weight"; 0 when the
  // text names no valid id.
  int randRefreshNpcId(State* s, std::string text);
  std::vector<int> getSummonGroup(int groupId);
  int summonUnitById(State* s, int npcId, int location, int faceDir, int teamId,
                     int summonerId, int liveTime, const std::string& initScript);
  int summonUnitCloneById(State* s, int sourceId, int location, int faceDir,
                          int summonerId, int liveTime, const std::string& initScript);
  int transformUnitByNpcId(State* s, Unit* u, int npcId, bool keepHpShare, int hp10k, int phase);
  int transformUnitByUnitModelId(State* s, Unit* u, int unitModelId, bool keepHpShare,
                                 int hp10k, int phase);
  void addClientMonster(State* s, uint32_t npcId, int pos);
  int calcRefreshPos(State* s, int teamId);
  void enableBots();

 private:
  // A unit from `rec` in `s` through the object factory; null when none.
  Unit* createUnit(State* s, const battle2::Unit& rec);
  // The record's properties after the summoner's battle-script function.
  void applyInitScript(const std::string& initScript, Unit* from, battle2::Unit& rec);

  BattleCore& core_;
};

}  // namespace zelkbattle
