// Public: `BattleBuff`, a battle-wide buff of the description, and the
// factory that would turn it into a unit's buff. Fixed at set-up; not part
// of any world state.
#pragma once

#include <vector>

#include "proto/battle2.pb.h"

namespace zelkbattle {

class Buff;
class State;
class Unit;

class BattleBuff {
 public:
  explicit BattleBuff(const battle2::BattleBuff& record) { record_.CopyFrom(record); }
  virtual ~BattleBuff() = default;

  int buffId() const { return record_.buffid(); }
  int level() const { return record_.level(); }
  std::vector<int> pars() const { return std::vector<int>(record_.pars().begin(), record_.pars().end()); }
  bool hasTargetType(int type) const;
  bool isTargetNpc() const { return hasTargetType(1); }
  bool isTargetBoss() const { return hasTargetType(2); }
  bool isTargetSummon() const { return hasTargetType(3); }
  bool isTargetPlayer() const { return hasTargetType(4); }
  bool canAddBuff(Unit* unit) const;

 private:
  battle2::BattleBuff record_;
};

// The battle buffs of a description never become buffs of a unit: this
// answers null in every case, as the server's rules do.
Buff* generateBuffFromBattleBuff(State* state, const BattleBuff* battleBuff, Unit* unit);

}  // namespace zelkbattle
