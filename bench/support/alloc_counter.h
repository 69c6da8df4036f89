// Internal to the benchmarks: a count of this program's heap allocations.
//
// Linking `bench_support` replaces the global operator new/delete with
// counting versions, so a benchmark reads allocations per operation as the
// difference of two counts around the work.
#pragma once

#include <cstdint>

namespace zelkbench {

// operator new calls made by this program so far, on every thread.
uint64_t allocationCount();

}  // namespace zelkbench
