// The frame scheduler: timing, repeat counts, keys, and changes made from
// inside callbacks.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/scheduler/scheduler.h"

namespace {

using scheduler::Scheduler;

TEST(FrameScheduler, TimingAndRepeatCounts) {
  struct Case {
    const char* name;
    float interval;
    unsigned repeat;
    float delay;
    std::vector<int> firingFrames;  // frames (1-based) of 0.1 s in which the callback runs
  };
  const Case cases[] = {
      {"every frame for ever", 0.0f, Scheduler::kRepeatForever, 0.0f, {1, 2, 3, 4, 5, 6}},
      {"once at once", 0.0f, 0, 0.0f, {1}},
      {"once after 0.25 s", 0.0f, 0, 0.25f, {3}},
      {"every 0.2 s, three times", 0.2f, 2, 0.0f, {1, 3, 5}},
      {"after 0.15 s, then every frame, twice", 0.0f, 1, 0.15f, {2, 3}},
  };
  for (const Case& c : cases) {
    Scheduler s;
    std::vector<int> fired;
    int frame = 0;
    int owner = 0;
    s.schedule([&](float) { fired.push_back(frame); }, &owner, c.interval, c.repeat, c.delay, false, "k");
    for (frame = 1; frame <= 6; ++frame) s.update(0.1f);
    EXPECT_EQ(fired, c.firingFrames) << c.name;
  }
}

TEST(FrameScheduler, KeysTargetsPausing) {
  Scheduler s;
  int a = 0, b = 0;
  int runsA = 0, runsB = 0;
  float lastDt = 0;
  s.schedule([&](float dt) { ++runsA; lastDt = dt; }, &a, 0.0f, false, "updateIOService");
  s.schedule([&](float) { ++runsB; }, &b, 0.0f, false, "updateIOService");
  EXPECT_TRUE(s.isScheduled("updateIOService", &a));
  EXPECT_FALSE(s.isScheduled("other", &a));
  s.update(0.016f);
  EXPECT_EQ(runsA, 1);
  EXPECT_FLOAT_EQ(lastDt, 0.016f);

  // Scheduling the same pair again replaces it instead of adding a second.
  s.schedule([&](float) { runsA += 10; }, &a, 0.0f, false, "updateIOService");
  EXPECT_EQ(s.timerCount(), 2u);
  s.pauseTarget(&b);
  s.update(0.016f);
  EXPECT_EQ(runsA, 11);
  EXPECT_EQ(runsB, 1);
  s.resumeTarget(&b);
  s.unscheduleAllForTarget(&a);
  s.update(0.016f);
  EXPECT_EQ(runsA, 11);
  EXPECT_EQ(runsB, 2);
  s.schedule([](float) {}, &a, 0.0f, true, "paused");
  EXPECT_EQ(s.timerCount(), 2u);
  s.unscheduleAll();
  EXPECT_EQ(s.timerCount(), 0u);
}

TEST(FrameScheduler, ChangesFromInsideCallbacks) {
  Scheduler s;
  int owner = 0;
  std::vector<std::string> log;
  // The first callback removes the second and adds a third in the same frame:
  // the second must not run, the third waits for the next frame.
  s.schedule(
      [&](float) {
        log.push_back("first");
        s.unschedule("second", &owner);
        s.scheduleOnce([&](float) { log.push_back("third"); }, &owner, 0.0f, "third");
      },
      &owner, 0.0f, 0, 0.0f, false, "first");
  s.schedule([&](float) { log.push_back("second"); }, &owner, 0.0f, false, "second");
  s.update(0.1f);
  EXPECT_EQ(log, std::vector<std::string>({"first"}));
  s.update(0.1f);
  EXPECT_EQ(log, std::vector<std::string>({"first", "third"}));
  EXPECT_EQ(s.timerCount(), 0u);

  // A throwing callback is contained: the others still run, in this frame and the next.
  int after = 0;
  s.schedule([](float) { throw std::runtime_error("bad timer"); }, &owner, 0.0f, false, "throws");
  s.schedule([&](float) { ++after; }, &owner, 0.0f, false, "after");
  s.update(0.1f);
  s.update(0.1f);
  EXPECT_EQ(after, 2);
  s.unscheduleAll();

  // A callback that unschedules itself runs exactly once.
  int runs = 0;
  s.schedule([&](float) { ++runs; s.unschedule("self", &owner); }, &owner, 0.0f, false, "self");
  s.update(0.1f);
  s.update(0.1f);
  EXPECT_EQ(runs, 1);
}

}  // namespace
