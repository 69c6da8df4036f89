/*
 * Empties frames, timelines and animations for their pools, and files timelines in an animation by
 * name. Clearing runs from the top down: an animation returns its timelines, a timeline its
 * frames, an animation frame its actions and events. Borrowed bones, slots, skins and displays are
 * only forgotten. The constructors call _onClear too, so it also gives a new object its starting
 * values.
 */
#include "platform/dragonbones/animation_data.h"

namespace dragonBones {
namespace {
ColorTransform g_defaultFrameColor;

template <class Map>
void returnAll(Map& map) {
  for (auto& entry : map) entry.second->returnToPool();
  map.clear();
}
}  // namespace

ColorTransform* SlotFrameData::DEFAULT_COLOR = &g_defaultFrameColor;

void AnimationFrameData::_onClear() {
  FrameData<AnimationFrameData>::_onClear();
  for (ActionData* action : actions) action->returnToPool();
  for (EventData* event : events) event->returnToPool();
  actions.clear();
  events.clear();
}

void BoneFrameData::_onClear() {
  TweenFrameData<BoneFrameData>::_onClear();
  parent = nullptr;
  transform.identity();
}

void SlotFrameData::_onClear() {
  TweenFrameData<SlotFrameData>::_onClear();
  // A new frame arrives here with the null of its initialiser, a reused one with the shared
  // default or its own colour. Only the last was made with new, so only that may be deleted.
  if (color != nullptr && color != DEFAULT_COLOR) delete color;
  displayIndex = 0;
  zOrder = 0;
  color = DEFAULT_COLOR;
}

void ExtensionFrameData::_onClear() {
  TweenFrameData<ExtensionFrameData>::_onClear();
  tweens.clear();
}

void ZOrderFrameData::_onClear() {
  FrameData<ZOrderFrameData>::_onClear();
  zOrder.clear();
}

void BoneTimelineData::_onClear() {
  TimelineData<BoneFrameData>::_onClear();
  bone = nullptr;
  originTransform.identity();
}

void SlotTimelineData::_onClear() {
  TimelineData<SlotFrameData>::_onClear();
  slot = nullptr;
}

void FFDTimelineData::_onClear() {
  TimelineData<ExtensionFrameData>::_onClear();
  skin = nullptr;
  slot = nullptr;
  display = nullptr;
}

void AnimationData::_onClear() {
  // The base returns the frames and skips an entry equal to the one before it: A, A, B returns A
  // and B once each. Entries of one frame must therefore stand side by side.
  TimelineData<AnimationFrameData>::_onClear();
  returnAll(boneTimelines);
  returnAll(slotTimelines);
  for (auto& skin : ffdTimelines) {
    // Only the innermost maps, keyed by display name, hold timelines.
    for (auto& slot : skin.second) returnAll(slot.second);
  }
  ffdTimelines.clear();
  if (zOrderTimeline != nullptr) zOrderTimeline->returnToPool();
  zOrderTimeline = nullptr;
  frameCount = 0;
  playTimes = 0;
  position = 0.0f;
  duration = 0.0f;
  fadeInTime = 0.0f;
  name.clear();
  streakWidth = 0;
  streakColor[0] = streakColor[1] = streakColor[2] = 0;
}

bool AnimationData::addBoneTimeline(BoneTimelineData* value) {
  if (value == nullptr || value->bone == nullptr) return false;
  return boneTimelines.emplace(value->bone->name, value).second;
}

bool AnimationData::addSlotTimeline(SlotTimelineData* value) {
  if (value == nullptr || value->slot == nullptr) return false;
  return slotTimelines.emplace(value->slot->name, value).second;
}

bool AnimationData::addFFDTimeline(FFDTimelineData* value) {
  // value->slot is a skin's display set; the slot name used as key sits one step further, in its
  // SlotData.
  if (value == nullptr || value->skin == nullptr || value->slot == nullptr || value->slot->slot == nullptr ||
      value->display == nullptr) {
    return false;
  }
  return ffdTimelines[value->skin->name][value->slot->slot->name].emplace(value->display->name, value).second;
}

void AnimationData::addZOrderTimeline(ZOrderTimelineData* value) {
  // Adding the timeline already held must change nothing, or the next line would return it to the
  // pool while it stays in use.
  if (value == nullptr || value == zOrderTimeline) return;
  if (zOrderTimeline != nullptr) zOrderTimeline->returnToPool();
  zOrderTimeline = value;
}

BoneTimelineData* AnimationData::getBoneTimeline(const std::string& boneName) const {
  auto found = boneTimelines.find(boneName);
  return found == boneTimelines.end() ? nullptr : found->second;
}

SlotTimelineData* AnimationData::getSlotTimeline(const std::string& slotName) const {
  auto found = slotTimelines.find(slotName);
  return found == slotTimelines.end() ? nullptr : found->second;
}

FFDTimelineData* AnimationData::getFFDTimeline(const std::string& skinName, const std::string& slotName,
                                               const std::string& displayName) const {
  auto skin = ffdTimelines.find(skinName);
  if (skin == ffdTimelines.end()) return nullptr;
  auto slot = skin->second.find(slotName);
  if (slot == skin->second.end()) return nullptr;
  auto display = slot->second.find(displayName);
  return display == slot->second.end() ? nullptr : display->second;
}

}  // namespace dragonBones
