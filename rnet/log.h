// Public: the transport's diagnostic lines, with levels.
//
// Every line the transport writes (a connect's progress, a deadline that
// fired or was cancelled, a session's read or write error, an exception
// caught on an I/O thread) goes through here with its level. Lines below
// the threshold are dropped before they are formatted; the threshold is
// Warn unless the environment variable ZELK_RNET_LOG names another one
// ("debug", "info", "warn", "error" or "off") or setLevel() sets it. The
// lines go to standard error, or to the sink a program or a test installs.
// A connect that goes well writes nothing at the default threshold.
//
// Any thread may log: the sessions log from their I/O threads.
//
//   RNET_LOG(Debug) << "async_connect resolve ip " << address;
#pragma once

#include <functional>
#include <sstream>
#include <string>

namespace rnet {
namespace log {

enum class Level { Debug = 0, Info = 1, Warn = 2, Error = 3, Off = 4 };

void setLevel(Level level);
Level level();
bool enabled(Level level);

// Receives each line that passes, without its line break. An empty sink
// restores standard error.
using Sink = std::function<void(Level, const std::string&)>;
void setSink(Sink sink);

void write(Level level, const std::string& line);

// What the exception being handled says: its what() for a std::exception,
// else "not a std::exception". Only inside a catch block.
std::string currentException();

// Collects one line and writes it when it goes out of scope.
class Line {
 public:
  explicit Line(Level level) : level_(level) {}
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
  ~Line() { write(level_, out_.str()); }
  template <class T>
  Line& operator<<(const T& value) {
    out_ << value;
    return *this;
  }

 private:
  Level level_;
  std::ostringstream out_;
};

struct Voidify {
  void operator&(const Line&) const {}
};

}  // namespace log
}  // namespace rnet

// One expression, as safe after an if as a function call; the stream's
// operands are not even evaluated for a level that is off. (`&` binds more
// loosely than `<<`, so the whole line is built before it is voided.)
#define RNET_LOG(LEVEL)                                          \
  !::rnet::log::enabled(::rnet::log::Level::LEVEL) ? (void)0     \
      : ::rnet::log::Voidify() & ::rnet::log::Line(::rnet::log::Level::LEVEL)
