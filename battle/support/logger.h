// Public: the battle logger (the process-wide `glog`) and its line record.
//
// Lines are formatted on the caller's thread and queued; one worker thread
// writes them, in queue order, to the battle's own file and, while console
// output is on, to standard error (the stand-in for the device log). The
// logger is outside every battle state: nothing in it rolls back.
//
// Threading: the logging operations may be called from any thread. The
// configuration and battle-file operations belong to the controlling
// (simulation) thread. The worker touches nothing but the command it took.
// What a line is stamped with (battle id, time, file) changes with every
// step and is read by whichever thread logs, so it is read and written
// under its own lock; the level mask and the console switch are atomics.
#pragma once

#include <atomic>
#include <cstdarg>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

enum BtLogLevel : int32_t {
  BT_LOG_DEBUG = 1,
  BT_LOG_INFO = 2,
  BT_LOG_WARN = 4,
  BT_LOG_ERROR = 8,
  BT_LOG_TRACE = 16,
};

// One queued command; also the entry of a world state's own log.
struct LogCommand {
  enum Kind : int32_t { kNone = 0, kWrite = 2, kClose = 3, kStop = 4 };

  int32_t time = 0;          // battle time (ms) when the line was made
  std::string battle;        // current battle when the line was made
  int32_t kind = kNone;
  std::ofstream* file = nullptr;  // write target (may be null), or the stream a close owns
  BtLogLevel level = BT_LOG_DEBUG;
  std::string text;
  bool console = false;

  // Tag, time in decimal, one blank, text; no end of line.
  std::string ToString() const;
  LogCommand* clone() const;
};

std::string intToString(int value);
// The eight-character tag of a level; "know log lv" for anything else.
const char* logLvToString(BtLogLevel level);

// The file-name stem for a battle id that came from the server: every
// character outside [A-Za-z0-9._-] becomes '_', so no id can name a path
// outside the log directory. "." and ".." are refused (false). Every log
// file named after a battle id goes through this.
bool safeLogFileName(const std::string& id, std::string* stem);

// Creates every missing directory of `path` (mode 0777), reading '\\' as a
// separator too, and returns the path as made: '/' separators, one trailing
// '/'. Creation stops at the first directory that cannot be made.
std::string makeLogDirectories(const std::string& path);

class Logger {
 public:
  Logger();
  virtual ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  void setLevel(int mask) { level_mask_.store(mask, std::memory_order_relaxed); }
  void setLevel(BtLogLevel mask) { setLevel(static_cast<int>(mask)); }
  bool isLevelSet(BtLogLevel level) const { return (level & level_mask_.load(std::memory_order_relaxed)) > 0; }
  int level() const { return level_mask_.load(std::memory_order_relaxed); }
  void setOutputConsole(bool on) { console_output_.store(on, std::memory_order_relaxed); }
  bool outputConsole() const { return console_output_.load(std::memory_order_relaxed); }
  void setWriteablePath(const std::string& path) { writable_path_ = path; }
  const std::string& writeablePath() const { return writable_path_; }

  // The most lines that wait for the worker; a line beyond is dropped and
  // counted, and the next line that fits is preceded by a warning "<n> lines
  // dropped: the battle log writer fell behind". Lines logged while the
  // worker does not run are not queued at all. Closes and stops always
  // queue.
  static constexpr size_t kDefaultQueueLimit = 8192;
  void setQueueLimit(size_t lines) { queue_limit_.store(lines, std::memory_order_relaxed); }
  size_t queueLimit() const { return queue_limit_.load(std::memory_order_relaxed); }
  // Commands waiting for the worker now.
  size_t queuedCommands();
  // Lines dropped since the logger was made.
  uint64_t droppedLines();

  // Starts the worker; a start while the worker runs does nothing.
  void start();
  // Queues a stop behind every pending command and waits for the worker to
  // end: every line accepted before the call is on disk when it returns.
  void stop();
  bool isRunning() const { return running_.load(std::memory_order_acquire); }

  void debug(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void info(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void warn(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void error(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void trace(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  void pushWriteCommand(BtLogLevel level, const std::string& text);
  // Takes ownership of the command.
  void pushCommand(LogCommand* command);

  void createBattleLog(const std::string& name);
  std::ofstream* getFile(const std::string& name) const;
  void setCurrentBattleInfo(const std::string& name, int time);
  void closeBattleLog(const std::string& name);
  void deleteBattleLog(const std::string& name) { (void)name; }

  std::string currentBattle() const;
  int32_t battleTime() const;

  static void processLoggerCommand(Logger* logger);
  static void writeLog(const LogCommand* command);
  // The device-log sink: priority debug whatever the level, tag "zelk_battle".
  static void showColorText(const char* line, int level);

 private:
  void logv(BtLogLevel level, const char* fmt, va_list args);
  LogCommand* waitAndPopCommand();
  // Carries out one command; false once it was a stop.
  static bool runCommand(LogCommand* command);

  std::atomic<int32_t> level_mask_{BT_LOG_INFO | BT_LOG_WARN | BT_LOG_ERROR};
  std::string writable_path_;
  std::atomic<bool> console_output_{true};
  std::atomic<bool> running_{false};
  mutable std::mutex current_lock_;  // guards the three below
  std::string current_battle_;
  std::ofstream* current_file_ = nullptr;
  int32_t battle_time_ = 0;
  std::map<std::string, std::unique_ptr<std::ofstream>> files_;
  std::thread worker_;
  std::list<LogCommand*> queue_;
  std::mutex queue_lock_;  // guards the queue and the three below
  size_t queued_writes_ = 0;
  uint64_t dropped_ = 0;        // in all
  uint64_t dropped_unsaid_ = 0;  // not reported by a warning line yet
  std::atomic<size_t> queue_limit_{kDefaultQueueLimit};
  std::condition_variable wake_up_;
};

extern Logger glog;
