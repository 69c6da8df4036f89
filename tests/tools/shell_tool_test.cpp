// zelk-shell as a user runs it: the shell starts headless, the sample
// package's main.lua plays the sample battle against the loopback game
// server, and the result is the one `zelk-battle run` gives for the same
// start message. A command line it cannot read is one line and status 2.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kShellTool = std::string(ZELK_BINARY_DIR) + "/tools/zelk-shell/zelk-shell";
const std::string kBattleTool = std::string(ZELK_BINARY_DIR) + "/tools/zelk-battle/zelk-battle";
const std::string kBattle = std::string(ZELK_SOURCE_DIR) + "/samples/battles/quick_3v3.txtpb";

struct Outcome {
  int status = -1;
  std::string out;
};

Outcome run(const std::string& command) {
  Outcome r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

struct Result {
  int winner = -1, reason = -1, frames = -1;
};

TEST(ZelkShellTool, PlaysTheSampleBattleToTheResultOfZelkBattle) {
  const Outcome battle = run(kBattleTool + " run " + kBattle + " --json");
  ASSERT_EQ(battle.status, 0) << battle.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(battle.out, m,
                                std::regex("\"winner\":(-?\\d+),\"reason\":(-?\\d+),\"frameCount\":(\\d+)")))
      << battle.out;
  const Result expected{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3])};

  const Outcome shell = run(kShellTool + " --battle " + kBattle);
  ASSERT_EQ(shell.status, 0) << shell.out;
  ASSERT_TRUE(std::regex_search(
      shell.out, m, std::regex("main.lua: battle \\S+ finished: winner (-?\\d+), reason (-?\\d+), (\\d+) frames, "
                               "(\\d+) rewinds")))
      << shell.out;
  EXPECT_EQ(std::stoi(m[1]), expected.winner) << shell.out;
  EXPECT_EQ(std::stoi(m[2]), expected.reason) << shell.out;
  EXPECT_EQ(std::stoi(m[3]), expected.frames) << shell.out;
  EXPECT_GE(std::stoi(m[4]), 1) << "the acknowledged command rewinds the battle\n" << shell.out;

  // The way there, in its order: the start-up, then the game.
  size_t at = 0;
  for (const char* step : {"logo end", "===>delayInit: registered battle", "===>InstallLayer::runMainLua = ",
                           "main.lua: the entry script runs", "main.lua: connected to the game server",
                           "server: start message sent", "main.lua: battle sample-quick-3v3 created",
                           "acknowledged at", "main.lua: battle sample-quick-3v3 finished",
                           "server: verification: " + std::to_string(expected.frames) + " frames",
                           "main.lua: the server's verdict: 0", "zelk-shell: closed after"}) {
    const size_t found = shell.out.find(step, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << step << "\n" << shell.out;
    at = found;
  }
}

TEST(ZelkShellTool, ABadCommandLineIsOneLine) {
  const Outcome r = run(kShellTool + " --frame-ms 0");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("--frame-ms"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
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
