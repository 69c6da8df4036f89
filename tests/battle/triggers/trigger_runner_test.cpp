// Buffs and AI phases from configuration records fire their conditions and
// actions in order inside a runner battle, and the battle plays alike in
// every mode: history or in-place, any frame split, late acknowledgements
// (rewinds replay the shared triggers) and the step-by-step sync test.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/run_command.h"

namespace {

const std::string kTool = std::string(ZELK_BINARY_DIR) + "/tools/zelk-battle/zelk-battle";
const std::string kSamples = std::string(ZELK_SOURCE_DIR) + "/samples";
const std::string kBattle = kSamples + "/battles/quick_3v3.txtpb";
const std::string kCommands = kSamples + "/battles/commands_quick_3v3.txtpb";

std::string run(const std::string& args, int* status) {
  zelktest::CommandResult r = zelktest::runCommand(kTool + " run " + args + " 2>/dev/null");
  *status = r.status;
  return r.out;
}

// The sample configuration with trigger records of our own: the rally buff
// (20001) says "tick" then "tock" every 1000 ms with chance 5000, and
// talks when its bearer hits (chance 5000) or a unit's hit points are at
// most 90 % (chance 3000); AI phase 1 moves to phase 2 after 2000 ms, and
// entering phase 2 talks. Both phases use the basic attack every unit has.
// (The sample battle's units deal no blows yet, so only the timed and
// phase triggers speak in it.)
std::string writeConfig(const std::string& dir) {
  std::ifstream in(kSamples + "/config/config.json");
  std::stringstream text;
  text << in.rdbuf();
  rapidjson::Document d;
  d.Parse(text.str().c_str());
  auto& a = d.GetAllocator();
  rapidjson::Document extra;
  extra.Parse(R"({
    "buffevents": [
      {"_id": 30002, "event": 101, "action1": 8},
      {"_id": 31001, "event": 6, "atkPosition": 1, "action1": 105, "action2": 105},
      {"_id": 31002, "event": 4, "action1": 105, "action2": 105},
      {"_id": 31003, "event": 4, "action1": 103},
      {"_id": 31004, "event": 101, "action1": 105},
      {"_id": 31005, "event": 7, "action1": 105}],
    "buffEvents": [
      {"eventId": 31001, "chance": 5000, "eventAPar": "hit-a", "eventAPar2": "hit-b"},
      {"eventId": 31002, "interval": 1000, "chance": 5000, "eventAPar": "tick", "eventAPar2": "tock"},
      {"eventId": 31005, "hpLessThan": 9000, "chance": 3000, "eventAPar": "hurt"}],
    "phase1": [{"eventId": 30002, "eventAPar": "5"}, {"eventId": 31003, "delay": 2000, "eventAPar": "2"}],
    "phase2": [{"eventId": 31004, "eventAPar": "phase-2"}],
    "skills": [{"skillId": "10001"}]})");
  d["buffevents"].CopyFrom(extra["buffevents"], a);
  d["buffs"][0]["events"].CopyFrom(extra["buffEvents"], a);
  rapidjson::Value& phases = d["ais"][0]["phases"];
  phases[0]["events"].CopyFrom(extra["phase1"], a);
  rapidjson::Value events;
  events.CopyFrom(extra["phase2"], a);
  phases[1].AddMember("events", events, a);
  // Skills every unit has, so that every unit's phases make their triggers.
  phases[0]["aiSkill"].CopyFrom(extra["skills"], a);
  phases[1]["aiSkill"].CopyFrom(extra["skills"], a);
  rapidjson::StringBuffer sb;
  rapidjson::Writer<rapidjson::StringBuffer> w(sb);
  d.Accept(w);
  std::ofstream(dir + "/config.json") << sb.GetString();
  std::ifstream script(kSamples + "/config/battle.lua");
  std::ofstream(dir + "/battle.lua") << script.rdbuf();
  return dir;
}

struct Said {
  int time, unit;
  std::string text;
  bool operator==(const Said& o) const { return time == o.time && unit == o.unit && text == o.text; }
};

struct Played {
  std::vector<Said> said;
  std::string verify, state;
  int syncedSteps = -1;
};

Played play(const std::string& config, const std::string& args) {
  int status = -1;
  const std::string out = run(kBattle + " --config " + config + " --events --json " + args, &status);
  EXPECT_EQ(status, 0) << args;
  Played r;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    rapidjson::Document d;
    d.Parse(line.c_str());
    if (d.HasParseError() || !d.IsObject()) continue;
    if (d.HasMember("content")) r.said.push_back({d["time"].GetInt(), d["unitId"].GetInt(), d["content"].GetString()});
    if (d.HasMember("verifyDigest")) {
      r.verify = d["verifyDigest"].GetString();
      r.state = d["stateDigest"].GetString();
      if (d.HasMember("syncedSteps")) r.syncedSteps = d["syncedSteps"].GetInt();
    }
  }
  EXPECT_FALSE(r.verify.empty()) << args;
  return r;
}

TEST(TriggerRunner, BuffsAndPhasesFireInOrderAndPlayAlikeInEveryMode) {
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built";
  char dir[] = "/tmp/zelk-triggers-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string config = writeConfig(dir);
  const Played base = play(config, "");
  std::map<std::string, int> counts;
  for (const Said& s : base.said) ++counts[s.text];
  // Two bearers, eight seconds of buff: at most 2 x 7 ticks, about half of
  // them drawn.
  EXPECT_GT(counts["tick"], 0);
  EXPECT_LT(counts["tick"], 14);
  EXPECT_EQ(counts["tick"], counts["tock"]);
  EXPECT_EQ(counts["hit-a"], counts["hit-b"]);
  EXPECT_EQ(counts["phase-2"], 6) << "every unit's phase 1 moved it on";
  for (size_t i = 0; i < base.said.size(); ++i) {
    const Said& s = base.said[i];
    // A trigger's two actions run one after the other.
    if (s.text == "tick" || s.text == "hit-a") {
      ASSERT_LT(i + 1, base.said.size());
      EXPECT_EQ(base.said[i + 1], (Said{s.time, s.unit, s.text == "tick" ? "tock" : "hit-b"})) << "at " << s.time;
    }
    // Ticks land on whole intervals after the buff was made (200 ms).
    if (s.text == "tick") {
      EXPECT_EQ((s.time - 200) % 1000, 0) << s.unit << " at " << s.time;
    }
    // Phase 2 begins 2000 ms after phase 1 did, at the fight's start.
    if (s.text == "phase-2") {
      EXPECT_EQ(s.time, 2200) << s.unit;
    }
  }
  // One outcome however the battle is stepped.
  for (const char* args : {"--in-place", "--frame-ms 16", "--frame-ms 33 --in-place"}) {
    const Played other = play(config, args);
    EXPECT_EQ(other.verify, base.verify) << args;
    EXPECT_EQ(other.state, base.state) << args;
    EXPECT_TRUE(other.said == base.said) << args;
  }
  // With commands, late acknowledgements rewind and replay the triggers.
  const std::string cmds = "--commands " + kCommands;
  const Played onTime = play(config, cmds);
  for (const char* delay : {"--ack-delay 0", "--ack-delay 700", "--ack-delay 700 --frame-ms 16"}) {
    const Played late = play(config, cmds + " " + delay);
    EXPECT_EQ(late.verify, onTime.verify) << delay;
    EXPECT_EQ(late.state, onTime.state) << delay;
  }
  for (const char* args : {"--sync-test", "--sync-test --ack-delay 700"}) {
    const Played synced = play(config, cmds + " " + args);
    EXPECT_GT(synced.syncedSteps, 0) << args;
    EXPECT_EQ(synced.verify, onTime.verify) << args;
  }
  std::system(("rm -rf " + std::string(dir)).c_str());
}

}  // namespace
