/*
 * Drives nodes and sounds through timed actions built on the engine's interval actions. The
 * forward actions let the base class move the target, then pass the old and new positions to face,
 * which sets the rotation; the "To" variants keep their absolute goal and turn it into a relative
 * path at each start. Shaker and AudioPlay hold state for one run, a start position or an audio
 * id, which stop uses to undo the effect.
 */
#include "app/custom/custom_actions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/engine/audio_engine.h"
#include "platform/engine/node.h"
#include "platform/engine/user_default.h"
#include "platform/scripthost/value_conversion.h"

namespace custom {

// -- heading -----------------------------------------------------------------

void ForwardHeading::face(vx::Node* target, float prevX, float prevY, float nowX, float nowY) const {
  if (!autoHeadOn_ || target == nullptr) return;
  // The factor turns radians into degrees. With initAngle_ 0, a step of (0, 10) gives 90 degrees
  // and a rotation of -90, which points a node drawn facing right upwards.
  const float a = std::atan2(nowY - prevY, nowX - prevX);
  target->setRotation(initAngle_ - a * 57.29578f);
}

// -- MoveByForward / MoveToForward -----------------------------------------

MoveByForward* MoveByForward::create(float duration, const vx::Vec2& delta, bool autoHeadOn, float initAngle) {
  auto* a = new MoveByForward();
  if (!a->initForward(duration, delta, autoHeadOn, initAngle)) {
    // Deleted directly, since the action joins the autorelease pool only once its init has
    // succeeded.
    delete a;
    return nullptr;
  }
  return vx::autoreleased(a);
}

bool MoveByForward::initForward(float duration, const vx::Vec2& delta, bool autoHeadOn, float initAngle) {
  if (!MoveBy::initWithDuration(duration, vx::Vec3(delta.x, delta.y, 0))) return false;
  autoHeadOn_ = autoHeadOn;
  initAngle_ = initAngle;
  return true;
}

MoveByForward* MoveByForward::clone() const {
  return create(duration_, vx::Vec2(positionDelta_.x, positionDelta_.y), autoHeadOn_, initAngle_);
}

// Reversing twice restores the settings, as 180 - (180 - a) is a. With initAngle_ 0, a move along
// +x and its reverse both give rotation 0, so the node travels back without turning round.
MoveByForward* MoveByForward::reverse() const {
  return create(duration_, vx::Vec2(-positionDelta_.x, -positionDelta_.y), autoHeadOn_, 180.0f - initAngle_);
}

void MoveByForward::update(float t) {
  // Copied before the base step, which may advance previousPosition_ to the new position; read
  // afterwards, it could show no movement and lose the heading.
  const vx::Vec3 prev = previousPosition_;
  MoveBy::update(t);
  if (target_ != nullptr) {
    const vx::Vec3 now = target_->getPosition3D();
    face(target_, prev.x, prev.y, now.x, now.y);
  }
}

MoveToForward* MoveToForward::create(float duration, const vx::Vec2& position, bool autoHeadOn, float initAngle) {
  auto* a = new MoveToForward();
  if (!a->initForward(duration, position, autoHeadOn, initAngle)) {
    delete a;
    return nullptr;
  }
  // Kept apart from positionDelta_, which initForward fills with the absolute position only until
  // startWithTarget replaces it by the real distance. clone also relies on this field, as the
  // delta depends on where a target started.
  a->endPosition_ = vx::Vec3(position.x, position.y, 0);
  return vx::autoreleased(a);
}

MoveToForward* MoveToForward::clone() const {
  return create(duration_, vx::Vec2(endPosition_.x, endPosition_.y), autoHeadOn_, initAngle_);
}

void MoveToForward::startWithTarget(vx::Node* target) {
  MoveBy::startWithTarget(target);
  // A goal of (100, 50) and a target at (30, 20) give a delta of (70, 30). The goal's z is 0, so a
  // target at z 5 gets a z delta of -5.
  positionDelta_ = endPosition_ - target->getPosition3D();
}

// -- BezierByForward / BezierToForward -------------------------------------

BezierByForward* BezierByForward::create(float duration, const vx::BezierConfig& config, bool autoHeadOn,
                                         float initAngle) {
  auto* a = new BezierByForward();
  if (!a->initForward(duration, config, autoHeadOn, initAngle)) {
    delete a;
    return nullptr;
  }
  return vx::autoreleased(a);
}

bool BezierByForward::initForward(float duration, const vx::BezierConfig& config, bool autoHeadOn, float initAngle) {
  if (!BezierBy::initWithDuration(duration, config)) return false;
  autoHeadOn_ = autoHeadOn;
  initAngle_ = initAngle;
  return true;
}

BezierByForward* BezierByForward::clone() const { return create(duration_, config_, autoHeadOn_, initAngle_); }

// The way back starts at the old end, so the control points swap roles and are measured from
// there. Points (10, 20) and (30, 20) with end (40, 0) become (-10, 20) and (-30, 20) with end
// (-40, 0).
BezierByForward* BezierByForward::reverse() const {
  vx::BezierConfig r;
  r.endPosition = -config_.endPosition;
  r.controlPoint_1 = config_.controlPoint_2 - config_.endPosition;
  r.controlPoint_2 = config_.controlPoint_1 - config_.endPosition;
  return create(duration_, r, autoHeadOn_, 180.0f - initAngle_);
}

void BezierByForward::update(float t) {
  const vx::Vec2 prev = previousPosition_;
  BezierBy::update(t);
  if (target_ != nullptr) {
    const vx::Vec2 now = target_->getPosition();
    face(target_, prev.x, prev.y, now.x, now.y);
  }
}

BezierToForward* BezierToForward::create(float duration, const vx::BezierConfig& config, bool autoHeadOn,
                                         float initAngle) {
  auto* a = new BezierToForward();
  if (!a->initForward(duration, config, autoHeadOn, initAngle)) {
    delete a;
    return nullptr;
  }
  a->toConfig_ = config;
  return vx::autoreleased(a);
}

BezierToForward* BezierToForward::clone() const { return create(duration_, toConfig_, autoHeadOn_, initAngle_); }

BezierToForward* BezierToForward::reverse() const { return nullptr; }

void BezierToForward::startWithTarget(vx::Node* target) {
  // The base start must come first, because the lines below need startPosition_ for this run. They
  // read toConfig_, not config_, so starting again does not subtract a start position twice.
  BezierBy::startWithTarget(target);
  config_.controlPoint_1 = toConfig_.controlPoint_1 - startPosition_;
  config_.controlPoint_2 = toConfig_.controlPoint_2 - startPosition_;
  config_.endPosition = toConfig_.endPosition - startPosition_;
}

// -- Shaker ------------------------------------------------------------------

Shaker* Shaker::create(float duration, float strengthX, float strengthY) {
  // Interval 0 makes every update a shake step, and decreases of 0 keep the strengths constant.
  return create(duration, strengthX, strengthY, 0, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
}

// With equal, constant strengths the random range has no width: strength 5 gives offsets of
// exactly 5 on both axes, and only the quadrant varies.
Shaker* Shaker::create(float duration, float strength) { return create(duration, strength, strength); }

Shaker* Shaker::create(float duration, float strengthX, float strengthY, int interval, float intervalFactor,
                       float decreaseX, float decreaseXFactor, float decreaseY, float decreaseYFactor) {
  auto* a = new Shaker();
  if (!a->initShaker(duration, strengthX, strengthY, interval, intervalFactor, decreaseX, decreaseXFactor, decreaseY,
                     decreaseYFactor)) {
    delete a;
    return nullptr;
  }
  return vx::autoreleased(a);
}

bool Shaker::initShaker(float duration, float strengthX, float strengthY, int interval, float intervalFactor,
                        float decreaseX, float decreaseXFactor, float decreaseY, float decreaseYFactor) {
  if (!ActionInterval::initWithDuration(duration)) return false;
  strengthX_ = strengthX;
  strengthY_ = strengthY;
  interval_ = interval;
  intervalFactor_ = intervalFactor;
  decreaseX_ = decreaseX;
  decreaseXFactor_ = decreaseXFactor;
  decreaseY_ = decreaseY;
  decreaseYFactor_ = decreaseYFactor;
  accumulated_ = 0.0f;
  currentQuadrant_ = 0;
  recentQuadrants_.clear();
  availableQuadrants_ = {0, 1, 2, 3};
  return true;
}

void Shaker::startWithTarget(vx::Node* target) {
  ActionInterval::startWithTarget(target);
  originalPosition_ = target->getPosition();
}

void Shaker::stop() {
  // Restored before the base stop, after which target_ may no longer be set.
  if (target_ != nullptr) target_->setPosition(originalPosition_);
  ActionInterval::stop();
}

namespace {
// a + u (b - a), u in [0, 1) from the C library's 48-bit generator.
float randomBetween(float a, float b) {
  // lrand48 yields 0 up to 2^31 - 1, so dividing by 2^31 keeps u below 1. The bounds may come in
  // either order: a = 9, b = 8 and u = 0.5 give 8.5.
  const double u = static_cast<double>(lrand48()) / 2147483648.0;
  return static_cast<float>(a + u * (b - a));
}
}  // namespace

void Shaker::update(float t) {
  // t is the action's progress, so later updates add more than early ones. With interval_ 900,
  // updates at 0.2, 0.3 and 0.5 add up to about 1000 and trigger a step; the surplus is discarded.
  accumulated_ += t * 1000.0f;
  if (accumulated_ < static_cast<float>(interval_)) return;
  accumulated_ = 0.0f;
  const float oldStrengthY = strengthY_;
  strengthX_ = std::max(0.0f, strengthX_ - decreaseX_);
  strengthY_ = std::max(0.0f, strengthY_ - decreaseY_);
  float dx = randomBetween(strengthX_, oldStrengthY);
  float dy = randomBetween(strengthY_, oldStrengthY);

  // The pool is never empty here. It starts with four quadrants, the first two steps leave two,
  // and from the third step on each draw is followed by the return of the oldest recent one.
  const size_t pick = static_cast<size_t>(lrand48()) % availableQuadrants_.size();
  const ShakerQuadrant q = availableQuadrants_[pick];
  availableQuadrants_.erase(availableQuadrants_.begin() + static_cast<std::ptrdiff_t>(pick));
  currentQuadrant_ = q;
  if (q == 2 || q == 3) dx = -dx;
  if (q == 1 || q == 2) dy = -dy;
  // The offset replaces the position: the shaken node sits at its parent's origin.
  if (target_ != nullptr) target_->setPosition(vx::Vec2(dx, dy));

  recentQuadrants_.push_back(q);
  if (recentQuadrants_.size() > 2) {
    availableQuadrants_.push_back(recentQuadrants_.front());
    recentQuadrants_.pop_front();
  }
  // Saturated: a script's growth factor must not overflow the conversion.
  interval_ = scripthost::saturateToInt32(static_cast<double>(static_cast<float>(interval_) * intervalFactor_));
  // The decreases themselves change for the next step. A strength of 10 with decrease 2 and factor
  // 0.5 goes 8, 7, 6.5 and levels off near 6 instead of reaching 0.
  decreaseX_ *= decreaseXFactor_;
  decreaseY_ *= decreaseYFactor_;
}

// -- AudioPlay ---------------------------------------------------------------

AudioPlay* AudioPlay::create(float duration, const std::string& soundFile) {
  auto* a = new AudioPlay();
  a->initWithDuration(duration);
  a->soundFile_ = soundFile;
  return vx::autoreleased(a);
}

// Covers an action destroyed without stop; after a stop, audioId_ is -1 and nothing happens.
AudioPlay::~AudioPlay() { stopSound(); }

void AudioPlay::startWithTarget(vx::Node* target) {
  ActionInterval::startWithTarget(target);
  vx::UserDefault* defaults = vx::UserDefault::getInstance();
  // The mute setting is read only at the start, so changing it later does not affect a sound
  // already running.
  if (soundFile_.empty() || defaults->getBoolForKey("AM.isMuteSound", false)) return;
  const float volume = defaults->getFloatForKey("AM.SoundVolumeMax", 1.0f);
  audioId_ = vx::AudioEngine::play2d(soundFile_, true, 1.0f);
  if (vx::AudioEngine::getState(audioId_) != vx::AudioEngine::AudioState::ERROR) {
    // Clamped to 0..1, so a stored volume of 1.5 plays at 1.
    const float v = std::min(1.0f, std::max(0.0f, volume));
    if (vx::AudioEngine::getVolume(audioId_) != v) vx::AudioEngine::setVolume(audioId_, v);
  }
}

void AudioPlay::stopSound() {
  if (audioId_ < 0) return;
  vx::AudioEngine::stop(audioId_);
  audioId_ = -1;
}

void AudioPlay::stop() {
  stopSound();
  ActionInterval::stop();
}

}  // namespace custom
