// The engine-bound factory: the reader chosen by the file's extension, the
// synchronous loads, atlas textures (cached, asynchronous, synchronous),
// armature displays that drive themselves, late textures, use counts and
// the release of unused data.
#include <gtest/gtest.h>

#include "app/custom/dragonbones/vx_armature_display.h"
#include "app/custom/dragonbones/vx_slot.h"
#include "app/custom/dragonbones/vx_texture_data.h"
#include "platform/dragonbones/animation.h"
#include "platform/dragonbones/armature.h"
#include "platform/dragonbones/bone.h"
#include "platform/engine/event_dispatcher.h"
#include "platform/engine/texture2d.h"
#include "tests/app/custom/dragonbones/factory_fixture.h"

namespace {

using namespace dragonBones;
using dbtest::FactoryTest;

// The cast is unchecked; it holds because the factory under test builds its slots as VxSlot.
VxSlot* slotOf(VxArmatureDisplay* display, const char* name) {
  return static_cast<VxSlot*>(display->getArmature()->getSlot(name));
}

TEST_F(FactoryTest, TheExtensionPicksTheReaderExactly) {
  // Each file gets the same valid XML, so the name alone decides. The rows cover another
  // extension, a different case, a longer extension that begins with "xml", no extension, and a
  // dot that belongs to the directory and not to the file.
  struct Case {
    const char* file;
    bool loads;
  } cases[] = {{"rig.xml", true}, {"rig.json", false}, {"rig.XML", false}, {"rig.xmlx", false}, {"rig", false},
               {"dir.xml/rig", false}};
  for (const Case& c : cases) {
    write(c.file, dbtest::kRigXml);
    // Registered under the file's own name, so no case is answered from data that an earlier one
    // loaded.
    DragonBonesData* data = factory->loadDragonBonesData(path(c.file), c.file);
    EXPECT_EQ(data != nullptr, c.loads) << c.file;
  }
  EXPECT_EQ(factory->_getParser(".bin"), BaseFactory::_defaultBinDataParser);
  // Without this check the comparison above would also pass if both sides were null.
  EXPECT_NE(factory->_getParser(".bin"), nullptr);
  EXPECT_EQ(factory->_getParser(".BIN"), nullptr);
  EXPECT_EQ(factory->loadDragonBonesData(path("missing.xml"), "m"), nullptr);
  // A file that exists but holds nothing must fail like a missing one.
  write("empty.xml", "");
  EXPECT_EQ(factory->loadDragonBonesData(path("empty.xml"), "e"), nullptr);
}

TEST_F(FactoryTest, SynchronousLoadsRegisterOnceAndScaleByTheContentScale) {
  writeRig();
  // Set before loading, because the scale goes into the data as it is read: 1 / 2 = 0.5, which
  // turns the bone's x of 10 into 5.
  director->setContentScaleFactor(2.0f);
  DragonBonesData* data = factory->loadDragonBonesData(path("skeleton.xml"), "rig");
  ASSERT_NE(data, nullptr);
  EXPECT_FLOAT_EQ(data->getArmature("hero")->scale, 0.5f);
  EXPECT_FLOAT_EQ(data->getArmature("hero")->getBone("arm")->transform.x, 5.0f);
  // The path does not exist, so the answer can only come from the data already held under "rig".
  EXPECT_EQ(factory->loadDragonBonesData(path("missing.xml"), "rig"), data) << "a held name answers at once";
  // With no name passed, the name inside the file is used, which is "rig" as well. A clash found
  // that way gives null, whereas asking for a held name outright returns its data.
  EXPECT_EQ(factory->loadDragonBonesData(path("skeleton.xml")), nullptr) << "the data's own name is taken";

  TextureAtlasData* atlas = factory->loadTextureAtlasData(path("texture.xml"), "rigAtlas", 0.0f, false);
  ASSERT_NE(atlas, nullptr);
  // The file names just "texture.png"; the loader puts the atlas's own directory in front.
  EXPECT_EQ(atlas->imagePath, path("texture.png"));
  // The content scale factor 2 set above scales the skeleton data but leaves the atlas at 1.
  EXPECT_FLOAT_EQ(atlas->scale, 1.0f) << "scale 0 keeps the atlas's own";
  EXPECT_NE(static_cast<VxTextureAtlasData*>(atlas)->getVxTexture(), nullptr) << "synchronous texture";
  // A held atlas name is answered without opening the file, just as for the skeleton data.
  EXPECT_EQ(factory->loadTextureAtlasData(path("missing.xml"), "rigAtlas"), atlas);
}

TEST_F(FactoryTest, AsyncTexturesComeWithTheEventAndCachedOnesAtOnce) {
  writeRig();
  int events = 0;
  vx::EventListenerCustom* listener =
      director->getEventDispatcher()->addCustomEventListener("DBTextureAtlasLoaded", [&](vx::EventCustom*) { ++events; });
  // Switched off on purpose: the event has to arrive all the same, and the dispatcher must be off
  // again afterwards.
  director->getEventDispatcher()->setEnabled(false);  // the factory enables it for its event
  // Without the last argument the texture loads asynchronously, so the atlas data is ready before
  // its image.
  auto* first = static_cast<VxTextureAtlasData*>(factory->loadTextureAtlasData(path("texture.xml"), "one"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getVxTexture(), nullptr) << "still loading";
  // The load is finished from within the main loop, so frames must run; the helper gives up after
  // a bound of wall-clock time.
  ASSERT_TRUE(runUntil([&] { return first->getVxTexture() != nullptr; }));
  EXPECT_EQ(events, 1);
  EXPECT_FALSE(director->getEventDispatcher()->isEnabled()) << "the dispatcher's state comes back";

  auto* second = static_cast<VxTextureAtlasData*>(factory->loadTextureAtlasData(path("texture.xml"), "two"));
  EXPECT_EQ(second->getVxTexture(), first->getVxTexture()) << "cached: at once";
  // A few more frames give an unwanted second event time to show up.
  for (int i = 0; i < 5; ++i) director->mainLoop(1.0f / 60);
  EXPECT_EQ(events, 1) << "no event for a cached texture";
  // The listener holds a reference to the local counter, so it must be gone before the test
  // returns. The dispatcher is switched back on for what follows.
  director->getEventDispatcher()->setEnabled(true);
  director->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(FactoryTest, DisplaysDriveTheirArmatureAndSampleTheAnimation) {
  writeRig();
  ASSERT_NE(factory->loadDragonBonesData(path("skeleton.xml"), "rig"), nullptr);
  ASSERT_NE(factory->loadTextureAtlasData(path("texture.xml"), "rig", 0.0f, false), nullptr);
  EXPECT_EQ(factory->buildArmatureDisplay("nobody", "rig"), nullptr);
  VxArmatureDisplay* display = factory->buildArmatureDisplay("hero", "rig");
  ASSERT_NE(display, nullptr);
  EXPECT_TRUE(display->drivesArmature());
  runScene()->addChild(display);  // scheduled updates run while the node is in the running scene
  std::vector<std::string> events;
  display->setEventCallback([&](EventObject* e) { events.push_back(e->type + ":" + e->name); });
  Armature* armature = display->getArmature();
  ASSERT_EQ(armature->getSlots().size(), 3u);
  EXPECT_EQ(slotOf(display, "body")->getDisplayNode()->getParent(), display) << "shown slots hang on the display";

  ASSERT_NE(armature->getAnimation()->play("run"), nullptr);
  // The data's duration 5 gives a length of four frames. "sound_hit" is found under the name "hit"
  // and begins at frame 2.
  EXPECT_EQ(armature->getAnimation()->getAnimationDuration("run"), 4.0f / 24);
  EXPECT_FLOAT_EQ(armature->getAnimation()->getEventPosition("run", "hit"), 2.0f / 24);
  // A zero-length frame applies the first pose. "run" has no timeline for "fx", which hides that
  // slot though it has a display.
  director->mainLoop(0.0f);
  EXPECT_EQ(slotOf(display, "fx")->getDisplayIndex(), -1) << "no timeline: hidden while run plays";
  EXPECT_EQ(slotOf(display, "hand")->getDisplayIndex(), 0);
  // Three and a half frames in: the second frame of "hand", the first of "arm".
  director->mainLoop(3.5f / 24);
  EXPECT_EQ(slotOf(display, "hand")->getDisplayIndex(), 1);
  // The file gives the bone x = 10 in both the skeleton and the frame. Frame values are read as
  // positions of their own; added to the setup pose they would give 20.
  EXPECT_FLOAT_EQ(armature->getBone("arm")->global.x, 10.0f) << "the first frame is the setup pose";
  // 3.5 + 2 = 5.5 frames is one pass of four plus 1.5 more. "step" on frame 0 has therefore fired
  // again, "hit" on frame 2 has not, and "hand" is back to its first texture.
  director->mainLoop(2.0f / 24);  // past the first loop's end
  const std::vector<std::string> expected = {"start:run", "frameEvent:step", "soundEvent:hit", "loopComplete:run",
                                             "frameEvent:step"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(slotOf(display, "hand")->getDisplayIndex(), 0);
  // Frame 4 is where the second key of "arm" sits, at the very end of the animation. The advance
  // by zero then applies the pose directly, without a frame of the main loop.
  armature->getAnimation()->gotoAndStopByFrame("run", 4);
  armature->advanceTime(0.0f);
  EXPECT_FLOAT_EQ(armature->getBone("arm")->global.x, 30.0f) << "the last frame: x 30 in the file";

  display->advanceTimeBySelf(false);
  events.clear();
  director->mainLoop(1.0f);
  EXPECT_TRUE(events.empty()) << "unscheduled";
  display->dispose();
}

TEST_F(FactoryTest, LateTexturesShowAfterTheEventAndTheNextUpdate) {
  writeRig();
  ASSERT_NE(factory->loadDragonBonesData(path("skeleton.xml"), "rig"), nullptr);
  auto* atlas = static_cast<VxTextureAtlasData*>(factory->loadTextureAtlasData(path("texture.xml"), "rig"));
  // The case needs a display built while the image is still loading, so the test stops here if the
  // texture is already present.
  ASSERT_EQ(atlas->getVxTexture(), nullptr);
  VxArmatureDisplay* display = factory->buildArmatureDisplay("hero", "rig");
  runScene()->addChild(display);
  VxSlot* body = slotOf(display, "body");
  EXPECT_TRUE(body->isWaitingTexture());
  // The sprite exists before its texture does, and the same sprite is checked again below: the
  // late texture goes into it and no new one takes its place.
  auto* sprite = static_cast<vx::Sprite*>(body->getDisplayNode());
  EXPECT_EQ(sprite->getTexture(), nullptr);
  ASSERT_TRUE(runUntil([&] { return atlas->getVxTexture() != nullptr; }));
  director->mainLoop(1.0f / 60);  // the update after the event
  EXPECT_FALSE(body->isWaitingTexture());
  EXPECT_EQ(sprite->getTexture(), atlas->getVxTexture());
  // Width 2 of a 4 wide image: the region is set along with the texture, not the whole image.
  EXPECT_FLOAT_EQ(sprite->getTextureRect().size.width, 2.0f);
  display->dispose();
}

TEST_F(FactoryTest, UseCountsDecideWhatDisposeUnusedReleases) {
  writeRig();
  DragonBonesData* data = factory->loadDragonBonesData(path("skeleton.xml"), "rig");
  ASSERT_NE(data, nullptr);
  TextureAtlasData* atlas = factory->loadTextureAtlasData(path("texture.xml"), "rig", 0.0f, false);
  ASSERT_NE(atlas, nullptr);
  // The first "rig" in the text is the name of the data, so this gives a second set that differs
  // in that name alone.
  write("other.xml", std::string(dbtest::kRigXml).replace(std::string(dbtest::kRigXml).find("rig"), 3, "other"));
  ASSERT_NE(factory->loadDragonBonesData(path("other.xml"), "other"), nullptr);

  VxArmatureDisplay* one = factory->buildArmatureDisplay("hero", "rig");
  VxArmatureDisplay* two = factory->buildArmatureDisplay("hero", "rig");
  // The data counts one use per armature built from it, the atlas one per sprite that shows it: 2
  // armatures with 3 slots each make 6.
  EXPECT_EQ(data->useCount, 2);
  // Three slots per armature, all showing textures of the atlas; "hand"
  // holds two of them and counts once.
  EXPECT_EQ(atlas->useCount, 6);

  factory->disposeUnused();
  EXPECT_EQ(factory->getDragonBonesData("other"), nullptr) << "no armature: released";
  EXPECT_EQ(factory->getDragonBonesData("rig"), data) << "living armatures keep it";
  EXPECT_NE(factory->getTextureAtlasData("rig"), nullptr);

  // Disposing one display returns its whole share at once, 1 of the data and 3 of the atlas. What
  // remains still keeps both from being released.
  one->dispose();
  EXPECT_EQ(data->useCount, 1);
  EXPECT_EQ(atlas->useCount, 3);
  factory->disposeUnused();
  EXPECT_EQ(factory->getDragonBonesData("rig"), data);

  two->dispose();
  EXPECT_EQ(data->useCount, 0);
  EXPECT_EQ(atlas->useCount, 0);
  // The counts are read before this call. Afterwards the factory no longer holds the objects, so
  // the last checks ask by name and do not touch the old pointers.
  factory->disposeUnused();
  EXPECT_EQ(factory->getDragonBonesData("rig"), nullptr);
  EXPECT_EQ(factory->getTextureAtlasData("rig"), nullptr);
}

TEST_F(FactoryTest, ASpriteOutlivingItsAtlasForgetsIt) {
  writeRig();
  ASSERT_NE(factory->loadDragonBonesData(path("skeleton.xml"), "rig"), nullptr);
  TextureAtlasData* atlas = factory->loadTextureAtlasData(path("texture.xml"), "rig", 0.0f, false);
  VxArmatureDisplay* display = factory->buildArmatureDisplay("hero", "rig");
  auto* sprite = static_cast<DBVxSprite*>(slotOf(display, "body")->getDisplayNode());
  EXPECT_NE(sprite->getCountedTexture(), nullptr);
  // Removal by name ignores the use count, unlike disposeUnused(). The atlas therefore has to make
  // its sprites forget it, or they would keep a pointer to an object that went back to the pool.
  factory->removeTextureAtlasData("rig");  // forced, while sprites still count it
  EXPECT_EQ(sprite->getCountedTexture(), nullptr);
  // The pooled atlas is not counted down by the sprites going.
  VxTextureAtlasData* reused = BaseObject::borrowObject<VxTextureAtlasData>();
  display->dispose();
  EXPECT_EQ(reused->useCount, 0);
  // Borrowed by hand and held by no factory, so the test has to give it back itself.
  reused->returnToPool();
  (void)atlas;
}

// A costume from another data set and another atlas: the slot shows its
// texture, and both stay while the armature shows them.
TEST_F(FactoryTest, ReplacedDisplaysShowTheirTextureAndKeepTheirAtlasAndData) {
  writeRig();
  DragonBonesData* rig = factory->loadDragonBonesData(path("skeleton.xml"), "rig");
  TextureAtlasData* atlas = factory->loadTextureAtlasData(path("texture.xml"), "rig", 0.0f, false);
  ASSERT_NE(atlas, nullptr);
  // The slot keeps the name "body", but the texture "d" is not in the rig's atlas, so it can only
  // be found through the costume's.
  write("costume.xml", R"(<dragonBones name="costume"><armature name="villain">
  <bone name="root"/><skin name=""><slot name="body" parent="root"><display name="d"/></slot></skin>
</armature></dragonBones>)");
  // The region is 3 wide where the rig's are 2, so the width of the texture rectangle tells which
  // atlas is shown.
  write("costume_atlas.xml", R"(<TextureAtlas name="costumeAtlas" imagePath="costume.png">
  <SubTexture name="d" x="1" y="1" width="3" height="2"/></TextureAtlas>)");
  // 4 x 4 pixels of 4 bytes each make the 64 bytes.
  writePng("costume.png", 4, 4, 4, std::vector<unsigned char>(64, 100));
  DragonBonesData* costume = factory->loadDragonBonesData(path("costume.xml"), "costume");
  TextureAtlasData* costumeAtlas = factory->loadTextureAtlasData(path("costume_atlas.xml"), "costume", 0.0f, false);
  ASSERT_NE(costume, nullptr);
  ASSERT_NE(costumeAtlas, nullptr);

  VxArmatureDisplay* display = factory->buildArmatureDisplay("hero", "rig");
  VxSlot* body = slotOf(display, "body");
  // Taken before the replacement and read after it: the slot keeps its sprite and changes what it
  // shows.
  auto* sprite = static_cast<DBVxSprite*>(body->getDisplayNode());
  // The first four names lead to the source display through data, armature, slot and display; the
  // last argument is the slot that receives it.
  EXPECT_TRUE(factory->replaceSlotDisplay("costume", "villain", "body", "d", body));
  // Advancing by zero lets the armature bring its slots up to date without moving the animation.
  display->getArmature()->advanceTime(0.0f);
  EXPECT_EQ(sprite->getTexture(), static_cast<VxTextureAtlasData*>(costumeAtlas)->getVxTexture());
  EXPECT_FLOAT_EQ(sprite->getTextureRect().size.width, 3.0f);
  EXPECT_EQ(costumeAtlas->useCount, 1) << "the sprite now shows a texture of the other atlas";
  // No armature was built from the costume data, yet it counts as used while a slot shows one of
  // its displays.
  EXPECT_EQ(costume->useCount, 1);
  EXPECT_TRUE(factory->replaceSlotDisplay("costume", "villain", "body", "d", body)) << "again";
  EXPECT_EQ(costumeAtlas->useCount, 1) << "an atlas counts once per sprite";

  // Those counts of 1 are what keep the costume data and its atlas here.
  factory->disposeUnused();
  EXPECT_EQ(factory->getDragonBonesData("costume"), costume);
  EXPECT_NE(factory->getTextureAtlasData("costume"), nullptr);
  // One dispose has to give back the uses of both atlases and of the borrowed data, not just those
  // of the set the armature was built from.
  display->dispose();
  EXPECT_EQ(costumeAtlas->useCount, 0);
  EXPECT_EQ(costume->useCount, 0);
  EXPECT_EQ(atlas->useCount, 0);
  factory->disposeUnused();
  EXPECT_EQ(factory->getDragonBonesData("costume"), nullptr);
  EXPECT_EQ(factory->getTextureAtlasData("costume"), nullptr);
  (void)rig;
}

}  // namespace
