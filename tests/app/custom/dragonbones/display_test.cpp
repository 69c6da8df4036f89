// The armature display's additions: its five main events through the single
// callback, streaks from the animation data and their fade, the outline and
// tint pass with its uniforms, hit tests and the box, bone positions,
// attachments and slot replacement; the two armature actions.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app/custom/dragonbones/db_actions.h"
#include "app/custom/dragonbones/vx_armature_display.h"
#include "app/custom/dragonbones/vx_slot.h"
#include "platform/dragonbones/animation.h"
#include "platform/dragonbones/armature.h"
#include "platform/dragonbones/bone.h"
#include "platform/engine/motion_streak.h"
#include "platform/engine/scene.h"
#include "platform/engine/sprite.h"
#include "tests/app/custom/dragonbones/factory_fixture.h"

namespace {

using namespace dragonBones;
using dbtest::FactoryTest;

// "fighter": bone "root", bone "hand" at (30, -40) in the runtime's y-down
// space; slot "body" (texture "a", 2x2) on the root, slot "blade" on the
// hand. "slash" (loop 2) carries a frame event at frame 0, a sound event, a
// particle event and a streak of width 20, red; "idle" (24 frames) carries
// its event "mark" on the frame starting at frame 12.
constexpr const char* kFighterXml = R"(<dragonBones name="fighter" frameRate="24"><armature name="fighter">
  <bone name="root"/><bone name="hand" parent="root"><transform x="30" y="-40"/></bone>
  <skin name="">
    <slot name="body" parent="root" z="0"><display name="a"><transform pX="0" pY="2"/></display></slot>
    <slot name="blade" parent="hand" z="1"><display name="b"><transform pX="0" pY="2"/></display></slot>
  </skin>
  <animation name="slash" duration="5" loop="2">
    <frame duration="1" event="swing"/><frame duration="1" event="sound_whoosh"/><frame duration="1" event="p_spark"/>
    <frame duration="1" event="streak_20_255-0-0"/>
    <timeline name="body"><frame duration="4"/></timeline>
  </animation>
  <animation name="idle" duration="25" loop="0">
    <frame duration="12"/><frame duration="12" event="mark"/>
    <timeline name="body"><frame duration="24"/></timeline>
  </animation>
</armature></dragonBones>)";

// Tests call build() first: it fills the scene pointer and registers the data and atlas that the
// later calls look up by the name "fighter". Files, director, device and tear-down come from the
// base fixtures.
class DisplayTest : public FactoryTest {
 protected:
  // Data and atlas go in under the same name before the display is built from it. The display then
  // joins the running scene, because its scheduled updates run only there; without that the
  // mainLoop() calls in the tests would not advance the animation.
  VxArmatureDisplay* build() {
    writeRig();  // the atlas with textures a, b, c
    write("fighter.xml", kFighterXml);
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and cannot stand
    // in a function that returns a pointer.
    EXPECT_NE(factory->loadDragonBonesData(path("fighter.xml"), "fighter"), nullptr);
    // Scale 0 keeps the atlas's own scale, and the last argument false loads the texture
    // synchronously, so the slots have it from the first frame on.
    EXPECT_NE(factory->loadTextureAtlasData(path("texture.xml"), "fighter", 0.0f, false), nullptr);
    VxArmatureDisplay* display = factory->buildArmatureDisplay("fighter", "fighter");
    EXPECT_NE(display, nullptr);
    scene = runScene();
    scene->addChild(display);
    return display;
  }
  // Keeps the order in which the device recorded the calls, so back() is the latest value set. The
  // pointers lead into the device's record, so read them before the next clearCalls().
  std::vector<const vx::GlCall*> uniforms(const std::string& name) const {
    std::vector<const vx::GlCall*> out;
    for (const vx::GlCall* c : device.callsOf(vx::GlOp::UNIFORM)) {
      if (c->name == name) out.push_back(c);
    }
    return out;
  }
  // Null until build() has run.
  vx::Scene* scene = nullptr;
};

TEST_F(DisplayTest, TheSingleCallbackGetsTheFiveMainEventsInOrder) {
  VxArmatureDisplay* display = build();
  std::vector<std::string> events;
  display->addEvent([&](EventObject* e) { events.push_back(e->type + ":" + e->name); });
  ASSERT_NE(display->getAnimation()->play("slash"), nullptr);
  // One pass of "slash" is four frames long, so its two loops need 8 of these 12 frames. The spare
  // four show that nothing more is sent after "complete".
  for (int i = 0; i < 12; ++i) director->mainLoop(1.0f / 24);
  // "start" and "complete" come once and "loopComplete" once per pass, with the last one ahead of
  // "complete". The event on frame 0 fires again when the second pass begins, and "sound_whoosh"
  // arrives as a sound event named "whoosh".
  const std::vector<std::string> expected = {"start:slash",        "frameEvent:swing", "soundEvent:whoosh",
                                             "loopComplete:slash", "frameEvent:swing", "soundEvent:whoosh",
                                             "loopComplete:slash", "complete:slash"};
  EXPECT_EQ(events, expected) << "particle events do not reach the single callback";
  EXPECT_TRUE(display->hasEvent("particleEvent"));
  // Takes away one event type and leaves the others. The play count 1 then overrides the loop
  // count 2 of the data, so a single pass of four frames fits into the six run here.
  display->removeEvent("frameEvent");
  events.clear();
  display->getAnimation()->play("slash", 1);
  for (int i = 0; i < 6; ++i) director->mainLoop(1.0f / 24);
  EXPECT_EQ(events, (std::vector<std::string>{"start:slash", "soundEvent:whoosh", "loopComplete:slash", "complete:slash"}));
}

TEST_F(DisplayTest, StreaksFollowTheAnimationDataAndFadeOnceAfterwards) {
  VxArmatureDisplay* display = build();
  // Count 0 repeats without end in place of the data's two loops. The second run below covers
  // about six passes of 4/24 s; with two, the animation would be over after a third of a second
  // and the streaks would no longer be asked for.
  display->getAnimation()->play("slash", 0);
  director->mainLoop(1.0f / 60);
  // Has to be fatal, as the next lines index both entries. The event "streak_20_255-0-0" sets
  // width and colour of the first streak; the second one is 10 wide and white here.
  ASSERT_EQ(display->getMotionStreaks().size(), 2u);
  EXPECT_TRUE(display->isMotionStreakOn());
  const vx::MotionStreak* wide = display->getMotionStreaks()[0];
  const vx::MotionStreak* thin = display->getMotionStreaks()[1];
  EXPECT_EQ(wide->getStroke(), 20.0f);
  EXPECT_EQ(thin->getStroke(), 10.0f);
  EXPECT_EQ(wide->getColor(), (vx::Color3B{255, 0, 0}));
  EXPECT_EQ(thin->getColor(), vx::Color3B::WHITE);
  for (int i = 0; i < 60; ++i) director->mainLoop(1.0f / 60);
  EXPECT_EQ(display->getMotionStreaks().size(), 2u) << "kept while the animation asks for them";
  // No fade may be pending while the animation still wants its streaks.
  EXPECT_EQ(display->getActionByTag(VxArmatureDisplay::kStreakFadeTag), nullptr);

  // "idle" has no streak event, so the next update finds the streaks no longer wanted and starts
  // the fade.
  display->getAnimation()->play("idle");
  director->mainLoop(1.0f / 60);
  EXPECT_NE(display->getActionByTag(VxArmatureDisplay::kStreakFadeTag), nullptr);
  EXPECT_EQ(display->getNumberOfRunningActions(), 1u) << "the fade starts once";
  // The first 0.3 s stays short of the 0.5 s fade and the second takes it to about 0.6 s. The
  // short frame after that gives the display one more update before the list is read.
  director->mainLoop(0.3f);
  EXPECT_EQ(display->getMotionStreaks().size(), 2u) << "still within the fade time (0.5 s)";
  director->mainLoop(0.3f);
  director->mainLoop(1.0f / 60);
  EXPECT_TRUE(display->getMotionStreaks().empty());
  EXPECT_FALSE(display->isMotionStreakOn());
}

TEST_F(DisplayTest, TheOffscreenPassRunsForAnOutlineOrATintAndSetsItsUniforms) {
  VxArmatureDisplay* display = build();
  // Off the origin, so that a value taken in the display's own space differs from one taken in the
  // scene.
  display->setPosition(100, 100);
  // A frame of zero length lays out and draws the display without moving the animation on.
  director->mainLoop(0.0f);
  // Full opacity and white are the neutral values; with no outline either, nothing calls for the
  // pass.
  display->setFBOOpacity(255);
  display->setFBOColor(vx::Color3B::WHITE);
  EXPECT_FALSE(display->usesOffscreenPass());
  // Drops what earlier frames recorded, so that the empty result below speaks for the next frame
  // alone.
  device.clearCalls();
  director->mainLoop(0.0f);
  EXPECT_TRUE(uniforms("u_threshold").empty()) << "opaque white without outline: a plain visit";

  // Opacity alone is enough to need the pass, with the outline still off.
  display->setFBOOpacity(128);
  EXPECT_TRUE(display->usesOffscreenPass());
  director->mainLoop(0.0f);
  // Fatal, because back() on an empty vector is undefined.
  ASSERT_FALSE(uniforms("u_outlineColor").empty());
  // The vector returned by uniforms() is a temporary, but the pointers in it refer to calls held
  // by the device, so this one stays usable after the statement.
  const float* white = uniforms("u_outlineColor").back()->uniform.f;
  EXPECT_EQ(std::vector<float>(white, white + 4), (std::vector<float>{1, 1, 1, 1})) << "outline off: opaque white";
  EXPECT_TRUE(uniforms("u_outlineSize").empty()) << "the size only with the outline on";

  // Back to full opacity, which leaves the outline as the one reason for the pass.
  display->setFBOOpacity(255);
  display->enableOutline(true);
  display->setOutlineColor(0, 255, 0);
  EXPECT_EQ(display->getOutlineColor().a, 1.0f) << "three values: alpha 255";
  display->setOutlineBrightness(0.5f);
  display->setOutlineSize(3.0f);
  display->setOutlineThreshold(0.25f);
  device.clearCalls();
  director->mainLoop(0.0f);
  // The brightness scales all four parts, alpha included: green (0, 1, 0, 1) times 0.5 gives (0,
  // 0.5, 0, 0.5).
  const float* colour = uniforms("u_outlineColor").back()->uniform.f;
  EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{0.0f, 0.5f, 0.0f, 0.5f}));
  EXPECT_EQ(uniforms("u_threshold").back()->uniform.f[0], 0.25f);
  EXPECT_EQ(uniforms("u_outlineSize").back()->uniform.f[0], 3.0f);
  // The same 1136 by 640 divides the texture coordinates checked below.
  const float* size = uniforms("u_textureSize").back()->uniform.f;
  EXPECT_EQ(size[0], 1136.0f);
  EXPECT_EQ(size[1], 640.0f);

  // The quad covers the armature's box grown by 20 on every side.
  const vx::Rect box = display->getBoundingBox();
  // The quad is the last draw of the frame. Its vertex 0 is the corner with the smallest x and y,
  // its vertex 3 the one with the largest.
  const vx::GlCall* quad = device.callsOf(vx::GlOp::DRAW).back();
  ASSERT_EQ(quad->vertices.size(), 4u);
  // With the box from (0, 0) to (32, 42) the quad runs from (-20, -20) to (52, 62), so u here is
  // -20/1136. The display's position (100, 100) enters neither the vertices nor the texture
  // coordinates.
  EXPECT_FLOAT_EQ(quad->vertices[0].texCoords.u, (box.getMinX() - 20) / 1136.0f);
  EXPECT_FLOAT_EQ(quad->vertices[0].texCoords.v, (box.getMinY() - 20) / 640.0f);
  EXPECT_FLOAT_EQ(quad->vertices[3].texCoords.u, (box.getMaxX() + 20) / 1136.0f);
  EXPECT_FLOAT_EQ(quad->vertices[3].texCoords.v, (box.getMaxY() + 20) / 640.0f);
  EXPECT_FLOAT_EQ(quad->vertices[0].vertices.x, box.getMinX() - 20) << "in the display's space";
  EXPECT_FLOAT_EQ(quad->vertices[3].vertices.y, box.getMaxY() + 20);
}

TEST_F(DisplayTest, HitTestsAndTheBoxFollowTheShownSlots) {
  VxArmatureDisplay* display = build();
  display->setPosition(100, 100);
  director->mainLoop(0.0f);
  // body: 2x2 at the origin (pivot at its bottom-left); blade: 2x2 at the hand (30, 40).
  const vx::Rect box = display->getBoundingBox();
  // The box joins both slots, from (0, 0) of the body to (32, 42) of the blade. It is in the
  // display's own space: the position (100, 100) is not added.
  EXPECT_FLOAT_EQ(box.getMinX(), 0.0f);
  EXPECT_FLOAT_EQ(box.getMinY(), 0.0f);
  EXPECT_FLOAT_EQ(box.getMaxX(), 32.0f);
  EXPECT_FLOAT_EQ(box.getMaxY(), 42.0f);
  struct Case {
    float x, y;
    bool inside;
  };
  // Less the display's position these are (1, 1) in the body, (31, 41) in the blade, (15, 20)
  // inside the box but in the gap between the slots, and (-1, -1) outside. The third shows that a
  // hit needs a slot and not just the box.
  const Case cases[] = {{101, 101, true}, {131, 141, true}, {115, 120, false}, {99, 99, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(display->containWorldPoint(c.x, c.y), c.inside) << c.x << "," << c.y;
    // All three methods take the same world coordinates; converting them a second time on the way
    // from display to armature would shift the point by another 100.
    EXPECT_EQ(display->containPoint(c.x, c.y), c.inside) << "not converted twice: " << c.x << "," << c.y;
    EXPECT_EQ(display->getArmature()->containPoint(c.x, c.y), c.inside) << c.x << "," << c.y;
  }
  // Index -1 hides the slot. No frame runs in between, so the hit test and the box must answer
  // from the new state at once; the body alone then ends at x = 2.
  display->setSlotDisplayIndex("blade", -1);
  EXPECT_FALSE(display->containPoint(131, 141)) << "a hidden slot is not hit";
  EXPECT_FLOAT_EQ(display->getBoundingBox().getMaxX(), 2.0f) << "nor counted in the box";
}

TEST_F(DisplayTest, BonePositionsAttachmentsAndSlotReplacement) {
  VxArmatureDisplay* display = build();
  display->setPosition(100, 100);
  director->mainLoop(0.0f);
  EXPECT_EQ(display->getBonePosition("hand"), vx::Vec2(30, 40)) << "y negated into the engine's space";
  // The display sits at (100, 100) without scale or rotation, so the world position is just the
  // sum.
  EXPECT_EQ(display->getBoneWorldPosition("hand"), vx::Vec2(130, 140));
  EXPECT_EQ(display->getBonePosition("nobody"), vx::Vec2(0, 0));

  vx::Node* holder = vx::Node::create();
  // An offset parent shows that the bone's world position is converted into the space of the
  // attached node's parent.
  holder->setPosition(10, 10);
  scene->addChild(holder);
  vx::Node* gem = vx::Node::create();
  holder->addChild(gem);
  holder->setVisible(false);
  display->addAttachment(gem, "hand", 1, 2);
  // The same node may be listed twice; this adds a second entry and does not replace the offset of
  // the first.
  display->addAttachment(gem, "hand", 5, 5);
  EXPECT_EQ(gem->getPosition(), vx::Vec2(0, 0)) << "an invisible parent keeps the node where it is";
  holder->setVisible(true);
  director->mainLoop(1.0f / 60);
  // The first entry would put the node at (130 + 1 - 10, 140 + 2 - 10) = (121, 132); the second
  // then overwrites that with (130 + 5 - 10, 140 + 5 - 10) = (125, 135).
  EXPECT_EQ(gem->getPosition(), vx::Vec2(125, 135)) << "in list order: the later entry wins";
  display->removeAttachment(gem);
  EXPECT_EQ(display->getAttachmentCount(), 1u) << "only the first entry goes";
  // Moved away first, so that the expected position can only come from the next update and not
  // from the one before.
  gem->setPosition(0, 0);
  director->mainLoop(1.0f / 60);
  EXPECT_EQ(gem->getPosition(), vx::Vec2(125, 135)) << "the second entry (offset 5, 5) stays";
  display->removeAttachment(gem);

  // A plain armature display cannot become a slot's armature; null empties the slot.
  VxArmatureDisplay* child = factory->buildArmatureDisplay("fighter", "fighter");
  ASSERT_NE(child, nullptr);
  display->setSlotArmature("blade", child);
  EXPECT_EQ(display->getChildArmatureDisplay("blade"), child);
  // A child armature must give up its own updates; otherwise both it and its parent would advance
  // it.
  EXPECT_FALSE(child->drivesArmature()) << "the parent armature advances it now";
  // The cast picks the overload that takes an armature; a bare nullptr would fit the one for
  // displays as well.
  display->setSlotArmature("blade", static_cast<Armature*>(nullptr));
  EXPECT_EQ(display->getChildArmatureDisplay("blade"), nullptr);
  EXPECT_TRUE(display->getSlot("blade")->getDisplayList().empty());
}

TEST_F(DisplayTest, AChildArmatureAtAnIndexNoSlotCanNameLeavesTheSlotAlone) {
  // Scripts (and skeleton frames) set any display index; the child armature
  // goes in at the slot's current one, and no slot's data names one past
  // 16 bits: the display list does not grow to it.
  VxArmatureDisplay* display = build();
  VxArmatureDisplay* child = factory->buildArmatureDisplay("fighter", "fighter");
  ASSERT_NE(child, nullptr);
  const size_t before = display->getSlot("blade")->getDisplayList().size();
  // 1 << 16 is 65536, the first index that needs more than 16 bits, and the largest int is the
  // extreme case: a list reaching index n needs n + 1 entries.
  for (int index : {std::numeric_limits<int>::max(), 1 << 16}) {
    display->setSlotDisplayIndex("blade", index);
    // The call takes no index of its own; it uses the one set on the line before.
    display->setSlotArmature("blade", child);
    EXPECT_EQ(display->getChildArmatureDisplay("blade"), nullptr) << index;
    EXPECT_EQ(display->getSlot("blade")->getDisplayList().size(), before) << index;
  }
  // An index a slot can name still takes the armature.
  display->setSlotDisplayIndex("blade", 3);
  display->setSlotArmature("blade", child);
  // Reaching index 3 takes entries 0 to 3, so the list grows to four.
  EXPECT_EQ(display->getSlot("blade")->getDisplayList().size(), 4u);
  display->setSlotDisplayIndex("blade", 3);
  EXPECT_EQ(display->getChildArmatureDisplay("blade"), child);
  // Runs a frame with entries 1 and 2 never filled by this test, to show that an update copes with
  // the gap.
  director->mainLoop(1.0f / 60);
}

TEST_F(DisplayTest, TextureDisplaysShowOneRegionOfTheAtlas) {
  // Called for its side effect: the atlas has to be registered before a texture can be looked up
  // in it.
  build();
  vx::Sprite* sprite = factory->getTextureDisplay("b", "fighter");
  ASSERT_NE(sprite, nullptr);
  // Texture "b" begins at x = 2 of the 4x4 image and is 2x2, so the sprite shows a part of the
  // atlas and takes that part's size.
  EXPECT_EQ(sprite->getTextureRect().origin.x, 2.0f);
  EXPECT_EQ(sprite->getContentSize(), vx::Size(2, 2));
  EXPECT_EQ(factory->getTextureDisplay("nothing", "fighter"), nullptr);
}

TEST_F(DisplayTest, EventPositionAndDuration) {
  VxArmatureDisplay* display = build();
  EXPECT_FLOAT_EQ(display->getAnimation()->getEventPosition("idle", "mark"), 0.5f) << "frame 12 at 24 fps";
  // "Not found" is -1 because 0 is a real position, that of an event on the first frame.
  EXPECT_EQ(display->getAnimation()->getEventPosition("idle", "nothing"), -1.0f);
  EXPECT_EQ(display->getAnimation()->getEventPosition("nobody", "mark"), -1.0f);
  // The data says duration 25, but the animation is 24 frames long, which is 1 s at 24 fps.
  EXPECT_FLOAT_EQ(display->getAnimationDuration("idle"), 1.0f);
  EXPECT_EQ(display->getAnimationDuration("nobody"), 0.0f);
}

TEST_F(DisplayTest, FollowBoneKeepsItsTargetOnTheBone) {
  VxArmatureDisplay* display = build();
  display->setPosition(100, 100);
  vx::Node* holder = vx::Node::create();
  // A parent at (50, 0) makes a missing conversion into the parent's space show as an error of 50
  // in x.
  holder->setPosition(50, 0);
  scene->addChild(holder);
  vx::Node* follower = vx::Node::create();
  vx::Node* stray = vx::Node::create();
  holder->addChild(follower);
  holder->addChild(stray);
  follower->runAction(DBFollowBone::create(1.0f, display, "hand"));
  stray->runAction(DBFollowBone::create(1.0f, display, "nobody"));
  director->mainLoop(0.0f);
  EXPECT_EQ(follower->getPosition(), vx::Vec2(80, 140)) << "bone (30, 40) + display (100, 100) - holder (50, 0)";
  // Here the display moves and the bone stays put within it, yet the target has to follow: 30 +
  // 200 - 50 = 180 in x, 40 + 100 - 0 = 140 in y.
  display->setPosition(200, 100);
  director->mainLoop(1.0f / 60);
  EXPECT_EQ(follower->getPosition(), vx::Vec2(180, 140));
  EXPECT_EQ(stray->getPosition(), vx::Vec2(0, 0)) << "an unknown bone never moves its target";
}

TEST_F(DisplayTest, AnimateActionPlaysForItsDurationAndStops) {
  VxArmatureDisplay* display = build();
  // "idle" loops without end and one pass takes 1 s, so a stop after 0.5 s can only come from the
  // action.
  display->runAction(DBAnimate::create(0.5f, "idle"));
  // The zero-length frame starts the action; the 0.6 s below then carries it past its 0.5 s.
  director->mainLoop(0.0f);
  EXPECT_EQ(display->getAnimation()->getLastAnimationName(), "idle");
  EXPECT_TRUE(display->getAnimation()->isPlaying());
  director->mainLoop(0.6f);
  director->mainLoop(0.0f);
  EXPECT_FALSE(display->getAnimation()->isPlaying()) << "stopped with the action";
  vx::Node* plain = vx::Node::create();
  scene->addChild(plain);
  plain->runAction(DBAnimate::create(0.1f, "idle"));  // not a display: nothing happens
  director->mainLoop(0.2f);
}

TEST_F(DisplayTest, ShadersApplyByNameAndBlendModesAreForced) {
  VxArmatureDisplay* display = build();
  auto* body = static_cast<VxSlot*>(display->getSlot("body"));
  vx::Sprite* sprite = static_cast<vx::Sprite*>(body->getDisplayNode());
  vx::GLProgramState* before = sprite->getGLProgramState();
  display->applyShader("Nowhere");
  // A lookup that fails leaves the sprite's program as it was, while the slot still remembers the
  // requested name.
  EXPECT_EQ(sprite->getGLProgramState(), before) << "an unknown name changes nothing";
  EXPECT_EQ(body->getShaderName(), "Nowhere") << "but is kept";
  // Registered as "ShaderGray" but applied as "Gray": the display puts "Shader" in front of the
  // name it looks up.
  vx::GLProgramCache::getInstance()->addGLProgram(
      vx::GLProgram::createWithByteArrays(vx::GLProgram::POSITION_TEXTURE_COLOR_VERT,
                                          vx::GLProgram::POSITION_TEXTURE_COLOR_FRAG),
      "ShaderGray");
  display->applyShader("Gray");
  ASSERT_NE(sprite->getGLProgramState(), nullptr);
  EXPECT_EQ(sprite->getGLProgramState()->getGLProgram(), vx::GLProgramCache::getInstance()->getGLProgram("ShaderGray"));

  // The streaks exist only while an animation asks for them, so "slash" has to be running before
  // their blend mode can be checked.
  display->getAnimation()->play("slash", 0);
  director->mainLoop(1.0f / 60);
  ASSERT_EQ(display->getMotionStreaks().size(), 2u);
  // 1 is the additive mode, and it reaches the streaks as well as the slots.
  display->forceBlendMode(1);
  EXPECT_EQ(body->getBlendMode(), BlendMode::Add);
  EXPECT_EQ(display->getMotionStreaks()[0]->getBlendFunc(), (vx::BlendFunc{vx::gl::SRC_ALPHA, vx::gl::ONE}));
  // 0 goes back to ordinary alpha blending. This check reads the second streak, where the one
  // above read the first.
  display->forceBlendMode(0);
  EXPECT_EQ(display->getMotionStreaks()[1]->getBlendFunc(), (vx::BlendFunc{vx::gl::SRC_ALPHA, vx::gl::ONE_MINUS_SRC_ALPHA}));
}

}  // namespace
