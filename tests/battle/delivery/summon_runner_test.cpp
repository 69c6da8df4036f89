// The summons sample (samples/summons) through the battle runner: a player
// who summons npcs at once, later and as a copy of himself and channels a
// barrage, against an NPC and a player channelling a "next" rotation. The
// commands decide the battle; it ends the same in history and in-place
// mode, over frame splits and with acknowledgements late enough to rewind
// across pending summons and running channels.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/battle/run_outcome.h"

namespace {

const std::string kTool = std::string(ZELK_BINARY_DIR) + "/tools/zelk-battle/zelk-battle";
const std::string kDir = std::string(ZELK_SOURCE_DIR) + "/samples/summons";
const std::string kBattle = kDir + "/summons_1v2.txtpb --config " + kDir;
const std::string kCommands = " --commands " + kDir + "/commands_summons_1v2.txtpb";

using RunResult = zelktest::CommandResult;
using Outcome = zelktest::RunOutcome;
using zelktest::expectSameBattle;

RunResult run(const std::string& args) { return zelktest::runCommand(kTool + " run " + args + " 2>/dev/null"); }

Outcome outcome(const std::string& args) { return zelktest::parseRunOutcome(run(kBattle + " --json" + args), args); }

TEST(SummonRunner, TheCommandsDecideTheBattleAndEveryModeEndsItAlike) {
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built";
  const Outcome idle = outcome("");
  EXPECT_EQ(idle.winner, 0) << "without its commands the battle runs to its time limit";
  EXPECT_EQ(idle.kills, 0);
  const Outcome onTime = outcome(kCommands);
  EXPECT_EQ(onTime.rewinds, 0);
  EXPECT_EQ(onTime.winner, 1) << "with them, the summons and the channel win it";
  EXPECT_NE(onTime.stateDigest, idle.stateDigest);
  for (const char* args : {" --in-place", " --frame-ms 16", " --frame-ms 16 --in-place", " --frame-ms 1000"}) {
    expectSameBattle(onTime, outcome(kCommands + args), args);
  }
  for (const char* args : {" --in-place", " --frame-ms 16"}) expectSameBattle(idle, outcome(args), args);
  for (const char* delay : {" --ack-delay 0", " --ack-delay 50", " --ack-delay 700", " --ack-delay 1500",
                            " --ack-delay 700 --frame-ms 16", " --ack-delay 1500 --frame-ms 1000"}) {
    const Outcome late = outcome(kCommands + delay);
    expectSameBattle(onTime, late, delay);
    EXPECT_GT(late.rewinds, 0) << delay << ": the predictions were rolled back";
  }
}

// Pinned: a change of a summon's draws, a channel's selection or a
// settlement's timing moves these. When the pin moves on purpose, the
// commit says why.
TEST(SummonRunner, TheSampleIsPinnedToItsDigest) {
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built";
  const Outcome o = outcome(kCommands);
  EXPECT_EQ(o.frameCount, 350);
  EXPECT_EQ(o.verifyDigest, "f64544bd86b58bba");
  EXPECT_EQ(o.stateDigest, "c0482f802c486416");
}

// Every step played again from the State before it gives the same world,
// on time and with acknowledgements 700 ms late.
TEST(SummonRunner, StepsPlayAlikeFromTheirPreviousState) {
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built";
  for (const std::string& args : {std::string(), kCommands, kCommands + " --ack-delay 700"}) {
    RunResult r = run(kBattle + " --sync-test --json" + args);
    EXPECT_EQ(r.status, 0) << args << "\n" << r.out;
    EXPECT_EQ(r.out.find("\"syncedSteps\":0,"), std::string::npos) << r.out;
  }
}

// What the battle is meant to show happens in it: one "on-summon" with the
// three positions of the three arguments (at once, at the border later, a
// copy later), the second raise refused by the team's summon limit (tips
// 8), and the sub-skills of both channels hitting, for damage.
TEST(SummonRunner, TheBattleSummonsAndChannels) {
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built";
  RunResult r = run(kBattle + " --events --json" + kCommands);
  ASSERT_EQ(r.status, 0);
  int summonEvents = 0, limitTips = 0;
  std::map<int, int> subSkillHits, subSkillDamage;
  std::string positions;
  zelktest::forEachEvent(r.out, [&](const rapidjson::Document& d) {
    const std::string event = d["event"].GetString();
    if (event == "on-summon") {
      ++summonEvents;
      for (const auto& p : d["posList"].GetArray()) positions += std::to_string(p.GetInt()) + " ";
      EXPECT_EQ(d["causeId"].GetInt(), 10021);
    } else if (event == "tips" && d["tipsType"].GetInt() == 8) {
      ++limitTips;
    } else if (event == "on-hit" && d["isSubSkill"].GetBool()) {
      ++subSkillHits[d["skillId"].GetInt()];
      subSkillDamage[d["skillId"].GetInt()] += d["hitPar"]["damage"].GetInt();
    }
  });
  EXPECT_EQ(summonEvents, 1);
  EXPECT_EQ(positions, "380 136 300 ");
  EXPECT_EQ(limitTips, 1);
  EXPECT_GE(subSkillHits[10023], 3);
  EXPECT_GE(subSkillHits[10024], 2);
  // Each sub-skill names its own formula: the channels deal damage.
  EXPECT_GT(subSkillDamage[10023], 0);
  EXPECT_GT(subSkillDamage[10024], 0);
}

}  // namespace
