// The XML skeleton and atlas reader: attribute defaults and conversions,
// the name tables, the event and streak rules, timeline expansion, the bone
// origin pass, slot-frame merging, default timelines, atlases, and
// documents that are no XML.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/custom/dragonbones/vx_texture_data.h"
#include "app/custom/dragonbones/xml_data_parser.h"
#include "platform/engine/log.h"
#include "tests/app/custom/dragonbones/data_dump.h"

namespace {

using namespace dragonBones;

// Feeds short XML texts to the parser and checks the data objects that come out. The helpers wrap
// a fragment into a full document: one puts it into an armature "a", another adds a bone "b" and a
// slot "s" before the animations. The parsed data is held by a smart pointer whose deleter returns
// it to its pool, so references taken from it are valid only while that pointer lives. Expected
// times are fractions of 24 because the helpers' default frame rate is 24. The last test also
// replaces the global log sink and has to put it back.
struct DataDeleter {
  void operator()(DragonBonesData* data) const {
    if (data != nullptr) data->returnToPool();
  }
};
using DataPtr = std::unique_ptr<DragonBonesData, DataDeleter>;

// The pointer is empty when the text cannot be parsed. The parser ends with this function, so the
// data is used after it is gone. The full size is passed, including any zero byte inside the text,
// which the last test needs.
DataPtr parse(const std::string& xml, float scale = 1.0f) {
  XMLDataParser parser;
  return DataPtr(parser.parseDragonBonesData(xml.c_str(), xml.size(), scale));
}

// One armature "a" with the given body under a root with the given attributes.
std::string skeleton(const std::string& body, const std::string& rootAttributes = "frameRate=\"24\"") {
  // The attributes are inserted as they stand, so a caller that passes its own has to repeat
  // frameRate if it matters.
  return "<dragonBones name=\"hero\" " + rootAttributes + "><armature name=\"a\">" + body + "</armature></dragonBones>";
}

// A bone "b" with a slot "s" on it, then the given animations.
std::string rig(const std::string& animations, const std::string& boneTransform = "") {
  // The slot's z of 3 is what slot frames without a z of their own are expected to show. Without a
  // transform the bone's setup pose changes nothing, so frame values can be read directly.
  return skeleton("<bone name=\"b\">" + boneTransform +
                  "</bone><skin name=\"\"><slot name=\"s\" parent=\"b\" z=\"3\"><display name=\"img\"/></slot></skin>" +
                  animations);
}

// The result points into the data, so the caller has to keep the DataPtr alive while using it.
const AnimationData& animation(const DataPtr& data, const std::string& name = "run") {
  const AnimationData* found = data->getArmature("a")->getAnimation(name);
  EXPECT_NE(found, nullptr) << name;
  return *found;
}

// The default stands for an absent attribute only. One that is present but unreadable gives 0 or
// false, whatever the default is.
TEST(XmlReaderTest, AttributeReadersTakeDefaultsAndReadBadNumbersAsZero) {
  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.Parse(R"(<e i="12" bad="abc" f="1.5" t="true" one="1" yes="yes"/>)"), tinyxml2::XML_SUCCESS);
  // The element belongs to the document, which therefore has to stay in scope for the whole test.
  const tinyxml2::XMLElement& e = *doc.FirstChildElement();
  EXPECT_EQ(getAttribute(e, "missing", "dflt"), "dflt");
  EXPECT_EQ(getIntAttribute(e, "i", 7), 12);
  EXPECT_EQ(getIntAttribute(e, "missing", 7), 7);
  // The default is 7 so that a 0 can only come from the unreadable text.
  EXPECT_EQ(getIntAttribute(e, "bad", 7), 0);
  EXPECT_FLOAT_EQ(getFloatAttribute(e, "f", 2.0f), 1.5f);
  EXPECT_FLOAT_EQ(getFloatAttribute(e, "bad", 2.0f), 0.0f);
  EXPECT_FLOAT_EQ(getFloatAttribute(e, "missing", 2.0f), 2.0f);
  EXPECT_TRUE(getBoolAttribute(e, "t", false));
  EXPECT_TRUE(getBoolAttribute(e, "one", false));
  // Only the texts "true" and "1" are seen to count as true here; "yes" gives false even though
  // the default is true.
  EXPECT_FALSE(getBoolAttribute(e, "yes", true));
  EXPECT_TRUE(getBoolAttribute(e, "missing", true));
}

TEST(XmlReaderTest, FrameRateDefaultsTo24ForTheDataAndEveryArmature) {
  struct Case {
    const char* root;
    unsigned rate;
  } cases[] = {{"", 24}, {"frameRate=\"0\"", 24}, {"frameRate=\"30\"", 30}, {"frameRate=\"x\"", 24}};
  // The text "x" reads as 0, and a rate of 0 is replaced by 24, so it ends up like the missing
  // attribute.
  for (const Case& c : cases) {
    // The children are named a and b instead of armature, to show that the reader does not look at
    // the tag.
    DataPtr data = parse("<dragonBones " + std::string(c.root) + "><a name=\"one\"/><b name=\"two\"/></dragonBones>");
    ASSERT_NE(data, nullptr) << c.root;
    EXPECT_EQ(data->frameRate, c.rate) << c.root;
    ASSERT_EQ(data->getArmatureNames().size(), 2u) << "every child of the root is an armature";
    // The rate is stored in each armature as well as in the data, and the two must agree.
    for (const auto& a : data->armatures) EXPECT_EQ(a.second->frameRate, c.rate) << c.root;
  }
}

TEST(XmlReaderTest, BonesSlotsAndDisplaysConvertUnits) {
  // The load scale of 0.5 applies to lengths such as x, y and the pivot. Angles change from
  // degrees to radians and scale factors stay as written.
  DataPtr data = parse(skeleton(R"(
    <bone name="root"><transform x="10" y="-4" skX="90" skY="180" scX="2"/></bone>
    <bone name="arm" parent="root" inheritRotation="false" inheritScale="true"/>
    <skin name="main">
      <slot name="s" parent="arm" z="5" displayIndex="1" blendMode="ADD">
        <display name="tex"/>
        <display name="sub" type="Armature"><transform x="1" pX="10" pY="-6"/></display>
        <display name="m" type="MESH"/>
        <display name="odd" type="sprite"/>
      </slot>
      <slot name="loose" parent="nobody"/>
    </skin>)"), 0.5f);
  ASSERT_NE(data, nullptr);
  const ArmatureData& arm = *data->getArmature("a");
  EXPECT_FLOAT_EQ(arm.scale, 0.5f);
  const BoneData& root = *arm.getBone("root");
  // 10 times the load scale 0.5.
  EXPECT_FLOAT_EQ(root.transform.x, 5.0f);
  EXPECT_FLOAT_EQ(root.transform.y, -2.0f);
  // 0.017453292 is pi / 180, so 90 degrees become about 1.5708.
  EXPECT_FLOAT_EQ(root.transform.skewX, 90 * 0.017453292f);
  EXPECT_FLOAT_EQ(root.transform.skewY, 180 * 0.017453292f);
  EXPECT_FLOAT_EQ(root.transform.scaleX, 2.0f);
  // Only scX is given; a missing scale factor reads as 1, not 0.
  EXPECT_FLOAT_EQ(root.transform.scaleY, 1.0f);
  EXPECT_TRUE(root.inheritRotation);
  const BoneData& bone = *arm.getBone("arm");
  // The parent is a pointer to the very bone of this armature, not a copy of it.
  EXPECT_EQ(bone.parent, &root);
  EXPECT_FALSE(bone.inheritRotation);
  EXPECT_FALSE(bone.inheritScale) << "bones read from XML never inherit scale";

  const SlotData& slot = *arm.getSlot("s");
  EXPECT_EQ(slot.parent, &bone);
  EXPECT_EQ(slot.zOrder, 5);
  EXPECT_EQ(slot.displayIndex, 1);
  EXPECT_EQ(slot.blendMode, BlendMode::Add);
  EXPECT_EQ(slot.color, SlotData::DEFAULT_COLOR);
  // A slot whose parent names no bone is kept, with a null parent.
  EXPECT_EQ(arm.getSlot("loose")->parent, nullptr);

  const SlotDisplayDataSet& set = *arm.getSkin("main")->getSlot("s");
  ASSERT_EQ(set.displays.size(), 4u);
  // The skin's entry points back to the armature's slot, so both views share one object.
  EXPECT_EQ(set.slot, &slot);
  EXPECT_EQ(set.displays[0]->type, DisplayType::Image);
  EXPECT_TRUE(set.displays[0]->isRelativePivot) << "no transform: the pool's pivot";
  // The type is written "Armature" here and "MESH" below: its case does not matter.
  EXPECT_EQ(set.displays[1]->type, DisplayType::Armature);
  EXPECT_FALSE(set.displays[1]->isRelativePivot);
  EXPECT_FLOAT_EQ(set.displays[1]->pivot.x, 5.0f) << "pX 10 at load scale 0.5";
  EXPECT_FLOAT_EQ(set.displays[1]->pivot.y, -3.0f);
  // The x of 1 is scaled like the pivot, to 0.5.
  EXPECT_FLOAT_EQ(set.displays[1]->transform.x, 0.5f);
  EXPECT_EQ(set.displays[2]->type, DisplayType::Mesh);
  // An unknown type such as "sprite" falls back to an image, as does a missing one.
  EXPECT_EQ(set.displays[3]->type, DisplayType::Image);
}

TEST(XmlReaderTest, BlendModeNamesIgnoreCase) {
  // The spellings mix upper and lower case on purpose of coverage. The last two entries show that
  // an empty and an unknown name both give Normal.
  const std::pair<const char*, BlendMode> cases[] = {
      {"normal", BlendMode::Normal},   {"Add", BlendMode::Add},           {"ALPHA", BlendMode::Alpha},
      {"darken", BlendMode::Darken},   {"difference", BlendMode::Difference}, {"erase", BlendMode::Erase},
      {"HardLight", BlendMode::HardLight}, {"invert", BlendMode::Invert}, {"layer", BlendMode::Layer},
      {"lighten", BlendMode::Lighten}, {"multiply", BlendMode::Multiply}, {"overlay", BlendMode::Overlay},
      {"screen", BlendMode::Screen},   {"subtract", BlendMode::Subtract}, {"", BlendMode::Normal},
      {"glow", BlendMode::Normal}};
  for (const auto& c : cases) {
    // The skin has no name and the slot no parent, yet the slot is still found through the
    // armature.
    DataPtr data = parse(skeleton(std::string("<skin><slot name=\"s\" blendMode=\"") + c.first + "\"/></skin>"));
    EXPECT_EQ(data->getArmature("a")->getSlot("s")->blendMode, c.second) << c.first;
  }
}

// The sound prefix is tried before the particle prefix, so "sound_p_x" is a sound named "p_x". A
// streak text makes no event; it sets the width and colour of the animation instead. It counts
// only with a width and exactly three colour parts: "streak_12_0-255" and "streak_12_1-2-3_4"
// change nothing. Colour values wrap at 256, so 256 gives 0 and 511 gives 255, and "x" reads as 0.
TEST(XmlReaderTest, EventTextsFollowTheFirstMatchingRule) {
  struct Case {
    const char* text;
    // Compared with the numeric value of the event's type: 0 for a plain event, 1 for a sound, 2
    // for a particle.
    int kind;  // -1: no event
    const char* name;
    // 0 when the text set no streak.
    int width;
    int r, g, b;
  } cases[] = {
      {"sound_step", 1, "step", 0, 0, 0, 0},
      {"p_fire", 2, "fire", 0, 0, 0, 0},
      {"sound_p_x", 1, "p_x", 0, 0, 0, 0},
      {"hit", 0, "hit", 0, 0, 0, 0},
      {"streak_12_0-255-0", -1, "", 12, 0, 255, 0},
      {"streak_20_255-128-0", -1, "", 20, 255, 128, 0},
      {"streak_12_0-255", -1, "", 0, 0, 0, 0},
      {"streak_12_1-2-3_4", -1, "", 0, 0, 0, 0},
      {"streak_7_256-511-x", -1, "", 7, 0, 255, 0},
      {"", -1, "", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The timeline is needed although only the event is checked, because an animation without one
    // is dropped.
    DataPtr data = parse(rig(std::string("<animation name=\"run\" duration=\"3\"><frame event=\"") + c.text +
                             "\"/><timeline name=\"b\"><frame/></timeline></animation>"));
    const AnimationData& anim = animation(data);
    // A lone event frame is not spread over the animation's length, so there is one entry.
    ASSERT_EQ(anim.frames.size(), 1u) << c.text;
    const AnimationFrameData& frame = *anim.frames[0];
    if (c.kind < 0) {
      EXPECT_TRUE(frame.events.empty()) << c.text;
    } else {
      ASSERT_EQ(frame.events.size(), 1u) << c.text;
      EXPECT_EQ(static_cast<int>(frame.events[0]->type), c.kind) << c.text;
      EXPECT_EQ(frame.events[0]->name, c.name) << c.text;
    }
    EXPECT_EQ(anim.streakWidth, c.width) << c.text;
    EXPECT_EQ(anim.streakColor[0], c.r) << c.text;
    EXPECT_EQ(anim.streakColor[1], c.g) << c.text;
    EXPECT_EQ(anim.streakColor[2], c.b) << c.text;
  }
}

TEST(XmlReaderTest, TheLastStreakWinsAndActionsPlayByName) {
  DataPtr data = parse(rig(R"(<animation name="run" duration="5">
      <frame duration="2" event="streak_4_1-2-3"/><frame duration="2" event="streak_9_9-9-9" action="idle"/>
      <timeline name="b"><frame/></timeline></animation>)"));
  const AnimationData& anim = animation(data);
  // An animation has room for one streak only, so the later frame overwrites the 4 and 1-2-3 of
  // the first.
  EXPECT_EQ(anim.streakWidth, 9);
  EXPECT_EQ(anim.streakColor[0], 9);
  // Duration 5 means a frame count of 4, and the list has one entry for each position from 0 to 4.
  ASSERT_EQ(anim.frames.size(), 5u);
  // The first frame lasts 2 and fills entries 0 and 1, so entry 2 is the second frame.
  const AnimationFrameData& second = *anim.frames[2];
  ASSERT_EQ(second.actions.size(), 1u);
  EXPECT_EQ(second.actions[0]->type, ActionType::GotoAndPlay);
  // The action's text is the animation to play. The -1 and 0.0 below are the arguments stored
  // beside it when the frame gives only a name.
  EXPECT_EQ(second.actions[0]->strings, std::vector<std::string>{"idle"});
  EXPECT_EQ(second.actions[0]->ints, std::vector<int>{-1});
  EXPECT_EQ(second.actions[0]->floats, std::vector<float>{0.0f});
}

TEST(XmlReaderTest, AnimationLengthsAndTimelineExpansion) {
  DataPtr data = parse(rig(R"(
    <animation name="run" duration="6" loop="3" fadeInTime="0.2" scale="2">
      <frame duration="2" event="a"/><frame duration="9" event="b"/><frame event="never"/>
      <timeline name="b">
        <frame duration="2"><transform x="1"/></frame>
        <frame duration="3"><transform x="4"/></frame>
      </timeline>
    </animation>
    <animation name="short"><timeline name="b"><frame/><frame/></timeline><timeline name="s"><frame/></timeline></animation>
    <animation name="empty"><frame/></animation>)"));
  const AnimationData& run = animation(data);
  EXPECT_EQ(run.frameCount, 5u) << "duration 6 frames is a frame count of 5";
  EXPECT_FLOAT_EQ(run.duration, 5.0f / 24);
  EXPECT_EQ(run.playTimes, 3);
  EXPECT_FLOAT_EQ(run.fadeInTime, 0.2f);
  EXPECT_FLOAT_EQ(run.scale, 2.0f);
  // The numbers say which frame stands at each of the positions 0 to 5. The first covers 0 and 1;
  // the second starts at 2 and would last 9, but fills only what is left.
  EXPECT_EQ(dbtest::entries(run.frames), "0 0 1 1 1 1 ") << "raw frames past the animation are never read";
  // It starts at 2 and the animation ends at 5, which leaves 3 frames instead of the 9 written.
  EXPECT_FLOAT_EQ(run.frames[5]->duration, 3.0f / 24) << "the last frame runs to the animation's end";
  EXPECT_EQ(run.frames[5]->next, run.frames[0]) << "closed into a ring";
  EXPECT_EQ(run.frames[0]->prev, run.frames[5]);

  const BoneTimelineData& bones = *run.getBoneTimeline("b");
  EXPECT_EQ(dbtest::entries(bones.frames), "0 0 1 1 1 1 ");
  // Entry 2 is the first one held by the second frame, so its position is 2 frames in.
  EXPECT_FLOAT_EQ(bones.frames[2]->position, 2.0f / 24);

  const AnimationData& shortOne = animation(data, "short");
  // Without a duration attribute the frame count is 1, which gives the positions 0 and 1.
  EXPECT_EQ(shortOne.frameCount, 1u);
  EXPECT_FLOAT_EQ(shortOne.duration, 1.0f / 24);
  EXPECT_EQ(shortOne.getBoneTimeline("b")->frames.size(), 2u);
  // The slot's only frame fills both positions, unlike a bone timeline with one frame, which keeps
  // a single entry.
  EXPECT_EQ(shortOne.getSlotTimeline("s")->frames.size(), 2u);

  EXPECT_EQ(data->getArmature("a")->getAnimation("empty"), nullptr) << "an animation without timeline is dropped";
}

TEST(XmlReaderTest, BoneFramesAreRelativeToTheSetupThenToTheFirstFrame) {
  // The bone's setup has x 10 and scale 2, so that offsets and factors can be told apart:
  // positions are made relative by subtraction, scales by division.
  DataPtr data = parse(rig(R"(<animation name="run" duration="3">
      <timeline name="b">
        <frame duration="1" tweenEasing="0.5"><transform x="15" pX="2" skX="170" scX="4"/></frame>
        <frame duration="1" tweenEasing="1"><transform x="20" skX="-170" scX="0"/></frame>
      </timeline></animation>
      <animation name="one" duration="4"><timeline name="b"><frame duration="2"><transform x="3" scY="0"/></frame></timeline></animation>)",
                           "<transform x=\"10\" scX=\"2\"/>"));
  const BoneTimelineData& t = *animation(data).getBoneTimeline("b");
  // First frame: x 15 + pivot 2 through scale 4 - setup 10 = 13; scale 4 / setup 2 = 2.
  EXPECT_FLOAT_EQ(t.originTransform.x, 13.0f);
  EXPECT_FLOAT_EQ(t.originTransform.scaleX, 2.0f);
  // What the first frame held is moved into originTransform, which leaves it with no offset and a
  // scale of 1.
  EXPECT_EQ(dbtest::transform(t.frames[0]->transform), "(0 0 0 0 1 1)") << "the first frame becomes the origin";
  EXPECT_FLOAT_EQ(t.frames[0]->tweenEasing, 0.5f);
  const BoneFrameData& second = *t.frames[1];
  // Setup and origin are both taken off: 20 - 10 - 13 = -3. This frame has no pivot to add.
  EXPECT_FLOAT_EQ(second.transform.x, 20.0f - 10.0f - 13.0f);
  // -170 - 170 degrees = -340, normalised to +20 degrees.
  EXPECT_NEAR(second.transform.skewX, 20 * 0.017453292f, 1e-5);
  EXPECT_FLOAT_EQ(second.transform.scaleX, 0.0f);
  // Frames point to their bone, as the timeline's owner, inside the same armature.
  EXPECT_EQ(second.parent, data->getArmature("a")->getBone("b"));
  // Duration 3 gives the positions 0, 1 and 2. Entry 2 still belongs to the second frame, which
  // runs to the end.
  EXPECT_FLOAT_EQ(t.frames[2]->tweenEasing, 1.0f);

  const BoneTimelineData& one = *animation(data, "one").getBoneTimeline("b");
  ASSERT_EQ(one.frames.size(), 1u) << "a single frame stays single";
  // A single frame keeps its own duration of 2 and is not stretched to the animation's 3.
  EXPECT_FLOAT_EQ(one.frames[0]->duration, 2.0f / 24);
  // x 3 minus the setup's 10.
  EXPECT_FLOAT_EQ(one.originTransform.x, -7.0f);
  EXPECT_FLOAT_EQ(one.originTransform.scaleY, 0.001f) << "a zero origin scale becomes 0.001";
  EXPECT_FLOAT_EQ(one.frames[0]->tweenEasing, NO_TWEEN) << "no tweenEasing: no tween";
}

TEST(XmlReaderTest, EqualSlotFramesMergeAndBoneFramesStay) {
  // The durations add up to 5, the frame count for a duration of 6. The first two slot frames
  // differ in length only, which makes them equal for merging.
  DataPtr data = parse(rig(R"(<animation name="run" duration="6">
      <timeline name="s">
        <frame duration="2" displayIndex="0"/>
        <frame duration="1" displayIndex="0"/>
        <frame duration="1" displayIndex="-1" z="7"><colorTransform aM="50"/></frame>
        <frame duration="1" displayIndex="0" tweenEasing="0"/>
      </timeline>
      <timeline name="b"><frame duration="2"/><frame duration="1"/></timeline>
      </animation>)"));
  const AnimationData& run = animation(data);
  const SlotTimelineData& slots = *run.getSlotTimeline("s");
  // The merged frame covers positions 0 to 2, the hidden one 3, and the last one 4 and 5.
  // Numbering counts frames after merging, so the last is 2 and not 3.
  EXPECT_EQ(dbtest::entries(slots.frames), "0 0 0 1 2 2 ");
  const SlotFrameData& merged = *slots.frames[0];
  EXPECT_FLOAT_EQ(merged.duration, 3.0f / 24) << "the merged frame covers both";
  EXPECT_EQ(merged.zOrder, 3) << "z defaults to the slot's";
  // The colour is a pointer, so this checks that a frame without a colour uses the shared default
  // object and not a copy.
  EXPECT_EQ(merged.color, SlotFrameData::DEFAULT_COLOR);
  const SlotFrameData& hidden = *slots.frames[3];
  EXPECT_EQ(hidden.displayIndex, -1);
  EXPECT_EQ(hidden.zOrder, 7);
  // Multipliers are written in percent: 50 becomes 0.5.
  EXPECT_FLOAT_EQ(hidden.color->alphaMultiplier, 0.5f);
  EXPECT_FLOAT_EQ(hidden.color->redMultiplier, 0.0f) << "absent multipliers read 0";
  // The frame asks for tweenEasing 0, which would be a tween; the hidden frame before it overrides
  // that.
  EXPECT_FLOAT_EQ(slots.frames[4]->tweenEasing, NO_TWEEN) << "a frame after a hidden one does not tween";
  // Written as the end minus the start, not as 1 / 24, so that the rounding is that of a
  // subtraction.
  EXPECT_FLOAT_EQ(slots.frames[5]->duration, 5.0f / 24 - 4.0f / 24);
  EXPECT_EQ(slots.frames[5]->next, slots.frames[0]);
  // The two bone frames hold the same values and still count as 0 and 1.
  EXPECT_EQ(dbtest::entries(run.getBoneTimeline("b")->frames), "0 0 1 1 1 1 ");
}

TEST(XmlReaderTest, UnnamedBonesAndSlotsGetDefaultTimelines) {
  // The animation names only the bone b. The bone c and both slots have no timeline in the text
  // and must get one, while "ghost" names nothing in the armature.
  DataPtr data = parse(skeleton(R"(<bone name="b"/><bone name="c" parent="b"/>
      <skin><slot name="s" parent="b" z="4"/><slot name="t" parent="c"/></skin>
      <animation name="run" duration="3"><timeline name="b"><frame/></timeline>
      <timeline name="ghost"><frame/></timeline></animation>)"));
  const AnimationData& run = animation(data);
  ASSERT_NE(run.getBoneTimeline("c"), nullptr);
  EXPECT_EQ(run.getBoneTimeline("c")->frames.size(), 1u);
  EXPECT_EQ(run.getBoneTimeline("ghost"), nullptr) << "a timeline of no bone is dropped";
  ASSERT_NE(run.getSlotTimeline("s"), nullptr);
  ASSERT_NE(run.getSlotTimeline("t"), nullptr);
  const SlotTimelineData& t = *run.getSlotTimeline("t");
  ASSERT_EQ(t.frames.size(), 1u);
  // A slot the animation does not mention gets a single frame with display index -1, even though
  // its setup says otherwise.
  EXPECT_EQ(t.frames[0]->displayIndex, -1) << "hidden while this animation plays";
  EXPECT_EQ(t.frames[0]->color, SlotFrameData::DEFAULT_COLOR);
  EXPECT_EQ(run.getSlotTimeline("s")->frames[0]->displayIndex, -1);
  // The default frame takes its z from the slot.
  EXPECT_EQ(run.getSlotTimeline("s")->frames[0]->zOrder, 4);
}

TEST(XmlReaderTest, AtlasRegionsAreDividedByTheAtlasScale) {
  // Region "a" has a frame rectangle larger than itself. Region "b" leaves out most attributes and
  // has a frameWidth of 0 beside a frameHeight of 9.
  const std::string xml = R"(<TextureAtlas name="ui" imagePath="ui.png" width="512">
      <SubTexture name="a" x="10" y="20" width="100" height="50" frameX="-2" frameY="-4" frameWidth="104" frameHeight="60"/>
      <SubTexture name="b" rotated="true" width="8" frameWidth="0" frameHeight="9"/></TextureAtlas>)";
  XMLDataParser parser;
  struct Case {
    float scale;
    float atlasScale;
    float width;
  } cases[] = {{2.0f, 2.0f, 50.0f}, {0.0f, 1.0f, 100.0f}, {-1.0f, 1.0f, 100.0f}};
  // A scale of 2 halves the sizes, 100 to 50. The scales 0 and -1 are replaced by 1, so the region
  // keeps its 100 and nothing is divided by zero.
  for (const Case& c : cases) {
    // The caller supplies the atlas from the pool and the parser fills it in, so it has to be
    // returned by hand at the end of the loop.
    VxTextureAtlasData* atlas = BaseObject::borrowObject<VxTextureAtlasData>();
    ASSERT_TRUE(parser.parseTextureAtlasData(xml.c_str(), xml.size(), *atlas, c.scale));
    EXPECT_EQ(atlas->name, "ui");
    EXPECT_EQ(atlas->imagePath, "ui.png");
    EXPECT_FLOAT_EQ(atlas->scale, c.atlasScale) << c.scale;
    const TextureData& a = *atlas->getTexture("a");
    EXPECT_FLOAT_EQ(a.region.width, c.width) << c.scale;
    // The factor c.width / 100 is the one applied to the width, so x becomes 5 for the first case
    // and stays 10 for the others.
    EXPECT_FLOAT_EQ(a.region.x, 10.0f * c.width / 100.0f);
    ASSERT_NE(a.frame, nullptr);
    // The frame rectangle is divided like the region: 60 becomes 30 at scale 2.
    EXPECT_FLOAT_EQ(a.frame->height, 60.0f * c.width / 100.0f);
    EXPECT_EQ(a.parent, atlas);
    const TextureData& b = *atlas->getTexture("b");
    EXPECT_TRUE(b.rotated);
    EXPECT_EQ(b.frame, nullptr) << "frameWidth 0: no frame rectangle";
    atlas->returnToPool();
  }
}

TEST(XmlReaderTest, TextThatIsNoDocumentGivesNullAndALogLine) {
  std::string logged;
  // The sink keeps a reference to the local string, so it has to be removed before that string
  // goes out of scope.
  vx::setLogSink([&](const std::string& line) { logged += line + "\n"; });
  XMLDataParser parser;
  // A null text with size 0 is accepted and gives null.
  EXPECT_EQ(parser.parseDragonBonesData(nullptr, 0, 1.0f), nullptr);
  for (const std::string& text : {std::string("<dragonBones><armature name=\"a\">"), std::string("just text"),
                                  std::string(""), std::string("<!-- only a comment -->")}) {
    // Cleared for each text, so that a message from the one before cannot satisfy the check.
    logged.clear();
    EXPECT_EQ(parse(text), nullptr) << text;
    // Checked before the atlas call below, so the line must come from reading the skeleton. Only a
    // part of it is compared, which leaves the rest of the wording free.
    EXPECT_NE(logged.find("not a readable XML document"), std::string::npos) << text;
    VxTextureAtlasData* atlas = BaseObject::borrowObject<VxTextureAtlasData>();
    // The atlas reader reports the same texts by returning false, and the atlas stays with the
    // caller.
    EXPECT_FALSE(parser.parseTextureAtlasData(text.c_str(), text.size(), *atlas, 1.0f)) << text;
    atlas->returnToPool();
  }
  vx::setLogSink(nullptr);
  // A zero byte ends the text early, as for a C string.
  const std::string withZero = std::string("<d frameRate=\"30\"/>") + '\0' + "garbage<";
  DataPtr data = parse(withZero);
  ASSERT_NE(data, nullptr);
  // The rate of 30 is not the default of 24, so it proves that the part before the zero byte was
  // really read.
  EXPECT_EQ(data->frameRate, 30u);
}

}  // namespace
