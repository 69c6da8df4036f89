// The transport's diagnostic lines: the threshold drops what is below it
// before it is even formatted, and the lines reach the sink whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "rnet/log.h"
#include "tests/rnet/loopback_fixture.h"

namespace rnet_test {
namespace {

using rnet::log::Level;

// Checks the transport's logger from its level queries down to the text a sink receives. The first
// test reads the process-wide threshold as it finds it; the others hold a LogCapture, which starts
// at Debug, gathers lines and puts the earlier threshold back when destroyed. Thanks to that
// restore, a test may call setLevel without changing what later tests see.
TEST(RnetLog, TheDefaultThresholdKeepsWarningsAndErrorsOnly) {
  if (std::getenv("ZELK_RNET_LOG") != nullptr) GTEST_SKIP() << "ZELK_RNET_LOG chooses the threshold here";
  EXPECT_EQ(rnet::log::level(), Level::Warn);
  EXPECT_FALSE(rnet::log::enabled(Level::Debug));
  EXPECT_FALSE(rnet::log::enabled(Level::Info));
  EXPECT_TRUE(rnet::log::enabled(Level::Warn));
  EXPECT_TRUE(rnet::log::enabled(Level::Error));
}

TEST(RnetLog, EachThresholdPassesItsLevelAndThoseAbove) {
  LogCapture capture;
  struct Case {
    Level threshold;
    std::string lines;
  };
  const std::vector<Case> cases = {
      {Level::Debug, "d 1\ni 2\nw 3\ne 4\n"},
      {Level::Info, "i 2\nw 3\ne 4\n"},
      {Level::Warn, "w 3\ne 4\n"},
      {Level::Error, "e 4\n"},
      {Level::Off, ""},
  };
  for (const Case& c : cases) {
    rnet::log::setLevel(c.threshold);
    // The capture keeps growing across cases, so only the text past this offset belongs to the
    // current threshold.
    const size_t before = capture.text().size();
    RNET_LOG(Debug) << "d " << 1;
    RNET_LOG(Info) << "i " << 2;
    RNET_LOG(Warn) << "w " << 3;
    RNET_LOG(Error) << "e " << 4;
    EXPECT_EQ(capture.text().substr(before), c.lines) << static_cast<int>(c.threshold);
  }
}

TEST(RnetLog, ALineBelowTheThresholdIsNotFormatted) {
  LogCapture capture;
  rnet::log::setLevel(Level::Warn);
  int formatted = 0;
  auto count = [&formatted] { return ++formatted; };
  RNET_LOG(Debug) << count();
  EXPECT_EQ(formatted, 0);
  RNET_LOG(Warn) << count();
  EXPECT_EQ(formatted, 1);
  // The macro is one expression: an else after it belongs to the if before.
  bool elseTaken = false;
  // formatted is 1 here, so the else must run. A macro that expanded to a bare if would claim the
  // else for itself and leave elseTaken false.
  if (formatted == 0)
    RNET_LOG(Error) << "never";
  else
    elseTaken = true;
  EXPECT_TRUE(elseTaken);
  EXPECT_EQ(capture.text(), "1\n");
}

TEST(RnetLog, LinesOfSeveralThreadsArriveWhole) {
  LogCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) RNET_LOG(Info) << "thread " << t << " line " << i;
    });
  }
  for (std::thread& t : threads) t.join();
  const std::string text = capture.text();
  size_t lines = 0, at = 0;
  while ((at = text.find('\n', at)) != std::string::npos) {
    ++lines;
    ++at;
  }
  EXPECT_EQ(lines, 800u);
  // The count of 800 (4 threads of 200 lines) would not reveal mixed text, so each line's start is
  // checked too. The sink ends every line with a newline, so end is always found.
  for (size_t begin = 0; begin < text.size();) {
    const size_t end = text.find('\n', begin);
    EXPECT_EQ(text.compare(begin, 7, "thread "), 0) << text.substr(begin, end - begin);
    begin = end + 1;
  }
}

}  // namespace
}  // namespace rnet_test
