// Public: Animation and AnimationState - what an armature plays.
//
// One animation plays at a time: fadeIn and the play calls cut to the new
// animation (fade times are accepted and not blended). A state keeps its
// time in seconds over all its loops; play times 0 loops for ever, -1 in a
// call takes the animation data's own count. Each advance samples every
// bone timeline into its bone's animation pose (tweening to the next frame
// unless the frame's easing is NO_TWEEN), every slot timeline into its
// slot's display index, draw order and colour, and raises the step's
// events: "start" on the first advance, the frame events whose frames begin
// in the time passed, "loopComplete" per finished loop and "complete" at
// the end.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/dragonbones/animation_data.h"
#include "platform/dragonbones/base_object.h"

namespace dragonBones {

class Armature;

class AnimationState final : public BaseObject {
  DRAGONBONES_BIND_CLASS_TYPE(AnimationState)
 public:
  AnimationState() { _onClear(); }

  float timeScale = 1.0f;
  bool displayControl = true;

  void _init(Armature* armature, AnimationData* data, int playTimes, float time);
  void _advanceTime(float passedTime);

  void play() { playing_ = true; }
  void stop() { playing_ = false; }
  bool isPlaying() const { return playing_ && !completed_; }
  bool isCompleted() const { return completed_; }
  const std::string& getName() const { return data_->name; }
  AnimationData* getAnimationData() const { return data_; }
  int getPlayTimes() const { return playTimes_; }
  unsigned getCurrentPlayTimes() const { return currentPlayTimes_; }
  float getTotalTime() const { return data_->duration; }
  // Within the current loop, in seconds.
  float getCurrentTime() const;
  void setCurrentTime(float value);

 protected:
  void _onClear() override;

 private:
  void sample();
  void raiseFrameEvents(float from, float to);
  void raise(const char* type, const std::string& name, AnimationFrameData* frame, EventData* data);

  Armature* armature_ = nullptr;
  AnimationData* data_ = nullptr;
  int playTimes_ = 0;
  float time_ = 0.0f;  // over all loops
  unsigned currentPlayTimes_ = 0;
  bool playing_ = false;
  bool completed_ = false;
  bool started_ = false;
};

class Animation final : public BaseObject {
  DRAGONBONES_BIND_CLASS_TYPE(Animation)
 public:
  Animation() { _onClear(); }

  float timeScale = 1.0f;

  void _init(Armature* armature);
  void _advanceTime(float passedTime);

  void reset();
  // The named animation, or "" for the last state again (or the default).
  void stop(const std::string& animationName = "");
  AnimationState* play(const std::string& animationName = "", int playTimes = -1);
  AnimationState* fadeIn(const std::string& animationName, float fadeInTime = -1.0f, int playTimes = -1, int layer = 0,
                         const std::string& group = "", int fadeOutMode = 3);
  AnimationState* gotoAndPlayByTime(const std::string& animationName, float time = 0.0f, int playTimes = -1);
  AnimationState* gotoAndPlayByFrame(const std::string& animationName, unsigned frame = 0, int playTimes = -1);
  AnimationState* gotoAndPlayByProgress(const std::string& animationName, float progress = 0.0f, int playTimes = -1);
  AnimationState* gotoAndStopByTime(const std::string& animationName, float time = 0.0f);
  AnimationState* gotoAndStopByFrame(const std::string& animationName, unsigned frame = 0);
  AnimationState* gotoAndStopByProgress(const std::string& animationName, float progress = 0.0f);

  AnimationState* getState(const std::string& animationName) const;
  bool hasAnimation(const std::string& animationName) const;
  bool isPlaying() const;
  bool isCompleted() const;
  const std::string& getLastAnimationName() const;
  AnimationState* getLastAnimationState() const { return lastState_; }
  const std::vector<std::string>& getAnimationNames() const { return names_; }
  const std::map<std::string, AnimationData*>& getAnimations() const { return animations_; }
  // What the armature plays from now on (the factory copies animations of
  // other armatures in); play() without a name takes the default given. A
  // state whose animation is not among them any more ends.
  void _setAnimations(const std::map<std::string, AnimationData*>& value, const std::string& defaultAnimation);
  const std::string& getDefaultAnimationName() const { return defaultName_; }
  // Seconds; 0 for an unknown name.
  float getAnimationDuration(const std::string& animationName) const;
  // Seconds from the animation's start of the first frame carrying the
  // event; -1 when there is none.
  float getEventPosition(const std::string& animationName, const std::string& eventName) const;

 protected:
  void _onClear() override;

 private:
  AnimationState* start(const std::string& animationName, int playTimes, float time, bool playing);

  Armature* armature_ = nullptr;
  std::map<std::string, AnimationData*> animations_;  // borrowed
  std::vector<std::string> names_;
  std::string defaultName_;
  AnimationState* lastState_ = nullptr;  // owned
};

}  // namespace dragonBones
