// Public: `DownloadSpeedMeter`, the hot update's smoothed download speed:
// once a second (of frame time) it samples the bytes downloaded since the
// last sample, keeps the last five, and reports their mean weighted by k²
// (the newest of five weighs 25 times the oldest).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

class DownloadSpeedMeter {
 public:
  static constexpr size_t kMaxSamples = 5;

  void start();
  void stop();
  void setBytes(uint32_t bytes) { currentBytes_ = bytes; }
  void advance(float dt);
  uint32_t bytesPerSecond() const;

  bool running() const { return running_; }
  float countdown() const { return countdown_; }
  const std::deque<uint32_t>& samples() const { return samples_; }

 private:
  uint32_t currentBytes_ = 0;
  uint32_t lastBytes_ = 0;
  std::deque<uint32_t> samples_;
  bool running_ = false;
  float countdown_ = 1.0f;  // kept across stop and start
};
