// zelk-shell as a user runs it: the shell starts headless, the sample
// package's main.lua plays the sample battle against the loopback game
// server, and the result is the one `zelk-battle run` gives for the same
// start message. A command line it cannot read is one line and status 2.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/run_command.h"

namespace {

const std::string kShellTool = std::string(ZELK_BINARY_DIR) + "/tools/zelk-shell/zelk-shell";
const std::string kBattleTool = std::string(ZELK_BINARY_DIR) + "/tools/zelk-battle/zelk-battle";
const std::string kBattle = std::string(ZELK_SOURCE_DIR) + "/samples/battles/quick_3v3.txtpb";

using Outcome = zelktest::CommandResult;

// Standard output and error together.
Outcome run(const std::string& command) { return zelktest::runCommand(command + " 2>&1"); }

struct Result {
  int winner = -1, reason = -1, frames = -1;
};

TEST(ZelkShellTool, PlaysTheSampleBattleToTheResultOfZelkBattle) {
  const Outcome battle = run(kBattleTool + " run " + kBattle + " --json");
  ASSERT_EQ(battle.status, 0) << battle.out;
  Result expected;
  const size_t json = battle.out.find("\"winner\":");
  ASSERT_NE(json, std::string::npos) << battle.out;
  ASSERT_EQ(std::sscanf(battle.out.c_str() + json, "\"winner\":%d,\"reason\":%d,\"frameCount\":%d", &expected.winner,
                        &expected.reason, &expected.frames),
            3)
      << battle.out;

  // From the source tree with relative paths, as ./zelk demo runs it.
  const Outcome shell = run("cd " ZELK_SOURCE_DIR " && " + kShellTool +
                            " samples/app --battle samples/battles/quick_3v3.txtpb --config samples/config");
  ASSERT_EQ(shell.status, 0) << shell.out;
  const size_t line = shell.out.find("main.lua: battle sample-quick-3v3 finished: ");
  ASSERT_NE(line, std::string::npos) << shell.out;
  Result played;
  int rewinds = -1;
  ASSERT_EQ(std::sscanf(shell.out.c_str() + line,
                        "main.lua: battle sample-quick-3v3 finished: winner %d, reason %d, %d frames, %d rewinds",
                        &played.winner, &played.reason, &played.frames, &rewinds),
            4)
      << shell.out;
  EXPECT_EQ(played.winner, expected.winner) << shell.out;
  EXPECT_EQ(played.reason, expected.reason) << shell.out;
  EXPECT_EQ(played.frames, expected.frames) << shell.out;
  EXPECT_GE(rewinds, 1) << "the acknowledged command rewinds the battle\n" << shell.out;

  // The way there, in its order: the start-up, then the game (the server's
  // lines come before the client's about the same frame; "connected" and
  // the server's accept race each other).
  EXPECT_NE(shell.out.find("main.lua: connected to the game server"), std::string::npos) << shell.out;
  EXPECT_EQ(shell.out.find("cannot load the layout"), std::string::npos) << shell.out;
  size_t at = 0;
  const std::vector<std::string> steps = {"AppStartTime: LogoScene Enter",
                                          "===>delayInit: registered battle",
                                          "logo end",
                                          "===>InstallLayer::runMainLua = ",
                                          "main.lua: the entry script runs",
                                          "server: start message sent",
                                          "main.lua: battle sample-quick-3v3 created",
                                          "acknowledged at",
                                          "main.lua: battle sample-quick-3v3 finished",
                                          "server: verification: " + std::to_string(expected.frames) + " frames",
                                          "main.lua: the server's verdict: 0",
                                          "zelk-shell: closed after"};
  for (const std::string& step : steps) {
    const size_t found = shell.out.find(step, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << step << "\n" << shell.out;
    at = found;
  }
}

// With the loopback gate host and CDN the hot update runs first: the size
// dialog is confirmed, the updated entry script from the CDN runs in place
// of the package's, and the battle ends as before.
TEST(ZelkShellTool, TheLoopbackCdnUpdatesTheEntryScriptBeforeTheBattle) {
  // The package named as the demo names it, relative to the working folder.
  const Outcome shell = run("cd " ZELK_SOURCE_DIR " && " + kShellTool + " samples/app --battle " + kBattle +
                            " --loopback-cdn");
  ASSERT_EQ(shell.status, 0) << shell.out;
  size_t at = 0;
  for (const char* step : {"zelk-shell: loopback gate host and CDN at ", "===>InstallLayerKivo::goStart()",
                            "zelk-shell: confirming the dialog ", "===>InstallLayerKivo::OnUpdateSuccess()",
                            "/assets/main.lua", "main.lua: updated by the loopback CDN to resource version 2",
                            "main.lua: the entry script runs", "main.lua: battle sample-quick-3v3 finished",
                            "zelk-shell: closed after"}) {
    const size_t found = shell.out.find(step, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << step << "\n" << shell.out;
    at = found;
  }
  // A run that goes well says nothing that reads like an error: the
  // transport's cancelled deadlines and resolved addresses are below the
  // default threshold of its log.
  for (const char* word : {"error", "Error", "ERROR", "aborted"}) {
    EXPECT_EQ(shell.out.find(word), std::string::npos) << word << "\n" << shell.out;
  }
}

TEST(ZelkShellTool, ABadCommandLineIsOneLine) {
  const Outcome r = run(kShellTool + " --frame-ms 0");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("--frame-ms"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
}

// A wrong folder is named and fails the run before any battle plays.
TEST(ZelkShellTool, AMissingPackageOrConfigurationIsNamed) {
  struct Case {
    std::string args, named;
  };
  const std::vector<Case> cases = {
      {"--config /nonexistent-zelk-dir", "/nonexistent-zelk-dir/config.json: cannot be read"},
      {"--config " ZELK_SOURCE_DIR "/samples/config/broken/no_checksum", "no \"checksum\" string"},
      {"/nonexistent-zelk-package", "/nonexistent-zelk-package/main.lua: no entry script"},
  };
  for (const Case& c : cases) {
    const Outcome r = run(kShellTool + " " + c.args + " --max-frames 2000");
    EXPECT_EQ(r.status, 1) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.named), std::string::npos) << c.args << "\n" << r.out;
    EXPECT_EQ(r.out.find(" finished: "), std::string::npos) << c.args << "\n" << r.out;
  }
}

TEST(ZelkShellTool, AnEntryScriptErrorFailsTheRun) {
  const std::string dir = ::testing::TempDir() + "zelk_shell_bad_" + std::to_string(getpid());
  ASSERT_EQ(std::system(("rm -rf " + dir + " && cp -r " ZELK_SOURCE_DIR "/samples/app " + dir +
                         " && echo 'error(\"broken package\")' > " + dir + "/main.lua").c_str()),
            0);
  const Outcome r = run(kShellTool + " " + dir + " --max-frames 2000");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("broken package"), std::string::npos) << r.out;
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
