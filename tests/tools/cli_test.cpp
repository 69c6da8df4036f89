// The tools as a newcomer meets them: help on standard output, one line
// naming a bad argument, both option forms, any working directory, and a
// configuration's problems said in words.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "battle/config/battle_config.h"
#include "battle/support/file_loader.h"
#include "tests/support/run_command.h"
#include "tools/cli/args.h"

namespace {

const std::string kBattleTool = std::string(ZELK_BINARY_DIR) + "/tools/zelk-battle/zelk-battle";
const std::string kHostTool = std::string(ZELK_BINARY_DIR) + "/tools/zelk-host/zelk-host";
const std::string kEncryptTool = std::string(ZELK_BINARY_DIR) + "/tools/zelk-encrypt/zelk-encrypt";
const std::string kSamples = std::string(ZELK_SOURCE_DIR) + "/samples";
const std::string kBattle = kSamples + "/battles/quick_3v3.txtpb";

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs `command` in a shell from `dir`, standard output and error apart.
Outcome run(const std::string& command, const std::string& dir = ZELK_SOURCE_DIR) {
  // CTest runs the cases of this file side by side: one file per process.
  const std::string errFile =
      std::string(ZELK_BINARY_DIR) + "/tools_cli_test." + std::to_string(getpid()) + ".stderr";
  const std::string full = "cd '" + dir + "' && " + command + " 2>'" + errFile + "'";
  zelktest::CommandResult ran = zelktest::runCommand(full);
  Outcome r{ran.status, std::move(ran.out), {}};
  char buf[4096];
  size_t n;
  if (FILE* e = fopen(errFile.c_str(), "r")) {
    while ((n = fread(buf, 1, sizeof buf, e)) > 0) r.err.append(buf, n);
    fclose(e);
  }
  std::remove(errFile.c_str());
  return r;
}

int lineCount(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

// The first line of `text` that holds `part`, without its line break.
std::string lineWith(const std::string& text, const std::string& part) {
  const size_t at = text.find(part);
  if (at == std::string::npos) return "";
  const size_t begin = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
  return text.substr(begin, text.find('\n', at) - begin);
}

TEST(ToolsCliTest, HelpGoesToStandardOutputAndSucceeds) {
  for (const std::string& cmd : {kBattleTool + " --help", kBattleTool + " help", kBattleTool + " run --help",
                                 kBattleTool + " inspect --help", kBattleTool + " run FILE -h", kHostTool + " --help",
                                 kEncryptTool + " --help", kEncryptTool + " IN OUT -h"}) {
    Outcome r = run(cmd);
    EXPECT_EQ(r.status, 0) << cmd;
    EXPECT_NE(r.out.find("usage: "), std::string::npos) << cmd;
    EXPECT_EQ(r.err, "") << cmd;
  }
}

TEST(ToolsCliTest, BadArgumentsGiveOneLineNamingThem) {
  struct Case {
    std::string command;
    std::string named;
  };
  const std::vector<Case> cases = {
      {kBattleTool, "no command given"},
      {kBattleTool + " fight", "'fight'"},
      {kBattleTool + " run", "no FILE"},
      {kBattleTool + " run " + kBattle + " --frame-ms 0", "'--frame-ms'"},
      {kBattleTool + " run " + kBattle + " --frame-ms=abc", "'abc'"},
      {kBattleTool + " run " + kBattle + " --ack-delay", "'--ack-delay' needs a value"},
      {kBattleTool + " run " + kBattle + " --json=yes", "'--json' takes no value"},
      {kBattleTool + " run " + kBattle + " --turbo", "'--turbo'"},
      {kBattleTool + " run " + kBattle + " other.txtpb", "'other.txtpb'"},
      {kBattleTool + " run " + kBattle + " --sync-test --in-place", "--in-place"},
      {kBattleTool + " inspect --type Nope " + kBattle, "'Nope'"},
      {kBattleTool + " inspect", "no FILE"},
      {kHostTool, "no SCRIPT.lua"},
      {kHostTool + " x.lua --frame-ms=0", "'--frame-ms'"},
      {kHostTool + " x.lua --max-seconds -1", "'--max-seconds'"},
      {kHostTool + " x.lua --loud", "'--loud'"},
      {kEncryptTool, "no IN"},
      {kEncryptTool + " in.lua", "no OUT"},
      {kEncryptTool + " in.lua out.lua extra", "'extra'"},
      {kEncryptTool + " --key=k in.lua out.lua", "'--key'"},
  };
  for (const Case& c : cases) {
    Outcome r = run(c.command);
    EXPECT_EQ(r.status, zelkcli::kUsageError) << c.command;
    EXPECT_EQ(r.out, "") << c.command;
    EXPECT_EQ(lineCount(r.err), 1) << c.command << "\n" << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << c.command << "\n" << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << c.command << "\n" << r.err;
  }
}

TEST(ToolsCliTest, EncryptFailsWhenItsOutputIsNotWrittenWhole) {
  // A folder that is not there, and a disk that is full: a few bytes fit
  // the stream's buffer, so only its flush finds out.
  const std::string in = std::string(ZELK_BINARY_DIR) + "/tools_cli_test." + std::to_string(getpid()) + ".in";
  for (const std::string& out : {std::string("/no/such/folder/out.lua"), std::string("/dev/full")}) {
    Outcome r = run("printf 'print(1)' >'" + in + "' && ZELK_RESOURCE_KEY=k " + kEncryptTool + " " + in + " " + out);
    EXPECT_EQ(r.status, 1) << out;
    EXPECT_NE(r.err.find("cannot write " + out), std::string::npos) << out << "\n" << r.err;
  }
  std::remove(in.c_str());
}

TEST(ToolsCliTest, BothOptionFormsAndAnyWorkingDirectoryGiveTheSameBattle) {
  const std::string base = kBattleTool + " run " + kBattle + " --json";
  Outcome spaced = run(base + " --frame-ms 16 --config " + kSamples + "/config");
  Outcome joined = run(base + " --frame-ms=16 --config=" + kSamples + "/config");
  Outcome elsewhere = run(base + " --frame-ms 16", "/");  // default configuration, another directory
  ASSERT_EQ(spaced.status, 0) << spaced.err;
  EXPECT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;
  EXPECT_EQ(spaced.out, joined.out);
  EXPECT_EQ(spaced.out, elsewhere.out);

  Outcome inspected = run(kBattleTool + " inspect --type=S2C_QuickBattle " + kBattle);
  EXPECT_EQ(inspected.status, 0) << inspected.err;
  EXPECT_EQ(inspected.out, run(kBattleTool + " inspect --type S2C_QuickBattle " + kBattle).out);
}

TEST(ToolsCliTest, HumanOutputNamesTheCodes) {
  Outcome r = run(kBattleTool + " run " + kBattle);
  ASSERT_EQ(r.status, 0) << r.err;
  // The sample's teams fight until one of them meets the end condition.
  EXPECT_NE(r.out.find("team 2 won by end condition"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" frames ("), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" s of battle)"), std::string::npos) << r.out;
  EXPECT_EQ(run(kBattleTool + " run " + kBattle + " --json").out.find("time limit"), std::string::npos);

  // The summary: who hit whom, and each death with its killer.
  Outcome s = run(kBattleTool + " run " + kBattle + " --summary");
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_NE(s.out.find("fight: "), std::string::npos) << s.out;
  // Units by their NPC name in the configuration.
  EXPECT_NE(s.out.find("unit 1 swordsman (team 1) hit unit 4 swordsman (team 2) "), std::string::npos) << s.out;
  EXPECT_NE(s.out.find(" killed by "), std::string::npos) << s.out;
}

// The calls go on past the battle's end until the driver reports it
// finished, and the units fight on meanwhile: the summary stops at the end.
// The delivery battle ends by its time limit at 15.05 s with every unit
// alive, and its archer falls at 17.45 s, after the end.
TEST(ToolsCliTest, TheSummaryStopsAtTheBattlesEnd) {
  struct Case {
    std::string args;
    int deaths;
  };
  const std::vector<Case> cases = {
      {kSamples + "/delivery/delivery_2v3.txtpb --commands " + kSamples + "/delivery/commands_delivery_2v3.txtpb", 0},
      {kSamples + "/delivery/delivery_2v3.txtpb --commands " + kSamples +
           "/delivery/commands_delivery_2v3.txtpb --frame-ms 1000",
       0},
      {kBattle, 5},
      {kBattle + " --frame-ms 700", 5},
  };
  for (const Case& c : cases) {
    Outcome r = run(kBattleTool + " run " + c.args + " --summary");
    ASSERT_EQ(r.status, 0) << c.args << "\n" << r.err;
    double battleSeconds = 0;
    const std::string result = lineWith(r.out, " s of battle)");
    ASSERT_EQ(std::sscanf(result.c_str() + result.find(" frames (") + 9, "%lf", &battleSeconds), 1) << result;
    int deaths = 0;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.find(" killed by ") == std::string::npos) continue;
      double when = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), " %lf s:", &when), 1) << line;
      EXPECT_LE(when, battleSeconds) << c.args << "\n" << r.out;
      ++deaths;
    }
    EXPECT_EQ(deaths, c.deaths) << c.args << "\n" << r.out;
    const std::string fight = lineWith(r.out, "fight: ");
    EXPECT_NE(fight.find(" hits, " + std::to_string(c.deaths) + " deaths"), std::string::npos) << fight;
  }
}

// The sample battle view plays the sample battle through the Lua module,
// reading units, skills and buffs every frame, and ends exactly as the
// native run: the same result line and the same state digest.
TEST(ToolsCliTest, TheLuaBattleViewEndsAsZelkBattleRun) {
  Outcome native = run(kBattleTool + " run " + kBattle);
  ASSERT_EQ(native.status, 0) << native.err;
  Outcome view = run("ZELK_SAMPLE_BATTLE='" + std::string(ZELK_BINARY_DIR) + "/samples/quick_3v3.pb' " + kHostTool +
                     " samples/lua/battle_view.lua --max-seconds 60");
  ASSERT_EQ(view.status, 0) << view.out << view.err;
  const std::string resultLine = native.out.substr(0, native.out.find('\n'));
  ASSERT_NE(resultLine.find(" finished: "), std::string::npos) << native.out;
  EXPECT_EQ(view.out.substr(0, view.out.find('\n')), resultLine);
  const size_t at = native.out.find("state digest ");
  ASSERT_NE(at, std::string::npos) << native.out;
  const std::string digest = native.out.substr(at, native.out.find('\n', at) - at);
  EXPECT_NE(view.out.find("\n" + digest + "\n"), std::string::npos) << view.out << "\nnative: " << digest;
  EXPECT_NE(view.out.find("skills cast: "), std::string::npos) << view.out;
}

// Run as the README shows them, from the repository root and from other
// folders, with nothing set: each sample finds its battle and configuration
// from its own place and ends with the result line of `zelk-battle run`
// (the quick battle's command rewinds it once, and changes nothing else).
TEST(ToolsCliTest, TheLuaSamplesRunFromAnyFolderWithNoSetting) {
  Outcome native = run(kBattleTool + " run " + kBattle);
  ASSERT_EQ(native.status, 0) << native.err;
  const std::string resultLine = lineWith(native.out, " finished: ");
  ASSERT_NE(resultLine.find(", 0 rewinds"), std::string::npos) << native.out;
  const std::string rewoundOnce = resultLine.substr(0, resultLine.find(", 0 rewinds")) + ", 1 rewinds";
  const std::string unset = "env -u ZELK_SAMPLE_BATTLE -u ZELK_SAMPLE_CONFIG ";
  struct Case {
    std::string dir, script, line;
  };
  const std::string lua = std::string(ZELK_SOURCE_DIR) + "/samples/lua/";
  const std::vector<Case> cases = {
      {ZELK_SOURCE_DIR, "samples/lua/quick_battle.lua", rewoundOnce},
      {"/", lua + "quick_battle.lua", rewoundOnce},
      {kSamples, "lua/quick_battle.lua", rewoundOnce},
      {ZELK_SOURCE_DIR, "samples/lua/battle_view.lua", resultLine},
      {"/", lua + "battle_view.lua", resultLine},
  };
  for (const Case& c : cases) {
    Outcome r = run(unset + kHostTool + " " + c.script + " --max-seconds 60", c.dir);
    EXPECT_EQ(r.status, 0) << c.dir << ": " << c.script << "\n" << r.out << r.err;
    EXPECT_EQ(lineWith(r.out, " finished: "), c.line) << c.dir << ": " << c.script << "\n" << r.out << r.err;
  }
}

// A wrong path is said, with the path, and fails the sample: it never plays
// a battle of no configuration.
TEST(ToolsCliTest, ALuaSampleRefusesWhatItCannotRead) {
  struct Case {
    std::string setting, named;
  };
  const std::vector<Case> cases = {
      {"ZELK_SAMPLE_CONFIG=/nonexistent-zelk-dir/", "/nonexistent-zelk-dir/config.json: cannot be read"},
      {"ZELK_SAMPLE_CONFIG=" + kSamples + "/config/broken/invalid/", "config.json: not valid JSON"},
      {"ZELK_SAMPLE_BATTLE=/nonexistent-zelk.txtpb", "/nonexistent-zelk.txtpb: cannot open"},
  };
  for (const std::string script : {"quick_battle.lua", "battle_view.lua"}) {
    for (const Case& c : cases) {
      Outcome r = run("env " + c.setting + " " + kHostTool + " " + kSamples + "/lua/" + script + " --max-seconds 60", "/tmp");
      EXPECT_EQ(r.status, 1) << script << " " << c.setting << "\n" << r.out << r.err;
      EXPECT_EQ(r.out.find(" finished: "), std::string::npos) << script << " " << c.setting << "\n" << r.out;
      EXPECT_NE(r.err.find(c.named), std::string::npos) << script << " " << c.setting << "\n" << r.err;
    }
  }
}

// Without --config a battle plays under the configuration it was written
// for: the one beside it, else the shipped default; stderr says which.
TEST(ToolsCliTest, WithoutConfigTheOneBesideTheBattleIsUsed) {
  struct Case {
    std::string battle, config, said;
  };
  const std::vector<Case> cases = {
      {kSamples + "/ai/npc_5v5.txtpb", kSamples + "/ai/", kSamples + "/ai/config.json (beside the start message)"},
      {kSamples + "/delivery/delivery_2v3.txtpb", kSamples + "/delivery/",
       kSamples + "/delivery/config.json (beside the start message)"},
      {kBattle, kSamples + "/config/", kSamples + "/config/config.json (the shipped default)"},
  };
  for (const Case& c : cases) {
    Outcome chosen = run(kBattleTool + " run " + c.battle + " --json", "/");
    Outcome named = run(kBattleTool + " run " + c.battle + " --json --config " + c.config);
    ASSERT_EQ(chosen.status, 0) << c.battle << "\n" << chosen.err;
    EXPECT_EQ(chosen.out, named.out) << c.battle;
    EXPECT_EQ(chosen.err, "zelk-battle: configuration " + c.said + "\n") << c.battle;
    EXPECT_EQ(named.err, "") << c.battle;  // a configuration named is not announced
  }
}

TEST(ToolsCliTest, AConfigurationThatDoesNotLoadSaysWhy) {
  struct Case {
    std::string dir;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"/nonexistent-zelk-dir", "cannot be read"},
      {kSamples + "/config/broken/invalid", "not valid JSON"},
      {kSamples + "/config/broken/no_checksum", "no \"checksum\" string"},
      {kSamples + "/config/broken/root_array", "no \"checksum\" string"},
  };
  for (const Case& c : cases) {
    Outcome r = run(kBattleTool + " run " + kBattle + " --config " + c.dir);
    EXPECT_EQ(r.status, 1) << c.dir;
    EXPECT_NE(r.err.find("config.json: the configuration does not load"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.dir), std::string::npos) << r.err;  // the path that was tried
    EXPECT_NE(r.err.find(c.why), std::string::npos) << c.dir << "\n" << r.err;
  }
}

TEST(ToolsCliTest, WhatALoadPassedOverIsCounted) {
  auto report = [](const std::string& dir) {
    zelkbattle::PlainFileLoader loader;
    zelkbattle::BattleConfig config;
    config.setFileLoader(&loader);
    config.load((kSamples + "/config/" + dir).c_str());
    return config.lastLoadReport();
  };
  const auto wrong = report("broken/wrong_types/");
  EXPECT_TRUE(wrong.errors.empty());
  EXPECT_GT(wrong.wrongTypes, 10);
  const auto dups = report("broken/duplicates/");
  EXPECT_TRUE(dups.errors.empty());
  EXPECT_EQ(dups.wrongTypes, 0);
  EXPECT_EQ(dups.duplicates, 11);
  zelkbattle::PlainFileLoader loader;
  zelkbattle::BattleConfig clean;
  clean.setFileLoader(&loader);
  clean.load((kSamples + "/config/").c_str());
  EXPECT_EQ(clean.lastLoadReport().wrongTypes, 0);
  EXPECT_EQ(clean.lastLoadReport().duplicates, 0);

  // The runner sums it up in one warning line and still plays.
  Outcome r = run(kBattleTool + " run " + kBattle + " --config " + kSamples + "/config/broken/duplicates");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lineCount(r.err), 1) << r.err;
  EXPECT_NE(r.err.find("warning: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("and 11 duplicate record(s)"), std::string::npos) << r.err;
}

}  // namespace
