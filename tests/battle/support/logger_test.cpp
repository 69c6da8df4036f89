#include "battle/support/logger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zelk_logger_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    log_.setOutputConsole(false);
    log_.setWriteablePath(dir_);
  }
  void TearDown() override {
    log_.stop();
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  static std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string dir_;
  Logger log_;
};

TEST(LogCommandTest, LineFormatAndTags) {
  struct Case {
    int level;
    const char* line;
  } cases[] = {
      {BT_LOG_DEBUG, "[Debug] 1500 x"}, {BT_LOG_INFO, "[Info]  1500 x"},
      {BT_LOG_WARN, "[Warn]  1500 x"},  {BT_LOG_ERROR, "[Error] 1500 x"},
      {BT_LOG_TRACE, "[Trace] 1500 x"}, {3, "know log lv1500 x"},
  };
  for (const Case& c : cases) {
    LogCommand cmd;
    cmd.time = 1500;
    cmd.level = static_cast<BtLogLevel>(c.level);
    cmd.text = "x";
    EXPECT_EQ(cmd.ToString(), c.line) << c.level;
  }
  LogCommand fresh;
  EXPECT_EQ(fresh.kind, 0);
  EXPECT_EQ(fresh.level, BT_LOG_DEBUG);
  EXPECT_FALSE(fresh.console);
  fresh.time = -1;
  fresh.text = "y";
  std::unique_ptr<LogCommand> copy(fresh.clone());
  EXPECT_EQ(copy->ToString(), "[Debug] -1 y");
}

TEST(SafeLogFileNameTest, KeepsNamesInsideTheDirectory) {
  struct Case {
    const char* id;
    bool ok;
    const char* stem;
  } cases[] = {
      {"battle-1.A_z9", true, "battle-1.A_z9"},
      {"../../etc/passwd", true, ".._.._etc_passwd"},
      {"a/b\\c d", true, "a_b_c_d"},
      {"\xc3\xa9t\xc3\xa9", true, "__t__"},
      {".", false, ""},
      {"..", false, ""},
      {"...", true, "..."},
      {"", true, ""},
  };
  for (const Case& c : cases) {
    std::string stem = "unchanged";
    EXPECT_EQ(safeLogFileName(c.id, &stem), c.ok) << c.id;
    if (c.ok) {
      EXPECT_EQ(stem, c.stem) << c.id;
    }
  }
}

TEST_F(LoggerTest, ThousandLinesInOrderBeforeStopReturns) {
  log_.setLevel(31);
  log_.start();
  log_.createBattleLog("b1");
  const BtLogLevel levels[] = {BT_LOG_DEBUG, BT_LOG_INFO, BT_LOG_WARN, BT_LOG_ERROR, BT_LOG_TRACE};
  std::vector<std::string> expected;
  for (int i = 0; i < 1000; ++i) {
    log_.setCurrentBattleInfo("b1", i * 50);
    const BtLogLevel lv = levels[i % 5];
    switch (lv) {
      case BT_LOG_DEBUG: log_.debug("line %d", i); break;
      case BT_LOG_INFO: log_.info("line %d", i); break;
      case BT_LOG_WARN: log_.warn("line %d", i); break;
      case BT_LOG_ERROR: log_.error("line %d", i); break;
      default: log_.trace("line %d", i); break;
    }
    expected.push_back(std::string(logLvToString(lv)) + std::to_string(i * 50) + " line " + std::to_string(i));
  }
  log_.stop();
  EXPECT_FALSE(log_.isRunning());
  EXPECT_EQ(readLines(dir_ + "/b1_battle.log"), expected);
  log_.info("after stop");  // ignored while stopped
  log_.closeBattleLog("b1");
}

TEST_F(LoggerTest, MaskAndTruncation) {
  log_.start();
  log_.createBattleLog("m");
  log_.setCurrentBattleInfo("m", 1500);
  log_.debug("no");
  log_.trace("no");
  log_.info("x");
  log_.setLevel(0);
  log_.error("silenced");
  log_.setLevel(BT_LOG_WARN);
  EXPECT_TRUE(log_.isLevelSet(BT_LOG_WARN));
  EXPECT_FALSE(log_.isLevelSet(BT_LOG_INFO));
  log_.warn("%s", std::string(3000, 'a').c_str());
  log_.stop();
  auto lines = readLines(dir_ + "/m_battle.log");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[Info]  1500 x");
  EXPECT_EQ(lines[1], "[Warn]  1500 " + std::string(2046, 'a'));
}

TEST_F(LoggerTest, StartStopStartAndDoubleStart) {
  log_.start();
  log_.start();  // harmless: still one worker
  log_.createBattleLog("s");
  log_.setCurrentBattleInfo("s", 1);
  log_.info("one");
  log_.stop();
  log_.stop();
  log_.start();
  log_.setCurrentBattleInfo("s", 2);
  log_.info("two");
  log_.stop();
  EXPECT_EQ(readLines(dir_ + "/s_battle.log"), (std::vector<std::string>{"[Info]  1 one", "[Info]  2 two"}));
}

TEST_F(LoggerTest, BattleFileLifecycle) {
  log_.start();
  // An unknown battle leaves no current battle: lines go nowhere but the console.
  log_.setCurrentBattleInfo("nofile", 10);
  EXPECT_EQ(log_.currentBattle(), "");
  log_.createBattleLog("c");
  testing::internal::CaptureStdout();
  log_.createBattleLog("c");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ERROR] battle log is exist!!!!\n");
  log_.setCurrentBattleInfo("c", 100);
  EXPECT_EQ(log_.currentBattle(), "c");
  log_.info("kept");
  log_.closeBattleLog("c");
  EXPECT_EQ(log_.battleTime(), -1);
  EXPECT_EQ(log_.getFile("c"), nullptr);
  log_.closeBattleLog("c");  // no file: nothing
  log_.stop();
  EXPECT_EQ(readLines(dir_ + "/c_battle.log"), (std::vector<std::string>{"[Info]  100 kept"}));
}

TEST_F(LoggerTest, ConsoleSinkWritesStandardErrorOnlyWhileOn) {
  log_.start();
  testing::internal::CaptureStderr();
  log_.setOutputConsole(true);
  log_.setCurrentBattleInfo("none", 20);
  log_.warn("to the console");
  log_.setOutputConsole(false);
  log_.warn("not to the console");
  log_.stop();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "D/zelk_battle: [Warn]  20 to the console\n");
}

TEST_F(LoggerTest, BackslashPathCreatesBothLevels) {
  log_.setWriteablePath(dir_ + "/one\\two");
  testing::internal::CaptureStdout();
  log_.createBattleLog("bs");
  const std::string out = testing::internal::GetCapturedStdout();
  struct stat st;
  EXPECT_EQ(stat((dir_ + "/one").c_str(), &st), 0);
  EXPECT_EQ(stat((dir_ + "/one/two").c_str(), &st), 0);
  // The open uses the path as set, backslash kept: on a POSIX file system
  // that names a directory that does not exist, so the battle has no file.
  EXPECT_EQ(out, "[ERROR] create battle log failed!!!\n");
  EXPECT_EQ(log_.getFile("bs"), nullptr);
  EXPECT_NE(stat((dir_ + "/one/two/bs_battle.log").c_str(), &st), 0);
}

TEST_F(LoggerTest, CloseQueuedWhileStoppedWaitsForStart) {
  log_.createBattleLog("q");
  std::ofstream* file = log_.getFile("q");
  ASSERT_NE(file, nullptr);
  log_.closeBattleLog("q");  // handed to the queue, no worker yet
  EXPECT_TRUE(file->is_open());
  log_.start();
  log_.stop();
  EXPECT_EQ(log_.getFile("q"), nullptr);
}

// A world state's lines reach the logger through pushWriteCommand, whatever
// the logger's state: while no worker runs nothing would ever read them.
TEST_F(LoggerTest, LinesPushedWhileStoppedAreNotKept) {
  for (int i = 0; i < 1000; ++i) log_.pushWriteCommand(BT_LOG_INFO, "a line nobody reads");
  EXPECT_EQ(log_.queuedCommands(), 0u);
  EXPECT_EQ(log_.droppedLines(), 0u);
}

// A writer that falls behind: the lines beyond the limit are dropped and
// counted, and the next line that fits says how many went.
TEST_F(LoggerTest, AFullQueueDropsLinesAndSaysHowMany) {
  log_.setLevel(31);
  log_.start();
  log_.createBattleLog("full");
  log_.setCurrentBattleInfo("full", 40);
  log_.setQueueLimit(0);  // a writer that never keeps up
  for (int i = 0; i < 250; ++i) log_.info("lost %d", i);
  EXPECT_EQ(log_.droppedLines(), 250u);
  log_.setQueueLimit(Logger::kDefaultQueueLimit);
  log_.info("kept");
  log_.stop();
  EXPECT_EQ(readLines(dir_ + "/full_battle.log"),
            (std::vector<std::string>{std::string(logLvToString(BT_LOG_WARN)) +
                                          "40 250 lines dropped: the battle log writer fell behind",
                                      std::string(logLvToString(BT_LOG_INFO)) + "40 kept"}));
  log_.closeBattleLog("full");
}

TEST_F(LoggerTest, HostileIdStaysInsideTheDirectory) {
  const std::string sub = dir_ + "/logs";
  log_.setWriteablePath(sub);
  log_.start();
  log_.createBattleLog("../escaped");
  log_.createBattleLog("..");
  log_.createBattleLog("/abs/x");
  log_.setCurrentBattleInfo("../escaped", 5);
  log_.info("inside");
  log_.closeBattleLog("../escaped");
  log_.closeBattleLog("/abs/x");
  log_.stop();
  EXPECT_EQ(log_.getFile(".."), nullptr);
  struct stat st;
  EXPECT_NE(stat((dir_ + "/escaped_battle.log").c_str(), &st), 0);
  EXPECT_EQ(readLines(sub + "/.._escaped_battle.log"), (std::vector<std::string>{"[Info]  5 inside"}));
  EXPECT_EQ(stat((sub + "/_abs_x_battle.log").c_str(), &st), 0);
}

TEST_F(LoggerTest, LoggingFromSeveralThreadsKeepsEveryLine) {
  log_.start();
  log_.createBattleLog("mt");
  log_.setCurrentBattleInfo("mt", 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 250; ++i) log_.info("t%d %d", t, i);
    });
  }
  for (auto& th : threads) th.join();
  log_.stop();
  auto lines = readLines(dir_ + "/mt_battle.log");
  ASSERT_EQ(lines.size(), 1000u);
  std::vector<int> next(4, 0);
  for (const std::string& line : lines) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "[Info]  0 t%d %d", &t, &i), 2) << line;
    EXPECT_EQ(i, next[t]++);  // each producer's lines keep their order
  }
}

// The simulation thread switches battles every step while other threads
// log: each line must carry the time and file of one and the same switch
// (even times belong to "a", odd ones to "b"), and closing a battle's file
// while lines are still being made must not leave a line aimed at it.
// Under ThreadSanitizer this is the race check of the stamp.
TEST_F(LoggerTest, StampSwitchesAndClosesRaceFreeWithLoggingThreads) {
  log_.start();
  log_.createBattleLog("a");
  log_.createBattleLog("b");
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([this, &done] {
      while (!done.load()) log_.info("x");
    });
  }
  for (int step = 0; step < 2000; ++step) log_.setCurrentBattleInfo(step % 2 == 0 ? "a" : "b", step);
  log_.closeBattleLog("a");
  for (int step = 1; step < 200; step += 2) log_.setCurrentBattleInfo("b", step);
  log_.closeBattleLog("b");
  done.store(true);
  for (auto& th : threads) th.join();
  log_.stop();
  for (const char* name : {"a", "b"}) {
    const int parity = name[0] == 'a' ? 0 : 1;
    for (const std::string& line : readLines(dir_ + "/" + name + "_battle.log")) {
      // The producers outrun the writer: besides their lines, a file may
      // hold the warning that counts the lines dropped, stamped the same way.
      int time = -1;
      ASSERT_EQ(std::sscanf(line.c_str(), "[%*[^]]]  %d", &time), 1) << line;
      ASSERT_TRUE(line.find(" x") != std::string::npos || line.find(" lines dropped") != std::string::npos) << line;
      ASSERT_EQ(time % 2, parity) << name << ": " << line;
    }
  }
  EXPECT_EQ(log_.battleTime(), -1);
}

TEST(LoggerDestructionTest, PendingCloseRunsAtDestruction) {
  char tmpl[] = "/tmp/zelk_logger_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  {
    Logger log;
    log.setOutputConsole(false);
    log.setWriteablePath(dir);
    log.start();
    log.createBattleLog("d");
    log.setCurrentBattleInfo("d", 7);
    log.info("last words");
    // No stop and no close: the destructor must still write and close.
  }
  std::ifstream in(dir + "/d_battle.log");
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "[Info]  7 last words");
  std::string cmd = "rm -rf '" + dir + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
