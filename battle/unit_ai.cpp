/*
 * Builds the seed from wall-clock milliseconds, widened to 64 bits before the multiplication and
 * then cut to the low 32; the decision hooks have empty bodies.
 */
#include "battle/unit_ai.h"

#include <sys/time.h>

namespace zelkbattle {

UnitAI::UnitAI(BattleCore* core) : core_(core) {
  timeval tv;
  gettimeofday(&tv, nullptr);
  random_.setSeed(static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000u + tv.tv_usec / 1000));
}

void UnitAI::npcAI(int, State*, Random&, Unit*, std::list<Command*>&) {}
void UnitAI::partnerAI(int, State*, Random&, Unit*, std::list<Command*>&) {}
void UnitAI::roleAI(int, State*, Random&, Unit*, std::list<Command*>&) {}

}  // namespace zelkbattle
