/*
 * Turns wave and refresh settings from text into plain values, and answers the timing, placement,
 * weighted choice and kill-streak questions around them. The functions keep no state: the boss
 * countdown and the kill list belong to the caller and are changed through references. Weighted
 * picks take a number already drawn, so equal inputs give equal results.
 */
#include "battle/wave_rules.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace zelkbattle {
namespace {

// The leading decimal integer as atoi reads it, saturated instead of
// undefined on overflow (server text is outside input).
int leadingInt(const std::string& s) {
  if (s.empty()) return 0;
  // On overflow strtoll stops at the long long limits, so the checks below also catch longer
  // numbers; text without a leading number gives 0.
  long long v = std::strtoll(s.c_str(), nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Pieces between separators; runs of separators give no empty piece.
std::vector<std::string> pieces(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

std::vector<int> ints(const std::string& s, char sep) {
  std::vector<int> out;
  for (const std::string& p : pieces(s, sep)) out.push_back(leadingInt(p));
  return out;
}

}  // namespace

WaveCondition parseWaveCondition(const std::string& cond) {
  const std::vector<int> tokens = ints(cond, '|');
  WaveCondition c;
  if (tokens.empty()) return c;  // the default 5000 ms timer
  if (tokens[0] == 1) {
    c.kind = WaveCondition::Kind::WipeOut;
  } else if (tokens[0] == 2 && tokens.size() == 2) {
    c.kind = WaveCondition::Kind::Timer;
    c.waitMs = tokens[1];
  } else {
    // A timer without exactly one value lands here too: "2" is Always, while "2|3000" waits 3000
    // ms.
    c.kind = WaveCondition::Kind::Always;
  }
  return c;
}

bool waveTimerDue(int now, int lastSpawnTime, int waitMs) {
  return static_cast<long long>(now) - lastSpawnTime >= waitMs;
}

bool refreshBattleDue(bool wavesEnabled, bool waveWaiting, int enemiesAlive,
                      int now, int refreshTime) {
  if (wavesEnabled && !waveWaiting && enemiesAlive == 0) return true;
  return static_cast<long long>(now) >= static_cast<long long>(refreshTime) - 5000;
}

int formationSlotPosition(int mapX, int pos, int slotCount, int slot,
                          int space, int faceDir) {
  const float half = std::floor(static_cast<float>(slotCount) * 0.5f);
  const float v = static_cast<float>(mapX - pos) +
                  (static_cast<float>(slot) - half) * static_cast<float>(space);
  int x = static_cast<int>(v);
  // Mirrors the slot across the map: with mapX 1000, pos 200, five slots and space 50, slot 0 is
  // at 700, or 300 when mirrored.
  if (faceDir != 0) x = mapX - x;
  return x;
}

RefreshNpcSpec parseRefreshNpcSpec(const std::string& spec) {
  RefreshNpcSpec out;
  const std::vector<std::string> parts = pieces(spec, ';');
  // Empty pieces are dropped, so "101;" is still a single id; an empty spec goes on to give empty
  // lists with `single` false.
  if (parts.size() == 1) {
    out.singleId = leadingInt(parts[0]);
    return out;
  }
  out.single = false;
  for (const std::string& p : parts) {
    const std::vector<int> nums = ints(p, '|');
    if (nums.size() < 2) {
      ++out.badPieces;
      continue;
    }
    out.npcIds.push_back(nums[0]);
    out.weights.push_back(nums[1]);
  }
  return out;
}

int weightSum(const std::vector<int>& weights) {
  int total = 0;
  for (int w : weights) total += w;
  return total;
}

// Expects r from 0 to the weight sum minus 1: with weights 3 and 2, r = 2 gives index 0 and r = 3
// gives 1. An empty list also returns 0, so check for it before indexing.
int weightedIndex(const std::vector<int>& weights, int r) {
  for (size_t i = 0; i < weights.size(); ++i) {
    r -= weights[i];
    if (r < 0) return static_cast<int>(i);
  }
  return 0;
}

int librarySum(const LionLibrary& lib) {
  int total = 0;
  for (const auto& kv : lib) total += kv.second.weight;
  return total;
}

// Unlike `weightedIndex`, r counts from 1 to the sum: with weights 3 and 2, r = 3 still takes the
// first entry.
uint32_t pickFromLibrary(const LionLibrary& lib, int r) {
  int sum = 0;
  for (const auto& kv : lib) {
    sum += kv.second.weight;
    if (sum >= r) return kv.second.npcId;
  }
  return 0;
}

bool stepBossCountdown(uint32_t& countdown, int dt) {
  if (dt >= 0 && static_cast<uint32_t>(dt) <= countdown) {
    // Landing exactly on 0 is not yet due: from 100 in steps of 50, the third call returns true.
    countdown -= static_cast<uint32_t>(dt);
    return false;
  }
  countdown = 0;
  return true;
}

int trailingKills(const std::list<uint32_t>& kills, uint32_t npcId) {
  int n = 0;
  for (auto it = kills.rbegin(); it != kills.rend() && *it == npcId; ++it) ++n;
  return n;
}

bool threeKilled(const std::list<uint32_t>& recentKills, uint32_t npcId) {
  if (recentKills.size() < 3) return false;
  auto it = recentKills.begin();
  for (int i = 0; i < 3; ++i, ++it) {
    if (*it != npcId) return false;
  }
  return true;
}

void pushKill(std::list<uint32_t>& kills, uint32_t npcId) {
  kills.push_back(npcId);
  if (kills.size() > 3) kills.pop_front();
}

}  // namespace zelkbattle
