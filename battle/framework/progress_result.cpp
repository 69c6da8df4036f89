/*
 * Fills and empties a progress result, which owns its event records and deletes them on clear or
 * destruction.
 */
#include "battle/framework/progress_result.h"

namespace zelkbattle {

uint32_t ProgressResult::eventEpoch = 0;

void deleteEvents(std::vector<EmitParam*>& events) {
  if (!events.empty()) ++ProgressResult::eventEpoch;
  for (EmitParam* e : events) delete e;
  events.clear();
}

ProgressResult::~ProgressResult() { deleteEvents(events); }

void ProgressResult::clear() {
  accumulator = 0;
  finished = false;
  deleteEvents(events);
  battleResult.wonTeamId = 0;
  battleResult.kills.clear();
  finishedReason = 0;
}

void ProgressResult::fill(State* s, const std::vector<EmitParam*>& evts, int acc, bool fin, int reason,
                          bool fastForward, bool rewind) {
  state = s;
  // Only the pointers are copied: the records now belong to this result, and any still listed here
  // would leak, hence the clear beforehand.
  events = evts;
  accumulator = acc;
  finished = fin;
  finishedReason = reason;
  isFastForward = fastForward;
  isRewind = rewind;
}

}  // namespace zelkbattle
