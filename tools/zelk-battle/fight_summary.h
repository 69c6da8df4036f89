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
  // The account of the battle up to its end at `endMs` (its frame count in
  // steps), one line per pair and per death, in the order of unit ids and of
  // time. The calls go on past the end until the driver reports the battle
  // finished, and the units fight on in those steps: their hits and deaths
  // are not the battle's, the result already stands.
  std::string text(int endMs) const;

 private:
  struct Hit {
    int time, casterId, targetId;
    long long damage;
    bool critical, miss;
  };
  struct Death {
    int time, unitId, killerId;
  };
  void noteTeam(int unitId, const zelkbattle::State* state);
  std::string name(int unitId) const;

  std::vector<Hit> hits_;
  std::vector<Death> deaths_;
  std::map<int, int> teams_;
  std::map<int, std::string> npcNames_;  // unit id -> its NPC's name in the configuration
  std::map<int, int> dead_;  // unit id -> 1 while it is counted dead
};

}  // namespace zelktool
