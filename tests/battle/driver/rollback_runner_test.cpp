// The rollback sample (samples/rollback) through the battle runner. Its end
// depends on four values that a State copy must carry from step to step:
// the layers of a stacking buff, the damage factor of a projectile in
// flight, the countdown of a delayed blow and a player's chosen
// basic-attack target. A copy that lost any of them would end the battle
// elsewhere in history mode than in place, and the sync test names the
// field at the first step it differs.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <unistd.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/battle/run_outcome.h"

namespace {

const std::string kTool = std::string(ZELK_BINARY_DIR) + "/tools/zelk-battle/zelk-battle";
const std::string kDir = std::string(ZELK_SOURCE_DIR) + "/samples/rollback";
const std::string kBattle = kDir + "/rollback_1v2.txtpb --config " + kDir;
const std::string kCommands = " --commands " + kDir + "/commands_rollback_1v2.txtpb";

using RunResult = zelktest::CommandResult;
using Outcome = zelktest::RunOutcome;
using zelktest::expectSameBattle;

RunResult run(const std::string& args) { return zelktest::runCommand(kTool + " run " + args + " 2>/dev/null"); }

Outcome outcome(const std::string& args) { return zelktest::parseRunOutcome(run(kBattle + " --json" + args), args); }

// Without its commands the hunter stands still and the brute claws it
// down; with them the hunter wins. Every mode, frame split and
// acknowledgement delay ends it alike; the 700 ms delay acknowledges the
// warlock's retreat of 2400 and 2600 ms late, so its rewinds return to
// States that hold the sunder, the bolt in flight and the pending
// detonation (see TheFourValuesLiveAcrossTheRetreat).
TEST(RollbackRunner, TheCommandsDecideTheBattleAndEveryModeEndsItAlike) {
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built";
  const Outcome idle = outcome("");
  EXPECT_EQ(idle.winner, 2) << "without commands the brute kills the idle hunter";
  const Outcome onTime = outcome(kCommands);
  EXPECT_EQ(onTime.rewinds, 0);
  EXPECT_EQ(onTime.winner, 1) << "with them, the hunter kills both";
  EXPECT_NE(onTime.stateDigest, idle.stateDigest);
  for (const char* args : {" --in-place", " --frame-ms 16", " --frame-ms 16 --in-place", " --frame-ms 1000"}) {
    expectSameBattle(onTime, outcome(kCommands + args), args);
  }
  expectSameBattle(idle, outcome(" --in-place"), "idle, in place");
  for (const char* delay : {" --ack-delay 50", " --ack-delay 700", " --ack-delay 700 --frame-ms 16",
                            " --ack-delay 1500 --frame-ms 1000"}) {
    const Outcome late = outcome(kCommands + delay);
    expectSameBattle(onTime, late, delay);
    EXPECT_GT(late.rewinds, 0) << delay << ": the predictions were rolled back";
  }
}

// Pinned: a change of the layer rules, the projectile's wear, a
// settlement's timing or the basic-attack targeting moves these. When the
// pin moves on purpose, the commit says why.
TEST(RollbackRunner, TheSampleIsPinnedToItsDigest) {
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built";
  const Outcome o = outcome(kCommands);
  EXPECT_EQ(o.winner, 1);
  EXPECT_EQ(o.reason, 1) << "won by the end condition";
  EXPECT_EQ(o.frameCount, 366);
  EXPECT_EQ(o.verifyDigest, "90e89ec7e192389b");
  EXPECT_EQ(o.stateDigest, "94e80cf5e58f5349");
}

// History beside in place, step by step, and each step played again from
// the State before it: on time and with every command acknowledged 700 ms
// late. A copy of the next State that drops the buff's layer count, the
// projectile's damage factor, the settlement's countdown or the unit's
// next basic target fails here with exit status 3.
TEST(RollbackRunner, StepsPlayAlikeFromTheirPreviousState) {
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built";
  for (const std::string& args : {std::string(), kCommands, kCommands + " --ack-delay 700"}) {
    RunResult r = run(kBattle + " --sync-test --json" + args);
    EXPECT_EQ(r.status, 0) << args << "\n" << r.out;
    EXPECT_EQ(r.out.find("\"syncedSteps\":0,"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\"replayedSteps\":0,"), std::string::npos) << r.out;
  }
}

// One "on-hit" or buff phase of the on-time run's events.
struct Record {
  int time;
  std::string event;  // "on-hit" or the buff phase
  int skillOrBuff;    // the hit's skill, the phase's buff
  int target;         // the hit's target, the phase's bearer
  int damage;         // hits only
  bool operator==(const Record& o) const {
    return time == o.time && event == o.event && skillOrBuff == o.skillOrBuff && target == o.target &&
           damage == o.damage;
  }
};

std::ostream& operator<<(std::ostream& out, const Record& r) {
  return out << r.time << " " << r.event << " " << r.skillOrBuff << " -> " << r.target << " " << r.damage;
}

std::vector<Record> records(const std::string& out) {
  std::vector<Record> list;
  zelktest::forEachEvent(out, [&](const rapidjson::Document& d) {
    const std::string event = d["event"].GetString();
    const int time = d["time"].GetInt();
    if (event == "on-hit") {
      const auto& hit = d["hitPar"];
      list.push_back({time, event, d["skillId"].GetInt(), hit["targetId"].GetInt(), hit["damage"].GetInt()});
    } else if (event == "buff-phase") {
      list.push_back({time, d["phase"].GetString(), d["id"].GetInt(), d["bearerId"].GetInt(), 0});
    }
  });
  return list;
}

std::vector<Record> ofSkillOrBuff(const std::vector<Record>& all, int id, const std::string& event) {
  std::vector<Record> out;
  for (const Record& r : all) {
    if (r.skillOrBuff == id && r.event == event) out.push_back(r);
  }
  return out;
}

constexpr int kShot = 10031, kBolt = 10032, kDetonate = 10033, kSunder = 20101;
constexpr int kBrute = 2, kWarlock = 3;

// The four values at work, in the hits and buff phases of the on-time run.
TEST(RollbackRunner, TheFourValuesShapeTheHits) {
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built";
  RunResult r = run(kBattle + " --events" + kCommands);
  ASSERT_EQ(r.status, 0);
  const std::vector<Record> all = records(r.out);

  // The next basic target: every shot goes to the unit the hunter chose,
  // never to the brute beside it unless chosen (4500 to 13000 ms).
  const std::vector<Record> shots = ofSkillOrBuff(all, kShot, "on-hit");
  ASSERT_FALSE(shots.empty());
  for (const Record& s : shots) {
    EXPECT_EQ(s.target, s.time > 4500 && s.time < 13000 ? kBrute : kWarlock) << s;
  }

  // The layers and the strength: each shot adds 2 layers of sunder, and
  // each grant that adds layers lowers the victim's armour by 30, so the
  // shots on the brute deal more until the buff is full at 6 layers (three
  // grants); later shots add nothing and deal the same.
  std::vector<int> bruteShots;
  for (const Record& s : shots) {
    if (s.target == kBrute) bruteShots.push_back(s.damage);
  }
  EXPECT_EQ(bruteShots, (std::vector<int>{61, 66, 71, 77, 77, 77}));
  int bruteGrants = 0;
  for (const Record& p : ofSkillOrBuff(all, kSunder, "active-buff")) bruteGrants += p.target == kBrute;
  EXPECT_EQ(bruteGrants, 3) << "2, 4, 6 layers, then full";

  // The damage factor: the bolt passes the brute and hits it with 7000
  // ten-thousandths of its blow, then lands on the warlock with the same
  // 7000 it carried across the steps of its flight (a whole blow would
  // deal 266 there).
  EXPECT_EQ(ofSkillOrBuff(all, kBolt, "on-hit"),
            (std::vector<Record>{{1650, "on-hit", kBolt, kBrute, 217}, {2800, "on-hit", kBolt, kWarlock, 187}}));

  // The countdown and the layers: detonate lands 1200 ms after its release
  // (2200 ms) and counts the layers then: 4 on the warlock, after the shot
  // of 3200 (560 before armour), 6 on the brute (840).
  EXPECT_EQ(ofSkillOrBuff(all, kDetonate, "on-hit"), (std::vector<Record>{{3400, "on-hit", kDetonate, kWarlock, 396},
                                                                          {12700, "on-hit", kDetonate, kBrute, 816}}));
  const auto warlockShotBefore = [&](int time) {
    int n = 0;
    for (const Record& s : shots) n += s.target == kWarlock && s.time < time;
    return n;
  };
  EXPECT_EQ(warlockShotBefore(2200), 1) << "released while the warlock had 2 layers";
  EXPECT_EQ(warlockShotBefore(3400), 2) << "landed when it had 4";
}

// The warlock's retreat (2400 to 2600 ms), whose late acknowledgement
// rewinds the battle, falls where all three are in the State: its sunder
// on it, the bolt between its two hits, the detonation between its
// release (2200 ms) and its landing.
TEST(RollbackRunner, TheFourValuesLiveAcrossTheRetreat) {
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built";
  RunResult r = run(kBattle + " --events" + kCommands);
  ASSERT_EQ(r.status, 0);
  const std::vector<Record> all = records(r.out);
  const int from = 2400, to = 2600;
  const auto firstOnWarlock = [&](const char* phase) {
    for (const Record& p : ofSkillOrBuff(all, kSunder, phase)) {
      if (p.target == kWarlock) return p.time;
    }
    return -1;
  };
  const int entered = firstOnWarlock("enter-buff"), ended = firstOnWarlock("exit-buff");
  ASSERT_GE(entered, 0);
  EXPECT_LT(entered, from);
  EXPECT_GT(ended, to);
  const std::vector<Record> bolt = ofSkillOrBuff(all, kBolt, "on-hit");
  ASSERT_EQ(bolt.size(), 2u);
  EXPECT_LT(bolt.front().time, from);
  EXPECT_GT(bolt.back().time, to);
  const std::vector<Record> detonations = ofSkillOrBuff(all, kDetonate, "on-hit");
  ASSERT_FALSE(detonations.empty());
  EXPECT_LT(detonations.front().time - 1200, from) << "released";
  EXPECT_GT(detonations.front().time, to) << "landed";
}

}  // namespace
