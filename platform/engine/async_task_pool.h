// Public: the task pool - worker threads for slow work (file reads, network,
// decoding) whose completions come back on the main thread.
//
// One worker thread per task type, started on first use; tasks of a type
// run in the order they were queued. A task's callback runs on the main
// thread in the director's next frame after the task finished (through the
// main-thread queue). stopTasks(type) drops the queued tasks of a type that
// have not started yet (their callbacks never run). destroyInstance() lets
// the running tasks finish and joins the threads; queued ones are dropped.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vx {

class AsyncTaskPool {
 public:
  enum class TaskType { TASK_IO = 0, TASK_NETWORK, TASK_OTHER, TASK_MAX_TYPE };

  static AsyncTaskPool* getInstance();
  static void destroyInstance();

  // Any thread. callback may be empty.
  void enqueue(TaskType type, std::function<void()> task, std::function<void()> callback);
  void stopTasks(TaskType type);

 private:
  struct Worker {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<std::function<void()>, std::function<void()>>> tasks;
    bool stopping = false;
  };

  AsyncTaskPool() = default;
  ~AsyncTaskPool();
  static void run(Worker* worker);

  std::mutex startMutex_;
  Worker workers_[static_cast<int>(TaskType::TASK_MAX_TYPE)];
};

}  // namespace vx
