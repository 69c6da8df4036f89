/*
 * Formats in two passes, one to measure and one to fill a buffer of that size, so long lines are
 * not cut. The result goes to the sink if one is set, otherwise to stderr.
 */
#include "platform/dragonbones/log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace dragonBones {
namespace {

std::function<void(const std::string&)>& sink() {
  static std::function<void(const std::string&)> s;
  return s;
}

}  // namespace

void setLogSink(std::function<void(const std::string& line)> s) { sink() = std::move(s); }

void log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
  // second.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string line;
  if (n > 0) {
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    line.assign(buffer.data(), static_cast<size_t>(n));
  }
  va_end(args);
  if (sink()) {
    sink()(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

}  // namespace dragonBones
