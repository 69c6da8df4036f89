/*
 * Builds pooled runtime data by walking a tinyxml2 tree from the top down, with the attribute
 * readers underneath. A parse method borrows its object, fills it and returns it; the caller
 * offers it to the owning container and gives it back to the pool when refused. Names are resolved
 * against the armature built so far, so bones come before slots, and both before animations. Times
 * rest on the root's frame rate, which must be set before an armature is parsed. Laying out frames
 * is left to the reader rules, which call back here to build them.
 */
#include "app/custom/dragonbones/xml_data_parser.h"

#include <algorithm>
#include <vector>

#include "app/custom/dragonbones/reader_rules.h"
#include "platform/engine/log.h"
#include "platform/engine/saturating.h"

namespace dragonBones {
namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Takes direct children in document order. The pointers belong to the document and die with it. A
// vector is needed because the frame callbacks ask for elements by index.
std::vector<const XMLElement*> children(const XMLElement& element, const char* name) {
  std::vector<const XMLElement*> out;
  for (const XMLElement* child = element.FirstChildElement(name); child != nullptr;
       child = child->NextSiblingElement(name)) {
    out.push_back(child);
  }
  return out;
}

// Positions, skews and colour multipliers read without a default.
float plainFloat(const XMLElement& element, const char* name) { return getFloatAttribute(element, name, 0.0f); }

// A true result promises that FirstChildElement() is not null, and both callers dereference it on
// that promise. The element test is separate because a document holding just a comment parses
// without error; the log then says "no element".
bool parseDocument(XMLDocument& document, const char* rawData, std::size_t length, const char* what) {
  // Text dialect: a zero byte ends the document early.
  const std::size_t size = std::find(rawData, rawData + length, '\0') - rawData;
  if (document.Parse(rawData, size) != tinyxml2::XML_SUCCESS || document.FirstChildElement() == nullptr) {
    vx::log("dragonBones: %s is not a readable XML document: %s", what,
            document.Error() ? document.ErrorStr() : "no element");
    return false;
  }
  return true;
}

}  // namespace

// An attribute that is present but empty gives the empty string, not the default.
std::string getAttribute(const XMLElement& element, const char* name, const std::string& defaultValue) {
  const char* value = element.Attribute(name);
  return value == nullptr ? defaultValue : std::string(value);
}

// Presence is tested first to tell a bad value from a missing one. With a default of 24, a missing
// attribute gives 24, "abc" gives 0, and "12px" gives 12 because tinyxml2 reads the leading
// number.
int getIntAttribute(const XMLElement& element, const char* name, int defaultValue) {
  if (element.Attribute(name) == nullptr) return defaultValue;
  int value = 0;
  return element.QueryIntAttribute(name, &value) == tinyxml2::XML_SUCCESS ? value : 0;
}

// Callers that pass a marker as the default, such as -1, get it back for a missing attribute;
// unreadable text gives 0 instead.
float getFloatAttribute(const XMLElement& element, const char* name, float defaultValue) {
  if (element.Attribute(name) == nullptr) return defaultValue;
  float value = 0.0f;
  return element.QueryFloatAttribute(name, &value) == tinyxml2::XML_SUCCESS ? value : 0.0f;
}

// tinyxml2 accepts numbers as well as words, so "1" and "true" both give true. Unreadable text
// gives false even where the default is true, as for "inheritRotation".
bool getBoolAttribute(const XMLElement& element, const char* name, bool defaultValue) {
  if (element.Attribute(name) == nullptr) return defaultValue;
  bool value = false;
  return element.QueryBoolAttribute(name, &value) == tinyxml2::XML_SUCCESS ? value : false;
}

bool hasChildElement(const XMLElement& element, const char* name) { return element.FirstChildElement(name) != nullptr; }

DragonBonesData* XMLDataParser::parseDragonBonesData(const char* rawData, std::size_t length, float scale) {
  if (rawData == nullptr) return nullptr;
  XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  if (!parseDocument(document, rawData, length, "skeleton data")) return nullptr;
  // Held by name until the method returns, so its lifetime covers every armature parsed below; a
  // temporary would end on this line.
  reader::FrameBudget budget;
  const XMLElement& root = *document.FirstChildElement();
  DragonBonesData* data = BaseObject::borrowObject<DragonBonesData>();
  data->name = getAttribute(root, "name");
  // Unreadable text reads 0 and so ends up as 24 too. Later divisions by the frame rate count on
  // it being above zero.
  const int frameRate = getIntAttribute(root, "frameRate", 24);
  // 0 (and a negative rate, which would run time backwards) mean the default.
  data->frameRate = frameRate > 0 ? static_cast<unsigned>(frameRate) : 24u;
  // Every child element is taken as an armature, whatever its tag.
  for (const XMLElement* child = root.FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
    ArmatureData* armature = _parseArmature(*child, scale, *data);
    // A false result means the container did not take the object, so it is still ours to return.
    // The other add calls here follow the same rule.
    if (!data->addArmature(armature)) armature->returnToPool();
  }
  return data;
}

// The order of the loops matters. Slots look up their parent bone by name, slots enter the
// armature while skins are parsed, and timelines look up both. Animations parsed earlier would
// find no bone or slot and lose their timelines.
ArmatureData* XMLDataParser::_parseArmature(const Element& element, float scale, const DragonBonesData& data) const {
  ArmatureData* armature = BaseObject::borrowObject<ArmatureData>();
  armature->scale = scale;
  armature->name = getAttribute(element, "name");
  armature->frameRate = data.frameRate;
  for (const XMLElement* child : children(element, "bone")) {
    BoneData* bone = _parseBone(*child, *armature);
    if (!armature->addBone(bone, getAttribute(*child, "parent"))) bone->returnToPool();
  }
  for (const XMLElement* child : children(element, "skin")) {
    SkinData* skin = _parseSkin(*child, *armature);
    if (!armature->addSkin(skin)) skin->returnToPool();
  }
  for (const XMLElement* child : children(element, "animation")) {
    // An animation without a timeline child is left out, even if it has frames of its own.
    if (!hasChildElement(*child, "timeline")) continue;
    AnimationData* animation = _parseAnimation(*child, *armature);
    if (!armature->addAnimation(animation)) animation->returnToPool();
  }
  return armature;
}

BoneData* XMLDataParser::_parseBone(const Element& element, const ArmatureData& armature) const {
  BoneData* bone = BaseObject::borrowObject<BoneData>();
  bone->name = getAttribute(element, "name");
  bone->inheritRotation = getBoolAttribute(element, "inheritRotation", true);
  // The setup transform ends up in scaled units and radians, the same as the frames from which
  // _parseBoneFrame later subtracts it.
  if (const XMLElement* transform = element.FirstChildElement("transform")) {
    _parseTransform(*transform, bone->transform, armature.scale);
  }
  // "inheritScale" is accepted and not followed: these bones never inherit scale.
  bone->inheritScale = false;
  return bone;
}

SkinData* XMLDataParser::_parseSkin(const Element& element, ArmatureData& armature) const {
  SkinData* skin = BaseObject::borrowObject<SkinData>();
  skin->name = getAttribute(element, "name");
  // Each slot element is read twice, as the armature's slot and as the skin's display set. The
  // slot is added first because the set finds it by name. If the armature refuses the slot, the
  // set is still built and refers to whatever slot the armature holds under that name.
  for (const XMLElement* child : children(element, "slot")) {
    SlotData* slot = _parseSlot(*child, armature);
    if (!armature.addSlot(slot)) slot->returnToPool();
    SlotDisplayDataSet* set = _parseSlotDisplaySet(*child, armature);
    if (!skin->addSlot(set)) set->returnToPool();
  }
  return skin;
}

SlotData* XMLDataParser::_parseSlot(const Element& element, const ArmatureData& armature) const {
  SlotData* slot = BaseObject::borrowObject<SlotData>();
  slot->name = getAttribute(element, "name");
  slot->parent = armature.getBone(getAttribute(element, "parent"));
  slot->zOrder = static_cast<int16_t>(getIntAttribute(element, "z", 0));
  slot->displayIndex = static_cast<int16_t>(getIntAttribute(element, "displayIndex", 0));
  slot->blendMode = reader::blendModeByName(getAttribute(element, "blendMode"));
  slot->color = SlotData::DEFAULT_COLOR;
  return slot;
}

SlotDisplayDataSet* XMLDataParser::_parseSlotDisplaySet(const Element& element, const ArmatureData& armature) const {
  SlotDisplayDataSet* set = BaseObject::borrowObject<SlotDisplayDataSet>();
  const char* name = element.Attribute("name");
  // An absent name gives a null slot without a lookup, where getAttribute would have searched for
  // an empty name.
  set->slot = name == nullptr ? nullptr : armature.getSlot(name);
  for (const XMLElement* child : children(element, "display")) set->displays.push_back(_parseDisplay(*child, armature.scale));
  return set;
}

DisplayData* XMLDataParser::_parseDisplay(const Element& element, float scale) const {
  DisplayData* display = BaseObject::borrowObject<DisplayData>();
  display->name = getAttribute(element, "name");
  display->type = reader::displayTypeByName(getAttribute(element, "type"));
  // With a transform the pivot is a length in the file's units, so it takes the load scale and is
  // marked as not relative. Without one, the pivot and its flag stay as borrowed.
  if (const XMLElement* transform = element.FirstChildElement("transform")) {
    _parseTransform(*transform, display->transform, scale);
    display->pivot.x = plainFloat(*transform, "pX") * scale;
    display->pivot.y = plainFloat(*transform, "pY") * scale;
    display->isRelativePivot = false;
  }
  return display;
}

AnimationData* XMLDataParser::_parseAnimation(const Element& element, const ArmatureData& armature) const {
  AnimationData* animation = BaseObject::borrowObject<AnimationData>();
  animation->name = getAttribute(element, "name");
  // One is taken off the file's duration: 25 gives 24 frames, which is 1 second at 24 frames a
  // second. Durations of 0 and 1 both give 1, so the length stays above zero. Saturation keeps the
  // smallest int from wrapping round to a huge count.
  animation->frameCount = static_cast<unsigned>(std::max(vx::sat::sub(getIntAttribute(element, "duration", 0), 1), 1));
  animation->duration = static_cast<float>(animation->frameCount) / static_cast<float>(armature.frameRate);
  animation->playTimes = getIntAttribute(element, "loop", 1);
  animation->fadeInTime = getFloatAttribute(element, "fadeInTime", 0.0f);
  animation->scale = getFloatAttribute(element, "scale", 1.0f);
  _parseAnimationTimeline(element, *animation, armature);
  _parseStreak(element, *animation);
  for (const XMLElement* child : children(element, "timeline")) {
    // The element does not say whether it drives a bone or a slot, so both are tried by name. If a
    // bone and a slot are both called "hand", one element yields two timelines; if neither exists,
    // both calls give null.
    if (BoneTimelineData* bones = _parseBoneTimeline(*child, *animation, armature)) reader::addOrDrop(*animation, bones);
    if (SlotTimelineData* slots = _parseSlotTimeline(*child, *animation, armature)) reader::addOrDrop(*animation, slots);
  }
  // Runs after the loop so that it can see which timelines the file supplied.
  reader::addDefaultTimelines(*animation, armature);
  return animation;
}

void XMLDataParser::_parseAnimationTimeline(const Element& element, AnimationData& animation,
                                            const ArmatureData& armature) const {
  const std::vector<const XMLElement*> raw = children(element, "frame");
  const float frameRate = static_cast<float>(armature.frameRate);
  // The first callback builds frame i at the given start; the second gives its length without
  // building it. Both must read the same attribute with the same default, or lengths and frames
  // would disagree.
  reader::expandFrames<AnimationFrameData>(
      animation.frames, raw.size(), animation.frameCount, animation.duration,
      [&](size_t i, unsigned start) {
        return _parseAnimationFrame(*raw[i], start, getIntAttribute(*raw[i], "duration", 1), frameRate);
      },
      [&](size_t i) { return getIntAttribute(*raw[i], "duration", 1); });
}

BoneTimelineData* XMLDataParser::_parseBoneTimeline(const Element& element, const AnimationData& animation,
                                                    const ArmatureData& armature) const {
  BoneData* bone = armature.getBone(getAttribute(element, "name"));
  if (bone == nullptr) return nullptr;  // the runtime would drop it
  BoneTimelineData* timeline = BaseObject::borrowObject<BoneTimelineData>();
  // Set before the frames are expanded, because _parseBoneFrame reads the bone's setup transform
  // through the timeline.
  timeline->bone = bone;
  const std::vector<const XMLElement*> raw = children(element, "frame");
  const float frameRate = static_cast<float>(armature.frameRate);
  reader::expandFrames<BoneFrameData>(
      timeline->frames, raw.size(), animation.frameCount, animation.duration,
      [&](size_t i, unsigned start) {
        return _parseBoneFrame(*raw[i], start, getIntAttribute(*raw[i], "duration", 1), frameRate, *timeline, armature);
      },
      [&](size_t i) { return getIntAttribute(*raw[i], "duration", 1); });
  // Works on the finished frame list, so it has to follow the expansion.
  reader::applyOrigin(*timeline);
  return timeline;
}

SlotTimelineData* XMLDataParser::_parseSlotTimeline(const Element& element, const AnimationData& animation,
                                                    const ArmatureData& armature) const {
  SlotData* slot = armature.getSlot(getAttribute(element, "name"));
  if (slot == nullptr) return nullptr;  // a timeline of no slot animates nothing
  SlotTimelineData* timeline = BaseObject::borrowObject<SlotTimelineData>();
  timeline->slot = slot;
  const std::vector<const XMLElement*> raw = children(element, "frame");
  const float frameRate = static_cast<float>(armature.frameRate);
  // A frame without "z" repeats the slot's own order, and one without "displayIndex" asks for
  // display 0. The length passed to _parseSlotFrame comes from the walk, not straight from the
  // attribute.
  reader::walkSlotFrames(
      *timeline, raw.size(), animation.frameCount, animation.duration, frameRate, slot->zOrder,
      [&](size_t i) {
        return reader::SlotFrameInput{getIntAttribute(*raw[i], "duration", 1),
                                      getIntAttribute(*raw[i], "displayIndex", 0),
                                      getIntAttribute(*raw[i], "z", slot->zOrder)};
      },
      [&](size_t i, unsigned start, int length) { return _parseSlotFrame(*raw[i], start, length, frameRate); });
  return timeline;
}

AnimationFrameData* XMLDataParser::_parseAnimationFrame(const Element& element, unsigned start, int length,
                                                        float frameRate) const {
  AnimationFrameData* frame = BaseObject::borrowObject<AnimationFrameData>();
  // Start 12 and length 6 at 24 frames a second give position 0.5 and duration 0.25.
  frame->position = static_cast<float>(start) / frameRate;
  frame->duration = static_cast<float>(length) / frameRate;
  if (EventData* event = reader::eventFromText(getAttribute(element, "event"))) frame->events.push_back(event);
  const std::string action = getAttribute(element, "action");
  if (!action.empty()) frame->actions.push_back(reader::gotoAndPlayAction(action));
  return frame;
}

BoneFrameData* XMLDataParser::_parseBoneFrame(const Element& element, unsigned start, int length, float frameRate,
                                              const BoneTimelineData& timeline, const ArmatureData& armature) const {
  BoneFrameData* frame = BaseObject::borrowObject<BoneFrameData>();
  frame->position = static_cast<float>(start) / frameRate;
  frame->duration = static_cast<float>(length) / frameRate;
  // Presence is tested here, so the default inside the call is not reached: a missing attribute or
  // a frame of no length gives NO_TWEEN, while unreadable text gives 0.
  frame->tweenEasing = frame->duration > 0.0f && element.Attribute("tweenEasing") != nullptr
                           ? getFloatAttribute(element, "tweenEasing", NO_TWEEN)
                           : NO_TWEEN;
  const XMLElement* transformElement = element.FirstChildElement("transform");
  // Such a frame keeps the transform it was borrowed with; neither the setup pose nor the parent
  // is applied.
  if (transformElement == nullptr) return frame;
  Transform& t = frame->transform;
  _parseTransform(*transformElement, t, armature.scale);
  // The pivot offset, in the frame's units, moved through the frame's own
  // rotation and scale.
  const float px = plainFloat(*transformElement, "pX") * armature.scale;
  const float py = plainFloat(*transformElement, "pY") * armature.scale;
  Matrix m;
  // The matrix must be taken before the setup pose is removed, since the pivot moves with the
  // frame's full rotation and scale. With scale 2, no rotation and a pivot of (5, 3), the position
  // moves by (10, 6).
  t.toMatrix(m);
  t.x += m.a * px + m.c * py;
  t.y += m.b * px + m.d * py;
  if (timeline.bone != nullptr) {
    // From here the frame becomes relative to the setup pose. With setup x 10 and scale 0.5, a
    // frame at x 30 and scale 1.5 ends as x 20 and scale 3.
    const Transform& setup = timeline.bone->transform;
    t.x -= setup.x;
    t.y -= setup.y;
    t.skewX -= setup.skewX;
    t.skewY -= setup.skewY;
    // A zero setup scale would give infinities; such a bone keeps the frame's.
    if (setup.scaleX != 0.0f) t.scaleX /= setup.scaleX;
    if (setup.scaleY != 0.0f) t.scaleY /= setup.scaleY;
    frame->parent = timeline.bone;
  }
  return frame;
}

SlotFrameData* XMLDataParser::_parseSlotFrame(const Element& element, unsigned start, int length,
                                              float frameRate) const {
  SlotFrameData* frame = BaseObject::borrowObject<SlotFrameData>();
  frame->position = static_cast<float>(start) / frameRate;
  frame->duration = static_cast<float>(length) / frameRate;
  frame->tweenEasing = frame->duration > 0.0f && element.Attribute("tweenEasing") != nullptr
                           ? getFloatAttribute(element, "tweenEasing", NO_TWEEN)
                           : NO_TWEEN;
  if (const XMLElement* color = element.FirstChildElement("colorTransform")) {
    // A frame with its own colour gets a fresh object to write into. The others point to
    // DEFAULT_COLOR, which must therefore not be changed through a frame.
    frame->color = SlotFrameData::generateColor();
    _parseColorTransform(*color, *frame->color);
  } else {
    frame->color = SlotFrameData::DEFAULT_COLOR;
  }
  return frame;
}

// The load scale applies to positions alone; scX and scY are ratios and default to 1, so an
// element without them keeps its size. A skew of 90 degrees becomes about 1.5708.
void XMLDataParser::_parseTransform(const Element& element, Transform& transform, float scale) const {
  transform.x = plainFloat(element, "x") * scale;
  transform.y = plainFloat(element, "y") * scale;
  transform.skewX = plainFloat(element, "skX") * ANGLE_TO_RADIAN;
  transform.skewY = plainFloat(element, "skY") * ANGLE_TO_RADIAN;
  transform.scaleX = getFloatAttribute(element, "scX", 1.0f);
  transform.scaleY = getFloatAttribute(element, "scY", 1.0f);
}

// A value of 50 becomes 0.5. A missing attribute reads 0, so the element has to give all four
// multipliers to keep a channel visible.
void XMLDataParser::_parseColorTransform(const Element& element, ColorTransform& color) const {
  color.alphaMultiplier = plainFloat(element, "aM") * 0.01f;
  color.redMultiplier = plainFloat(element, "rM") * 0.01f;
  color.greenMultiplier = plainFloat(element, "gM") * 0.01f;
  color.blueMultiplier = plainFloat(element, "bM") * 0.01f;
}

// A second walk over the animation's own frames, whose event text also goes through
// _parseAnimationFrame. The marker may stand anywhere in the text, and each match is applied in
// document order.
void XMLDataParser::_parseStreak(const Element& element, AnimationData& animation) const {
  for (const XMLElement* child : children(element, "frame")) {
    const std::string text = getAttribute(*child, "event");
    if (text.find("streak_") != std::string::npos) reader::applyStreak(text, animation);
  }
}

bool XMLDataParser::parseTextureAtlasData(const char* rawData, std::size_t length, TextureAtlasData& atlas,
                                          float scale) {
  // Both early returns leave the atlas untouched. Past them the result is true, even for a root
  // without regions.
  if (rawData == nullptr) return false;
  XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  if (!parseDocument(document, rawData, length, "texture atlas")) return false;
  const XMLElement& root = *document.FirstChildElement();
  atlas.name = getAttribute(root, "name");
  atlas.imagePath = getAttribute(root, "imagePath");
  float used = 1.0f;
  // A scale of zero or less leaves atlas.scale alone and divides by 1, which keeps the inverse
  // finite. With scale 2, a width of 128 becomes 64.
  if (scale > 0.0f) {
    atlas.scale = scale;
    used = scale;
  }
  const float inverse = 1.0f / used;
  for (const XMLElement* child : children(root, "SubTexture")) {
    // The atlas makes the texture so that the types match: a VxTextureAtlasData gives a
    // VxTextureData.
    TextureData* texture = atlas.generateTexture();
    texture->name = getAttribute(*child, "name");
    texture->rotated = getBoolAttribute(*child, "rotated", false);
    texture->region.x = plainFloat(*child, "x") * inverse;
    texture->region.y = plainFloat(*child, "y") * inverse;
    texture->region.width = plainFloat(*child, "width") * inverse;
    texture->region.height = plainFloat(*child, "height") * inverse;
    // The default of -1 makes a missing size fail the test below, so a frame rectangle is created
    // just when both sizes are given and positive.
    const float frameWidth = getFloatAttribute(*child, "frameWidth", -1.0f);
    const float frameHeight = getFloatAttribute(*child, "frameHeight", -1.0f);
    if (frameWidth > 0.0f && frameHeight > 0.0f) {
      texture->frame = TextureData::generateRectangle();
      texture->frame->x = getFloatAttribute(*child, "frameX", 0.0f) * inverse;
      texture->frame->y = getFloatAttribute(*child, "frameY", 0.0f) * inverse;
      texture->frame->width = frameWidth * inverse;
      texture->frame->height = frameHeight * inverse;
    }
    if (!atlas.addTexture(texture)) texture->returnToPool();
  }
  return true;
}

}  // namespace dragonBones
