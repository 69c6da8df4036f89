// Public: the driver-level records that must follow a rewind.
//
// The battle driver keeps a few records of its own (whether and why the
// battle ended, the winning team, the kill list, the time added to the battle
// length, the wave tables in use). A rewind must restore them exactly as
// they were at the time rewound to, or a re-simulated battle would end
// differently from one that received its commands in time. They are
// therefore stored in every world state and copied by `State::cloneNext`;
// the driver reads and writes the copy of the state being stepped (or the
// newest state between steps).
//
// The lists are shared, immutable once published: a step copies pointers,
// and only the rare change (a kill, a refresh battle loading its waves)
// builds a new list. So the per-step copy allocates nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "battle/framework/battle_statistics.h"
#include "proto/battle2.pb.h"

namespace zelkbattle {

struct WaveTables {
  std::vector<battle2::NextRefreshNpc> nextNpcs;
  std::vector<battle2::Formation> formations;
  std::vector<battle2::Unit> refreshUnits;
};

struct DriverRecord {
  bool finished = false;
  int32_t finishReason = 0;
  int32_t wonTeamId = 0;
  uint32_t addedGameLength = 0;  // ms added to the description's battle time
  bool hasNextNpcs = false;
  std::shared_ptr<const std::vector<KilledUnit>> killedUnits;
  std::shared_ptr<const WaveTables> waves;

  const std::vector<KilledUnit>& kills() const;
  const WaveTables& waveTables() const;
  void addKilledUnit(const KilledUnit& unit);
  WaveTables& mutableWaves();  // copies the shared tables before a change
};

}  // namespace zelkbattle
