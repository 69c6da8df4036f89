// Public: a short readable account of a battle's fight for `zelk-battle run
// --summary`: who hit whom (hits, damage, criticals and misses per pair of
// units) and who died when and by whose hand, gathered from the event
// records the progress calls hand back.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zelkbattle {
class EmitParam;
class State;
}  // namespace zelkbattle

namespace zelktool {

class FightSummary {
 public:
  // The records of one progress call and the State they came with: it names
  // the units' teams and says who is dead after the call; a unit that is
  // dead (or gone) after a call died by the last blow it took in it.
  void add(const std::vector<zelkbattle::EmitParam*>& events, const zelkbattle::State* state);
  // The account, one line per pair and per death, in the order of unit ids
  // and of time.
  std::string text() const;

 private:
  struct Pair {
    int hits = 0, misses = 0, criticals = 0;
    long long damage = 0;
  };
  struct Death {
    int time, unitId, killerId;
  };
  void noteTeam(int unitId, const zelkbattle::State* state);
  std::string name(int unitId) const;

  std::map<std::pair<int, int>, Pair> pairs_;
  std::vector<Death> deaths_;
  std::map<int, int> teams_;
  std::map<int, int> dead_;  // unit id -> 1 while it is counted dead
};

}  // namespace zelktool
