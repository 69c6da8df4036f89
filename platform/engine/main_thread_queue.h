// Public: the queue of functions that other threads hand to the main
// thread (completions of the task pool, the HTTP client, file reads). The
// director runs it once per frame; it is process-wide so that a worker never
// has to reach a director that may be gone.
#pragma once

#include <cstddef>
#include <functional>

namespace vx {

class MainThreadQueue {
 public:
  // Any thread.
  static void post(std::function<void()> fn);
  // Main thread: runs what was posted before the call, in order; functions
  // posted meanwhile wait for the next call. Returns how many ran.
  static size_t runAll();
  static size_t pending();
};

}  // namespace vx
