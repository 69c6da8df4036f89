/*
 * Gives actions their do-nothing defaults and two ways of keeping time: intervals turn summed
 * frame times into a progress for update(), instants run update(1) in a step and are then done.
 */
#include "platform/engine/action.h"

#include <algorithm>
#include <cfloat>

#include "platform/engine/log.h"

namespace vx {

Action* Action::clone() const {
  log("vx: clone() is not supported by this action");
  return nullptr;
}

Action* Action::reverse() const {
  log("vx: reverse() is not supported by this action");
  return nullptr;
}

void Action::startWithTarget(Node* target) { target_ = originalTarget_ = target; }
void Action::stop() { target_ = nullptr; }
void Action::step(float) {}
void Action::update(float) {}

bool ActionInterval::initWithDuration(float duration) {
  duration_ = duration > FLT_EPSILON ? duration : FLT_EPSILON;
  elapsed_ = 0.0f;
  return true;
}

void ActionInterval::startWithTarget(Node* target) {
  FiniteTimeAction::startWithTarget(target);
  elapsed_ = 0.0f;
}

void ActionInterval::step(float dt) {
  elapsed_ += dt;
  // The clamp hides an overshoot from update() only; elapsed_ keeps it for RepeatForever: 1.2 s
  // into a 1 s action, t is 1.
  update(std::max(0.0f, std::min(1.0f, elapsed_ / duration_)));
}

void ActionInstant::startWithTarget(Node* target) {
  FiniteTimeAction::startWithTarget(target);
  done_ = false;
}

void ActionInstant::step(float) {
  done_ = true;
  update(1.0f);
}

}  // namespace vx
