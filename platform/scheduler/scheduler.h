// Public: the engine's frame scheduler - keyed callbacks that run during the
// frame, every frame or at an interval, for a number of times or for ever.
//
// A callback is scheduled under a (target, key) pair; the target is only an
// identity (the scheduler never dereferences it) that groups callbacks for
// pausing and removal. Scheduling a pair again replaces its callback and
// timing. update(dt) is one frame: every due, unpaused timer runs once, in
// the order the timers were first scheduled.
//
// Changes made from inside a callback are safe: a timer removed during the
// frame does not run after the removal, a timer added during the frame first
// runs in the next one.
//
// Timing, in seconds: a timer first becomes due after `delay` (0: at once),
// then every `interval` (0: every frame). It runs 1 + repeat times in all
// (kRepeatForever: until removed). A callback receives the time since its
// previous run (since scheduling for the first one), so an every-frame
// callback receives the frame's dt.
//
// A callback that throws is logged to standard error and the frame goes on.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace scheduler {

class Scheduler {
 public:
  using Callback = std::function<void(float dt)>;
  static constexpr unsigned kRepeatForever = std::numeric_limits<unsigned>::max();

  // The engine's own scheduler, the one the frame loop updates.
  static Scheduler& instance();

  Scheduler() = default;
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  void schedule(Callback callback, const void* target, float interval, unsigned repeat, float delay, bool paused,
                const std::string& key);
  // Every `interval` seconds for ever, from now.
  void schedule(Callback callback, const void* target, float interval, bool paused, const std::string& key) {
    schedule(std::move(callback), target, interval, kRepeatForever, 0.0f, paused, key);
  }
  // Once, after `delay` seconds (0: in the next frame).
  void scheduleOnce(Callback callback, const void* target, float delay, const std::string& key) {
    schedule(std::move(callback), target, 0.0f, 0, delay, false, key);
  }

  void unschedule(const std::string& key, const void* target);
  void unscheduleAllForTarget(const void* target);
  void unscheduleAll();
  bool isScheduled(const std::string& key, const void* target) const;
  void pauseTarget(const void* target);
  void resumeTarget(const void* target);

  // One frame of dt seconds.
  void update(float dt);
  size_t timerCount() const;

 private:
  struct Timer {
    const void* target = nullptr;
    std::string key;
    Callback callback;
    float interval = 0.0f;
    float delay = 0.0f;
    unsigned repeat = 0;
    unsigned runs = 0;
    float elapsed = 0.0f;
    bool paused = false;
    bool removed = false;
    bool fresh = true;  // added during the running frame: waits for the next
  };

  Timer* find(const std::string& key, const void* target) const;

  std::vector<std::unique_ptr<Timer>> timers_;
  bool updating_ = false;
};

}  // namespace scheduler
