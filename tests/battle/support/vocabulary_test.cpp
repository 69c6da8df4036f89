// The logic version text, the fixed names the scripts depend on, and the
// scope timer.
#include "battle/support/vocabulary.h"

#include <gtest/gtest.h>

#include <cstring>

#include "battle/support/func_time.h"

namespace zelkbattle {
namespace {

TEST(VocabularyTest, VersionAndSharedTexts) {
  EXPECT_EQ(getBattleVer(), "12");
  // Two names, one text: triggers and scripts must agree.
  EXPECT_STREQ(EVT_UNIT_SOUL_CHANGED, EVT_TRIGGER_UNIT_SOUL_CHANGED);
  EXPECT_STREQ(EVT_SIGNAL, "");
  EXPECT_STREQ(EVT_ON_BOUNCE_PROJECTILE, "on-bounce-projectile");
  EXPECT_STREQ(EVT_UNIT_MOVE_SPACE_CHANGED, "unit-moveSpaceChanged");
  EXPECT_STREQ(FSM_EVT_SKILL_DONE, "skillDone");
  EXPECT_STREQ(KV_AI_RED_CIRCLE_RETREAT_VALVE, "ai_red_circle_retreat_valve");
}

TEST(FuncTimeTest, PrintsAtTheThresholdAndNotWithoutALabel) {
  testing::internal::CaptureStdout();
  {
    FuncTime silent;  // empty label
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  testing::internal::CaptureStdout();
  {
    FuncTime timed("ScriptManager::test", 0);  // threshold 0 always prints
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("[FuncTime] run ScriptManager::test use ", 0), 0u) << out;
  EXPECT_EQ(out.substr(out.size() - 4), " ms\n");

  testing::internal::CaptureStdout();
  {
    FuncTime slowOnly("never", 1000000);
    EXPECT_GE(slowOnly.end("never"), 0);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace zelkbattle
