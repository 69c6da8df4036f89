// Public: `KofBook`, the round bookkeeping of a battle in which each team
// fields one player unit at a time, and the operations that start, judge and
// end its rounds.
//
// A plain value that a State holds and copies into the next step, so a
// rewind restores the round exactly. The driver's end check calls the
// operations once per step (start delay, round time, judging, pause, next
// round); a team's line-up is the subsequence of the description's
// `kofUnits` of that team, in order.
#pragma once

#include <cstdint>
#include <map>

#include "battle/framework/fields.h"

namespace zelkbattle {

class State;

using KofUnitIndex = std::map<int, int>;  // team -> line-up entries brought in

// The book's values, copied whole into the next State (see
// battle/framework/fields.h).
#define ZELK_KOF_BOOK_FIELDS(X) \
  X(int32_t, roundCount_, 0)    \
  X(int32_t, timeLeft_, 0)      \
  X(int32_t, winner_, 0) /* 0 while the round runs, and for a draw */ \
  X(int32_t, startDelay_, 0)    \
  X(int32_t, lastWinner_, 0)    \
  X(int32_t, pause_, 0)         \
  X(KofUnitIndex, unitIndex_, )

struct KofBookFields {
  ZELK_FIELDS(ZELK_KOF_BOOK_FIELDS)
};

class KofBook : private KofBookFields {
 public:
  // ---- timing ----
  bool isFirstKofRound() const { return roundCount_ == 0; }
  int getKofRoundCount() const { return roundCount_; }
  int getKofRoundStartDelay() const { return startDelay_; }
  // Adds dt; the step in which the round opens announces "on-round-start".
  void updateKofRoundStartDelay(State& s, int dt);
  bool isKofRoundStarted() const;
  int getKofRoundLeftTime() const { return timeLeft_; }
  void updateKofRoundTime(int dt);
  int getKofRoundPause() const { return pause_; }
  void updateKofRoundSpaceTime(int dt);
  bool isKofRoundSpaceEnd() const { return pause_ == 0; }
  int getKofRoundWinTeamId() const { return winner_; }
  int getKofLastRoundWinTeamId() const { return lastWinner_; }
  int getKofIndexByTeam(int teamId) const;
  // The driver enters 0 for every team at set-up.
  std::map<int, int>& kofUnitIndex() { return unitIndex_; }

  // ---- judging ----
  std::map<int, int> getKofAliveTeams(State& s) const;
  bool isKofLeftOneTeamAlive(State& s) const;
  bool checkKofRoundEnd(State& s) const;
  void endCurKofRound(State& s);
  bool hasLeftKofUnitByTeamId(const State& s, int teamId) const;
  bool hasNextKofRound(State& s) const;
  // Per hundred: the fighter's hp plus 100 per entry not yet brought in.
  int getKofTeamLeftHpPercent(State& s, int teamId) const;
  int getKofWonTeamId(State& s) const;

  // ---- changing units ----
  void resetKofUnits(State& s, int teamId);
  void replaceKofUnits(State& s, int teamId);
  void startNewKofRound(State& s);

  using KofBookFields::forEachField;
};

}  // namespace zelkbattle
