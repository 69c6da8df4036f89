/*
 * Turns the text fields and raw frames of a skeleton file into pooled runtime data. A FrameBudget
 * alive on the thread limits how many frame positions walkSlotFrames() may create. Timelines that
 * come out empty or are refused go back to the pool through addOrDrop(), which also ends the
 * default timelines. addDefaultTimelines() fills only what is still missing, so it has to follow
 * the timelines that were read.
 */
#include "app/custom/dragonbones/reader_rules.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/reader_limits.h"

namespace dragonBones {
namespace reader {
namespace {

// The position in this list is cast to BlendMode, so the order must match the enum: "add" gives
// value 1.
constexpr const char* kBlendModes[] = {"normal",  "add",       "alpha",    "darken",  "difference",
                                       "erase",   "hardlight", "invert",   "layer",   "lighten",
                                       "multiply", "overlay",  "screen",   "subtract"};

// Empty parts are kept: "a__b" split at '_' gives "a", "" and "b", and an empty text gives one
// empty part. The size tests in applyStreak() therefore count separators exactly.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t begin = 0;
  for (;;) {
    const size_t at = text.find(separator, begin);
    parts.push_back(text.substr(begin, at == std::string::npos ? std::string::npos : at - begin));
    if (at == std::string::npos) return parts;
    begin = at + 1;
  }
}

// As C's atoi reads it (leading blanks, sign, digits, 0 for none), with
// values beyond int clamped instead of undefined.
int readInt(const std::string& text) {
  errno = 0;
  // strtol saturates at the limits of long, so "99999999999" ends as INT_MAX whether long has 32
  // or 64 bits.
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// The innermost budget alive on this thread, or null; outer_ links to the one it replaced.
thread_local FrameBudget* tCurrentBudget = nullptr;

}  // namespace

// A nested budget starts with the full limit and does not charge the outer one. Budgets must end
// in reverse order of creation, since the destructor puts outer_ back.
FrameBudget::FrameBudget()
    : left_(vx::readerLimit(vx::ReaderLimit::SkeletonMaxFrameEntries)), outer_(tCurrentBudget) {
  tCurrentBudget = this;
}

FrameBudget::~FrameBudget() { tCurrentBudget = outer_; }

// A refusal deducts nothing: with 1000 left, 600 passes, another 600 fails, and 300 still fits in
// the remaining 400. Without a budget, each call is compared with the whole limit by itself. The
// refusal is logged once per budget.
bool FrameBudget::take(size_t entries) {
  const int64_t limit = vx::readerLimit(vx::ReaderLimit::SkeletonMaxFrameEntries);
  FrameBudget* budget = tCurrentBudget;
  const int64_t left = budget != nullptr ? budget->left_ : limit;
  if (entries <= static_cast<uint64_t>(left)) {
    if (budget != nullptr) budget->left_ -= static_cast<int64_t>(entries);
    return true;
  }
  if (budget == nullptr || !budget->logged_) {
    vx::log("dragonBones: a timeline of %zu frame positions passes the %lld of one file (%s); left empty", entries,
            static_cast<long long>(limit), vx::readerLimitKey(vx::ReaderLimit::SkeletonMaxFrameEntries));
    if (budget != nullptr) budget->logged_ = true;
  }
  return false;
}

BlendMode blendModeByName(const std::string& name) {
  for (size_t i = 0; i < sizeof kBlendModes / sizeof kBlendModes[0]; ++i) {
    if (strcasecmp(name.c_str(), kBlendModes[i]) == 0) return static_cast<BlendMode>(i);
  }
  return BlendMode::Normal;
}

DisplayType displayTypeByName(const std::string& name) {
  if (strcasecmp(name.c_str(), "armature") == 0) return DisplayType::Armature;
  if (strcasecmp(name.c_str(), "mesh") == 0) return DisplayType::Mesh;
  return DisplayType::Image;
}

EventData* eventFromText(const std::string& text) {
  // The first rule that matches wins: "sound_p_x" is a sound named "p_x".
  EventType type = EventType::Frame;
  std::string name;
  if (text.empty()) {
    return nullptr;
  } else if (text.find("sound_") != std::string::npos) {
    type = EventType::Sound;
    name = text.substr(6);
  } else if (text.find("p_") != std::string::npos) {
    type = EventType::Particle;
    name = text.substr(2);
  } else if (text.find("streak_") != std::string::npos) {
    // Streak text makes no event; its width and colour are read by applyStreak().
    return nullptr;
  } else {
    name = text;
  }
  EventData* event = BaseObject::borrowObject<EventData>();
  event->type = type;
  event->name = name;
  return event;
}

ActionData* gotoAndPlayAction(const std::string& animationName) {
  ActionData* action = BaseObject::borrowObject<ActionData>();
  action->type = ActionType::GotoAndPlay;
  action->strings.push_back(animationName);
  action->ints.push_back(-1);
  action->floats.push_back(0.0f);
  return action;
}

// "streak_12_255-128-0" sets width 12 and colour 255, 128, 0. The first seven characters are
// dropped without being compared, so the caller must pass streak text. The shape is tested before
// anything is written, so a malformed text leaves the animation unchanged. Colours keep their low
// byte: 300 becomes 44.
void applyStreak(const std::string& text, AnimationData& animation) {
  if (text.size() < 7) return;
  const std::vector<std::string> parts = split(text.substr(7), '_');
  if (parts.size() != 2) return;
  const std::vector<std::string> rgb = split(parts[1], '-');
  if (rgb.size() != 3) return;
  animation.streakWidth = readInt(parts[0]);
  for (int i = 0; i < 3; ++i) animation.streakColor[i] = static_cast<uint8_t>(readInt(rgb[i]) & 0xff);
}

// Moves the first frame's transform into originTransform and makes the others relative to it: with
// origin x 10 and scaleX 2, a frame at x 15 and scaleX 3 becomes 5 and 1.5. Run it once per
// timeline; a second run would overwrite the origin with the identity.
void applyOrigin(BoneTimelineData& timeline) {
  if (timeline.frames.empty()) return;
  BoneFrameData* first = timeline.frames.front();
  Transform& origin = timeline.originTransform;
  origin = first->transform;
  first->transform.identity();
  // Keeps the divisions below finite. The raised value stays in the origin, so a later scale of 1
  // is stored as 1000 and multiplies back to 1.
  if (origin.scaleX == 0.0f) origin.scaleX = 0.001f;
  if (origin.scaleY == 0.0f) origin.scaleY = 0.001f;
  const BoneFrameData* previous = first;
  for (size_t i = 1; i < timeline.frames.size(); ++i) {
    BoneFrameData* frame = timeline.frames[i];
    // One frame may fill several neighbouring positions; without this test the origin would be
    // taken off it repeatedly.
    if (frame == previous) continue;
    previous = frame;
    Transform& t = frame->transform;
    t.x -= origin.x;
    t.y -= origin.y;
    t.skewX = Transform::normalizeRadian(t.skewX - origin.skewX);
    t.skewY = Transform::normalizeRadian(t.skewY - origin.skewY);
    t.scaleX /= origin.scaleX;
    t.scaleY /= origin.scaleY;
  }
}

// Spreads the raw frames over positions 0 to frameCount, repeating a pointer while its frame
// lasts: frameCount 4 with lengths 2 and 3 gives A A B B B. A refused budget leaves
// timeline.frames empty.
void walkSlotFrames(SlotTimelineData& timeline, size_t rawCount, unsigned frameCount, float duration,
                    float frameRate, int slotZOrder, const std::function<SlotFrameInput(size_t raw)>& values,
                    const std::function<SlotFrameData*(size_t raw, unsigned start, int length)>& read) {
  if (rawCount == 0) return;
  if (!FrameBudget::take(static_cast<size_t>(frameCount) + 1)) return;
  int previousDisplayIndex = 0;
  int previousZOrder = slotZOrder;
  float previousEasing = NO_TWEEN;
  ColorTransform previousColor = *SlotFrameData::DEFAULT_COLOR;
  SlotFrameData* current = nullptr;
  long start = 0;
  long span = 0;
  size_t raw = 0;
  std::vector<SlotFrameData*>& entries = timeline.frames;
  entries.reserve(static_cast<size_t>(frameCount) + 1);
  for (unsigned i = 0; i <= frameCount; ++i) {
    // True at position 0, so current is set before the first push. At most one raw frame is read
    // per position, so one of length 0 still takes a position.
    if (start + span <= static_cast<long>(i) && raw < rawCount) {
      const SlotFrameInput in = values(raw);
      SlotFrameData* frame = read(raw, i, in.length);
      ++raw;
      start = i;
      span = in.length;
      frame->displayIndex = in.displayIndex;
      frame->zOrder = in.zOrder;
      // Must come before the comparison below, which has to see the easing the frame will keep.
      if (current != nullptr && current->displayIndex == -1) frame->tweenEasing = NO_TWEEN;
      if (!entries.empty() && frame->displayIndex == previousDisplayIndex && frame->zOrder == previousZOrder &&
          frame->tweenEasing == previousEasing && frame->color->sameMultipliers(previousColor)) {
        // Same look as the frame before: that one lasts longer instead.
        frame->returnToPool();
        current->duration += static_cast<float>(in.length) / frameRate;
      } else {
        if (current != nullptr) {
          current->next = frame;
          frame->prev = current;
        }
        current = frame;
        previousDisplayIndex = frame->displayIndex;
        previousZOrder = frame->zOrder;
        previousEasing = frame->tweenEasing;
        previousColor = *frame->color;
      }
    }
    entries.push_back(current);
  }
  if (entries.size() >= 2) {
    // The last frame is stretched to the end: duration 2 and position 1.5 give 0.5. The links then
    // close into a ring, in which a lone frame points to itself.
    current->duration = duration - current->position;
    current->next = entries.front();
    entries.front()->prev = current;
    if (entries.front()->displayIndex == -1) entries.front()->tweenEasing = NO_TWEEN;
  }
}

void addDefaultTimelines(AnimationData& animation, const ArmatureData& armature) {
  for (const auto& entry : armature.bones) {
    if (animation.getBoneTimeline(entry.first) != nullptr) continue;
    BoneTimelineData* timeline = BaseObject::borrowObject<BoneTimelineData>();
    timeline->bone = entry.second;
    timeline->frames.push_back(BaseObject::borrowObject<BoneFrameData>());
    addOrDrop(animation, timeline);
  }
  for (const auto& entry : armature.slots) {
    if (animation.getSlotTimeline(entry.first) != nullptr) continue;
    SlotData* slot = entry.second;
    SlotTimelineData* timeline = BaseObject::borrowObject<SlotTimelineData>();
    timeline->slot = slot;
    SlotFrameData* frame = BaseObject::borrowObject<SlotFrameData>();
    frame->displayIndex = -1;
    frame->zOrder = slot->zOrder;
    // Compared by pointer: a slot with its own colour object gets a separate copy, so frame and
    // slot do not share one.
    if (slot->color != SlotData::DEFAULT_COLOR) {
      frame->color = SlotFrameData::generateColor();
      frame->color->alphaMultiplier = slot->color->alphaMultiplier;
      frame->color->redMultiplier = slot->color->redMultiplier;
      frame->color->greenMultiplier = slot->color->greenMultiplier;
      frame->color->blueMultiplier = slot->color->blueMultiplier;
    }
    timeline->frames.push_back(frame);
    addOrDrop(animation, timeline);
  }
}

// Takes over the timeline: afterwards it belongs to the animation or is back in the pool, so the
// caller must not assume it is still usable.
void addOrDrop(AnimationData& animation, BoneTimelineData* timeline) {
  if (timeline->frames.empty() || !animation.addBoneTimeline(timeline)) timeline->returnToPool();
}

void addOrDrop(AnimationData& animation, SlotTimelineData* timeline) {
  if (timeline->frames.empty() || !animation.addSlotTimeline(timeline)) timeline->returnToPool();
}

}  // namespace reader
}  // namespace dragonBones
