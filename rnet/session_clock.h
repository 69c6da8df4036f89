// Public: the clock the keep-alive checks read.
//
// Sessions stamp their last send and last receive with this clock and the
// keep-alive sweep compares against it, in steady-clock nanoseconds. Tests
// replace it to move time forward by whole seconds without waiting; the
// sweep itself still runs on the I/O thread's one-second timer.
#pragma once

#include <cstdint>

namespace rnet {

using SessionClockFn = int64_t (*)();

// The monotonic clock in nanoseconds.
int64_t steady_clock_ns();
// The clock in force: steady_clock_ns unless replaced.
int64_t session_clock_now();
// Replaces the clock; nullptr restores the steady clock. Set it only while
// no poll runs (it is read on the I/O threads without a lock).
void set_session_clock(SessionClockFn now);

}  // namespace rnet
