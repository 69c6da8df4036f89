/*
 * Plays one animation of an armature at a time: Animation picks data by name and holds a single
 * pooled AnimationState, which turns passed seconds into a pose. A step moves the state's total
 * time, which runs on across loops, then raises the events for the stretch just covered, and last
 * samples bone and slot timelines at the time within the loop. Starting another animation returns
 * the old state to the pool, so a state pointer handed out earlier must not be used after that.
 */
#include "platform/dragonbones/animation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/dragonbones/armature.h"
#include "platform/dragonbones/bone.h"
#include "platform/dragonbones/event_object.h"
#include "platform/dragonbones/slot.h"

namespace dragonBones {
namespace {

// Easing -1..1: negative eases in, positive eases out, 0 is linear.
float ease(float progress, float easing) {
  // At progress 0.5 an easing of 1 gives 0.75 and -1 gives 0.25; an easing of 0.5 goes half way
  // from linear to the curve, 0.625. Beyond -1 and 1 the weight is capped.
  if (easing == 0.0f) return progress;
  const float curved = easing > 0.0f ? 1.0f - (1.0f - progress) * (1.0f - progress) : progress * progress;
  const float weight = std::min(std::fabs(easing), 1.0f);
  return progress + (curved - progress) * weight;
}

// The frame a timeline shows at local time t (seconds) and the tween
// progress towards its next frame (0 without tween).
template <class Frame>
Frame* frameAt(const std::vector<Frame*>& frames, float t, float frameRate, float* progress) {
  *progress = 0.0f;
  if (frames.empty()) return nullptr;
  // The list is indexed by frame number, so a key frame that lasts several frames fills several
  // entries: at 24 frames a second, t = 0.5 reads entry 12. Times past the end read the last
  // entry.
  size_t index = frames.size() == 1 ? 0 : static_cast<size_t>(std::max(0.0f, t * frameRate));
  if (index >= frames.size()) index = frames.size() - 1;
  Frame* frame = frames[index];
  // Progress stays 0 unless a distinct next frame exists. sample() relies on this when it reads
  // frame->next without a test of its own.
  if (frame->duration > 0.0f && frame->tweenEasing != NO_TWEEN && frame->next != nullptr && frame->next != frame) {
    const float p = std::min(std::max((t - frame->position) / frame->duration, 0.0f), 1.0f);
    *progress = ease(p, frame->tweenEasing);
  }
  return frame;
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

// Whole loops of d in time, saturating: time is a script's (a time to go
// to, a speed) or a file's (an animation scale) and an animation that
// loops for ever passes 2^32 loops; the cast alone is undefined there.
unsigned loopsIn(float time, float d) {
  const float loops = time / d;
  if (!(loops > 0.0f)) return 0;  // NaN too
  if (loops >= 4294967296.0f) return std::numeric_limits<unsigned>::max();
  return static_cast<unsigned>(loops);
}

}  // namespace

// -- AnimationState ----------------------------------------------------------

void AnimationState::_onClear() {
  timeScale = 1.0f;
  displayControl = true;
  armature_ = nullptr;
  data_ = nullptr;
  playTimes_ = 0;
  time_ = 0.0f;
  currentPlayTimes_ = 0;
  playing_ = false;
  completed_ = false;
  started_ = false;
}

void AnimationState::_init(Armature* armature, AnimationData* data, int playTimes, float time) {
  armature_ = armature;
  data_ = data;
  // Negative takes the count stored in the data, and 0 loops without end. Both fields are set
  // before setCurrentTime(), which clamps against them.
  playTimes_ = playTimes < 0 ? data->playTimes : playTimes;
  setCurrentTime(time);
  playing_ = true;
}

float AnimationState::getCurrentTime() const {
  const float d = data_->duration;
  // A finished animation shows its end, not its start: after 3 plays of 2 seconds time_ is 6, and
  // fmod would give 0.
  if (completed_ || d <= 0.0f) return d;
  return std::fmod(time_, d);
}

void AnimationState::setCurrentTime(float value) {
  const float d = data_->duration;
  float total = std::max(value, 0.0f);
  // With a duration of 2 and 3 plays, 7 is cut to 6 and completes with 3 loops, while 5 leaves 2
  // whole loops and a local time of 1.
  if (playTimes_ > 0 && total >= d * playTimes_) {
    total = d * playTimes_;
    completed_ = true;
  } else {
    completed_ = false;
  }
  time_ = total;
  currentPlayTimes_ = d > 0.0f ? loopsIn(total, d) : 0;
}

void AnimationState::raise(const char* type, const std::string& name, AnimationFrameData* frame, EventData* data) {
  EventObject* event = BaseObject::borrowObject<EventObject>();
  event->type = type;
  event->name = name;
  event->armature = armature_;
  event->animationState = this;
  event->frame = frame;
  if (data != nullptr) event->data = data->data;
  armature_->_bufferEvent(event);
}

void AnimationState::raiseFrameEvents(float from, float to) {
  // Over all loops: the frames whose start (loop k × duration + position)
  // lies in (from, to], with each loop boundary reported before its frames.
  // The end of the last loop starts nothing.
  const float d = data_->duration;
  const float end = playTimes_ > 0 ? d * playTimes_ : -1.0f;
  const unsigned first = from <= 0.0f ? 0u : loopsIn(from, d);
  const unsigned last = loopsIn(to, d);
  // A step that spans thousands of loops reports the last few.
  const unsigned begin = last - first > 64 ? last - 64 : first;
  // With last at the largest unsigned, k rolls over to 0, k - begin becomes 65 and the loop ends,
  // where a plain k <= last would hold for ever.
  for (unsigned k = begin; k - begin <= last - begin; ++k) {  // last may be the largest unsigned
    const float loopStart = d * static_cast<float>(k);
    // With 3 plays of 2 seconds, reaching 6 raises this for k = 3, and the test against end then
    // keeps the frames of a fourth loop silent.
    if (k > 0 && loopStart > from && loopStart <= to) raise(EventObject::LOOP_COMPLETE, data_->name, nullptr, nullptr);
    AnimationFrameData* previous = nullptr;
    for (AnimationFrameData* frame : data_->frames) {
      // A frame that fills several entries raises its events once per loop.
      if (frame == previous) continue;
      previous = frame;
      const float at = loopStart + frame->position;
      // Leaving out from and taking in to means that a frame exactly on the border of two steps is
      // raised by the first of them, not by both.
      if (at <= from || at > to || (end >= 0.0f && at >= end)) continue;
      for (EventData* event : frame->events) {
        const char* type = event->type == EventType::Sound      ? EventObject::SOUND_EVENT
                           : event->type == EventType::Particle ? EventObject::PARTICLE_EVENT
                                                                : EventObject::FRAME_EVENT;
        raise(type, event->name, frame, event);
      }
    }
  }
}

void AnimationState::_advanceTime(float passedTime) {
  float from = time_;
  // The event range leaves out its lower end, so on the first step from moves just below the
  // starting time; at time 0 it becomes -1, which lets events at position 0 through.
  if (!started_) {
    started_ = true;
    raise(EventObject::START, data_->name, nullptr, nullptr);
    // The frames at the starting time count as passed.
    from = time_ > 0.0f ? std::nextafter(time_, -1.0f) : -1.0f;
  }
  // Read before time moves, so that COMPLETE is raised by the step that reaches the end and not
  // again by later ones; it follows that step's frame events.
  const bool wasCompleted = completed_;
  if (playing_ && !completed_ && passedTime > 0.0f) {
    setCurrentTime(time_ + passedTime * timeScale * data_->scale);
  }
  if (from < time_) raiseFrameEvents(from, time_);
  if (completed_ && !wasCompleted) raise(EventObject::COMPLETE, data_->name, nullptr, nullptr);
  sample();
}

void AnimationState::sample() {
  const float t = getCurrentTime();
  const ArmatureData* armatureData = armature_->getArmatureData();
  const float frameRate = static_cast<float>(armatureData->frameRate > 0 ? armatureData->frameRate : 24);
  for (Bone* bone : armature_->getBones()) {
    const BoneTimelineData* timeline = data_->getBoneTimeline(bone->name);
    // A bone without a timeline keeps the pose it last had.
    if (timeline == nullptr) continue;
    float progress = 0.0f;
    const BoneFrameData* frame = frameAt(timeline->frames, t, frameRate, &progress);
    if (frame == nullptr) continue;
    Transform pose = frame->transform;
    if (progress > 0.0f) {
      const Transform& to = frame->next->transform;
      pose.x = lerp(pose.x, to.x, progress);
      pose.y = lerp(pose.y, to.y, progress);
      // Angles turn the short way: from 170 to -170 degrees the raw difference of -340 becomes 20,
      // so half way is 180, not 0.
      pose.skewX += Transform::normalizeRadian(to.skewX - pose.skewX) * progress;
      pose.skewY += Transform::normalizeRadian(to.skewY - pose.skewY) * progress;
      pose.scaleX = lerp(pose.scaleX, to.scaleX, progress);
      pose.scaleY = lerp(pose.scaleY, to.scaleY, progress);
    }
    Transform origin = timeline->originTransform;
    bone->animationPose = origin.add(pose);
    bone->invalidUpdate();
  }
  if (!displayControl) return;
  for (Slot* slot : armature_->getSlots()) {
    const SlotTimelineData* timeline = data_->getSlotTimeline(slot->name);
    if (timeline == nullptr || !slot->displayController) continue;
    float progress = 0.0f;
    const SlotFrameData* frame = frameAt(timeline->frames, t, frameRate, &progress);
    if (frame == nullptr) continue;
    slot->_setDisplayIndex(frame->displayIndex);
    slot->_setZOrder(frame->zOrder);
    ColorTransform color = *frame->color;
    // The same colour pointer in both frames means nothing to blend. Otherwise the four
    // multipliers are blended, and the rest of the copy keeps this frame's values.
    if (progress > 0.0f && frame->next->color != frame->color) {
      const ColorTransform& to = *frame->next->color;
      color.alphaMultiplier = lerp(color.alphaMultiplier, to.alphaMultiplier, progress);
      color.redMultiplier = lerp(color.redMultiplier, to.redMultiplier, progress);
      color.greenMultiplier = lerp(color.greenMultiplier, to.greenMultiplier, progress);
      color.blueMultiplier = lerp(color.blueMultiplier, to.blueMultiplier, progress);
    }
    slot->_setColor(color);
  }
}

// -- Animation ---------------------------------------------------------------

void Animation::_onClear() {
  if (lastState_ != nullptr) lastState_->returnToPool();
  lastState_ = nullptr;
  timeScale = 1.0f;
  armature_ = nullptr;
  animations_.clear();
  names_.clear();
  defaultName_.clear();
}

void Animation::_init(Armature* armature) {
  armature_ = armature;
  const ArmatureData* data = armature->getArmatureData();
  _setAnimations(data->animations, data->getDefaultAnimation() != nullptr ? data->getDefaultAnimation()->name : "");
}

void Animation::_setAnimations(const std::map<std::string, AnimationData*>& value,
                               const std::string& defaultAnimation) {
  animations_ = value;
  defaultName_ = defaultAnimation;
  names_.clear();
  for (const auto& entry : animations_) names_.push_back(entry.first);
  // The running state points at its AnimationData directly. It survives the swap only if the same
  // name still leads to the same object; otherwise it would go on playing data outside the new
  // set.
  if (lastState_ == nullptr) return;
  auto kept = animations_.find(lastState_->getName());
  if (kept == animations_.end() || kept->second != lastState_->getAnimationData()) reset();
}

void Animation::_advanceTime(float passedTime) {
  if (lastState_ != nullptr) lastState_->_advanceTime(passedTime * timeScale);
}

void Animation::reset() {
  if (lastState_ != nullptr) lastState_->returnToPool();
  lastState_ = nullptr;
}

void Animation::stop(const std::string& animationName) {
  if (lastState_ == nullptr) return;
  if (animationName.empty() || lastState_->getName() == animationName) lastState_->stop();
}

AnimationState* Animation::start(const std::string& animationName, int playTimes, float time, bool playing) {
  auto found = animations_.find(animationName);
  // The lookup precedes reset(), so an unknown name leaves the current animation running.
  if (found == animations_.end()) return nullptr;
  reset();
  lastState_ = BaseObject::borrowObject<AnimationState>();
  lastState_->_init(armature_, found->second, playTimes, time);
  if (!playing) {
    // Stopping first keeps time still; the step of 0 then raises START and the events at this very
    // time, and sets the pose now instead of at the next advance.
    lastState_->stop();
    lastState_->_advanceTime(0.0f);
  }
  return lastState_;
}

AnimationState* Animation::play(const std::string& animationName, int playTimes) {
  if (animationName.empty()) {
    // An unfinished state resumes where it is with its own play count, and playTimes is ignored; a
    // finished one gives way to the default animation from its start.
    if (lastState_ != nullptr && !lastState_->isCompleted()) {
      lastState_->play();
      return lastState_;
    }
    return start(defaultName_, playTimes, 0.0f, true);
  }
  return start(animationName, playTimes, 0.0f, true);
}

AnimationState* Animation::fadeIn(const std::string& animationName, float, int playTimes, int, const std::string&, int) {
  return start(animationName, playTimes, 0.0f, true);
}

AnimationState* Animation::gotoAndPlayByTime(const std::string& animationName, float time, int playTimes) {
  return start(animationName, playTimes, time, true);
}

AnimationState* Animation::gotoAndPlayByFrame(const std::string& animationName, unsigned frame, int playTimes) {
  auto found = animations_.find(animationName);
  if (found == animations_.end()) return nullptr;
  const AnimationData* data = found->second;
  // Frame 12 of 48 in a 2-second animation gives 0.5 seconds.
  const float time = data->frameCount > 0 ? data->duration * frame / data->frameCount : 0.0f;
  return start(animationName, playTimes, time, true);
}

AnimationState* Animation::gotoAndPlayByProgress(const std::string& animationName, float progress, int playTimes) {
  auto found = animations_.find(animationName);
  if (found == animations_.end()) return nullptr;
  // Progress above 1 reaches into later loops: 1.5 of a 2-second animation is 3 seconds, 1 second
  // into the second play if the play count allows one.
  return start(animationName, playTimes, found->second->duration * std::max(progress, 0.0f), true);
}

AnimationState* Animation::gotoAndStopByTime(const std::string& animationName, float time) {
  // A count of 1 makes a time at or past the end hold the last frame instead of wrapping to the
  // start.
  return start(animationName, 1, time, false);
}

AnimationState* Animation::gotoAndStopByFrame(const std::string& animationName, unsigned frame) {
  auto found = animations_.find(animationName);
  if (found == animations_.end()) return nullptr;
  const AnimationData* data = found->second;
  const float time = data->frameCount > 0 ? data->duration * frame / data->frameCount : 0.0f;
  return start(animationName, 1, time, false);
}

AnimationState* Animation::gotoAndStopByProgress(const std::string& animationName, float progress) {
  auto found = animations_.find(animationName);
  if (found == animations_.end()) return nullptr;
  return start(animationName, 1, found->second->duration * std::max(progress, 0.0f), false);
}

AnimationState* Animation::getState(const std::string& animationName) const {
  return lastState_ != nullptr && lastState_->getName() == animationName ? lastState_ : nullptr;
}

bool Animation::hasAnimation(const std::string& animationName) const { return animations_.count(animationName) != 0; }
bool Animation::isPlaying() const { return lastState_ != nullptr && lastState_->isPlaying(); }
bool Animation::isCompleted() const { return lastState_ == nullptr || lastState_->isCompleted(); }

const std::string& Animation::getLastAnimationName() const {
  static const std::string none;
  return lastState_ != nullptr ? lastState_->getName() : none;
}

float Animation::getAnimationDuration(const std::string& animationName) const {
  auto found = animations_.find(animationName);
  return found == animations_.end() ? 0.0f : found->second->duration;
}

float Animation::getEventPosition(const std::string& animationName, const std::string& eventName) const {
  auto found = animations_.find(animationName);
  if (found == animations_.end()) return -1.0f;
  const AnimationFrameData* previous = nullptr;
  for (const AnimationFrameData* frame : found->second->frames) {
    if (frame == previous) continue;
    previous = frame;
    for (const EventData* event : frame->events) {
      if (event->name == eventName) return frame->position;
    }
  }
  // -1 marks a missing animation or event, since 0 is a valid position.
  return -1.0f;
}

}  // namespace dragonBones
