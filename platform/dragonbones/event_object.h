// Public: EventObject - one event an armature reports to its display, and
// IArmatureDisplay / IAnimateble, what the runtime asks of a display and of
// anything advanced by time.
#pragma once

#include <string>

#include "platform/dragonbones/base_object.h"

namespace dragonBones {

class Animation;
class AnimationFrameData;
class AnimationState;
class Armature;
class Bone;
class CustomData;
class Slot;

class EventObject final : public BaseObject {
  DRAGONBONES_BIND_CLASS_TYPE(EventObject)
 public:
  static constexpr const char* START = "start";
  static constexpr const char* LOOP_COMPLETE = "loopComplete";
  static constexpr const char* COMPLETE = "complete";
  static constexpr const char* FADE_IN = "fadeIn";
  static constexpr const char* FADE_IN_COMPLETE = "fadeInComplete";
  static constexpr const char* FADE_OUT = "fadeOut";
  static constexpr const char* FADE_OUT_COMPLETE = "fadeOutComplete";
  static constexpr const char* FRAME_EVENT = "frameEvent";
  static constexpr const char* SOUND_EVENT = "soundEvent";
  static constexpr const char* PARTICLE_EVENT = "particleEvent";

  EventObject() { _onClear(); }
  std::string type;
  // The event data's name; the animation's name for start and complete events.
  std::string name;
  Armature* armature = nullptr;
  Bone* bone = nullptr;
  Slot* slot = nullptr;
  AnimationState* animationState = nullptr;
  AnimationFrameData* frame = nullptr;
  CustomData* data = nullptr;  // borrowed from the event data

 protected:
  void _onClear() override;
};

class IAnimateble {
 public:
  virtual ~IAnimateble() = default;
  virtual void advanceTime(float passedTime) = 0;
};

class IArmatureDisplay {
 public:
  virtual ~IArmatureDisplay() = default;
  // The armature is being cleared: let go of it and of the display itself.
  virtual void _onClear() = 0;
  virtual void _dispatchEvent(EventObject* value) = 0;
  virtual bool hasEvent(const std::string& type) const = 0;
  virtual void dispose() = 0;
  virtual void advanceTimeBySelf(bool on) = 0;
  virtual Armature* getArmature() const = 0;
  virtual Animation* getAnimation() const = 0;
};

}  // namespace dragonBones
