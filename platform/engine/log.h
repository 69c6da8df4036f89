// Public: the engine's log - one line per call, printf-style, to standard
// error unless a sink is set (a host may route it elsewhere).
#pragma once

#include <functional>
#include <string>

namespace vx {

void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void setLogSink(std::function<void(const std::string& line)> sink);

}  // namespace vx
