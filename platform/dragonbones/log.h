// Public: the runtime's log - one line per call, printf-style, to standard
// error unless a sink is set (a host or a test may route it elsewhere), as
// the engine's log does. The line comes without its end of line.
#pragma once

#include <functional>
#include <string>

namespace dragonBones {

void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Set it only while nothing else logs (the readers may log on a worker).
void setLogSink(std::function<void(const std::string& line)> sink);

}  // namespace dragonBones
