/*
 * Keeps timers in one vector in scheduling order and runs the due ones on each frame update.
 * Removal only marks a timer; the sweep at the end of update erases it, at once when no frame is
 * running, otherwise after the frame's loop. The updating_ flag carries that distinction, and also
 * makes timers added by a callback wait for the next frame.
 */
#include "platform/scheduler/scheduler.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace scheduler {

Scheduler& Scheduler::instance() {
  static Scheduler scheduler;
  return scheduler;
}

// Removed timers are skipped, so a pair can be scheduled anew while its old timer still awaits the
// sweep.
Scheduler::Timer* Scheduler::find(const std::string& key, const void* target) const {
  for (const auto& timer : timers_) {
    if (!timer->removed && timer->target == target && timer->key == key) return timer.get();
  }
  return nullptr;
}

void Scheduler::schedule(Callback callback, const void* target, float interval, unsigned repeat, float delay,
                         bool paused, const std::string& key) {
  if (!callback) return;
  // Replacing in place keeps the timer's position in the run order; zeroing runs makes the delay
  // apply again.
  if (Timer* timer = find(key, target)) {
    timer->callback = std::move(callback);
    timer->interval = std::max(interval, 0.0f);
    timer->delay = std::max(delay, 0.0f);
    timer->repeat = repeat;
    timer->runs = 0;
    timer->elapsed = 0.0f;
    timer->paused = paused;
    return;
  }
  auto timer = std::make_unique<Timer>();
  timer->target = target;
  timer->key = key;
  timer->callback = std::move(callback);
  timer->interval = std::max(interval, 0.0f);
  timer->delay = std::max(delay, 0.0f);
  timer->repeat = repeat;
  timer->paused = paused;
  timer->fresh = updating_;
  timers_.push_back(std::move(timer));
}

void Scheduler::unschedule(const std::string& key, const void* target) {
  // Erasing here during a frame would shift the vector under update's loop and destroy a timer it
  // may still be using.
  if (Timer* timer = find(key, target)) timer->removed = true;
  if (!updating_) update(-1.0f);  // sweep now
}

void Scheduler::unscheduleAllForTarget(const void* target) {
  for (auto& timer : timers_) {
    if (timer->target == target) timer->removed = true;
  }
  if (!updating_) update(-1.0f);
}

void Scheduler::unscheduleAll() {
  for (auto& timer : timers_) timer->removed = true;
  if (!updating_) update(-1.0f);
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const { return find(key, target) != nullptr; }

void Scheduler::pauseTarget(const void* target) {
  for (auto& timer : timers_) {
    if (timer->target == target) timer->paused = true;
  }
}

void Scheduler::resumeTarget(const void* target) {
  for (auto& timer : timers_) {
    if (timer->target == target) timer->paused = false;
  }
}

size_t Scheduler::timerCount() const {
  return static_cast<size_t>(
      std::count_if(timers_.begin(), timers_.end(), [](const auto& t) { return !t->removed; }));
}

// A negative dt only sweeps removed timers (used outside a frame).
void Scheduler::update(float dt) {
  // A call made from inside a callback fails this test and returns before the sweep, so frames do
  // not nest.
  if (dt >= 0.0f && !updating_) {
    updating_ = true;
    // Index loop: callbacks may append timers (they are marked fresh).
    for (size_t i = 0; i < timers_.size(); ++i) {
      // The pointer survives growth of the vector, because the timers are held by unique_ptr.
      Timer* timer = timers_[i].get();
      // A paused timer gathers no elapsed time; it resumes from where it stopped.
      if (timer->removed || timer->paused || timer->fresh) continue;
      timer->elapsed += dt;
      float due = timer->runs == 0 ? timer->delay : timer->interval;
      if (timer->elapsed < due) continue;
      float since = timer->elapsed;
      // The excess is dropped: with interval 1.0 and dt 0.75 the timer runs every second frame and
      // receives 1.5.
      timer->elapsed = 0.0f;
      ++timer->runs;
      // With repeat 2, runs 1 and 2 keep the timer and run 3 removes it. Marking before the call
      // lets a last-run callback schedule its own key as a new timer.
      if (timer->repeat != kRepeatForever && timer->runs > timer->repeat) timer->removed = true;
      // Copy: the callback may reschedule its own key and replace itself.
      Callback callback = timer->callback;
      // One failing callback must not end the frame for the others, nor
      // leave the scheduler marked as updating.
      try {
        callback(since);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "Scheduler: callback '%s' failed: %s\n", timer->key.c_str(), e.what());
      } catch (...) {
        std::fprintf(stderr, "Scheduler: callback '%s' failed\n", timer->key.c_str());
      }
    }
    updating_ = false;
  }
  if (updating_) return;
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const auto& t) { return t->removed; }),
                timers_.end());
  for (auto& timer : timers_) timer->fresh = false;
}

}  // namespace scheduler
