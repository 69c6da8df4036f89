#include "app/download_speed_meter.h"

#include <algorithm>

void DownloadSpeedMeter::start() {
  if (running_) return;
  running_ = true;
  samples_.clear();
  currentBytes_ = 0;
  lastBytes_ = 0;
}

void DownloadSpeedMeter::stop() {
  if (!running_) return;
  running_ = false;
  samples_.clear();
}

void DownloadSpeedMeter::advance(float dt) {
  if (!running_) return;
  countdown_ -= dt;
  if (countdown_ > 0.0f) return;
  countdown_ = 1.0f;  // the overshoot is dropped
  const uint32_t sample = currentBytes_ - lastBytes_;  // unsigned: wraps like the counter does
  lastBytes_ = currentBytes_;
  if (samples_.size() == kMaxSamples) samples_.pop_front();
  samples_.push_back(sample);
}

uint32_t DownloadSpeedMeter::bytesPerSecond() const {
  if (samples_.empty()) return 0;
  // 55 x 2^32 fits 64 bits; in 32 bits the sum overflows above ~78 MB/s.
  uint64_t weighted = 0, weights = 0;
  uint64_t k = 1;
  for (uint32_t sample : samples_) {
    weighted += k * k * sample;
    weights += k * k;
    ++k;
  }
  return static_cast<uint32_t>(std::min<uint64_t>(weighted / weights, UINT32_MAX));
}
