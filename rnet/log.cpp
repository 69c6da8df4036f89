/*
 * Keeps the threshold and the sink behind the logging calls and writes the lines that pass. The
 * threshold is one atomic, so a disabled level is turned away without a lock; the sink and the
 * writing share a mutex.
 */
#include "rnet/log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

namespace rnet {
namespace log {
namespace {

Level fromEnvironment() {
  const char* name = std::getenv("ZELK_RNET_LOG");
  if (name == nullptr) return Level::Warn;
  static const struct {
    const char* name;
    Level level;
  } kNames[] = {{"debug", Level::Debug}, {"info", Level::Info}, {"warn", Level::Warn},
                {"error", Level::Error}, {"off", Level::Off}};
  for (const auto& n : kNames) {
    if (std::strcmp(name, n.name) == 0) return n.level;
  }
  // The match is exact, so "DEBUG" ends here as well and gives Warn.
  return Level::Warn;
}

std::atomic<int>& threshold() {
  static std::atomic<int> value{static_cast<int>(fromEnvironment())};
  return value;
}

// The sink and the lines written to it: one line at a time, whichever
// thread writes.
std::mutex& sinkLock() {
  static std::mutex lock;
  return lock;
}

Sink& sink() {
  static Sink s;
  return s;
}

}  // namespace

void setLevel(Level level) { threshold().store(static_cast<int>(level), std::memory_order_relaxed); }

Level level() { return static_cast<Level>(threshold().load(std::memory_order_relaxed)); }

bool enabled(Level level) {
  return level != Level::Off && static_cast<int>(level) >= threshold().load(std::memory_order_relaxed);
}

void setSink(Sink s) {
  std::lock_guard<std::mutex> hold(sinkLock());
  sink() = std::move(s);
}

// The sink runs with the lock held, so it must not call setSink() or log a line that passes: the
// mutex is not recursive.
void write(Level level, const std::string& line) {
  if (!enabled(level)) return;
  std::lock_guard<std::mutex> hold(sinkLock());
  if (sink()) {
    sink()(level, line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

std::string currentException() {
  try {
    // Rethrows to learn the type; with no exception being handled, this would call std::terminate.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "not a std::exception";
  }
}

}  // namespace log
}  // namespace rnet
