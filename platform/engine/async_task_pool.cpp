/*
 * Runs queued tasks on one lazily started thread per type and posts each task's callback to the
 * main-thread queue. Each worker has its own mutex and condition variable, so a slow type does not
 * hold up the others.
 */
#include "platform/engine/async_task_pool.h"

#include <exception>

#include "platform/engine/log.h"
#include "platform/engine/main_thread_queue.h"

namespace vx {
namespace {
std::mutex g_instanceMutex;
AsyncTaskPool* g_pool = nullptr;
}  // namespace

AsyncTaskPool* AsyncTaskPool::getInstance() {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  if (g_pool == nullptr) g_pool = new AsyncTaskPool();
  return g_pool;
}

void AsyncTaskPool::destroyInstance() {
  AsyncTaskPool* pool;
  {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    pool = g_pool;
    g_pool = nullptr;
  }
  // Deleted outside the lock: the destructor joins the workers, and a running task that calls
  // getInstance would otherwise deadlock.
  delete pool;
}

AsyncTaskPool::~AsyncTaskPool() {
  for (Worker& w : workers_) {
    {
      std::lock_guard<std::mutex> lock(w.mutex);
      // Set under the mutex, so a worker cannot miss the wake between testing its condition and
      // going to sleep.
      w.stopping = true;
      w.tasks.clear();
    }
    w.wake.notify_all();
  }
  for (Worker& w : workers_) {
    if (w.thread.joinable()) w.thread.join();
  }
}

void AsyncTaskPool::enqueue(TaskType type, std::function<void()> task, std::function<void()> callback) {
  const int index = static_cast<int>(type);
  if (index < 0 || index >= static_cast<int>(TaskType::TASK_MAX_TYPE) || !task) return;
  Worker& w = workers_[index];
  {
    // Keeps two callers from both starting the thread of one type.
    std::lock_guard<std::mutex> start(startMutex_);
    if (!w.thread.joinable()) w.thread = std::thread(&AsyncTaskPool::run, &w);
  }
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.tasks.emplace_back(std::move(task), std::move(callback));
  }
  w.wake.notify_one();
}

void AsyncTaskPool::stopTasks(TaskType type) {
  const int index = static_cast<int>(type);
  if (index < 0 || index >= static_cast<int>(TaskType::TASK_MAX_TYPE)) return;
  std::lock_guard<std::mutex> lock(workers_[index].mutex);
  workers_[index].tasks.clear();
}

void AsyncTaskPool::run(Worker* w) {
  for (;;) {
    std::pair<std::function<void()>, std::function<void()>> item;
    {
      std::unique_lock<std::mutex> lock(w->mutex);
      w->wake.wait(lock, [w] { return w->stopping || !w->tasks.empty(); });
      if (w->stopping) return;
      item = std::move(w->tasks.front());
      w->tasks.pop_front();
    }
    // An exception leaving the thread function would terminate the process. A failed task is
    // logged and its callback is still posted.
    try {
      item.first();
    } catch (const std::exception& e) {
      log("vx: task failed: %s", e.what());
    } catch (...) {
      log("vx: task failed");
    }
    if (item.second) MainThreadQueue::post(std::move(item.second));
  }
}

}  // namespace vx
