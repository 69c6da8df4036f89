// Public: animation data - frames, timelines and AnimationData.
//
// A timeline holds one entry per frame position of its animation (frame
// count + 1 of them once expanded): entry i is the frame shown at frame
// i, so one frame fills several consecutive entries. Frames are linked into
// a ring (prev/next) over the distinct frames. A timeline owns its distinct
// frames once each.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/dragonbones/armature_data.h"
#include "platform/dragonbones/base_object.h"
#include "platform/dragonbones/geom.h"

namespace dragonBones {

// Easing value of a frame that does not tween to the next.
constexpr float NO_TWEEN = 100.0f;

template <class T>
class FrameData : public BaseObject {
 public:
  float position;  // seconds
  float duration;  // seconds
  T* prev;         // borrowed (ring)
  T* next;         // borrowed (ring)

 protected:
  void _onClear() override {
    position = 0.0f;
    duration = 0.0f;
    prev = nullptr;
    next = nullptr;
  }
};

template <class T>
class TweenFrameData : public FrameData<T> {
 public:
  float tweenEasing;

 protected:
  void _onClear() override {
    FrameData<T>::_onClear();
    tweenEasing = 0.0f;
  }
};

class AnimationFrameData final : public FrameData<AnimationFrameData> {
  DRAGONBONES_BIND_CLASS_TYPE(AnimationFrameData)
 public:
  AnimationFrameData() { _onClear(); }
  std::vector<ActionData*> actions;  // owned
  std::vector<EventData*> events;    // owned

 protected:
  void _onClear() override;
};

class BoneFrameData final : public TweenFrameData<BoneFrameData> {
  DRAGONBONES_BIND_CLASS_TYPE(BoneFrameData)
 public:
  BoneFrameData() { _onClear(); }
  BoneData* parent;  // borrowed
  Transform transform;

 protected:
  void _onClear() override;
};

class SlotFrameData final : public TweenFrameData<SlotFrameData> {
  DRAGONBONES_BIND_CLASS_TYPE(SlotFrameData)
 public:
  // The colour frames without their own share; never deleted.
  static ColorTransform* DEFAULT_COLOR;
  static ColorTransform* generateColor() { return new ColorTransform(); }

  SlotFrameData() { _onClear(); }
  int displayIndex;  // -1 hides the slot
  int zOrder;
  ColorTransform* color = nullptr;  // DEFAULT_COLOR or owned

 protected:
  void _onClear() override;
};

class ExtensionFrameData final : public TweenFrameData<ExtensionFrameData> {
  DRAGONBONES_BIND_CLASS_TYPE(ExtensionFrameData)
 public:
  ExtensionFrameData() { _onClear(); }
  std::vector<float> tweens;

 protected:
  void _onClear() override;
};

class ZOrderFrameData final : public FrameData<ZOrderFrameData> {
  DRAGONBONES_BIND_CLASS_TYPE(ZOrderFrameData)
 public:
  ZOrderFrameData() { _onClear(); }
  std::vector<int> zOrder;

 protected:
  void _onClear() override;
};

template <class T>
class TimelineData : public BaseObject {
 public:
  float scale;   // time scale
  float offset;  // time offset
  std::vector<T*> frames;  // one entry per frame position; distinct frames owned

 protected:
  void _onClear() override {
    T* previous = nullptr;
    for (T* frame : frames) {
      if (frame != previous && frame != nullptr) frame->returnToPool();
      previous = frame;
    }
    frames.clear();
    scale = 1.0f;
    offset = 0.0f;
  }
};

class BoneTimelineData final : public TimelineData<BoneFrameData> {
  DRAGONBONES_BIND_CLASS_TYPE(BoneTimelineData)
 public:
  BoneTimelineData() { _onClear(); }
  BoneData* bone;  // borrowed
  // The first frame's transform; the frames are relative to it.
  Transform originTransform;

 protected:
  void _onClear() override;
};

class SlotTimelineData final : public TimelineData<SlotFrameData> {
  DRAGONBONES_BIND_CLASS_TYPE(SlotTimelineData)
 public:
  SlotTimelineData() { _onClear(); }
  SlotData* slot;  // borrowed

 protected:
  void _onClear() override;
};

class FFDTimelineData final : public TimelineData<ExtensionFrameData> {
  DRAGONBONES_BIND_CLASS_TYPE(FFDTimelineData)
 public:
  FFDTimelineData() { _onClear(); }
  SkinData* skin;    // borrowed
  SlotDisplayDataSet* slot;  // borrowed
  DisplayData* display;      // borrowed

 protected:
  void _onClear() override;
};

class ZOrderTimelineData final : public TimelineData<ZOrderFrameData> {
  DRAGONBONES_BIND_CLASS_TYPE(ZOrderTimelineData)
 public:
  ZOrderTimelineData() { _onClear(); }

 protected:
  void _onClear() override { TimelineData<ZOrderFrameData>::_onClear(); }
};

// An animation: its own frames (events and actions) and a timeline per
// bone and per slot.
class AnimationData final : public TimelineData<AnimationFrameData> {
  DRAGONBONES_BIND_CLASS_TYPE(AnimationData)
 public:
  AnimationData() { _onClear(); }
  unsigned frameCount;
  int playTimes;        // 0: loop for ever
  float position;       // seconds
  float duration;       // seconds
  float fadeInTime;     // seconds
  std::string name;
  // Motion streak asked for while this animation plays (0: none).
  int32_t streakWidth;
  uint8_t streakColor[3];  // red, green, blue
  // By bone or slot name; owned.
  std::map<std::string, BoneTimelineData*> boneTimelines;
  std::map<std::string, SlotTimelineData*> slotTimelines;
  std::map<std::string, std::map<std::string, std::map<std::string, FFDTimelineData*>>> ffdTimelines;
  ZOrderTimelineData* zOrderTimeline = nullptr;  // owned, may be null

  // False (the timeline stays the caller's) when it has no bone or slot, or
  // the name already has one.
  bool addBoneTimeline(BoneTimelineData* value);
  bool addSlotTimeline(SlotTimelineData* value);
  bool addFFDTimeline(FFDTimelineData* value);
  void addZOrderTimeline(ZOrderTimelineData* value);
  BoneTimelineData* getBoneTimeline(const std::string& boneName) const;
  SlotTimelineData* getSlotTimeline(const std::string& slotName) const;
  FFDTimelineData* getFFDTimeline(const std::string& skinName, const std::string& slotName,
                                  const std::string& displayName) const;
  ZOrderTimelineData* getZOrderTimeline() const { return zOrderTimeline; }

 protected:
  void _onClear() override;
};

}  // namespace dragonBones
