/*
 * Turns log calls into heap-allocated commands that one worker thread takes from a queue in order
 * and carries out. A line is formatted by the caller, stamped with the current battle's time, id
 * and stream, and queued under that same lock, so it keeps its own target when the battle changes.
 * Closing a battle's log sends the stream itself through the queue, behind the lines that still
 * point to it. A log must be created before it can be made current, and lines are accepted only
 * between start and stop.
 */
#include "battle/support/logger.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <cstring>

Logger glog;

namespace {

// Lines are cut to what fits this buffer less the terminator and one byte
// kept back by the formatting limit: at most 2046 characters.
constexpr size_t kLineBuffer = 2048;

bool isDirectory(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return false;
  closedir(dir);
  return true;
}

}  // namespace

std::string makeLogDirectories(const std::string& path) {
  std::string walk = path;
  for (char& c : walk) {
    if (c == '\\') c = '/';
  }
  if (walk.empty() || walk.back() != '/') walk.push_back('/');
  // Each '/' ends one prefix to check: "/a/b/" gives an empty prefix, which is skipped, then "/a"
  // and "/a/b". The slash added at the end is what brings in the last directory.
  for (size_t pos = walk.find('/'); pos != std::string::npos; pos = walk.find('/', pos + 1)) {
    std::string prefix = walk.substr(0, pos);
    if (prefix.empty() || isDirectory(prefix)) continue;
    if (mkdir(prefix.c_str(), 0777) != 0) break;
  }
  return walk;
}

std::string intToString(int value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", value);
  return buf;
}

const char* logLvToString(BtLogLevel level) {
  switch (level) {
    case BT_LOG_DEBUG: return "[Debug] ";
    case BT_LOG_INFO: return "[Info]  ";
    case BT_LOG_WARN: return "[Warn]  ";
    case BT_LOG_ERROR: return "[Error] ";
    case BT_LOG_TRACE: return "[Trace] ";
  }
  return "know log lv";
}

bool safeLogFileName(const std::string& id, std::string* stem) {
  if (id == "." || id == "..") return false;
  std::string out = id;
  for (char& c : out) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == '-';
    if (!keep) c = '_';
  }
  *stem = std::move(out);
  return true;
}

// A warning at time 1500 with text "hit" gives "[Warn]  1500 hit".
std::string LogCommand::ToString() const {
  std::string line = logLvToString(level);
  line += intToString(time);
  line += ' ';
  line += text;
  return line;
}

// The copy has its own text but the same stream pointer, so of a close command and its clone only
// one may be run.
LogCommand* LogCommand::clone() const { return new LogCommand(*this); }

Logger::Logger() = default;

Logger::~Logger() {
  // The worker must have ended first, because the loop below walks the queue without its lock.
  stop();
  // Commands queued while no worker ran (closes, or lines that raced a stop)
  // are carried out here, so nothing accepted is lost at process end.
  for (LogCommand* command : queue_) runCommand(command);
  // The streams go after the queue is drained, since queued lines hold plain pointers to them.
  queue_.clear();
  current_file_ = nullptr;
  files_.clear();  // closing a stream flushes it
}

void Logger::start() {
  // Assigning over a thread that is still joinable would end the process.
  if (worker_.joinable()) return;
  // Set before the thread exists, so lines logged from here on are queued and wait for it.
  running_.store(true, std::memory_order_release);
  worker_ = std::thread(&Logger::processLoggerCommand, this);
}

void Logger::stop() {
  if (!worker_.joinable()) {
    running_.store(false, std::memory_order_release);
    return;
  }
  auto* command = new LogCommand();
  command->kind = LogCommand::kStop;
  pushCommand(command);
  worker_.join();
  running_.store(false, std::memory_order_release);
}

void Logger::logv(BtLogLevel level, const char* fmt, va_list args) {
  char buffer[kLineBuffer] = {};
  std::vsnprintf(buffer, kLineBuffer - 1, fmt, args);
  pushWriteCommand(level, buffer);
}

// Mask and worker are tested before any formatting, so a suppressed line costs little. With the
// default mask 2|4|8 = 14, debug (1 & 14 = 0) is skipped and warn (4 & 14 = 4) passes.
#define ZELK_LOGGER_LEVEL(name, lv)                       \
  void Logger::name(const char* fmt, ...) {               \
    if (!isRunning() || !isLevelSet(lv)) return;          \
    va_list args;                                         \
    va_start(args, fmt);                                  \
    logv(lv, fmt, args);                                  \
    va_end(args);                                         \
  }
ZELK_LOGGER_LEVEL(debug, BT_LOG_DEBUG)
ZELK_LOGGER_LEVEL(info, BT_LOG_INFO)
ZELK_LOGGER_LEVEL(warn, BT_LOG_WARN)
ZELK_LOGGER_LEVEL(error, BT_LOG_ERROR)
ZELK_LOGGER_LEVEL(trace, BT_LOG_TRACE)
#undef ZELK_LOGGER_LEVEL

void Logger::pushWriteCommand(BtLogLevel level, const std::string& text) {
  // Nobody would read it: a battle whose logger never starts must not grow.
  if (!isRunning()) return;
  auto* command = new LogCommand();
  command->kind = LogCommand::kWrite;
  command->level = level;
  command->text = text;
  command->console = outputConsole();
  // Queued under the same lock as the stamp: a close of this file (which
  // takes the lock too) then always comes after the line in the queue.
  std::lock_guard<std::mutex> lock(current_lock_);
  command->time = battle_time_;
  command->battle = current_battle_;
  command->file = current_file_;
  pushCommand(command);
}

void Logger::pushCommand(LogCommand* command) {
  {
    // Callers may already hold current_lock_, so the order is always that lock first and this one
    // second; taking them the other way round could deadlock.
    std::lock_guard<std::mutex> lock(queue_lock_);
    const bool write = command->kind == LogCommand::kWrite;
    // Only lines count against the limit. A dropped close would leak its stream, and a dropped
    // stop would leave stop() waiting forever.
    if (write && queued_writes_ >= queueLimit()) {
      ++dropped_;
      ++dropped_unsaid_;
      delete command;
      return;
    }
    // The notice goes in just ahead of the line that fits and may pass the limit by one: with a
    // limit of 100 and 99 waiting, notice and line make 101. A close does not trigger it, so the
    // count waits for the next line or stop.
    if (dropped_unsaid_ > 0 && (write || command->kind == LogCommand::kStop)) {
      auto* notice = new LogCommand();
      notice->kind = LogCommand::kWrite;
      notice->level = BT_LOG_WARN;
      notice->text = std::to_string(dropped_unsaid_) + " lines dropped: the battle log writer fell behind";
      notice->time = command->time;
      notice->battle = command->battle;
      notice->file = write ? command->file : nullptr;
      notice->console = write ? command->console : outputConsole();
      queue_.push_back(notice);
      ++queued_writes_;
      dropped_unsaid_ = 0;
    }
    if (write) ++queued_writes_;
    queue_.push_back(command);
  }
  wake_up_.notify_one();
}

size_t Logger::queuedCommands() {
  std::lock_guard<std::mutex> lock(queue_lock_);
  return queue_.size();
}

uint64_t Logger::droppedLines() {
  std::lock_guard<std::mutex> lock(queue_lock_);
  return dropped_;
}

LogCommand* Logger::waitAndPopCommand() {
  std::unique_lock<std::mutex> lock(queue_lock_);
  // The condition is tested before sleeping and after each wake, so neither an early notify nor a
  // spurious wake does harm.
  wake_up_.wait(lock, [this] { return !queue_.empty(); });
  LogCommand* command = queue_.front();
  queue_.pop_front();
  if (command->kind == LogCommand::kWrite) --queued_writes_;
  return command;
}

void Logger::processLoggerCommand(Logger* logger) {
  if (logger == nullptr) return;
  while (runCommand(logger->waitAndPopCommand())) {
  }
}

bool Logger::runCommand(LogCommand* command) {
  // Frees the command on every path, but not the stream it points to, which the close case deletes
  // itself.
  std::unique_ptr<LogCommand> owned(command);
  switch (command->kind) {
    case LogCommand::kWrite:
      writeLog(command);
      return true;
    case LogCommand::kClose:
      if (command->file != nullptr) command->file->close();
      delete command->file;
      return true;
    case LogCommand::kStop:
      return false;
    default:
      return true;
  }
}

void Logger::writeLog(const LogCommand* command) {
  const std::string line = command->ToString();
  if (command->console) showColorText(line.c_str(), command->level);
  if (command->file != nullptr) {
    *command->file << line << '\n';
    // Flushed line by line, so that stop() returns with the accepted lines already handed to the
    // system.
    command->file->flush();
  }
}

void Logger::showColorText(const char* line, int level) {
  (void)level;  // the device log got every line at debug priority
  std::fprintf(stderr, "D/zelk_battle: %s\n", line);
}

void Logger::createBattleLog(const std::string& name) {
  if (writable_path_.empty()) return;
  if (files_.count(name) != 0) {
    std::printf("[ERROR] battle log is exist!!!!\n");
    return;
  }
  std::string stem;
  if (!safeLogFileName(name, &stem)) {
    std::printf("[ERROR] create battle log failed!!!\n");
    return;
  }
  const std::string path = writable_path_ + "/" + stem + "_battle.log";
  makeLogDirectories(writable_path_);
  auto stream = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
  if (!stream->is_open()) {
    std::printf("[ERROR] create battle log failed!!!\n");
    return;
  }
  // The map is keyed by the raw name, not the stem, so later calls must pass the same name.
  files_.emplace(name, std::move(stream));
}

std::ofstream* Logger::getFile(const std::string& name) const {
  auto it = files_.find(name);
  return it == files_.end() ? nullptr : it->second.get();
}

void Logger::setCurrentBattleInfo(const std::string& name, int time) {
  if (!isRunning()) return;
  // files_ has no lock of its own and belongs to the controlling thread. An unknown name still
  // sets the time, but its lines reach no file.
  std::ofstream* file = getFile(name);
  std::lock_guard<std::mutex> lock(current_lock_);
  battle_time_ = time;
  current_file_ = file;
  if (file != nullptr) {
    current_battle_ = name;
  } else {
    current_battle_.clear();
  }
}

std::string Logger::currentBattle() const {
  std::lock_guard<std::mutex> lock(current_lock_);
  return current_battle_;
}

int32_t Logger::battleTime() const {
  std::lock_guard<std::mutex> lock(current_lock_);
  return battle_time_;
}

void Logger::closeBattleLog(const std::string& name) {
  auto it = files_.find(name);
  if (it == files_.end()) return;
  auto* command = new LogCommand();
  command->kind = LogCommand::kClose;
  // Ownership moves from the map to the command, and the worker deletes the stream.
  command->file = it->second.release();
  files_.erase(it);
  std::lock_guard<std::mutex> lock(current_lock_);
  // Cleared under the lock before the close is queued; otherwise a later line could be stamped
  // with a stream the worker has already deleted.
  if (command->file == current_file_) {
    current_file_ = nullptr;
    battle_time_ = -1;
  }
  pushCommand(command);
}
