/*
 * Turns a verified FlatBuffers buffer into pooled runtime objects, walking down from the root
 * table: armatures, then their bones, skins with slots and displays, and animations with their
 * timelines. Records refer to each other by name, so each level is parsed only after the objects
 * it looks up have been added to the armature. An object is borrowed from the pool, filled and
 * offered to its owner; if the owner refuses it, the parser returns it to the pool. The parser
 * holds no state of its own: scale and frame rate travel on the armature. Texture atlases take a
 * separate, shorter path that fills an object supplied by the caller.
 */
#include "app/custom/dragonbones/binary_parser.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "app/custom/dragonbones/reader_rules.h"
#include "platform/engine/log.h"

namespace dragonBones {
namespace {

using namespace binary;

// Copies the characters out of the buffer, so parsed names do not point into the raw data. An
// absent string reads the same as an empty one.
std::string text(const flatbuffers::String* value) { return value == nullptr ? std::string() : value->str(); }

// An absent vector counts as zero entries, which lets the timeline parsers pass a null frame list
// on without a branch of their own.
template <class T>
size_t count(const TableVector<T>* vector) {
  return vector == nullptr ? 0 : vector->size();
}

// A stored float as an integer towards zero; out of range and NaN clamp
// (the stored value is outside input).
int truncated(float value) {
  // NaN has to be caught first: it fails both comparisons below and would reach the cast, which is
  // undefined for values an int cannot hold.
  if (std::isnan(value)) return 0;
  // INT_MAX has no exact float and rounds up to 2147483648, so the comparison must include
  // equality. Inside the limits the fraction is dropped: 2.7 gives 2 and -2.7 gives -2.
  if (value >= static_cast<float>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<float>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

// Gives the root table only after the whole buffer passed the verifier, so the parse methods can
// follow offsets without checking bounds. Null input returns null without a log line; a failed
// check logs the size. The result points into rawData, which must outlive its use.
template <class Root>
const Root* verifiedRoot(const char* rawData, std::size_t length, const char* what) {
  if (rawData == nullptr) return nullptr;
  flatbuffers::Verifier verifier(reinterpret_cast<const uint8_t*>(rawData), length);
  if (length < sizeof(flatbuffers::uoffset_t) || !verifier.VerifyBuffer<Root>(nullptr)) {
    vx::log("dragonBones: %s is not a valid binary buffer (%zu bytes)", what, length);
    return nullptr;
  }
  return flatbuffers::GetRoot<Root>(rawData);
}

}  // namespace

// Gives null only when the buffer is refused; a valid buffer without armatures still gives a data
// object with a name and a frame rate. The root's frame rate is set before the loop because each
// armature copies it.
DragonBonesData* BinaryParser::parseDragonBonesData(const char* rawData, std::size_t length, float scale) {
  const DragonBonesOption* root = verifiedRoot<DragonBonesOption>(rawData, length, "skeleton data");
  if (root == nullptr) return nullptr;
  reader::FrameBudget budget;
  DragonBonesData* data = BaseObject::borrowObject<DragonBonesData>();
  (void)root->version();  // written by the tool, not used
  data->name = text(root->name());
  data->frameRate = FRAME_RATE;
  if (const auto* armatures = root->armatures()) {
    for (const ArmatureOption* record : *armatures) {
      ArmatureData* armature = _parseArmature(*record, scale, *data);
      // A refused armature goes back to the pool here, as no other object holds it.
      if (!data->addArmature(armature)) armature->returnToPool();
    }
  }
  return data;
}

// The order matters. Scale and frame rate come first because the child parsers read them from the
// armature. Bones come before skins, since a slot looks up its parent bone, and skins before
// animations, since timelines look up both bones and slots.
ArmatureData* BinaryParser::_parseArmature(const ArmatureOption& record, float scale, const DragonBonesData& data) const {
  ArmatureData* armature = BaseObject::borrowObject<ArmatureData>();
  armature->scale = scale;
  armature->name = text(record.name());
  armature->frameRate = data.frameRate;
  if (const auto* bones = record.bones()) {
    for (const BoneOption* child : *bones) {
      BoneData* bone = _parseBone(*child, *armature);
      // The parent is handed over by name and not resolved here, so this method does not require a
      // parent to be stored before its children.
      if (!armature->addBone(bone, text(child->parent()))) bone->returnToPool();
    }
  }
  if (const auto* skins = record.skins()) {
    for (const SkinOption* child : *skins) {
      SkinData* skin = _parseSkin(*child, *armature);
      if (!armature->addSkin(skin)) skin->returnToPool();
    }
  }
  if (const auto* animations = record.animations()) {
    for (const AnimationOption* child : *animations) {
      AnimationData* animation = _parseAnimation(*child, *armature);
      if (!armature->addAnimation(animation)) animation->returnToPool();
    }
  }
  return armature;
}

BoneData* BinaryParser::_parseBone(const BoneOption& record, const ArmatureData& armature) const {
  BoneData* bone = BaseObject::borrowObject<BoneData>();
  bone->name = text(record.name());
  bone->inheritRotation = record.inheritRotation() != 0;
  bone->inheritScale = record.inheritScale() != 0;
  // Without a stored transform the bone keeps the transform it had when it was borrowed.
  if (const TransformOption* transform = record.transform()) _parseTransform(*transform, bone->transform, armature.scale);
  return bone;
}

// Each slot record yields two objects: the slot itself, which belongs to the armature, and its
// display set, which belongs to this skin. The armature is therefore not const here, unlike in the
// other child parsers.
SkinData* BinaryParser::_parseSkin(const SkinOption& record, ArmatureData& armature) const {
  SkinData* skin = BaseObject::borrowObject<SkinData>();
  skin->name = text(record.name());
  if (const auto* slots = record.slots()) {
    for (const SlotOption* child : *slots) {
      SlotData* slot = _parseSlot(*child, armature);
      // The slot has to be offered before the display set is parsed, because the set finds it
      // again by name. If the armature refuses it, the set is still built and refers to whatever
      // slot getSlot gives for that name.
      if (!armature.addSlot(slot)) slot->returnToPool();
      SlotDisplayDataSet* set = _parseSlotDisplaySet(*child, armature);
      if (!skin->addSlot(set)) set->returnToPool();
    }
  }
  return skin;
}

SlotData* BinaryParser::_parseSlot(const SlotOption& record, const ArmatureData& armature) const {
  SlotData* slot = BaseObject::borrowObject<SlotData>();
  slot->name = text(record.name());
  // Works only because _parseArmature has already added the bones.
  slot->parent = armature.getBone(text(record.parent()));
  // The draw order is stored as a float, so it goes through truncated before it is narrowed.
  slot->zOrder = static_cast<int16_t>(truncated(record.z()));
  slot->displayIndex = static_cast<int16_t>(record.displayIndex());
  slot->blendMode = reader::blendModeByName(text(record.blendMode()));
  // Points at the shared default colour, not a copy, so it must not be changed through this slot.
  slot->color = SlotData::DEFAULT_COLOR;
  return slot;
}

SlotDisplayDataSet* BinaryParser::_parseSlotDisplaySet(const SlotOption& record, const ArmatureData& armature) const {
  SlotDisplayDataSet* set = BaseObject::borrowObject<SlotDisplayDataSet>();
  set->slot = armature.getSlot(text(record.name()));
  if (const auto* displays = record.displays()) {
    // Displays are appended in stored order without filtering, so a position in this list matches
    // the position in the record.
    for (const DisplayOption* child : *displays) set->displays.push_back(_parseDisplay(*child, armature.scale));
  }
  return set;
}

// A pivot is read only together with a transform; a display without one keeps its borrowed pivot
// settings. Pivot coordinates are lengths and take the same scale as the position.
DisplayData* BinaryParser::_parseDisplay(const DisplayOption& record, float scale) const {
  DisplayData* display = BaseObject::borrowObject<DisplayData>();
  display->name = text(record.name());
  display->type = static_cast<DisplayType>(record.type());
  if (const TransformOption* transform = record.transform()) {
    _parseTransform(*transform, display->transform, scale);
    display->isRelativePivot = false;
    if (const PointOption* pivot = record.pivot()) {
      display->pivot.x = pivot->x() * scale;
      display->pivot.y = pivot->y() * scale;
    }
  }
  return display;
}

// Frame counts become seconds through the armature's frame rate: 48 frames at 24 per second last 2
// seconds. The count is raised to at least 1, so the duration is never zero. Both values must be
// set before the timelines, which read them from the animation.
AnimationData* BinaryParser::_parseAnimation(const AnimationOption& record, const ArmatureData& armature) const {
  AnimationData* animation = BaseObject::borrowObject<AnimationData>();
  animation->name = text(record.name());
  animation->frameCount = static_cast<unsigned>(std::max(record.frameCount(), 1));
  animation->duration = static_cast<float>(animation->frameCount) / static_cast<float>(armature.frameRate);
  animation->playTimes = record.playTimes();
  animation->fadeInTime = record.fadeInTime();
  animation->scale = record.scale();
  _parseAnimationTimeline(record, *animation);
  // Goes through the animation's own frames a second time, separately from the timeline above,
  // looking only at their event text.
  _parseStreak(record, *animation);
  if (const auto* timelines = record.timelines()) {
    for (const TransformTimelineOption* child : *timelines) {
      // A record does not say whether it drives a bone or a slot, so its name is tried as both. A
      // name shared by a bone and a slot yields two timelines, an unknown name none.
      if (BoneTimelineData* bones = _parseBoneTimeline(*child, *animation, armature)) reader::addOrDrop(*animation, bones);
      if (SlotTimelineData* slots = _parseSlotTimeline(*child, *animation, armature)) reader::addOrDrop(*animation, slots);
    }
  }
  // Has to stay last, after every stored timeline has been offered to the animation.
  reader::addDefaultTimelines(*animation, armature);
  return animation;
}

// The frame list may be null. The callbacks use it unchecked and rely on a count of zero to keep
// them from being called.
void BinaryParser::_parseAnimationTimeline(const AnimationOption& record, AnimationData& animation) const {
  const auto* frames = record.frames();
  const float frameRate = static_cast<float>(FRAME_RATE);
  reader::expandFrames<AnimationFrameData>(
      animation.frames, count(frames), animation.frameCount, animation.duration,
      [&](size_t i, unsigned start) {
        const FrameOption* frame = frames->Get(static_cast<flatbuffers::uoffset_t>(i));
        return _parseAnimationFrame(*frame, start, frame->duration(), frameRate);
      },
      [&](size_t i) { return frames->Get(static_cast<flatbuffers::uoffset_t>(i))->duration(); });
}

// The bone is looked up before anything is borrowed, so an unknown name has nothing to give back.
BoneTimelineData* BinaryParser::_parseBoneTimeline(const TransformTimelineOption& record,
                                                   const AnimationData& animation,
                                                   const ArmatureData& armature) const {
  BoneData* bone = armature.getBone(text(record.name()));
  if (bone == nullptr) return nullptr;  // the runtime would drop it
  BoneTimelineData* timeline = BaseObject::borrowObject<BoneTimelineData>();
  // Set before the frames are expanded, because _parseBoneFrame reads it to fill in each frame's
  // parent.
  timeline->bone = bone;
  const auto* frames = record.frames();
  const float frameRate = static_cast<float>(armature.frameRate);
  reader::expandFrames<BoneFrameData>(
      timeline->frames, count(frames), animation.frameCount, animation.duration,
      [&](size_t i, unsigned start) {
        const TransformFrameOption* frame = frames->Get(static_cast<flatbuffers::uoffset_t>(i));
        return _parseBoneFrame(*frame, start, frame->duration(), frameRate, *timeline, armature);
      },
      [&](size_t i) { return frames->Get(static_cast<flatbuffers::uoffset_t>(i))->duration(); });
  // Works on the finished frame list, so it must follow the expansion.
  reader::applyOrigin(*timeline);
  return timeline;
}

// Works in two stages: the first callback reports the length, display index and draw order of
// frame i, the second builds the frame with the start and length that the walk hands back. The
// slot's own draw order is passed in as the reference value.
SlotTimelineData* BinaryParser::_parseSlotTimeline(const TransformTimelineOption& record,
                                                   const AnimationData& animation,
                                                   const ArmatureData& armature) const {
  SlotData* slot = armature.getSlot(text(record.name()));
  if (slot == nullptr) return nullptr;  // a timeline of no slot animates nothing
  SlotTimelineData* timeline = BaseObject::borrowObject<SlotTimelineData>();
  timeline->slot = slot;
  const auto* frames = record.frames();
  const float frameRate = static_cast<float>(armature.frameRate);
  reader::walkSlotFrames(
      *timeline, count(frames), animation.frameCount, animation.duration, frameRate, slot->zOrder,
      [&](size_t i) {
        const TransformFrameOption* frame = frames->Get(static_cast<flatbuffers::uoffset_t>(i));
        const float z = frame->z();
        // A length below 1 counts as one frame. Only a positive z overrides the draw order; zero
        // or a negative value falls back to the slot's own. With a slot at 3, a stored 5.0 gives 5
        // and a stored 0 gives 3.
        return reader::SlotFrameInput{std::max(frame->duration(), 1), frame->displayIndex(),
                                      z > 0.0f ? truncated(z) : slot->zOrder};
      },
      [&](size_t i, unsigned start, int length) {
        return _parseSlotFrame(*frames->Get(static_cast<flatbuffers::uoffset_t>(i)), start, length, frameRate);
      });
  return timeline;
}

// Start and length arrive in frames and are stored in seconds: start 12 at 24 frames per second
// gives position 0.5. A record carries at most one event and one action, and an empty action text
// adds none.
AnimationFrameData* BinaryParser::_parseAnimationFrame(const FrameOption& record, unsigned start, int length,
                                                       float frameRate) const {
  AnimationFrameData* frame = BaseObject::borrowObject<AnimationFrameData>();
  frame->position = static_cast<float>(start) / frameRate;
  frame->duration = static_cast<float>(length) / frameRate;
  if (EventData* event = reader::eventFromText(text(record.event()))) frame->events.push_back(event);
  const std::string action = text(record.action());
  if (!action.empty()) frame->actions.push_back(reader::gotoAndPlayAction(action));
  return frame;
}

BoneFrameData* BinaryParser::_parseBoneFrame(const TransformFrameOption& record, unsigned start, int length,
                                             float frameRate, const BoneTimelineData& timeline,
                                             const ArmatureData& armature) const {
  BoneFrameData* frame = BaseObject::borrowObject<BoneFrameData>();
  frame->position = static_cast<float>(start) / frameRate;
  frame->duration = static_cast<float>(length) / frameRate;
  // A frame without length has no time to interpolate over, so its stored easing is ignored.
  frame->tweenEasing = frame->duration > 0.0f ? record.tweenEasing() : NO_TWEEN;
  if (const TransformOption* transform = record.transform()) {
    _parseTransform(*transform, frame->transform, armature.scale);
    // The parent is set only along with a stored transform, so a frame that has none leaves it as
    // borrowed.
    frame->parent = timeline.bone;
  }
  return frame;
}

SlotFrameData* BinaryParser::_parseSlotFrame(const TransformFrameOption& record, unsigned start, int length,
                                             float frameRate) const {
  SlotFrameData* frame = BaseObject::borrowObject<SlotFrameData>();
  frame->position = static_cast<float>(start) / frameRate;
  frame->duration = static_cast<float>(length) / frameRate;
  frame->tweenEasing = frame->duration > 0.0f ? record.tweenEasing() : NO_TWEEN;
  ColorTransform color;
  if (const ColorTransformOption* stored = record.colorTransform()) _parseColorTransform(*stored, color);
  // Frames whose multipliers equal the default share one colour object; others get their own. Code
  // that changes a frame's colour must therefore check for the shared object first.
  if (color.sameMultipliers(*SlotFrameData::DEFAULT_COLOR)) {
    frame->color = SlotFrameData::DEFAULT_COLOR;
  } else {
    frame->color = SlotFrameData::generateColor();
    *frame->color = color;
  }
  return frame;
}

// Only the position is a length and takes the scale. Skews and scale factors have no unit of
// length and are copied unchanged.
void BinaryParser::_parseTransform(const TransformOption& record, Transform& transform, float scale) const {
  transform.x = record.x() * scale;
  transform.y = record.y() * scale;
  transform.skewX = record.skewX();
  transform.skewY = record.skewY();
  transform.scaleX = record.scaleX();
  transform.scaleY = record.scaleY();
}

// Percent becomes a factor: a stored 50 gives 0.5. Only the multipliers are written.
void BinaryParser::_parseColorTransform(const ColorTransformOption& record, ColorTransform& color) const {
  color.alphaMultiplier = record.alphaMultiplier() * 0.01f;
  color.redMultiplier = record.redMultiplier() * 0.01f;
  color.greenMultiplier = record.greenMultiplier() * 0.01f;
  color.blueMultiplier = record.blueMultiplier() * 0.01f;
}

void BinaryParser::_parseStreak(const AnimationOption& record, AnimationData& animation) const {
  const auto* frames = record.frames();
  if (frames == nullptr) return;
  for (const FrameOption* frame : *frames) {
    const std::string event = text(frame->event());
    // The marker may stand anywhere in the event text. Matching frames are applied in stored
    // order, so each one acts on the animation as the previous one left it.
    if (!event.empty() && event.find("streak_") != std::string::npos) reader::applyStreak(event, animation);
  }
}

// Fills the caller's atlas and touches it only after the buffer has passed the check, so a false
// leaves it unchanged.
bool BinaryParser::parseTextureAtlasData(const char* rawData, std::size_t length, TextureAtlasData& atlas,
                                         float scale) {
  const TextureAtlasOption* root = verifiedRoot<TextureAtlasOption>(rawData, length, "texture atlas");
  if (root == nullptr) return false;
  atlas.name = text(root->name());
  atlas.imagePath = text(root->imagePath());
  float used = 1.0f;
  // A scale of zero or below keeps the atlas's own scale and reads the coordinates as they are.
  // Otherwise they are divided by it: with scale 0.5 a stored width of 100 becomes 200.
  if (scale > 0.0f) {
    atlas.scale = scale;
    used = scale;
  }
  const float inverse = 1.0f / used;
  if (const auto* textures = root->textures()) {
    for (const TextureOption* record : *textures) {
      TextureData* texture = atlas.generateTexture();
      texture->name = text(record->name());
      texture->rotated = record->rotated() != 0;
      // The region and the frame below are read without a null check, so both must stay required
      // fields for the verifier to enforce.
      const RectangleOption* region = record->region();
      texture->region.x = region->x() * inverse;
      texture->region.y = region->y() * inverse;
      texture->region.width = region->width() * inverse;
      texture->region.height = region->height() * inverse;
      const RectangleOption* frame = record->frame();
      // A frame rectangle without area counts as no frame, so none is allocated and the texture's
      // frame pointer is left alone.
      if (frame->width() > 0.0f && frame->height() > 0.0f) {
        texture->frame = TextureData::generateRectangle();
        texture->frame->x = frame->x() * inverse;
        texture->frame->y = frame->y() * inverse;
        texture->frame->width = frame->width() * inverse;
        texture->frame->height = frame->height() * inverse;
      }
      if (!atlas.addTexture(texture)) texture->returnToPool();
    }
  }
  return true;
}

}  // namespace dragonBones
