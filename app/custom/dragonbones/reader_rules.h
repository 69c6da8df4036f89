// Internal: what the XML and the binary skeleton readers share - the name
// tables, the event and streak rules, and the timeline walks (expansion
// into one entry per frame position, the bone origin pass, the slot walk
// that merges equal frames, the default timelines).
//
// The walks take the raw frames through small callables, so each reader
// keeps its own record type and its own per-frame rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/dragonbones/animation_data.h"
#include "platform/dragonbones/armature_data.h"

namespace dragonBones {
namespace reader {

// Compared without regard to case; anything else is Normal.
BlendMode blendModeByName(const std::string& name);
// "image", "armature", "mesh" without regard to case; anything else Image.
DisplayType displayTypeByName(const std::string& name);

// The event of a frame's event text: sound ("sound_", the first six
// characters dropped), particle ("p_", two dropped), none for "streak_"
// and for the empty text, else a frame event of the whole text.
EventData* eventFromText(const std::string& text);
// A go-to-and-play action for the animation name.
ActionData* gotoAndPlayAction(const std::string& animationName);
// text is a frame's whole event text containing "streak_": its part after
// the first seven characters, W_R-G-B, sets the animation's streak; any
// other shape is ignored.
void applyStreak(const std::string& text, AnimationData& animation);

// The expanded entries (one per frame position of a timeline) that one
// skeleton file may still take: a frame count is a claim of the file, and
// a few hundred bytes can claim billions. One budget per parse, installed
// on the calling thread for its lifetime (the readers run on workers too);
// without one, each timeline is bounded alone. The bound is the reader
// limit reader.skeleton.maxFrameEntries.
class FrameBudget {
 public:
  FrameBudget();
  ~FrameBudget();
  FrameBudget(const FrameBudget&) = delete;
  FrameBudget& operator=(const FrameBudget&) = delete;
  // False, with a log line once per parse, when the entries do not fit;
  // the timeline then stays empty.
  static bool take(size_t entries);

 private:
  int64_t left_;
  bool logged_ = false;
  FrameBudget* outer_;
};

// Bone frames and animation frames: rawCount raw frames, read(raw, start)
// makes raw frame number raw at frame position start, length(raw) is its
// length in frames. Fills timeline.frames (see the header comment of
// animation_data.h); duration is the animation's in seconds.
template <class Frame>
void expandFrames(std::vector<Frame*>& entries, size_t rawCount, unsigned frameCount, float duration,
                  const std::function<Frame*(size_t raw, unsigned start)>& read,
                  const std::function<int(size_t raw)>& length) {
  if (rawCount == 0) return;
  if (rawCount == 1) {
    entries.push_back(read(0, 0));
    return;
  }
  if (!FrameBudget::take(static_cast<size_t>(frameCount) + 1)) return;
  entries.reserve(static_cast<size_t>(frameCount) + 1);
  Frame* current = nullptr;
  long start = 0;
  long span = 0;
  size_t raw = 0;
  for (unsigned i = 0; i <= frameCount; ++i) {
    if (start + span <= static_cast<long>(i) && raw < rawCount) {
      Frame* frame = read(raw, i);
      span = length(raw);
      ++raw;
      if (current != nullptr) {
        current->next = frame;
        frame->prev = current;
      }
      current = frame;
      start = i;
    }
    entries.push_back(current);
  }
  current->duration = duration - current->position;
  current->next = entries.front();
  entries.front()->prev = current;
}

// The origin pass: frames relative to the first one.
void applyOrigin(BoneTimelineData& timeline);

// The slot walk: one raw frame's values and its frame.
struct SlotFrameInput {
  int length;        // frames
  int displayIndex;
  int zOrder;
};
void walkSlotFrames(SlotTimelineData& timeline, size_t rawCount, unsigned frameCount, float duration,
                    float frameRate, int slotZOrder,
                    const std::function<SlotFrameInput(size_t raw)>& values,
                    const std::function<SlotFrameData*(size_t raw, unsigned start, int length)>& read);

// Every bone and slot (in name order) without a timeline in the animation
// gets one of a single frame; a slot's default frame hides it.
void addDefaultTimelines(AnimationData& animation, const ArmatureData& armature);

// Adds the timeline, or returns it to the pool when it is empty or the
// animation does not take it (no bone, no slot, name taken).
void addOrDrop(AnimationData& animation, BoneTimelineData* timeline);
void addOrDrop(AnimationData& animation, SlotTimelineData* timeline);

}  // namespace reader
}  // namespace dragonBones
