// Public: the answer of one BattleCore::progress call and the outcome of the
// battle.
//
// The driver's own result is a member of the driver; the events it holds
// belong to it until the next progress call, clear or the driver's end.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/framework/battle_statistics.h"
#include "battle/framework/emit_param.h"

namespace zelkbattle {

class State;

struct BattleResult {
  int32_t wonTeamId = 0;   // 0 until the battle is reported finished
  int32_t frameCount = 0;  // number of verify values of the battle
  std::vector<KilledUnit> kills;
};

// Deletes every event through its virtual destructor and empties the list.
void deleteEvents(std::vector<EmitParam*>& events);

struct ProgressResult {
  ProgressResult() = default;
  ProgressResult(const ProgressResult&) = delete;
  ProgressResult& operator=(const ProgressResult&) = delete;
  ~ProgressResult();

  State* getState() const { return state; }
  const std::vector<EmitParam*>& getEvents() const { return events; }
  int getAccumulator() const { return accumulator; }
  bool getFinished() const { return finished; }
  int getFinishedReason() const { return finishedReason; }
  bool getIsFastForward() const { return isFastForward; }
  bool getIsRewind() const { return isRewind; }
  BattleResult& getBattleResult() { return battleResult; }
  const BattleResult& getBattleResult() const { return battleResult; }

  // Deletes the events and resets the outcome; state, the two flags and the
  // frame count stay.
  void clear();
  // Takes over the given events (a result is cleared before it is filled).
  void fill(State* state, const std::vector<EmitParam*>& events, int accumulator, bool finished,
            int finishedReason, bool isFastForward, bool isRewind);
  // Only for a result created on its own, never the driver's member.
  void release() { delete this; }
  static void release(ProgressResult* r) {
    if (r != nullptr) r->release();
  }

  // Bumped whenever any result deletes its events: a script value of an
  // event record remembers it and is refused once it has moved on.
  static uint32_t eventEpoch;

  State* state = nullptr;
  std::vector<EmitParam*> events;
  int32_t accumulator = 0;
  bool finished = false;
  int32_t finishedReason = 0;
  bool isFastForward = false;
  bool isRewind = false;
  BattleResult battleResult;
};

}  // namespace zelkbattle
