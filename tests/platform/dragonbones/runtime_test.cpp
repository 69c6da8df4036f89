// The runtime stand-in on its own: the pools (and a worker's private
// objects), ownership through the data tree, the factory's reader choice,
// and armatures built from hand-made data - transforms down the bone tree,
// animation sampling, play times and the events of each step.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/dragonbones/animation.h"
#include "platform/dragonbones/armature.h"
#include "platform/dragonbones/base_factory.h"
#include "platform/dragonbones/bone.h"
#include "platform/dragonbones/log.h"
#include "platform/dragonbones/slot.h"
#include "tests/platform/dragonbones/test_factory.h"

namespace {

using namespace dragonBones;

using dbtest::g_image;
using dbtest::TestFactory;
using dbtest::TestSlot;

// The frame comes from the pool, so what isn't set here keeps its cleared value. Position and
// duration are in seconds: at 10 frames per second, frame 2 starts at 0.2. The frame has no owner
// until it is put in the frame list of an animation or timeline.
template <class Frame>
Frame* frameAt(float position, float duration) {
  Frame* frame = BaseObject::borrowObject<Frame>();
  frame->position = position;
  frame->duration = duration;
  return frame;
}

// Armature "a" at 10 frames per second: bone "root" (x 10, turned a
// quarter), bone "arm" (x 5) under it, slot "s" on "arm" with two displays;
// animation "swing" of 4 frames: the arm moves x +2 from frame 2, the
// slot shows display 1 from frame 2, an event "hit" at frame 1.
DragonBonesData* makeData() {
  auto* data = BaseObject::borrowObject<DragonBonesData>();
  data->name = "d";
  auto* arm = BaseObject::borrowObject<ArmatureData>();
  arm->name = "a";
  arm->frameRate = 10;
  auto* root = BaseObject::borrowObject<BoneData>();
  root->name = "root";
  root->transform.x = 10;
  // Equal skews turn the bone without shearing it. A quarter turn sends the child's x axis along
  // the armature's y axis, which is why the later tests read the arm's movement from global.y.
  root->transform.skewX = root->transform.skewY = PI / 2;
  auto* child = BaseObject::borrowObject<BoneData>();
  child->name = "arm";
  child->transform.x = 5;
  // The parent is named before it has been added, so addBone has to hold the link open until
  // "root" arrives in the next call.
  EXPECT_TRUE(arm->addBone(child, "root")) << "a child may come before its parent";
  EXPECT_TRUE(arm->addBone(root, ""));
  auto* slot = BaseObject::borrowObject<SlotData>();
  slot->name = "s";
  // A plain pointer to bone data that the armature owns. The slot data doesn't own its parent.
  slot->parent = child;
  arm->addSlot(slot);
  auto* set = BaseObject::borrowObject<SlotDisplayDataSet>();
  set->slot = slot;
  set->displays = {BaseObject::borrowObject<DisplayData>(), BaseObject::borrowObject<DisplayData>()};
  auto* skin = BaseObject::borrowObject<SkinData>();
  skin->addSlot(set);
  arm->addSkin(skin);

  auto* anim = BaseObject::borrowObject<AnimationData>();
  anim->name = "swing";
  anim->frameCount = 4;
  // 4 frames at 10 per second make 0.4 s. The frame durations below have to add up to the same
  // length: 0.1 + 0.3 here, 0.2 + 0.2 in both timelines.
  anim->duration = 0.4f;
  auto* quiet = frameAt<AnimationFrameData>(0.0f, 0.1f);
  auto* hit = frameAt<AnimationFrameData>(0.1f, 0.3f);
  auto* event = BaseObject::borrowObject<EventData>();
  event->name = "hit";
  hit->events.push_back(event);
  // The list has one entry per animation frame and one for the end, 5 for 4 frames, so a frame
  // number indexes it directly. An entry repeats the pointer of the frame that covers it: index 0
  // is quiet, 1 to 4 are hit.
  anim->frames = {quiet, hit, hit, hit, hit};
  auto* bones = BaseObject::borrowObject<BoneTimelineData>();
  bones->bone = child;
  auto* still = frameAt<BoneFrameData>(0.0f, 0.2f);
  // The frame holds its value until the next one starts. With a linear blend the arm would already
  // have moved 1.5 of its 2 units at frame 1.5, and the sampling test would read y 6.5 where it
  // expects 5.
  still->tweenEasing = NO_TWEEN;
  auto* moved = frameAt<BoneFrameData>(0.2f, 0.2f);
  moved->tweenEasing = NO_TWEEN;
  moved->transform.x = 2;
  // The frames link in a ring, so the last one leads back to the first when the animation loops.
  still->next = moved;
  moved->next = still;
  bones->frames = {still, still, moved, moved, moved};
  anim->addBoneTimeline(bones);
  auto* slots = BaseObject::borrowObject<SlotTimelineData>();
  slots->slot = slot;
  auto* first = frameAt<SlotFrameData>(0.0f, 0.2f);
  first->tweenEasing = NO_TWEEN;
  auto* second = frameAt<SlotFrameData>(0.2f, 0.2f);
  second->tweenEasing = NO_TWEEN;
  second->displayIndex = 1;
  first->next = second;
  second->next = first;
  slots->frames = {first, first, second, second, second};
  anim->addSlotTimeline(slots);
  arm->addAnimation(anim);
  // From here the data owns the whole tree, and returning it to the pool returns everything
  // borrowed above. Until this call nothing ties the armature to the data.
  data->addArmature(arm);
  return data;
}

TEST(PoolTest, ReturnedObjectsAreClearedAndReused) {
  // The pools are static and outlive a test, so the exact counts below need an empty start.
  BaseObject::clearPool(BoneData::getTypeIndex());
  BoneData* bone = BaseObject::borrowObject<BoneData>();
  bone->name = "x";
  // The name and the flag are both moved off their cleared values. Otherwise the checks on the
  // reused object would pass even if nothing had been cleared.
  bone->inheritRotation = false;
  bone->returnToPool();
  EXPECT_EQ(BaseObject::pooledCount(BoneData::getTypeIndex()), 1u);
  BoneData* again = BaseObject::borrowObject<BoneData>();
  EXPECT_EQ(again, bone);
  EXPECT_TRUE(again->name.empty());
  EXPECT_TRUE(again->inheritRotation);
  EXPECT_EQ(BaseObject::pooledCount(BoneData::getTypeIndex()), 0u);
  again->returnToPool();
  // Lowering the limit also trims what is already pooled: the bone returned just above is dropped
  // and the count goes from 1 to 0.
  BaseObject::setMaxCount(BoneData::getTypeIndex(), 0);
  EXPECT_EQ(BaseObject::pooledCount(BoneData::getTypeIndex()), 0u);
  BaseObject::borrowObject<BoneData>()->returnToPool();
  EXPECT_EQ(BaseObject::pooledCount(BoneData::getTypeIndex()), 0u) << "a full pool deletes";
  // The limit is shared state as well. Left at 0, it would make the tree test below find no pooled
  // bones where it expects 2.
  BaseObject::setMaxCount(BoneData::getTypeIndex(), 1000);
  // The type index selects the pool, so two types sharing one would be handed each other's
  // objects.
  EXPECT_NE(BoneData::getTypeIndex(), SlotData::getTypeIndex());
}

TEST(PoolTest, APrivateScopeNeitherTakesFromNorGivesToThePools) {
  // This makes sure the shared pool holds at least one object. With an empty pool a borrow
  // couldn't lower the count, and the check inside the scope would prove nothing.
  BaseObject::borrowObject<SlotData>()->returnToPool();
  const size_t pooled = BaseObject::pooledCount(SlotData::getTypeIndex());
  ASSERT_GT(pooled, 0u);
  {
    // Private borrowing lasts as long as this object lives. The slot is borrowed and returned
    // inside the block, so neither step touches the shared pool.
    BaseObject::PrivateScope scope;
    EXPECT_TRUE(BaseObject::isPrivateThread());
    SlotData* slot = BaseObject::borrowObject<SlotData>();
    EXPECT_EQ(BaseObject::pooledCount(SlotData::getTypeIndex()), pooled);
    slot->returnToPool();
    EXPECT_EQ(BaseObject::pooledCount(SlotData::getTypeIndex()), pooled);
  }
  EXPECT_FALSE(BaseObject::isPrivateThread());
}

TEST(PoolTest, ReturningTheDataReturnsTheWholeTree) {
  BaseObject::clearPool();
  DragonBonesData* data = makeData();
  data->returnToPool();
  EXPECT_EQ(BaseObject::pooledCount(BoneData::getTypeIndex()), 2u);
  // The bone timeline lists its 2 frames through 5 pointers. The return has to skip the repeats,
  // because a frame pooled twice would later be handed to two borrowers at once.
  EXPECT_EQ(BaseObject::pooledCount(BoneFrameData::getTypeIndex()), 2u) << "each distinct frame once";
  EXPECT_EQ(BaseObject::pooledCount(AnimationFrameData::getTypeIndex()), 2u);
  EXPECT_EQ(BaseObject::pooledCount(EventData::getTypeIndex()), 1u);
  EXPECT_EQ(BaseObject::pooledCount(DisplayData::getTypeIndex()), 2u);
}

TEST(FactoryTest, TheFormatPicksTheReaderExactly) {
  TestFactory factory;
  EXPECT_EQ(factory._getParser(".json"), &BaseFactory::_defaultJsonDataParser);
  // The match is on the whole string: a different case, a lost dot, a trailing space or an empty
  // format finds no reader.
  for (const char* format : {".JSON", "json", ".xml ", "", ".dbbin"}) EXPECT_EQ(factory._getParser(format), nullptr) << format;
  const std::string text = "{}";
  // Null comes back for two reasons here: ".json" has a reader that yields no data, while ".txt"
  // has no reader at all.
  EXPECT_EQ(factory.parseDragonBonesData(text.c_str(), text.size(), "x", 1.0f, ".json"), nullptr) << "a stub";
  EXPECT_EQ(factory.parseDragonBonesData(text.c_str(), text.size(), "x", 1.0f, ".txt"), nullptr);
  EXPECT_EQ(factory.parseTextureAtlasData(text.c_str(), text.size(), nullptr, "x", 1.0f, ".json"), nullptr);
}

TEST(ArmatureTest, BonesFollowTheirParentsAndUseCountsFollowArmatures) {
  TestFactory factory;
  DragonBonesData* data = makeData();
  ASSERT_TRUE(factory.addDragonBonesData(data));
  // The second call passes the very same data. It is refused because the name is taken, and the
  // data stays with the factory from the first call.
  EXPECT_FALSE(factory.addDragonBonesData(data)) << "a name is held once";
  EXPECT_EQ(factory.buildArmature("a", "missing"), nullptr);
  // Without a data name the factory searches the data it holds. The line above shows that a name
  // it doesn't hold gives null and no such search.
  Armature* armature = factory.buildArmature("a");
  ASSERT_NE(armature, nullptr);
  EXPECT_EQ(data->useCount, 1);
  ASSERT_EQ(armature->getBones().size(), 2u);
  // makeData added the arm first, so this order comes from sorting. With parents first, one pass
  // down the list finds a parent's global transform ready before its children need it.
  EXPECT_EQ(armature->getBones()[0]->name, "root") << "parents first";
  const Bone& arm = *armature->getBone("arm");
  EXPECT_EQ(arm.getParent(), armature->getBone("root"));
  // x 5 along a quarter-turned parent at (10, 0): (10, 5).
  EXPECT_NEAR(arm.global.x, 10.0f, 1e-4);
  // No time has been advanced yet, so the build itself has already computed the global transforms.
  EXPECT_NEAR(arm.global.y, 5.0f, 1e-4);
  // The slot hangs on "arm", not on "root", so contains has to look through the bones below as
  // well.
  EXPECT_TRUE(armature->getBone("root")->contains(armature->getSlot("s")));
  // Disposing gives back the armature's use of the data. The armature and the references taken
  // from it, such as arm, must not be used after this.
  armature->dispose();
  EXPECT_EQ(data->useCount, 0);
  EXPECT_TRUE(factory.display.cleared) << "the display is told";
}

TEST(ArmatureTest, AnimationsSampleFramesAndReportEveryStep) {
  TestFactory factory;
  factory.addDragonBonesData(makeData());
  Armature* armature = factory.buildArmature("a", "d");
  Animation& animation = *armature->getAnimation();
  Slot& slot = *armature->getSlot("s");
  EXPECT_EQ(animation.play("none"), nullptr);
  // Two plays of 0.4 s end at 0.8 s. The three steps below reach 0.15, 0.25 and 0.85 s.
  AnimationState* state = animation.play("swing", 2);
  ASSERT_NE(state, nullptr);
  armature->advanceTime(0.15f);
  EXPECT_EQ(slot.getDisplayIndex(), 0);
  EXPECT_NEAR(armature->getBone("arm")->global.y, 5.0f, 1e-4);
  armature->advanceTime(0.1f);  // frame 2.5
  EXPECT_EQ(slot.getDisplayIndex(), 1);
  EXPECT_NEAR(armature->getBone("arm")->global.y, 7.0f, 1e-4) << "x +2 along the turned parent";
  // This single step runs from 0.25 to 0.85 s. It has to report everything it passes, in order:
  // the end of loop 1, "hit" again at 0.5 s, the end of loop 2 and then the completion.
  armature->advanceTime(0.6f);  // past both loops
  EXPECT_TRUE(animation.isCompleted());
  EXPECT_FALSE(animation.isPlaying());
  const std::vector<std::string> expected = {"start:swing", "frameEvent:hit", "loopComplete:swing", "frameEvent:hit",
                                             "loopComplete:swing", "complete:swing"};
  EXPECT_EQ(factory.display.events, expected);
  EXPECT_FLOAT_EQ(animation.getEventPosition("swing", "hit"), 0.1f);
  // -1 marks an event the animation doesn't have. 0 couldn't serve, as it is a valid position.
  EXPECT_FLOAT_EQ(animation.getEventPosition("swing", "miss"), -1.0f);
  EXPECT_FLOAT_EQ(animation.getAnimationDuration("swing"), 0.4f);
  EXPECT_EQ(animation.getAnimationNames(), std::vector<std::string>{"swing"});

  factory.display.events.clear();
  // Frame 3 is 0.3 s, inside the slot's second frame, so display 1 shows. The full second advanced
  // next must not move a stopped animation.
  ASSERT_NE(animation.gotoAndStopByFrame("swing", 3), nullptr);
  armature->advanceTime(1.0f);
  EXPECT_EQ(slot.getDisplayIndex(), 1);
  EXPECT_FALSE(animation.isPlaying());
  animation.play();  // the stopped state again
  armature->advanceTime(0.05f);
  EXPECT_TRUE(animation.isPlaying());
  EXPECT_EQ(animation.getLastAnimationName(), "swing");
  armature->dispose();
}

TEST(ArmatureTest, TimesAndSpeedsPastWhatTheLoopCountHoldsPlayOn) {
  // A script's time or speed, or a file's scale, may be any float: an
  // animation that loops for ever (0 plays) runs past 2^32 loops.
  TestFactory factory;
  factory.addDragonBonesData(makeData());
  Armature* armature = factory.buildArmature("a", "d");
  Animation& animation = *armature->getAnimation();
  // 1e12 s over 0.4 s is 2.5e12 loops, far more than the roughly 4.3e9 an unsigned holds. The
  // count has to stop at its maximum, since converting a float that is out of range to an integer
  // is undefined in C++.
  AnimationState* state = animation.gotoAndPlayByTime("swing", 1e12f, 0);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->getCurrentPlayTimes(), std::numeric_limits<unsigned>::max());
  armature->advanceTime(0.1f);
  EXPECT_TRUE(animation.isPlaying());
  // A step of 0.1 s now advances the animation by about 1e29 s. The count is already at its
  // maximum and has to stay there without wrapping to a small number.
  animation.timeScale = 1e30f;
  armature->advanceTime(0.1f);
  armature->advanceTime(0.1f);
  EXPECT_TRUE(animation.isPlaying());
  EXPECT_EQ(state->getCurrentPlayTimes(), std::numeric_limits<unsigned>::max());
  armature->dispose();
}

}  // namespace

namespace {

// The type is left at its cleared value, which the nesting helpers below treat as an image.
DisplayData* namedDisplay(const std::string& name) {
  auto* display = BaseObject::borrowObject<DisplayData>();
  display->name = name;
  return display;
}

// Armature `name` with slots "s" and "t" (slot name -> its displays' names)
// and one animation of one frame.
ArmatureData* makeCostume(const std::string& name, const std::vector<std::string>& sDisplays,
                          const std::vector<std::string>& tDisplays, const std::string& animationName) {
  // No bones are added and the slots get no parent: the replacement tests need just slots,
  // displays and an animation.
  auto* arm = BaseObject::borrowObject<ArmatureData>();
  arm->name = name;
  auto* skin = BaseObject::borrowObject<SkinData>();
  for (const auto& [slotName, names] : {std::make_pair("s", sDisplays), std::make_pair("t", tDisplays)}) {
    auto* slot = BaseObject::borrowObject<SlotData>();
    slot->name = slotName;
    arm->addSlot(slot);
    auto* set = BaseObject::borrowObject<SlotDisplayDataSet>();
    set->slot = slot;
    for (const std::string& displayName : names) set->displays.push_back(namedDisplay(displayName));
    skin->addSlot(set);
  }
  arm->addSkin(skin);
  auto* anim = BaseObject::borrowObject<AnimationData>();
  anim->name = animationName;
  anim->frameCount = 1;
  anim->duration = 0.1f;
  anim->frames = {frameAt<AnimationFrameData>(0.0f, 0.1f)};
  arm->addAnimation(anim);
  return arm;
}

// Data "c": "b" (s: x, y; t: z; animation "jump"), "b2" (s: x2; t: z2;
// animation "walk") and "b3" (animation "swing" of 0.1 s).
DragonBonesData* makeCostumes() {
  auto* data = BaseObject::borrowObject<DragonBonesData>();
  data->name = "c";
  data->addArmature(makeCostume("b", {"x", "y"}, {"z"}, "jump"));
  data->addArmature(makeCostume("b2", {"x2"}, {"z2"}, "walk"));
  // This "swing" shares its name with the one in makeData but lasts 0.1 s, not 0.4 s, so the
  // duration tells which of the two an armature holds.
  data->addArmature(makeCostume("b3", {"x3"}, {"z3"}, "swing"));
  return data;
}

// Gives "-" when the slot shows nothing, for instance when its index lies past its list.
std::string shown(const Slot& slot) {
  const DisplayData* data = slot.getDisplayData();
  return data == nullptr ? "-" : data->name;
}

// The names of the data each display-list entry shows.
std::string listed(const Slot& slot) {
  std::string out;
  // The display list sets the length. The replaced data and the set's own data may each be
  // shorter, so both are checked before they are indexed.
  for (size_t i = 0; i < slot.getDisplayList().size(); ++i) {
    // A replacement wins over the set's own data at the same index. With x and y in the set and y
    // replaced by x2, entry 0 falls back to x and entry 1 gives "x,x2".
    const DisplayData* data = i < slot.getReplacedDisplayData().size() ? slot.getReplacedDisplayData()[i] : nullptr;
    if (data == nullptr && i < slot.getDisplayDataSet()->displays.size()) data = slot.getDisplayDataSet()->displays[i];
    out += (out.empty() ? "" : ",") + (data == nullptr ? std::string("-") : data->name);
  }
  return out;
}

TEST(ReplaceTest, SlotDisplaysAndListsComeFromTheNamedSet) {
  TestFactory factory;
  factory.addDragonBonesData(makeCostumes());
  Armature* armature = factory.buildArmature("b", "c");
  ASSERT_NE(armature, nullptr);
  Slot& s = *armature->getSlot("s");
  s.setDisplayIndex(1);
  // A step of no time lets the slot take up its new index without moving the animation.
  armature->advanceTime(0.0f);
  ASSERT_EQ(shown(s), "y");
  // The index stays 1 across the replacement, so it can't show that the image was set again. This
  // counter can.
  const int framesBefore = static_cast<TestSlot&>(s).frames;

  EXPECT_TRUE(factory.replaceSlotDisplay("c", "b2", "s", "x2", &s)) << "-1: the shown index";
  EXPECT_EQ(listed(s), "x,x2");
  EXPECT_EQ(shown(s), "x2");
  EXPECT_EQ(s.getDisplayIndex(), 1) << "the slot keeps its index";
  EXPECT_GT(static_cast<TestSlot&>(s).frames, framesBefore) << "the image is refreshed";
  // An empty data name searches the data sets held, and the source slot "t" needn't match the
  // target slot "s".
  EXPECT_TRUE(factory.replaceSlotDisplay("", "b2", "t", "z2", &s, 0)) << "any set, any data set";
  EXPECT_EQ(listed(s), "z2,x2");
  EXPECT_TRUE(factory.replaceSlotDisplay("c", "b", "s", "y", &s, 2)) << "one past the end appends";
  EXPECT_EQ(listed(s), "z2,x2,y");

  // Nothing found, or nothing to change: false and the list stays.
  struct Bad {
    const char* data;
    const char* armature;
    const char* slot;
    const char* display;
    bool nullSlot;
    int index;
  };
  // Each row breaks one argument: the target slot, a name, or the index. The list has 3 entries,
  // so 3 would still append and 4 is the first index too far; -1 means the shown index, so -2 is
  // the first one too low.
  const Bad bad[] = {
      {"c", "b2", "s", "x2", true, -1},  {"nobody", "b2", "s", "x2", false, -1}, {"c", "nobody", "s", "x2", false, -1},
      {"c", "b2", "nobody", "x2", false, -1}, {"c", "b2", "s", "nobody", false, -1}, {"c", "b2", "s", "x2", false, -2},
      {"c", "b2", "s", "x2", false, 4},  {"c", "", "s", "x2", false, -1},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(factory.replaceSlotDisplay(b.data, b.armature, b.slot, b.display, b.nullSlot ? nullptr : &s, b.index))
        << b.data << "/" << b.armature << "/" << b.slot << "/" << b.display << " at " << b.index;
    EXPECT_EQ(listed(s), "z2,x2,y");
  }

  EXPECT_TRUE(factory.replaceSlotDisplayList("c", "b2", "s", &s));
  EXPECT_EQ(listed(s), "x2") << "the list is the set's, no longer";
  // Replacing the list doesn't move the index. It stays 1 while the new list has one entry, so
  // nothing shows until the index is set to 0.
  EXPECT_EQ(shown(s), "-") << "index 1 is past the new list";
  s.setDisplayIndex(0);
  armature->advanceTime(0.0f);
  EXPECT_EQ(shown(s), "x2");
  EXPECT_FALSE(factory.replaceSlotDisplayList("c", "b2", "nobody", &s));
  EXPECT_FALSE(factory.replaceSlotDisplayList("c", "b2", "s", nullptr));
  EXPECT_EQ(listed(s), "x2");
  armature->dispose();
}

TEST(ReplaceTest, ArmatureReplacementsSkipTheIgnoredSlots) {
  TestFactory factory;
  factory.addDragonBonesData(makeCostumes());
  Armature* armature = factory.buildArmature("b", "c");
  Slot& s = *armature->getSlot("s");
  Slot& t = *armature->getSlot("t");

  EXPECT_TRUE(factory.replaceArmatureSlot(armature, "t", "b2", "c"));
  EXPECT_EQ(listed(t), "z2");
  EXPECT_EQ(listed(s), "x,y") << "only the named slot";
  EXPECT_FALSE(factory.replaceArmatureSlot(armature, "nobody", "b2", "c"));
  EXPECT_FALSE(factory.replaceArmatureSlot(armature, "s", "nobody", "c"));
  EXPECT_FALSE(factory.replaceArmatureSlot(nullptr, "s", "b2", "c"));
  // Puts the slot's own list back, so that the ignored slot below can be told apart from a
  // replaced one.
  EXPECT_TRUE(factory.replaceArmatureSlot(armature, "t", "b", "c"));
  EXPECT_EQ(listed(t), "z");

  // A name that matches no slot is allowed and has no effect.
  factory.setIgnoreSlotsWhenReplacing({"t", "not a slot"});
  EXPECT_TRUE(factory.replaceArmatureDisplay(armature, "b2", "c"));
  EXPECT_EQ(listed(s), "x2");
  EXPECT_EQ(listed(t), "z") << "ignored";
  EXPECT_TRUE(factory.replaceArmatureSlot(armature, "t", "b2", "c")) << "a slot asked for by name is not ignored";
  EXPECT_EQ(listed(t), "z2");

  factory.setIgnoreSlotsWhenReplacing({});
  // The empty data name is searched for, and a skin name that isn't found falls back to the
  // default skin without failing.
  EXPECT_TRUE(factory.replaceArmatureDisplay(armature, "b", "", "no such skin")) << "the default skin";
  EXPECT_EQ(listed(s), "x,y");
  EXPECT_EQ(listed(t), "z");
  EXPECT_FALSE(factory.replaceArmatureDisplay(armature, "nobody"));
  EXPECT_FALSE(factory.replaceArmatureDisplay(nullptr, "b2"));
  EXPECT_EQ(listed(s), "x,y");
  armature->dispose();
}

TEST(ReplaceTest, CopiedAnimationsReplaceOrJoinAndKeepTheirDataInUse) {
  TestFactory factory;
  DragonBonesData* costumes = makeCostumes();
  DragonBonesData* rig = makeData();  // armature "a", animation "swing"
  factory.addDragonBonesData(costumes);
  factory.addDragonBonesData(rig);
  Armature* armature = factory.buildArmature("b", "c");
  Animation& animation = *armature->getAnimation();
  // Starts a state on "jump", so that the copy below has a running animation to drop.
  ASSERT_NE(animation.play("jump"), nullptr);

  EXPECT_TRUE(factory.copyAnimationsToArmature(armature, "b2", "", "c"));
  EXPECT_EQ(animation.getAnimationNames(), (std::vector<std::string>{"walk"}));
  EXPECT_EQ(animation.getLastAnimationState(), nullptr) << "the state of a dropped animation ends";
  // With no state left, play without a name starts the default animation, which came over with the
  // copy.
  ASSERT_NE(animation.play(), nullptr);
  EXPECT_EQ(animation.getLastAnimationName(), "walk") << "the copied default";

  // The last argument false joins the animations to the armature's own; left out, it replaces
  // them. The names come back in alphabetical order, not in the order they were added.
  EXPECT_TRUE(factory.copyAnimationsToArmature(armature, "b", "", "c", false));
  EXPECT_EQ(animation.getAnimationNames(), (std::vector<std::string>{"jump", "walk"}));
  EXPECT_EQ(animation.getLastAnimationName(), "walk") << "a state whose animation stays plays on";
  // The reset drops the current state. Without it, play would take up "walk" again and say nothing
  // about the default.
  animation.reset();
  animation.play();
  EXPECT_EQ(animation.getLastAnimationName(), "walk") << "the own default stays when joining";

  const int before = rig->useCount;
  EXPECT_TRUE(factory.copyAnimationsToArmature(armature, "a", "", "", false)) << "searched in every data set";
  EXPECT_EQ(animation.getAnimationNames(), (std::vector<std::string>{"jump", "swing", "walk"}));
  // The copied animations still belong to the rig's data, so the armature counts as a user of it
  // until it is disposed.
  EXPECT_EQ(rig->useCount, before + 1) << "the other data set stays in use";
  EXPECT_TRUE(factory.copyAnimationsToArmature(armature, "a", "", "d"));
  EXPECT_EQ(rig->useCount, before + 1) << "once per data set";

  EXPECT_FALSE(factory.copyAnimationsToArmature(armature, "nobody"));
  EXPECT_FALSE(factory.copyAnimationsToArmature(armature, "b2", "", "nobody"));
  EXPECT_FALSE(factory.copyAnimationsToArmature(nullptr, "b2"));
  EXPECT_EQ(animation.getAnimationNames(), (std::vector<std::string>{"swing"}));
  armature->dispose();
  EXPECT_EQ(rig->useCount, before);

  // A name in both: joining keeps the armature's own, replacing takes the other's.
  Armature* swinger = factory.buildArmature("a", "d");
  // b3's "swing" of 0.1 s meets the armature's own of 0.4 s. Joining leaves 0.4, and the replacing
  // copy after it gives 0.1.
  EXPECT_TRUE(factory.copyAnimationsToArmature(swinger, "b3", "", "c", false));
  EXPECT_FLOAT_EQ(swinger->getAnimation()->getAnimationDuration("swing"), 0.4f);
  EXPECT_TRUE(factory.copyAnimationsToArmature(swinger, "b3", "", "c"));
  EXPECT_FLOAT_EQ(swinger->getAnimation()->getAnimationDuration("swing"), 0.1f);
  swinger->dispose();
}

}  // namespace

namespace {

// Data "n" with one armature per entry: slot "s" shows the listed displays
// (a name after "@" is a child armature, any other an image), slot "t" an
// image; each armature has the one-frame animation "idle".
using Rigs = std::vector<std::pair<std::string, std::vector<std::string>>>;
DragonBonesData* makeNesting(const Rigs& rigs) {
  auto* data = BaseObject::borrowObject<DragonBonesData>();
  data->name = "n";
  for (const auto& [name, displays] : rigs) {
    ArmatureData* arm = makeCostume(name, displays, {"img"}, "idle");
    // makeCostume knows nothing of the "@" mark, so the marked displays are turned into armature
    // displays afterwards. The mark has to come off the name, because the name is what the child
    // is looked up by.
    for (DisplayData* display : arm->getDefaultSkin()->getSlot("s")->displays) {
      if (display->name[0] != '@') continue;
      display->name.erase(0, 1);
      display->type = DisplayType::Armature;
    }
    data->addArmature(arm);
  }
  return data;
}

// The armature with what slot "s" lists: a child armature as its own tree,
// an armature display left empty as "-", an image as "i".
std::string tree(const Armature& armature) {
  // Recurses into the children that were built. It ends because the factory leaves out any child
  // that would close a circle or nest too deep.
  std::string out = armature.getName() + "[";
  const Slot& s = *armature.getSlot("s");
  for (size_t i = 0; i < s.getDisplayList().size(); ++i) {
    const auto& [display, type] = s.getDisplayList()[i];
    out += i == 0 ? "" : ",";
    if (type != DisplayType::Armature) {
      out += "i";
    } else {
      // The display is an untyped entry, and the cast holds just because its type was checked
      // above. Null means the factory left the child out.
      out += display == nullptr ? "-" : tree(*static_cast<const Armature*>(display));
    }
  }
  return out + "]";
}

// The child armatures an armature shows, all the way down.
size_t descendants(const Armature& armature) {
  size_t n = 0;
  for (const Slot* slot : armature.getSlots()) {
    for (const auto& [display, type] : slot->getDisplayList()) {
      // Counts the child itself and everything below it. Displays left empty add nothing.
      if (type == DisplayType::Armature && display != nullptr) n += 1 + descendants(*static_cast<Armature*>(display));
    }
  }
  return n;
}

// A file may name an armature as its own child, directly or through
// others, nest them without end or multiply them: those children are left
// out, the first with a log line naming it, and the rest builds as the
// data says.
TEST(ArmatureTest, ChildArmaturesInACircleTooDeepOrTooManyAreLeftOut) {
  Rigs deep;  // d0 shows d1 ... d19: d16 is the last one built
  for (int i = 0; i < 20; ++i) deep.push_back({"d" + std::to_string(i), {"@d" + std::to_string(i + 1)}});
  std::string deepTree = "d16[-]";
  // Builds the expected text from the inside out: "d16[-]" becomes "d15[d16[-]]" and so on up to
  // d0, which makes 16 children below the root.
  for (int i = 15; i >= 0; --i) deepTree = "d" + std::to_string(i) + "[" + deepTree + "]";
  std::string deepChain;
  // The chain includes the refused armature, so it runs from d0 to d17, one name past the last one
  // built.
  for (int i = 0; i <= 17; ++i) deepChain += (i == 0 ? "\"d" : " > \"d") + std::to_string(i) + "\"";
  // The expected texts are written for a bound of 16. Changing it stops the compile here, before
  // any case can fail in a puzzling way.
  static_assert(BaseFactory::kMaxArmatureNesting == 16, "the tree above");
  // m shows 40 of m1, each of which shows 40 of m2: 1,640 children.
  Rigs many = {{"m", std::vector<std::string>(40, "@m1")}, {"m1", std::vector<std::string>(40, "@m2")}, {"m2", {}}};
  static_assert(BaseFactory::kMaxChildArmatures == 1024, "the count below");

  struct Case {
    const char* what;
    Rigs rigs;
    const char* build;
    std::string tree;     // empty: not compared
    size_t children;      // the child armatures built
    const char* refused;  // the armature the first line names, with the chain; empty: none
    std::string chain;
    size_t lines;
  };
  // What makes a circle is an armature found among its own ancestors, not one used twice: the
  // first case shows b in two places, each with its own c, and builds all 4 children without a log
  // line. A refused child leaves its display entry in place but empty, so the indexes of the
  // others don't shift.
  const Case cases[] = {
      {"nested twice, one child in two places", {{"a", {"@b", "x", "@b"}}, {"b", {"x", "@c"}}, {"c", {"x"}}}, "a",
       "a[b[i,c[i]],i,b[i,c[i]]]", 4, "", "", 0},
      {"its own child", {{"a", {"x", "@a"}}}, "a", "a[i,-]", 0, "a", "\"a\" > \"a\"", 1},
      {"a child of its child", {{"a", {"@b"}}, {"b", {"x", "@a"}}}, "a", "a[b[i,-]]", 1, "a",
       "\"a\" > \"b\" > \"a\"", 1},
      {"the same circle from its other end", {{"a", {"@b"}}, {"b", {"x", "@a"}}}, "b", "b[i,a[-]]", 1, "b",
       "\"b\" > \"a\" > \"b\"", 1},
      {"a circle below a well-formed parent", {{"p", {"@a", "@c"}}, {"a", {"@b"}}, {"b", {"@a"}}, {"c", {}}}, "p",
       "p[a[b[-]],c[]]", 3, "a", "\"p\" > \"a\" > \"b\" > \"a\"", 1},
      {"its own child twice: the first logged, the other counted", {{"a", {"@a", "x", "@a"}}}, "a", "a[-,i,-]", 0,
       "a", "\"a\" > \"a\"", 2},
      {"nested past the bound", deep, "d0", deepTree, 16, "d17", deepChain, 1},
      {"multiplied past the bound", many, "m", "", 1024, "m2", "\"m\" > \"m1\" > \"m2\"", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFactory factory;
    DragonBonesData* data = makeNesting(c.rigs);
    factory.addDragonBonesData(data);
    for (int again = 0; again < 2; ++again) {  // a refusal leaves nothing behind for the next build
      std::vector<std::string> logged;
      setLogSink([&](const std::string& line) { logged.push_back(line); });
      Armature* armature = factory.buildArmature(c.build, "n");
      // The sink refers to logged, so it is removed before that goes out of scope. It also has to
      // come before the first ASSERT, which would leave the function with the sink still set.
      setLogSink(nullptr);
      ASSERT_NE(armature, nullptr);
      if (!c.tree.empty()) {
        EXPECT_EQ(tree(*armature), c.tree);
      }
      EXPECT_EQ(descendants(*armature), c.children);
      ASSERT_NE(armature->getSlot("t"), nullptr);
      EXPECT_EQ(shown(*armature->getSlot("t")), "img") << "the rest of the armature builds";
      ASSERT_EQ(logged.size(), c.lines);
      if (c.lines != 0) {
        // rfind with position 0 tries just the start of the line, so a result of 0 means the line
        // begins with this text.
        EXPECT_EQ(logged[0].rfind(std::string("dragonBones: armature \"") + c.refused + "\" of \"n\"", 0), 0u)
            << logged[0];
        EXPECT_NE(logged[0].find("(" + c.chain + ")"), std::string::npos) << logged[0];
      }
      // With a second line, the first names the refused child and the second sums up under the
      // name of the armature being built. Further refusals add no lines, however many there are.
      if (c.lines == 2) {
        EXPECT_EQ(logged[1].rfind(std::string("dragonBones: armature \"") + c.build + "\" of \"n\" left out ", 0), 0u)
            << logged[1];
      }
      // Runs a step with the empty displays in place, so a child that was left out must not upset
      // the update.
      armature->advanceTime(0.1f);
      armature->dispose();
      EXPECT_EQ(data->useCount, 0) << "the children went with their parent";
    }
  }
}

TEST(ArmatureTest, ChildArmaturesPlayTheirDefaultAnimation) {
  TestFactory factory;
  factory.addDragonBonesData(makeNesting({{"a", {"@b"}}, {"b", {"x"}}}));
  Armature* armature = factory.buildArmature("a", "n");
  ASSERT_NE(armature, nullptr);
  // Nothing here calls play on the child: building the parent is what starts the child's default
  // animation.
  Armature* child = armature->getSlot("s")->getChildArmature();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->getName(), "b");
  EXPECT_EQ(child->getAnimation()->getLastAnimationName(), "idle");
  EXPECT_TRUE(child->getAnimation()->isPlaying());
  // Disposing the parent takes the child with it, so child must not be used or disposed after
  // this.
  armature->dispose();
}

}  // namespace
