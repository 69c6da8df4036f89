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
#include "battle/framework/fields.h"
#include "proto/battle2.pb.h"

namespace zelkbattle {

using NextNpcsTable = std::vector<battle2::NextRefreshNpc>;
using FormationsTable = std::vector<battle2::Formation>;
using RefreshUnitsTable = std::vector<battle2::Unit>;

#define ZELK_WAVE_TABLES_FIELDS(X)  \
  X(NextNpcsTable, nextNpcs, )      \
  X(FormationsTable, formations, )  \
  X(RefreshUnitsTable, refreshUnits, )

struct WaveTables {
  ZELK_FIELDS(ZELK_WAVE_TABLES_FIELDS)
};

using SharedKills = std::shared_ptr<const std::vector<KilledUnit>>;
using SharedWaveTables = std::shared_ptr<const WaveTables>;

// Copied whole into the next State (see battle/framework/fields.h).
#define ZELK_DRIVER_RECORD_FIELDS(X)                                               \
  X(bool, finished, false)                                                         \
  X(int32_t, finishReason, 0)                                                      \
  X(int32_t, wonTeamId, 0)                                                         \
  X(uint32_t, addedGameLength, 0) /* ms added to the description's battle time */ \
  X(bool, hasNextNpcs, false)                                                      \
  X(SharedKills, killedUnits, )                                                    \
  X(SharedWaveTables, waves, )

struct DriverRecord {
  ZELK_FIELDS(ZELK_DRIVER_RECORD_FIELDS)

  const std::vector<KilledUnit>& kills() const;
  const WaveTables& waveTables() const;
  void addKilledUnit(const KilledUnit& unit);
  WaveTables& mutableWaves();  // copies the shared tables before a change
};

}  // namespace zelkbattle
