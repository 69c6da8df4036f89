// The battle runner end to end: the sample battle gives one outcome however
// it is stepped and however late its commands are acknowledged, and bad
// inputs end the run with a clear error.
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include "proto/battle2.pb.h"
#include "tests/battle/run_outcome.h"

namespace {

const std::string kTool = std::string(ZELK_BINARY_DIR) + "/tools/zelk-battle/zelk-battle";
const std::string kSamples = std::string(ZELK_SOURCE_DIR) + "/samples";
const std::string kBattle = kSamples + "/battles/quick_3v3.txtpb";
const std::string kCommands = kSamples + "/battles/commands_quick_3v3.txtpb";
const std::string kConfig = kSamples + "/config";

using RunResult = zelktest::CommandResult;
using Outcome = zelktest::RunOutcome;
using zelktest::expectSameBattle;

RunResult run(const std::string& args) { return zelktest::runCommand(kTool + " run " + args + " 2>/dev/null"); }


Outcome outcomeIn(const std::string& battle, const std::string& config, const std::string& args) {
  return zelktest::parseRunOutcome(run(battle + " --config " + config + " --json " + args), args);
}

Outcome outcome(const std::string& args) { return outcomeIn(kBattle, kConfig, args); }

// Whole outputs agree once the counts of rewinds and calls are taken out.
std::string withoutCounts(std::string out) {
  for (const char* key : {"\"rewinds\":", "\"calls\":"}) {
    const size_t at = out.find(key);
    if (at != std::string::npos) out.erase(at, out.find(',', at) + 1 - at);
  }
  return out;
}

TEST(Runner, SampleEndsTheSameInEveryModeAndFrameSplit) {
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built";
  const Outcome base = outcome("");
  EXPECT_TRUE(base.finished);
  EXPECT_GT(base.frameCount, 0);
  EXPECT_EQ(base.verifyDigest.size(), 16u);
  EXPECT_EQ(base.rewinds, 0);
  for (const char* args : {"--in-place", "--frame-ms 16", "--frame-ms 16 --in-place", "--frame-ms 1000"}) {
    expectSameBattle(base, outcome(args), args);
  }
}

// The shipped sample is pinned to its frame count and verify digest: a change
// of draw order, rounding or step order anywhere in the battle moves them.
// When the pin moves on purpose, the commit says why.
TEST(Runner, SampleIsPinnedToItsDigest) {
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built";
  const Outcome base = outcome("");
  // The two teams meet and fight, their NPCs choosing skills through the
  // unit AI (which draws from the battle's generator): team 2 wins by the
  // end condition.
  EXPECT_EQ(base.winner, 2);
  EXPECT_EQ(base.reason, 1);
  EXPECT_EQ(base.frameCount, 769);
  EXPECT_EQ(base.verifyDigest, "9f332ef598d97193");
  EXPECT_EQ(base.stateDigest, "e3495f0602673efb");
}

// Every step of the sample gives the same world field for field in history
// mode and in place, and played again from the State before it: with and
// without its commands, on time and acknowledged late, in any frame split.
// A copy that loses a value, a value kept outside the State, or a shared
// block written in place, shows here as the first differing entity and field.
TEST(Runner, SampleStepsPlayAlikeFromTheirPreviousState) {
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built";
  const std::string cmds = "--commands " + kCommands;
  const struct {
    std::string args;
    const char* frames;
    const char* verify;
  } cases[] = {{"", "\"frameCount\":769", "\"verifyDigest\":\"9f332ef598d97193\""},
               {cmds, "\"frameCount\":699", "\"verifyDigest\":\"20f55572eedf833f\""},
               {cmds + " --ack-delay 700", "\"frameCount\":699", "\"verifyDigest\":\"20f55572eedf833f\""},
               {cmds + " --frame-ms 1000", "\"frameCount\":699", "\"verifyDigest\":\"20f55572eedf833f\""},
               {cmds + " --ack-delay 1500 --frame-ms 33", "\"frameCount\":699",
                "\"verifyDigest\":\"20f55572eedf833f\""}};
  for (const auto& c : cases) {
    RunResult r = run(kBattle + " --config " + kConfig + " --sync-test --json " + c.args);
    EXPECT_EQ(r.status, 0) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.frames), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.verify), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\"syncedSteps\":0,"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\"replayedSteps\":0,"), std::string::npos) << r.out;
  }
  EXPECT_EQ(run(kBattle + " --config " + kConfig + " --sync-test --in-place").status, 2);
}

// The same messages in their binary form.
template <typename Message>
std::string binaryCopy(const std::string& textPath, const std::string& binPath) {
  std::ifstream in(textPath);
  std::stringstream text;
  text << in.rdbuf();
  Message m;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text.str(), &m)) << textPath;
  std::ofstream(binPath, std::ios::binary) << m.SerializeAsString();
  return binPath;
}

TEST(Runner, BinaryMessagesPlayAsTheirTextForm) {
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built";
  char dir[] = "/tmp/zelk-runner-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string d = dir;
  const std::string battle = binaryCopy<battle2::S2C_QuickBattle>(kBattle, d + "/quick.bin");
  const std::string cmds = binaryCopy<battle2::C2S_SingleBattleVerify>(kCommands, d + "/cmds.bin");
  const std::string args = " --config " + kConfig + " --json --ack-delay 700 --commands ";
  EXPECT_EQ(withoutCounts(run(battle + args + cmds).out), withoutCounts(run(kBattle + args + kCommands).out));
  std::system(("rm -rf " + d).c_str());
}

TEST(Runner, LateAcknowledgementsRewindToTheSameEnd) {
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built";
  const std::string cmds = "--commands " + kCommands;
  const Outcome onTime = outcome(cmds);
  EXPECT_EQ(onTime.rewinds, 0);
  // The sample is a fight its player's commands change: a rewind that lost
  // or replayed one wrongly would end it elsewhere.
  EXPECT_NE(onTime.winner, 0) << "won by fighting, not by the time limit";
  EXPECT_NE(onTime.stateDigest, outcome("").stateDigest) << "the commands must change the battle";
  expectSameBattle(onTime, outcome(cmds + " --in-place"), "in place");
  expectSameBattle(onTime, outcome(cmds + " --frame-ms 16"), "16 ms frames");
  expectSameBattle(onTime, outcome(cmds + " --frame-ms 1000"), "1000 ms frames");
  for (const char* delay : {"--ack-delay 0", "--ack-delay 50", "--ack-delay 700", "--ack-delay 1500",
                            "--ack-delay 700 --frame-ms 16", "--ack-delay 1500 --frame-ms 1000"}) {
    const Outcome late = outcome(cmds + " " + delay);
    expectSameBattle(onTime, late, delay);
    EXPECT_GT(late.rewinds, 0) << delay << ": the predictions were rolled back";
  }
}

// Players act on their commands alone: the file's moves, target choice,
// keep-attack and point skill change where the battle ends (the state
// digest), and acknowledging every command 700 ms late, with the rewinds
// that brings, ends it exactly as on time, in every mode and frame split.
TEST(Runner, PlayerCommandsChangeTheBattleAndLateAcknowledgementsEndItAlike) {
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built";
  const std::string battle = kSamples + "/battles/players_1v2.txtpb";
  const std::string cmds = " --commands " + kSamples + "/battles/commands_players_1v2.txtpb";
  auto outcomeOf = [&](const std::string& args) {
    return zelktest::parseRunOutcome(run(battle + " --config " + kConfig + " --json" + args), args);
  };
  const Outcome idle = outcomeOf("");
  const Outcome onTime = outcomeOf(cmds);
  EXPECT_EQ(onTime.rewinds, 0);
  EXPECT_NE(onTime.stateDigest, idle.stateDigest) << "the commands must change the battle";
  for (const char* args : {" --in-place", " --frame-ms 16", " --frame-ms 16 --in-place", " --frame-ms 1000"}) {
    expectSameBattle(onTime, outcomeOf(cmds + args), args);
  }
  for (const char* args : {" --ack-delay 700", " --ack-delay 700 --frame-ms 16", " --ack-delay 700 --frame-ms 1000"}) {
    const Outcome late = outcomeOf(cmds + args);
    expectSameBattle(onTime, late, args);
    EXPECT_GT(late.rewinds, 0) << args;
  }
  for (const std::string& args : {cmds, cmds + " --ack-delay 700"}) {
    RunResult r = run(battle + " --config " + kConfig + " --sync-test --json" + args);
    EXPECT_EQ(r.status, 0) << args << "\n" << r.out;
  }
}

// The delivery sample (samples/delivery): the archer's piercing shot
// passes and hits both NPCs, is halved by the shield bearer standing
// between the archer and its target, and lands on the caster player; its
// heavy bolt is turned back by the mirror NPC's buff; both players' meteors
// land 1000 ms after their casts. The same battle in every mode and frame
// split, and acknowledged late: the command of 2000 ms is acknowledged while
// the piercing shot flies and the caster's meteor is pending, so its rewind
// returns to a world with both in it.
TEST(Runner, DeliveriesEndAlikeAcrossModesSplitsAndRewindsInFlight) {
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built";
  const std::string battle = kSamples + "/delivery/delivery_2v3.txtpb";
  const std::string config = kSamples + "/delivery";
  const std::string cmds = " --commands " + kSamples + "/delivery/commands_delivery_2v3.txtpb";
  const Outcome idle = outcomeIn(battle, config, "");
  const Outcome onTime = outcomeIn(battle, config, cmds);
  EXPECT_TRUE(onTime.finished);
  EXPECT_EQ(onTime.rewinds, 0);
  EXPECT_NE(onTime.stateDigest, idle.stateDigest) << "the commands must change the battle";
  for (const char* args : {" --in-place", " --frame-ms 16", " --frame-ms 16 --in-place", " --frame-ms 1000"}) {
    expectSameBattle(onTime, outcomeIn(battle, config, cmds + args), args);
  }
  for (const char* args : {" --ack-delay 50", " --ack-delay 300", " --ack-delay 700", " --ack-delay 700 --frame-ms 16",
                           " --ack-delay 1500 --frame-ms 1000"}) {
    const Outcome late = outcomeIn(battle, config, cmds + args);
    expectSameBattle(onTime, late, args);
    EXPECT_GT(late.rewinds, 0) << args;
  }
  for (const std::string& args : {cmds, cmds + " --ack-delay 700"}) {
    RunResult r = run(battle + " --config " + config + " --sync-test --json" + args);
    EXPECT_EQ(r.status, 0) << args << "\n" << r.out;
    EXPECT_EQ(r.out.find("\"syncedSteps\":0,"), std::string::npos) << r.out;
  }

  // What flew and when (the times of the calls that reported it): the hits
  // bracket the command of 2000 ms.
  RunResult r = run(battle + " --config " + config + " --events" + cmds);
  ASSERT_EQ(r.status, 0);
  std::vector<int> pierceHits, bounces, boltHits, casterMeteorHits;
  zelktest::forEachEvent(r.out, [&](const rapidjson::Document& d) {
    const std::string event = d["event"].GetString();
    const int time = d["time"].GetInt();
    if (event == "on-bounce-projectile") bounces.push_back(time);
    if (event != "on-hit") return;
    const std::string tag = d["tag"].GetString();
    if (tag == "10014-0") pierceHits.push_back(time);
    if (tag == "10015-0") boltHits.push_back(time);
    if (d["skillId"].GetInt() == 10016 && d["hitPar"]["casterId"].GetInt() == 4) casterMeteorHits.push_back(time);
  });
  ASSERT_EQ(pierceHits.size(), 3u) << "both NPCs on the way, then the caster player";
  EXPECT_LT(pierceHits.front(), 2000);
  EXPECT_GT(pierceHits.back(), 2000);
  EXPECT_EQ(bounces.size(), 1u);
  EXPECT_EQ(boltHits.size(), 1u) << "the turned bolt lands on the archer";
  ASSERT_EQ(casterMeteorHits.size(), 1u);
  EXPECT_GT(casterMeteorHits.front(), 2000);
  EXPECT_LT(casterMeteorHits.front(), 3000) << "cast before 2000, pending at 2000";
}

// Six units that outlive the battle, and waves that bring ten more: two
// waves with weighted slots (each spawn draws), then two refresh battles
// that replace them, the second announced. It runs to its time limit, 181
// frames, and every command lands while the units still stand.
std::string writeWaveBattle(const std::string& dir) {
  const std::string path = dir + "/waves.txtpb";
  std::ofstream out(path);
  out << "# proto-message: battle2.BattleDesc\n"
         "battleId: \"waves\" mapX: 3000 seed: 4242 env { battleTime: 9000 }\n";
  const int teams[] = {1, 1, 1, 2, 2, 2};
  const int places[] = {500, 400, 300, 2500, 2600, 2700};
  for (int i = 0; i < 6; ++i) {
    out << "units { kind: UnitKind_Npc teamId: " << teams[i] << " location: " << places[i]
        << " faceDir: " << (teams[i] == 1 ? 1 : 0) << " npcKind: NpcKind_Npc npcId: " << 101 + i % 3
        << " prop { bahp: 5000 } rangeCollision: 40 unitModelId: " << 101 + i % 3 << " }\n";
  }
  const char* kinds =
      "refreshUnits { kind: UnitKind_Npc npcKind: NpcKind_Npc npcId: 201 prop { bahp: 900 } }\n"
      "refreshUnits { kind: UnitKind_Npc npcKind: NpcKind_Npc npcId: 202 prop { bahp: 700 } }\n";
  out << "nextNpcs { formationIds: 1 formationIds: 2 pos: 300 cond: \"\" maxTimes: 3 }\n"
         "nextNpcs { formationIds: 2 pos: 500 cond: \"2|1500\" maxTimes: 2 }\n"
         "formations { id: 1 space: 80 locs: \"201|3;202|5\" locs: \"\" locs: \"201\" }\n"
         "formations { id: 2 space: 60 locs: \"202|1;201|1\" locs: \"202|2;201|7\" }\n"
      << kinds
      << "refreshBattle { refreshTime: 10500\n"
         "  nextNpcs { formationIds: 1 pos: 100 cond: \"2|500\" maxTimes: 2 }\n"
         "  formations { id: 1 space: 40 locs: \"202|1;201|1\" locs: \"201|1;202|1\" }\n"
      << kinds << "}\n"
      << "refreshBattle { refreshTime: 12500\n"
         "  nextNpcs { formationIds: 1 pos: 700 cond: \"\" maxTimes: 1 }\n"
         "  formations { id: 1 space: 40 locs: \"201\" }\n"
      << kinds << "}\n";
  return path;
}

// Two fighters with line-ups of two more each: three drawn rounds (all hp
// stays), 543 frames, ended by the rounds running out.
std::string writeRoundBattle(const std::string& dir) {
  const std::string path = dir + "/rounds.txtpb";
  std::ofstream out(path);
  auto fighter = [&](const char* field, int team, int npcId) {
    out << field << " { kind: UnitKind_Player teamId: " << team << " location: " << (team == 1 ? 500 : 1500)
        << " faceDir: " << (team == 1 ? 1 : 0) << " npcId: " << npcId << " userBaseInfo { uid: " << team * 10 + 1
        << " } prop { bahp: 5000 } rangeCollision: 40 unitModelId: " << npcId << " }\n";
  };
  out << "# proto-message: battle2.BattleDesc\n"
         "battleId: \"rounds\" btType: BtType_Kof mapX: 2000 seed: 77 env { battleTime: 3000 }\n";
  fighter("units", 1, 101);
  fighter("units", 2, 201);
  for (int k = 0; k < 2; ++k) {
    fighter("kofUnits", 1, 102 + k);
    fighter("kofUnits", 2, 202 + k);
  }
  return path;
}

// A lion battle and its configuration: a common monster may come every
// second (one weighted draw each, against the boss library's total), the
// boss is called once three have come and arrives 3000 ms later. 401 frames.
std::string writeLionBattle(const std::string& dir) {
  std::ofstream(dir + "/config.json")
      << R"({"checksum":"lion-run","lion":[{"_id":5,"refreshInterval":1000,"monsterPos":800,)"
         R"("refreshTimeLimitNormal":3,"strNormalMonsterLib":"1001|4;1002|6","strBossMonsterLib":"2001|30"}]})";
  const std::string path = dir + "/lion.txtpb";
  std::ofstream(path)
      << "# proto-message: battle2.BattleDesc\n"
         "battleId: \"lion\" btType: BtType_ShiXinHaoJiao BattleTimes: 5 mapX: 2000 seed: 5\n"
         "env { battleTime: 20000 }\n"
         "units { kind: UnitKind_Player teamId: 1 location: 300 faceDir: 1 npcId: 1 userBaseInfo { uid: 9 }"
         " prop { bahp: 5000 } }\n"
         "units { kind: UnitKind_Npc teamId: 2 location: 1800 npcKind: NpcKind_Npc npcId: 1001 prop { bahp: 500 } }\n"
         "units { kind: UnitKind_Npc teamId: 2 location: 1800 npcKind: NpcKind_Npc npcId: 1002 prop { bahp: 500 } }\n"
         "units { kind: UnitKind_Npc teamId: 2 location: 1800 npcKind: NpcKind_Boss npcId: 2001 prop { bahp: 9000 } }\n";
  return path;
}


TEST(Runner, WavesRoundsAndLionsUnderRollbackEndTheSameAsOnTime) {
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built";
  char dir[] = "/tmp/zelk-runner-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  struct Case {
    std::string battle;
    std::string config;
    const char* frames;
    const char* reason;
  } cases[] = {
      {writeWaveBattle(dir), kConfig, "\"frameCount\":181", "\"reason\":2"},
      {writeRoundBattle(dir), kConfig, "\"frameCount\":543", "\"reason\":4"},
      {writeLionBattle(dir), dir, "\"frameCount\":401", "\"reason\":2"},
  };
  const std::string cmds = "--commands " + kCommands;
  for (const Case& c : cases) {
    auto outcomeOf = [&](const std::string& args) {
      RunResult r = run(c.battle + " --config " + c.config + " --json " + args);
      EXPECT_EQ(r.status, 0) << c.battle << " " << args;
      rapidjson::Document d;
      d.Parse(r.out.c_str());
      EXPECT_TRUE(!d.HasParseError() && d.IsObject()) << r.out;
      return r.out;
    };
    const std::string onTime = outcomeOf(cmds);
    EXPECT_NE(onTime.find(c.frames), std::string::npos) << onTime;
    EXPECT_NE(onTime.find(c.reason), std::string::npos) << onTime;
    for (const char* args : {"--in-place", "--frame-ms 16", "--ack-delay 0", "--ack-delay 700",
                             "--ack-delay 700 --frame-ms 16", "--ack-delay 1500 --frame-ms 33"}) {
      EXPECT_EQ(withoutCounts(outcomeOf(cmds + " " + args)), withoutCounts(onTime)) << c.battle << " " << args;
    }
    for (const char* args : {"--sync-test", "--sync-test --ack-delay 700"}) {
      const std::string synced = outcomeOf(cmds + " " + args);
      EXPECT_EQ(synced.find("\"syncedSteps\":0,"), std::string::npos) << c.battle << " " << args << synced;
    }
  }
  // The waves brought ten units into the end statistics.
  const std::string waves = run(cases[0].battle + " --config " + kConfig + " --json").out;
  size_t spawned = 0;
  for (size_t at = waves.find("\"npcId\":20"); at != std::string::npos; at = waves.find("\"npcId\":20", at + 1)) {
    ++spawned;
  }
  EXPECT_EQ(spawned, 10u);
  // Three common monsters and the boss came to the lion battle.
  const std::string lion = run(cases[2].battle + " --config " + dir + " --json").out;
  size_t monsters = 0;
  for (size_t at = lion.find("\"npcId\":"); at != std::string::npos; at = lion.find("\"npcId\":", at + 1)) {
    ++monsters;
  }
  EXPECT_EQ(monsters, 8u) << "four units of the description and four summoned";
  std::system(("rm -rf " + std::string(dir)).c_str());
}

// Server data is outside input: extreme numbers, tables that point nowhere,
// weights that overflow, commands off the step grid, for unknown units or
// with negative times. The battle runs to an end without a fault (the
// sanitizers of the test build stop the tool on any undefined behaviour).
TEST(Runner, HostileDescriptionsAndCommandsNeverCrash) {
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built";
  char dir[] = "/tmp/zelk-runner-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string d = dir;
  std::ofstream(d + "/hostile.txtpb") <<
      "# proto-message: battle2.BattleDesc\n"
      "battleId: \"hostile\" mapX: -5 seed: 1 env { battleTime: 4000 } isFloatLv: true\n"
      "units { kind: UnitKind_Npc teamId: 1 location: 2147483647 npcId: 1 prop { bahp: -3 } blockType: 9 }\n"
      "units { kind: UnitKind_Player teamId: 2 location: -2147483648 npcId: 2 userBaseInfo { uid: -1 } prop { bahp: 2147483647 } }\n"
      "nextNpcs { formationIds: 999 pos: 2147483647 cond: \"2|-1\" maxTimes: 1000000 }\n"
      "nextNpcs { formationIds: 1 pos: -2147483648 cond: \"2|-2147483648\" maxTimes: 300 }\n"
      "nextNpcs { pos: 5 cond: \"1|1|1\" maxTimes: 2 }\n"
      "formations { id: 1 space: 2147483647 locs: \"5|2147483647;6|2147483647\" locs: \";;;\" locs: \"5|-1;6|-1\" locs: \"-5\" locs: \"5\" }\n"
      "refreshUnits { kind: UnitKind_Npc npcId: 5 prop { bahp: 10 } }\n"
      "refreshUnits { kind: UnitKind_Npc npcId: 6 prop { bahp: 10 } }\n"
      "refreshBattle { refreshTime: -2147483648 }\n"
      "refreshBattle { refreshTime: 2147483647 nextNpcs { formationIds: 1 maxTimes: -4 } }\n"
      "kofUnits { teamId: 7 }\n"
      "groups { groupId: 1 }\n";
  std::ofstream(d + "/cmds.txtpb") <<
      "commands { actualTime: 75 cmdId: Cmd_Skill unitId: 999 skillId: -1 }\n"
      "commands { actualTime: -50 cmdId: Cmd_Talk unitId: 1 content: \"x\" }\n"
      "commands { actualTime: 2147483647 cmdId: Cmd_MoveStart unitId: 2 }\n"
      "commands { actualTime: 100 cmdId: Cmd_SummonMonster unitId: 1 ms { monid: 5 pos: 1 } ms { monid: 6 pos: -1 } }\n"
      "commands { actualTime: 150 cmdId: Cmd_InterruptBattle targetValue: 3 }\n";
  const std::string base = d + "/hostile.txtpb --config " + kConfig + " --json";
  for (const std::string& args : {std::string(), std::string(" --in-place"), " --commands " + d + "/cmds.txtpb",
                                 " --commands " + d + "/cmds.txtpb --ack-delay 300 --frame-ms 16"}) {
    RunResult r = run(base + args);
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_NE(r.out.find("\"finished\":true"), std::string::npos) << args << "\n" << r.out;
  }
  std::system(("rm -rf " + d).c_str());
}

TEST(Runner, EventsArePrintedAsJsonLines) {
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built";
  RunResult r = run(kBattle + " --config " + kConfig + " --events --json");
  ASSERT_EQ(r.status, 0);
  size_t lines = 0, start = 0;
  bool battleStart = false;
  while (start < r.out.size()) {
    size_t end = r.out.find('\n', start);
    if (end == std::string::npos) end = r.out.size();
    const std::string line = r.out.substr(start, end - start);
    rapidjson::Document d;
    d.Parse(line.c_str());
    EXPECT_FALSE(d.HasParseError()) << line;
    if (!d.HasParseError() && d.HasMember("event")) {
      EXPECT_TRUE(d.HasMember("call") && d["call"].IsInt()) << line;
      EXPECT_TRUE(d.HasMember("time") && d["time"].IsInt()) << line;
      battleStart = battleStart || std::string(d["event"].GetString()) == "on-battle-start";
    }
    ++lines;
    start = end + 1;
  }
  EXPECT_GT(lines, 1u);
  EXPECT_TRUE(battleStart);
}

TEST(Runner, BadInputsEndWithStatusOne) {
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built";
  char dir[] = "/tmp/zelk-runner-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string d = dir;
  std::ofstream(d + "/config.json") << "{\"objects\": []}";  // no checksum
  std::ofstream(d + "/garbage.bin") << "\xff\xff\xff\xff";
  std::ofstream(d + "/cmds.txtpb") << "commands { actualTime: nope }";

  struct Case {
    std::string args;
    int status;
  } cases[] = {
      {d + "/missing.txtpb", 1},
      {d + "/garbage.bin --config " + kConfig, 1},
      {kBattle + " --config " + d, 1},
      {kBattle + " --config " + d + "/nowhere", 1},
      {kBattle + " --config " + kConfig + " --commands " + d + "/cmds.txtpb", 1},
      {kBattle + " --config " + kConfig + " --commands " + d + "/none.txtpb", 1},
      {kBattle + " --frame-ms 0", 2},
      {kBattle + " --ack-delay", 2},
      {"", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.args).status, c.status) << c.args;
  std::system(("rm -rf " + d).c_str());
}

// ---- battles of the unit AI (samples/ai) ----

const std::string kAi = kSamples + "/ai";

// The JSON outcome of one run of an AI sample.
std::string aiRun(const std::string& battle, const std::string& args) {
  RunResult r = run(kAi + "/" + battle + " --config " + kAi + " --json " + args);
  EXPECT_EQ(r.status, 0) << battle << " " << args << "\n" << r.out;
  return r.out;
}

std::string jsonField(const std::string& out, const std::string& key) {
  rapidjson::Document d;
  d.Parse(out.c_str());
  if (d.HasParseError() || !d.IsObject() || !d.HasMember(key.c_str())) return "";
  const rapidjson::Value& v = d[key.c_str()];
  return v.IsString() ? v.GetString() : v.IsInt() ? std::to_string(v.GetInt()) : "";
}

// Five against five, every unit on its AI (partners retreat, roll and
// retarget; NPCs and the boss choose weighted phase skills). Its AI draws
// from the battle's own generator, so it ends alike in every mode, frame
// split and acknowledgement delay, and step by step under the sync test.
TEST(Runner, AiBattleEndsTheSameInEveryModeFrameSplitAndDelay) {
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built";
  const std::string cmds = "--commands " + kAi + "/commands_npc_5v5.txtpb";
  const std::string idle = aiRun("npc_5v5.txtpb", "");
  EXPECT_EQ(jsonField(idle, "winner"), "2");
  for (const char* args : {"--in-place", "--frame-ms 16", "--frame-ms 1000 --in-place"}) {
    EXPECT_EQ(withoutCounts(aiRun("npc_5v5.txtpb", args)), withoutCounts(idle)) << args;
  }
  const std::string onTime = aiRun("npc_5v5.txtpb", cmds);
  EXPECT_NE(jsonField(onTime, "stateDigest"), jsonField(idle, "stateDigest")) << "the orders must change the battle";
  for (const char* args : {"--in-place", "--frame-ms 16", "--ack-delay 0", "--ack-delay 700",
                           "--ack-delay 700 --frame-ms 16", "--ack-delay 1500 --frame-ms 33"}) {
    const std::string late = aiRun("npc_5v5.txtpb", cmds + " " + args);
    EXPECT_EQ(withoutCounts(late), withoutCounts(onTime)) << args;
  }
  EXPECT_NE(jsonField(aiRun("npc_5v5.txtpb", cmds + " --ack-delay 700"), "rewinds"), "0");
  for (const std::string& args : {std::string(), cmds + " --ack-delay 700"}) {
    const std::string synced = aiRun("npc_5v5.txtpb", "--sync-test " + args);
    EXPECT_NE(jsonField(synced, "syncedSteps"), "0") << args;
    EXPECT_EQ(jsonField(synced, "verifyDigest"), jsonField(args.empty() ? idle : onTime, "verifyDigest")) << args;
  }
  // Skills beyond the basic attack hit: the partners' bot skills and the
  // boss's quake.
  RunResult events = run(kAi + "/npc_5v5.txtpb --config " + kAi + " --events");
  for (const char* hit : {"\"casterId\":6,", "\"skillId\":10021", "\"skillId\":10013"}) {
    EXPECT_NE(events.out.find(hit), std::string::npos) << hit;
  }
}

// A melee battle whose players buy from the shop by command: a count whose
// cost passes the buyer's money is refused (tips 4), a purchase succeeds (the handler's tips 1), a
// second type-1 item while one is held is refused (6), and after the item
// is used a new one can be bought.
TEST(Runner, MeleeShopPurchasesFromACommandFile) {
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built";
  const std::string cmds = "--commands " + kAi + "/commands_melee_shop.txtpb";
  RunResult r = run(kAi + "/melee_shop.txtpb --config " + kAi + " --events " + cmds);
  ASSERT_EQ(r.status, 0);
  std::string tips;
  for (size_t at = r.out.find("\"event\":\"tips\""); at != std::string::npos;
       at = r.out.find("\"event\":\"tips\"", at + 1)) {
    const size_t unit = r.out.find("\"unitId\":", at);
    const size_t type = r.out.find("\"tipsType\":", at);
    tips += r.out.substr(unit + 9, r.out.find(',', unit) - unit - 9) + ":" +
            r.out.substr(type + 11, r.out.find_first_of(",}", type) - type - 11) + " ";
  }
  EXPECT_EQ(tips, "3:4 1:1 1:6 1:1 ");
  const std::string bought = aiRun("melee_shop.txtpb", cmds);
  EXPECT_NE(jsonField(bought, "stateDigest"), jsonField(aiRun("melee_shop.txtpb", ""), "stateDigest"))
      << "the scroll read is a cast that changes the battle";
  for (const char* args : {"--in-place", "--frame-ms 16", "--ack-delay 700", "--ack-delay 1500 --frame-ms 33"}) {
    EXPECT_EQ(withoutCounts(aiRun("melee_shop.txtpb", cmds + " " + args)), withoutCounts(bought)) << args;
  }
  for (const char* args : {"--sync-test", "--sync-test --ack-delay 700"}) {
    const std::string synced = aiRun("melee_shop.txtpb", cmds + " " + args);
    EXPECT_NE(jsonField(synced, "syncedSteps"), "0") << args;
    EXPECT_EQ(jsonField(synced, "verifyDigest"), jsonField(bought, "verifyDigest")) << args;
  }
}

// The auto-battle play draws from the AI's own generator, seeded from the
// wall clock: two runs differ only through the commands it enqueues, which
// the runner reports (and writes out, to be replayed); with a fixed seed
// they are identical.
TEST(Runner, AutoBattleRunsDifferOnlyThroughTheirCommands) {
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built";
  const std::string off = aiRun("bots_2v2.txtpb", "");
  EXPECT_EQ(jsonField(off, "aiCommands"), "0");
  EXPECT_EQ(jsonField(off, "winner"), "2") << "without their play both bots die, and that ends the battle";
  const std::string synced = aiRun("bots_2v2.txtpb", "--sync-test");
  EXPECT_NE(jsonField(synced, "syncedSteps"), "0");
  EXPECT_EQ(jsonField(synced, "verifyDigest"), jsonField(off, "verifyDigest"));
  const std::string seeded = aiRun("bots_2v2.txtpb", "--auto-battle --ai-seed 7");
  EXPECT_NE(jsonField(seeded, "aiCommands"), "0");
  EXPECT_NE(jsonField(seeded, "stateDigest"), jsonField(off, "stateDigest")) << "the play's commands act";
  EXPECT_NE(jsonField(seeded, "winner"), "0") << "a team wiped out ends the battle before its time limit";
  for (const char* args : {"", " --in-place", " --frame-ms 16", " --frame-ms 1000"}) {
    EXPECT_EQ(withoutCounts(aiRun("bots_2v2.txtpb", std::string("--auto-battle --ai-seed 7") + args)),
              withoutCounts(seeded))
        << args;
  }
  const std::string other = aiRun("bots_2v2.txtpb", "--auto-battle --ai-seed 8");
  EXPECT_NE(jsonField(other, "aiCommandDigest"), jsonField(seeded, "aiCommandDigest"));
  // A clock-seeded run is played again from the commands it reported alone:
  // the bots take them in place of the play, and the battle ends exactly as
  // it did, in any mode and frame split. Only the full-state digest differs:
  // no play runs in the replay, so the play's own timers on the units (the
  // ai... fields of their table) stay unset.
  auto withoutStateDigest = [](std::string out) {
    const size_t at = out.find("\"stateDigest\":");
    if (at != std::string::npos) out.erase(at, out.find(',', at) + 1 - at);
    return withoutCounts(out);
  };
  char dir[] = "/tmp/zelk-runner-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string taken = std::string(dir) + "/taken.txtpb";
  const std::string clocked = aiRun("bots_2v2.txtpb", "--auto-battle --ai-commands-out " + taken);
  EXPECT_NE(jsonField(clocked, "aiCommands"), "0");
  for (const char* args : {"", " --in-place --frame-ms 16", " --frame-ms 1000"}) {
    EXPECT_EQ(withoutStateDigest(aiRun("bots_2v2.txtpb", "--ai-replay " + taken + args)), withoutStateDigest(clocked))
        << args;
  }
  std::system(("rm -rf " + std::string(dir)).c_str());
  EXPECT_EQ(run(kAi + "/bots_2v2.txtpb --config " + kAi + " --auto-battle --sync-test").status, 2);
}

}  // namespace
