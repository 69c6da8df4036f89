// Public: `UnitAI`, the driver's AI object. Decides commands for NPCs and
// partners (inside each unit's update, drawing from the state's generator)
// and for auto-battling players (the server-side auto play).
//
// Its own generator is seeded from the wall clock and is the one source of
// randomness outside the world state; it never feeds the simulation
// directly. The decisions themselves arrive with the AI rules: until then
// every AI call appends no command.
#pragma once

#include <list>

#include "battle/random.h"

namespace zelkbattle {

class BattleCore;
class Command;
class State;
class Unit;

class UnitAI {
 public:
  explicit UnitAI(BattleCore* core);
  virtual ~UnitAI() = default;
  static void release(UnitAI* ai) { delete ai; }

  void npcAI(int now, State* state, Random& random, Unit* unit, std::list<Command*>& out);
  void partnerAI(int now, State* state, Random& random, Unit* unit, std::list<Command*>& out);
  void roleAI(int now, State* state, Random& random, Unit* unit, std::list<Command*>& out);

  BattleCore* core() const { return core_; }
  Random& random() { return random_; }

 private:
  BattleCore* core_;
  Random random_;
};

}  // namespace zelkbattle
