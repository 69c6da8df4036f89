/*
 * Changes a node's position, rotation, scale or opacity over time and combines such changes into
 * larger ones. Settings are stored at creation, startWithTarget() records what the node looks like
 * at that moment, and update(t) computes the new state from the two, so a start must come before
 * the updates. Sequence, Spawn and Repeat retain their children and drive them through update()
 * with a progress of their own making, so a child's elapsed time plays no part there.
 * RepeatForever steps its child instead, because it needs the time left over at the end of a
 * round.
 */
#include "platform/engine/action_interval.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/action_instant.h"
#include "platform/engine/node.h"

namespace vx {
namespace {

// Cubic Bezier for one coordinate, in Bernstein form. The four weights add up to 1, and the curve
// gives a at t = 0 and d at t = 1. With a = b = 0, c = d = 10 and t = 0.5 the result is 0.375 * 10
// + 0.125 * 10 = 5.
float bezierAt(float a, float b, float c, float d, float t) {
  const float u = 1.0f - t;
  return u * u * u * a + 3.0f * t * u * u * b + 3.0f * t * t * u * c + t * t * t * d;
}

}  // namespace

// -- MoveBy / MoveTo -------------------------------------------------------

MoveBy* MoveBy::create(float duration, const Vec2& delta) { return create(duration, Vec3(delta.x, delta.y, 0)); }

MoveBy* MoveBy::create(float duration, const Vec3& delta) {
  auto* a = new MoveBy();
  a->initWithDuration(duration, delta);
  return autoreleased(a);
}

bool MoveBy::initWithDuration(float duration, const Vec3& delta) {
  ActionInterval::initWithDuration(duration);
  positionDelta_ = delta;
  return true;
}

MoveBy* MoveBy::clone() const { return create(duration_, positionDelta_); }

MoveBy* MoveBy::reverse() const {
  return create(duration_, Vec3(-positionDelta_.x, -positionDelta_.y, -positionDelta_.z));
}

void MoveBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  // Both are set on each start: a previousPosition_ left from an earlier run would look like a
  // move by someone else in the first update.
  previousPosition_ = startPosition_ = target->getPosition3D();
}

void MoveBy::update(float t) {
  if (target_ == nullptr) return;
  const Vec3 current = target_->getPosition3D();
  // Example on one axis, with start 0 and delta 100: the update at t = 0.5 puts the target at 50,
  // other code moves it to 60, so the start becomes 10 and the update at t = 0.6 gives 70.
  startPosition_ += current - previousPosition_;
  const Vec3 next = startPosition_ + positionDelta_ * t;
  target_->setPosition3D(next);
  previousPosition_ = next;
}

MoveTo* MoveTo::create(float duration, const Vec2& position) {
  return create(duration, Vec3(position.x, position.y, 0));
}

MoveTo* MoveTo::create(float duration, const Vec3& position) {
  auto* a = new MoveTo();
  a->initWithDuration(duration, position);
  return autoreleased(a);
}

bool MoveTo::initWithDuration(float duration, const Vec3& position) {
  // This puts the absolute position into positionDelta_, which is no distance yet;
  // startWithTarget() replaces it before an update uses it.
  MoveBy::initWithDuration(duration, position);
  endPosition_ = position;
  return true;
}

MoveTo* MoveTo::clone() const { return create(duration_, endPosition_); }
// Goes straight to the base because MoveBy::reverse() would answer with a relative move; the cast
// only gives the null its type.
MoveTo* MoveTo::reverse() const { return static_cast<MoveTo*>(Action::reverse()); }

void MoveTo::startWithTarget(Node* target) {
  MoveBy::startWithTarget(target);
  // Worked out anew on each start: from 30 to an end of 100 the delta is 70. A repeat that starts
  // again with the target already at the end gets a delta of 0 and stands still.
  positionDelta_ = endPosition_ - target->getPosition3D();
}

// -- BezierBy / BezierTo ---------------------------------------------------

BezierBy* BezierBy::create(float duration, const BezierConfig& config) {
  auto* a = new BezierBy();
  a->initWithDuration(duration, config);
  return autoreleased(a);
}

bool BezierBy::initWithDuration(float duration, const BezierConfig& config) {
  ActionInterval::initWithDuration(duration);
  config_ = config;
  return true;
}

BezierBy* BezierBy::clone() const { return create(duration_, config_); }

// Runs the same curve backwards. The old end becomes the origin, so it is subtracted from each
// point, and the control points swap places. End (10, 0) with controls (2, 4) and (8, 4) turns
// into end (-10, 0) with controls (-2, 4) and (-8, 4).
BezierBy* BezierBy::reverse() const {
  BezierConfig r;
  r.endPosition = -config_.endPosition;
  r.controlPoint_1 = config_.controlPoint_2 - config_.endPosition;
  r.controlPoint_2 = config_.controlPoint_1 - config_.endPosition;
  return create(duration_, r);
}

void BezierBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  previousPosition_ = startPosition_ = target->getPosition();
}

void BezierBy::update(float t) {
  if (target_ == nullptr) return;
  const float x = bezierAt(0.0f, config_.controlPoint_1.x, config_.controlPoint_2.x, config_.endPosition.x, t);
  const float y = bezierAt(0.0f, config_.controlPoint_1.y, config_.controlPoint_2.y, config_.endPosition.y, t);
  // Takes over any shift made by others since the last update, before the curve offset is added.
  // The offset is measured from the start, not from the last point, so rounding errors of the
  // curve do not pile up.
  startPosition_ += target_->getPosition() - previousPosition_;
  const Vec2 next = startPosition_ + Vec2(x, y);
  target_->setPosition(next);
  previousPosition_ = next;
}

BezierTo* BezierTo::create(float duration, const BezierConfig& config) {
  auto* a = new BezierTo();
  a->initWithDuration(duration, config);
  return autoreleased(a);
}

bool BezierTo::initWithDuration(float duration, const BezierConfig& config) {
  BezierBy::initWithDuration(duration, config);
  // The absolute points are kept apart from config_, which each start overwrites with relative
  // ones; clone() and later starts need the originals.
  toConfig_ = config;
  return true;
}

BezierTo* BezierTo::clone() const { return create(duration_, toConfig_); }
BezierTo* BezierTo::reverse() const { return static_cast<BezierTo*>(Action::reverse()); }

void BezierTo::startWithTarget(Node* target) {
  // Has to run first: it sets startPosition_, which the subtractions below use.
  BezierBy::startWithTarget(target);
  config_.controlPoint_1 = toConfig_.controlPoint_1 - startPosition_;
  config_.controlPoint_2 = toConfig_.controlPoint_2 - startPosition_;
  config_.endPosition = toConfig_.endPosition - startPosition_;
}

// -- rotations -------------------------------------------------------------

RotateBy* RotateBy::create(float duration, float deltaAngle) {
  auto* a = new RotateBy();
  a->initWithDuration(duration);
  a->delta_ = deltaAngle;
  return autoreleased(a);
}

RotateBy* RotateBy::clone() const { return create(duration_, delta_); }
RotateBy* RotateBy::reverse() const { return create(duration_, -delta_); }

void RotateBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  start_ = target->getRotation();
}

void RotateBy::update(float t) {
  // Written from the recorded start, so unlike a move it does not stack: a rotation set by other
  // code between two updates is overwritten.
  if (target_ != nullptr) target_->setRotation(start_ + delta_ * t);
}

RotateTo* RotateTo::create(float duration, float dstAngle) {
  auto* a = new RotateTo();
  a->initWithDuration(duration);
  a->dst_ = dstAngle;
  return autoreleased(a);
}

RotateTo* RotateTo::clone() const { return create(duration_, dst_); }

void RotateTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  // fmod() drops whole turns and keeps the sign, so 725 becomes 5 and -370 becomes -10.
  start_ = std::fmod(target->getRotation(), 360.0f);
  diff_ = dst_ - start_;
  // From 350 to 10 the difference is -340, which becomes +20. The target then turns from 350 up to
  // 370, the same direction as 10, instead of going back almost a full turn.
  if (diff_ > 180.0f) diff_ -= 360.0f;
  if (diff_ < -180.0f) diff_ += 360.0f;
}

void RotateTo::update(float t) {
  if (target_ != nullptr) target_->setRotation(start_ + diff_ * t);
}

// -- scales ------------------------------------------------------------------

ScaleTo* ScaleTo::create(float duration, float sx, float sy) {
  auto* a = new ScaleTo();
  a->initWithDuration(duration);
  a->endX_ = sx;
  a->endY_ = sy;
  return autoreleased(a);
}

ScaleTo* ScaleTo::clone() const { return create(duration_, endX_, endY_); }

void ScaleTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  startX_ = target->getScaleX();
  startY_ = target->getScaleY();
  // The deltas are fixed at the start, so update() is a plain linear blend that ScaleBy can reuse
  // by changing nothing but these two.
  deltaX_ = endX_ - startX_;
  deltaY_ = endY_ - startY_;
}

void ScaleTo::update(float t) {
  if (target_ != nullptr) target_->setScale(startX_ + deltaX_ * t, startY_ + deltaY_ * t);
}

ScaleBy* ScaleBy::create(float duration, float sx, float sy) {
  auto* a = new ScaleBy();
  a->initWithDuration(duration);
  a->endX_ = sx;
  a->endY_ = sy;
  return autoreleased(a);
}

ScaleBy* ScaleBy::clone() const { return create(duration_, endX_, endY_); }

ScaleBy* ScaleBy::reverse() const {
  // A factor of 0 flattens the axis and has no reciprocal, so there is no factor that would undo
  // it.
  if (endX_ == 0.0f || endY_ == 0.0f) return static_cast<ScaleBy*>(Action::reverse());
  return create(duration_, 1.0f / endX_, 1.0f / endY_);
}

void ScaleBy::startWithTarget(Node* target) {
  // The base records the start scale, and also computes deltas as if the factors were final
  // scales. Those are replaced below: start 2 with factor 3 needs a delta of 2 * 3 - 2 = 4, not 3
  // - 2 = 1.
  ScaleTo::startWithTarget(target);
  // endX_ / endY_ hold the factors here.
  deltaX_ = startX_ * endX_ - startX_;
  deltaY_ = startY_ * endY_ - startY_;
}

// -- fades -------------------------------------------------------------------

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
  auto* a = new FadeTo();
  a->initWithDuration(duration);
  a->to_ = opacity;
  return autoreleased(a);
}

FadeTo* FadeTo::clone() const { return create(duration_, to_); }

void FadeTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  from_ = target->getOpacity();
}

void FadeTo::update(float t) {
  if (target_ == nullptr) return;
  // The blend is done in float because the difference can be negative. Fading from 255 to 0, t =
  // 0.5 gives 127.5, stored as 127.
  target_->setOpacity(static_cast<uint8_t>(from_ + (static_cast<float>(to_) - from_) * t));
}

FadeIn* FadeIn::create(float duration) {
  auto* a = new FadeIn();
  a->initWithDuration(duration);
  // Only the end is fixed. The fade begins at the opacity found at the start, so a target already
  // at 255 shows no change.
  a->to_ = 255;
  return autoreleased(a);
}

FadeIn* FadeIn::clone() const { return create(duration_); }

FadeOut* FadeOut::create(float duration) {
  auto* a = new FadeOut();
  a->initWithDuration(duration);
  a->to_ = 0;
  return autoreleased(a);
}

FadeOut* FadeOut::clone() const { return create(duration_); }

// -- DelayTime ---------------------------------------------------------------

DelayTime* DelayTime::create(float duration) {
  auto* a = new DelayTime();
  a->initWithDuration(duration);
  return autoreleased(a);
}

DelayTime* DelayTime::clone() const { return create(duration_); }
// Waiting takes as long in either direction, which lets a Sequence with pauses be reversed.
DelayTime* DelayTime::reverse() const { return create(duration_); }

// -- Sequence ----------------------------------------------------------------

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
  return create(std::vector<FiniteTimeAction*>(actions));
}

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
  auto* a = new Sequence();
  if (!a->initWithActions(actions)) {
    // A refused object never reaches autoreleased(), so it is given up here. Its destructor has no
    // children to release, as initWithActions() fails only when none were kept.
    a->release();
    return nullptr;
  }
  return autoreleased(a);
}

bool Sequence::initWithActions(const std::vector<FiniteTimeAction*>& actions) {
  float total = 0.0f;
  for (FiniteTimeAction* a : actions) {
    if (a == nullptr) continue;
    a->retain();
    actions_.push_back(a);
    // Each child's start is the sum of the durations before it: 1, 2 and 0.5 s give starts 0, 1
    // and 3 and a total of 3.5.
    starts_.push_back(total);
    total += a->getDuration();
  }
  if (actions_.empty()) return false;
  ActionInterval::initWithDuration(total);
  return true;
}

Sequence::~Sequence() {
  for (FiniteTimeAction* a : actions_) a->release();
}

Sequence* Sequence::clone() const {
  std::vector<FiniteTimeAction*> copies;
  for (FiniteTimeAction* a : actions_) copies.push_back(static_cast<FiniteTimeAction*>(a->clone()));
  // create() skips null entries, so without this check a child that cannot be cloned would
  // silently drop out of the copy.
  if (std::find(copies.begin(), copies.end(), nullptr) != copies.end()) return nullptr;
  return create(copies);
}

// Reverses both the order and each child. One child without a reverse, such as a MoveTo, makes the
// whole result null.
Sequence* Sequence::reverse() const {
  std::vector<FiniteTimeAction*> reversed;
  for (auto it = actions_.rbegin(); it != actions_.rend(); ++it) {
    reversed.push_back(static_cast<FiniteTimeAction*>((*it)->reverse()));
  }
  if (std::find(reversed.begin(), reversed.end(), nullptr) != reversed.end()) return nullptr;
  return create(reversed);
}

void Sequence::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  // No child is started here. Each is started by update() when its turn comes, so that it records
  // the state its predecessor left behind.
  current_ = 0;
  currentStarted_ = false;
}

void Sequence::stop() {
  // Children before current_ were stopped by update() as they finished, and later ones have not
  // begun, so at most one needs stopping.
  if (currentStarted_ && current_ < actions_.size()) actions_[current_]->stop();
  currentStarted_ = false;
  ActionInterval::stop();
}

// Finishes every child whose end has been reached, then gives the running one its share. With
// children of 1 and 2 s, t = 0.5 means now = 1.5: the first gets update(1) and stop(), the second
// (1.5 - 1) / 2 = 0.25. A long frame therefore still takes each child through its final state, in
// order.
void Sequence::update(float t) {
  Node* target = target_;
  const float now = t * duration_;
  // A child's update may run a callback that stops this Sequence. stop() clears target_, and the
  // loop then ends without starting the next child.
  while (current_ < actions_.size() && target_ != nullptr) {
    FiniteTimeAction* a = actions_[current_];
    if (!currentStarted_) {
      a->startWithTarget(target);
      currentStarted_ = true;
    }
    const float start = starts_[current_];
    const float end = start + a->getDuration();
    // The test on t finishes all children at the end even if rounding leaves now a little short of
    // the last end. A child of duration 0 passes the second test as soon as it is reached.
    if (t >= 1.0f || now >= end) {
      a->update(1.0f);
      a->stop();
      currentStarted_ = false;
      ++current_;
      continue;
    }
    a->update(a->getDuration() > 0.0f ? (now - start) / a->getDuration() : 1.0f);
    break;
  }
}

// -- Spawn -------------------------------------------------------------------

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> actions) {
  return create(std::vector<FiniteTimeAction*>(actions));
}

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
  auto* a = new Spawn();
  if (!a->initWithActions(actions)) {
    a->release();
    return nullptr;
  }
  return autoreleased(a);
}

bool Spawn::initWithActions(const std::vector<FiniteTimeAction*>& actions) {
  float longest = 0.0f;
  for (FiniteTimeAction* a : actions) {
    if (a == nullptr) continue;
    a->retain();
    actions_.push_back(a);
    // Shorter children finish early; the longest one sets how long the Spawn runs.
    longest = std::max(longest, a->getDuration());
  }
  if (actions_.empty()) return false;
  ActionInterval::initWithDuration(longest);
  return true;
}

Spawn::~Spawn() {
  for (FiniteTimeAction* a : actions_) a->release();
}

Spawn* Spawn::clone() const {
  std::vector<FiniteTimeAction*> copies;
  for (FiniteTimeAction* a : actions_) copies.push_back(static_cast<FiniteTimeAction*>(a->clone()));
  if (std::find(copies.begin(), copies.end(), nullptr) != copies.end()) return nullptr;
  return create(copies);
}

void Spawn::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  // One flag per child, sized here, so the start has to come before update() or stop() reads the
  // flags.
  finished_.assign(actions_.size(), false);
  for (FiniteTimeAction* a : actions_) a->startWithTarget(target);
}

void Spawn::stop() {
  for (size_t i = 0; i < actions_.size(); ++i) {
    if (!finished_[i]) actions_[i]->stop();
    // Marking the children also ends an update() in progress: if a child's callback stops the
    // Spawn, the loop there skips the rest.
    finished_[i] = true;
  }
  ActionInterval::stop();
}

void Spawn::update(float t) {
  const float now = t * duration_;
  for (size_t i = 0; i < actions_.size(); ++i) {
    if (finished_[i]) continue;
    FiniteTimeAction* a = actions_[i];
    // Rescales the common time to each child. With durations 1 and 2 s, t = 0.75 means now = 1.5,
    // so the first is capped at 1 and finishes while the second gets 0.75. A duration of 0 goes
    // straight to 1, which avoids a division by zero.
    const float local = (t >= 1.0f || a->getDuration() <= 0.0f) ? 1.0f : std::min(1.0f, now / a->getDuration());
    a->update(local);
    if (local >= 1.0f) {
      a->stop();
      finished_[i] = true;
    }
  }
}

// -- Repeat / RepeatForever --------------------------------------------------

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) {
  // Null is refused here, so the other methods can use inner_ without a check.
  if (action == nullptr) return nullptr;
  auto* a = new Repeat();
  a->initWithDuration(action->getDuration() * static_cast<float>(times));
  a->inner_ = action;
  action->retain();
  a->times_ = times;
  return autoreleased(a);
}

Repeat::~Repeat() {
  if (inner_ != nullptr) inner_->release();
}

Repeat* Repeat::clone() const {
  auto* inner = static_cast<FiniteTimeAction*>(inner_->clone());
  return inner == nullptr ? nullptr : create(inner, times_);
}

void Repeat::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  done_ = 0;
  if (times_ > 0) inner_->startWithTarget(target);
}

void Repeat::stop() {
  // After the last round update() has already stopped the child, and with times_ = 0 it was never
  // started.
  if (done_ < times_) inner_->stop();
  ActionInterval::stop();
}

void Repeat::update(float t) {
  Node* target = target_;
  // Progress counted in rounds: 3 repeats at t = 0.5 give 1.5, so one round is completed and the
  // second gets 0.5. At the end the exact count is used, so rounding cannot lose the last round.
  const float rounds = t >= 1.0f ? static_cast<float>(times_) : t * static_cast<float>(times_);
  while (done_ < times_ && rounds >= static_cast<float>(done_ + 1)) {
    inner_->update(1.0f);
    inner_->stop();
    ++done_;
    // Starting again makes the child record the target as the last round left it, so a repeated
    // MoveBy goes on from there.
    if (done_ < times_) inner_->startWithTarget(target);
  }
  if (done_ < times_) inner_->update(rounds - static_cast<float>(done_));
}

RepeatForever* RepeatForever::create(ActionInterval* action) {
  if (action == nullptr) return nullptr;
  auto* a = new RepeatForever();
  a->initWithDuration(action->getDuration());
  a->inner_ = action;
  action->retain();
  return autoreleased(a);
}

RepeatForever::~RepeatForever() {
  if (inner_ != nullptr) inner_->release();
}

RepeatForever* RepeatForever::clone() const {
  auto* inner = static_cast<ActionInterval*>(inner_->clone());
  return inner == nullptr ? nullptr : create(inner);
}

void RepeatForever::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  inner_->startWithTarget(target);
}

void RepeatForever::stop() {
  inner_->stop();
  ActionInterval::stop();
}

void RepeatForever::step(float dt) {
  Node* target = target_;
  inner_->step(dt);
  // Carry the time past the end into the next round; a bounded number of
  // rounds per frame, so a tiny inner duration cannot stall the frame.
  for (int rounds = 0; inner_->isDone() && target_ != nullptr && rounds < 1000; ++rounds) {
    // Must be read before the restart, which sets the elapsed time to 0. With a 1 s child at 0.9
    // s, a frame of 0.3 s reaches 1.2 s, and the new round begins with 0.2 s. Time still left when
    // the round limit is hit stays in the child's elapsed time for the next frame.
    const float overflow = inner_->getElapsed() - inner_->getDuration();
    inner_->stop();
    inner_->startWithTarget(target);
    inner_->step(overflow);
  }
}

// -- CallFunc ----------------------------------------------------------------

CallFunc* CallFunc::create(std::function<void()> fn) {
  auto* a = new CallFunc();
  a->fn_ = std::move(fn);
  return autoreleased(a);
}

CallFunc* CallFunc::clone() const { return create(fn_); }
// A call has no opposite, so the reverse makes the same call, and a Sequence containing one can
// still be reversed.
CallFunc* CallFunc::reverse() const { return create(fn_); }

void CallFunc::update(float) {
  // Calling an empty std::function would throw, so an action created without a function does
  // nothing.
  if (fn_) fn_();
}

}  // namespace vx
