/*
 * Reads time through one replaceable process-wide function pointer, with null standing for the
 * steady clock.
 */
#include "rnet/session_clock.h"

#include <atomic>
#include <chrono>

namespace rnet {
namespace {
std::atomic<SessionClockFn> g_clock{nullptr};
}

int64_t steady_clock_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t session_clock_now() {
  // Loaded once, so the pointer tested is the one called despite a concurrent store.
  SessionClockFn fn = g_clock.load(std::memory_order_relaxed);
  return fn ? fn() : steady_clock_ns();
}

void set_session_clock(SessionClockFn now) { g_clock.store(now, std::memory_order_relaxed); }

}  // namespace rnet
