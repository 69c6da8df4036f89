// The download speed meter's samples, weights and countdown, speeds past
// what 32 bits can weigh, and the remote version's two parts.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "app/download_speed_meter.h"
#include "app/remote_version.h"

namespace {

// One sample per call: a full second of frames with the given byte count.
void sample(DownloadSpeedMeter& m, uint32_t total) {
  m.setBytes(total);
  m.advance(1.0f);
}

TEST(DownloadSpeedMeter, WeightedMeanOfTheLastFive) {
  DownloadSpeedMeter m;
  EXPECT_EQ(m.bytesPerSecond(), 0u);
  m.start();
  EXPECT_EQ(m.bytesPerSecond(), 0u);
  sample(m, 100);
  sample(m, 300);
  EXPECT_EQ(m.bytesPerSecond(), 180u);  // (1 x 100 + 4 x 200) / 5

  DownloadSpeedMeter five;
  five.start();
  for (uint32_t i = 1; i <= 5; ++i) sample(five, 1000 * i);
  EXPECT_EQ(five.bytesPerSecond(), 1000u);
  sample(five, 5000 + 6000);
  EXPECT_EQ(five.samples().size(), 5u);
  EXPECT_EQ(five.bytesPerSecond(), 3272u);  // (1,000 + 4,000 + 9,000 + 16,000 + 25 x 6,000) / 55
}

TEST(DownloadSpeedMeter, FastDownloadsDoNotOverflowTheWeights) {
  // 100 MB/s: 55 x 1e8 is past 32 bits.
  DownloadSpeedMeter m;
  m.start();
  uint32_t total = 0;
  for (int i = 0; i < 5; ++i) sample(m, total += 100000000u);
  EXPECT_EQ(m.bytesPerSecond(), 100000000u);
  // The largest samples the counter can give.
  DownloadSpeedMeter top;
  top.start();
  for (int i = 0; i < 5; ++i) {
    top.setBytes(i % 2 == 0 ? UINT32_MAX : 0u);
    top.advance(1.0f);
  }
  // Samples max, 1, max, 1, max (the counter wraps): weights 1, 4, 9, 16, 25.
  const uint64_t expect = (35ull * UINT32_MAX + 20ull) / 55ull;
  EXPECT_EQ(top.bytesPerSecond(), static_cast<uint32_t>(expect));
}

TEST(DownloadSpeedMeter, CountdownStartAndStop) {
  DownloadSpeedMeter m;
  m.advance(5.0f);  // not running: nothing
  EXPECT_FLOAT_EQ(m.countdown(), 1.0f);
  m.start();
  // Frames of 0.4 s: samples at 1.2 s, 2.4 s, 3.6 s (the overshoot is dropped).
  std::vector<int> sampledAtFrame;
  for (int frame = 1; frame <= 9; ++frame) {
    const size_t before = m.samples().size();
    m.setBytes(static_cast<uint32_t>(frame * 10));
    m.advance(0.4f);
    if (m.samples().size() != before) sampledAtFrame.push_back(frame);
  }
  EXPECT_EQ(sampledAtFrame, (std::vector<int>{3, 6, 9}));
  EXPECT_EQ(m.samples().front(), 30u);
  m.advance(0.4f);
  m.stop();
  EXPECT_FALSE(m.running());
  EXPECT_TRUE(m.samples().empty());
  EXPECT_FLOAT_EQ(m.countdown(), 0.6f);  // kept across stop and start
  m.start();
  m.start();  // already running: nothing
  m.setBytes(50);
  m.advance(0.7f);
  ASSERT_EQ(m.samples().size(), 1u);
  EXPECT_EQ(m.samples().front(), 50u);  // counted from 0 again after the restart
}

TEST(RemoteVersion, PartsAroundTheLastDot) {
  EXPECT_EQ(getRemoteVersion(), "1.0.0.1");
  EXPECT_EQ(getRemoteVersionAppPart(), "1.0.0");
  EXPECT_EQ(getRemoteVersionResourcePart(), "1");
  setRemoteVersion("2.3.4.567");
  EXPECT_EQ(getRemoteVersionAppPart(), "2.3.4");
  EXPECT_EQ(getRemoteVersionResourcePart(), "567");
  setRemoteVersion("nodots");
  EXPECT_EQ(getRemoteVersionAppPart(), "nodots");
  EXPECT_EQ(getRemoteVersionResourcePart(), "nodots");
  setRemoteVersion("1.0.0.1");
}

}  // namespace
