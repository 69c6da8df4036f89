#include "battle/support/func_time.h"

#include <sys/time.h>

#include <cstdio>

namespace zelkbattle {

namespace {

// Seconds * 1000 + microseconds / 1000 in 32-bit arithmetic: the value wraps,
// but the difference of two readings stays right over any scope worth timing.
int32_t wallClockMs() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  const uint32_t ms = static_cast<uint32_t>(tv.tv_sec) * 1000u + static_cast<uint32_t>(tv.tv_usec / 1000);
  return static_cast<int32_t>(ms);
}

}  // namespace

FuncTime::FuncTime() { begin(); }

FuncTime::FuncTime(const std::string& label, unsigned long threshold) : label_(label), threshold_(threshold) {
  begin();
}

FuncTime::~FuncTime() { end(label_); }

void FuncTime::begin() { start_ = wallClockMs(); }

int FuncTime::end(const std::string& label) {
  if (label.empty()) return 0;
  const int elapsed = static_cast<int>(static_cast<uint32_t>(wallClockMs()) - static_cast<uint32_t>(start_));
  if (static_cast<unsigned long>(elapsed) >= threshold_) {
    std::printf("[FuncTime] run %s use %d ms\n", label.c_str(), elapsed);
  }
  return elapsed;
}

}  // namespace zelkbattle
