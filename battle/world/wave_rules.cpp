/*
 * Turns condition and slot texts into plain values, and works out timing, positions, weighted
 * picks and kill streaks from its arguments alone. A Timer condition's `waitMs` is meant for
 * `waveTimerDue`, and a value drawn against `librarySum` for `pickFromLibrary`. Lasting state
 * stays with the caller: only the countdown and the kill record are changed, through references.
 */
#include "battle/world/wave_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "battle/config/config_json.h"
#include "battle/support/saturating.h"

namespace zelkbattle {

WaveCondition parseWaveCondition(const std::string& cond) {
  // Read every step for every wave: the first three tokens are all that
  // decide, taken without building a list.
  int32_t tokens[3] = {0, 0, 0};
  int count = 0;
  size_t i = 0;
  while (i < cond.size()) {
    // Empty pieces are skipped without being counted, so "|2||3000" still reads as a 3000 ms
    // timer.
    if (cond[i] == '|') {
      ++i;
      continue;
    }
    const size_t end = std::min(cond.find('|', i), cond.size());
    if (count < 3) tokens[count] = stringToInt(cond.substr(i, end - i));
    // Counts past the stored three, because "2|3000|7" must fail the exact two-token test and
    // become Always.
    ++count;
    i = end;
  }
  WaveCondition c;
  if (count == 0) return c;  // the default 5000 ms timer
  if (tokens[0] == 1) {
    c.kind = WaveCondition::Kind::WipeOut;
  } else if (tokens[0] == 2 && count == 2) {
    c.kind = WaveCondition::Kind::Timer;
    c.waitMs = tokens[1];
  } else {
    c.kind = WaveCondition::Kind::Always;
  }
  return c;
}

bool waveTimerDue(int now, int lastSpawnTime, int waitMs) {
  // Widened before subtracting, so distant times cannot overflow int.
  return static_cast<long long>(now) - lastSpawnTime >= waitMs;
}

bool refreshBattleDue(bool wavesEnabled, bool waveWaiting, int enemiesAlive,
                      int now, int refreshTime) {
  if (wavesEnabled && !waveWaiting && enemiesAlive == 0) return true;
  return static_cast<long long>(now) >= static_cast<long long>(refreshTime) - 5000;
}

int formationSlotPosition(int mapX, int pos, int slotCount, int slot,
                          int space, int faceDir) {
  // With an even count the line sits off centre: 4 slots give offsets -2 to 1, 5 slots give -2 to
  // 2.
  const float half = std::floor(static_cast<float>(slotCount) * 0.5f);
  const float v = static_cast<float>(static_cast<int64_t>(mapX) - pos) +
                  (static_cast<float>(slot) - half) * static_cast<float>(space);
  int x = sat::truncate(v);
  if (faceDir != 0) x = sat::sub(mapX, x);
  return x;
}

RefreshNpcChoice parseRefreshNpcChoice(const std::string& text) {
  RefreshNpcChoice out;
  const std::vector<std::string> parts = splitString(text, ";");
  if (parts.size() == 1) {
    out.singleId = stringToInt(parts[0]);
    return out;
  }
  out.single = false;
  for (const std::string& p : parts) {
    const std::vector<int32_t> nums = splitToInts(p, "|");
    // Skipping the whole piece keeps `npcIds` and `weights` index-aligned.
    if (nums.size() < 2) {
      ++out.badPieces;
      continue;
    }
    out.npcIds.push_back(nums[0]);
    out.weights.push_back(nums[1]);
  }
  int64_t total = 0;
  for (int w : out.weights) {
    total += w;
    // Tested on each running total, so a later negative weight does not clear the flag.
    if (total > INT32_MAX || total < INT32_MIN) out.weightsOverflow = true;
  }
  return out;
}

int librarySum(const MonsterLib& lib) {
  int64_t total = 0;
  for (const auto& kv : lib) total += kv.second.weight;
  return static_cast<int>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

uint32_t pickFromLibrary(const MonsterLib& lib, int r) {
  int64_t sum = 0;
  for (const auto& kv : lib) {
    sum += kv.second.weight;
    // With weights 10 and 30, r = 10 picks the first entry and r = 11 the second.
    if (sum >= r) return kv.second.npcId;
  }
  return 0;
}

bool stepBossCountdown(uint32_t& countdown, int dt) {
  // A step that lands exactly on 0 still returns false: 3000 ms at 50 ms a step is due on the 61st
  // call. A negative `dt` makes it due at once.
  if (dt >= 0 && static_cast<uint32_t>(dt) <= countdown) {
    countdown -= static_cast<uint32_t>(dt);
    return false;
  }
  countdown = 0;
  return true;
}

int trailingKills(const KillRecord& kills, uint32_t npcId) {
  int n = 0;
  for (auto it = kills.rbegin(); it != kills.rend() && *it == npcId; ++it) ++n;
  return n;
}

bool threeKilled(const KillRecord& recentKills, uint32_t npcId) {
  if (recentKills.size() < 3) return false;
  // The front three are the newest only because `pushKill` caps the record at three.
  auto it = recentKills.begin();
  for (int i = 0; i < 3; ++i, ++it) {
    if (*it != npcId) return false;
  }
  return true;
}

void pushKill(KillRecord& kills, uint32_t npcId) {
  kills.push_back(npcId);
  if (kills.size() > 3) kills.pop_front();
}

}  // namespace zelkbattle
