/*
 * Keeps posted functions in one process-wide vector behind a mutex and runs them in batches.
 */
#include "platform/engine/main_thread_queue.h"

#include <mutex>
#include <vector>

namespace vx {
namespace {
std::mutex g_mutex;
std::vector<std::function<void()>> g_queue;
}  // namespace

void MainThreadQueue::post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_queue.push_back(std::move(fn));
}

size_t MainThreadQueue::runAll() {
  std::vector<std::function<void()>> running;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    running.swap(g_queue);
  }
  // Runs without the lock, so a function may itself call post() without deadlocking; its addition
  // lands in the emptied g_queue.
  for (auto& fn : running) fn();
  return running.size();
}

size_t MainThreadQueue::pending() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_queue.size();
}

}  // namespace vx
