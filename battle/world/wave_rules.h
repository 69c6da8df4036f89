// Internal: the table logic of waves, refresh battles and lion-mode summons,
// kept apart from the world state so that each rule can be checked on plain
// numbers. Every function here is pure: the caller does the draws on the
// state's generator and passes the drawn values in, so the number and order
// of draws stays visible at the call site (it is part of the contract with
// the server).
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "battle/config/config_ai.h"
#include "battle/support/step_allocator.h"

namespace zelkbattle {

// When a wave may spawn again, read from its "|"-separated condition text.
struct WaveCondition {
  enum class Kind {
    Timer,    // wait `waitMs` since the wave's last spawn
    WipeOut,  // the side opposing team 1 has no living unit (buildings count)
    Always,
  };
  Kind kind = Kind::Timer;
  int waitMs = 5000;
};

// Empty text: the default 5000 ms timer. "1...": wipe-out. Exactly "2|t": a
// t ms timer. Anything else, "2" alone included, holds at once.
WaveCondition parseWaveCondition(const std::string& cond);

// Whether a timer condition is due: now - lastSpawn >= wait.
bool waveTimerDue(int now, int lastSpawnTime, int waitMs);

// A refresh battle replaces the waves when the current waves are exhausted
// and the enemy is wiped out, or at the latest 5000 ms before its time.
bool refreshBattleDue(bool wavesEnabled, bool waveWaiting, int enemiesAlive,
                      int now, int refreshTime);

// The battle-line position of slot `slot` of an `slotCount`-slot formation
// placed `pos` in from the far end of a `mapX` line. The arithmetic is the
// server's single-precision expression, truncated toward zero, mirrored for
// a team that faces the other way.
int formationSlotPosition(int mapX, int pos, int slotCount, int slot,
                          int space, int faceDir);

// A wave slot text: one npc id, or weighted pieces "id|weight;id|weight".
struct RefreshNpcChoice {
  bool single = true;                // no draw: `singleId` is the answer
  int singleId = 0;
  std::vector<int> npcIds;           // weighted alternatives, in text order
  std::vector<int> weights;
  int badPieces = 0;                 // pieces without both an id and a weight
  bool weightsOverflow = false;      // the weights do not add up within 32 bits
};
RefreshNpcChoice parseRefreshNpcChoice(const std::string& text);

// The library's total weight, saturated to the int range.
int librarySum(const MonsterLib& lib);

// Walk `lib` in key order summing weights; the first entry whose running sum
// reaches `r` is picked. 0 when none reaches it (r above the library's own
// total, or weights that are not positive).
uint32_t pickFromLibrary(const MonsterLib& lib, int r);

// Advance a pending boss countdown by one step of `dt` ms. True when the boss
// is due now (the countdown is then 0).
bool stepBossCountdown(uint32_t& countdown, int dt);

// A lion-mode kill record: npc ids, oldest first, at most three. Copied with
// its world state every step.
using KillRecord = StepList<uint32_t>;

// How many of the newest entries (from the back) equal `npcId` in a row.
int trailingKills(const KillRecord& kills, uint32_t npcId);

// The three newest kills, read from the front, are all `npcId`.
bool threeKilled(const KillRecord& recentKills, uint32_t npcId);

// Append to a kill record that keeps at most three entries.
void pushKill(KillRecord& kills, uint32_t npcId);

}  // namespace zelkbattle
