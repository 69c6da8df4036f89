// Asynchronous skeleton loads: parsed on the task pool's thread into the
// worker's own objects, registered on the main thread with the callback
// saying whether both parts are now registered. Runs under ThreadSanitizer
// too (./zelk tsan): the main thread keeps using the shared pools while the
// worker parses.
#include <gtest/gtest.h>

#include <atomic>

#include "app/custom/dragonbones/vx_texture_data.h"
#include "platform/dragonbones/armature_data.h"
#include "platform/dragonbones/event_object.h"
#include "platform/engine/event_dispatcher.h"
#include "tests/app/custom/dragonbones/factory_fixture.h"

namespace {

using namespace dragonBones;
using dbtest::FactoryTest;

constexpr int kUnset = -1;

TEST_F(FactoryTest, AsyncLoadCompletesOnTheMainThreadWithTheAtlasEvent) {
  writeRig();
  int events = 0;
  vx::Texture2D* eventTexture = nullptr;
  vx::EventListenerCustom* listener = director->getEventDispatcher()->addCustomEventListener(
      "DBTextureAtlasLoaded", [&](vx::EventCustom* e) {
        ++events;
        eventTexture = static_cast<vx::Texture2D*>(e->getUserData());
      });
  // Objects the main thread pools while the worker parses: the worker must
  // not take these (nor put its own there).
  constexpr int kPooled = 16;
  std::vector<BoneData*> warm;
  for (int i = 0; i < kPooled; ++i) warm.push_back(BaseObject::borrowObject<BoneData>());
  for (BoneData* bone : warm) bone->returnToPool();
  const size_t pooledBones = BaseObject::pooledCount(BoneData::getTypeIndex());

  const std::thread::id mainThread = std::this_thread::get_id();
  int result = kUnset;
  std::thread::id callbackThread;
  factory->loadDragonBonesAsync(path("skeleton.xml"), path("texture.xml"), "rig", "rigAtlas", [&](bool ok) {
    result = ok;
    callbackThread = std::this_thread::get_id();
  });
  EXPECT_EQ(result, kUnset) << "the load completes in a later frame";
  ASSERT_TRUE(runUntil([&] {
    // The main thread's own pool traffic, every frame, as animations do.
    EventObject* event = BaseObject::borrowObject<EventObject>();
    event->returnToPool();
    return result != kUnset && events > 0;
  }));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(callbackThread, mainThread);
  EXPECT_EQ(BaseObject::pooledCount(BoneData::getTypeIndex()), pooledBones)
      << "the worker built its bones without the shared pool";
  DragonBonesData* data = factory->getDragonBonesData("rig");
  ASSERT_NE(data, nullptr);
  EXPECT_FLOAT_EQ(data->getArmature("hero")->scale, 1.0f);
  auto* atlases = factory->getTextureAtlasData("rigAtlas");
  ASSERT_NE(atlases, nullptr);
  auto* atlas = static_cast<VxTextureAtlasData*>(atlases->front());
  EXPECT_EQ(atlas->imagePath, path("texture.png")) << "the image beside the atlas file";
  EXPECT_NE(atlas->getVxTexture(), nullptr);
  EXPECT_EQ(eventTexture, atlas->getVxTexture());
  EXPECT_EQ(events, 1);

  // Both names held: true at once, before the call returns, reading nothing.
  std::remove(path("skeleton.xml").c_str());
  std::remove(path("texture.xml").c_str());
  result = kUnset;
  factory->loadDragonBonesAsync(path("skeleton.xml"), path("texture.xml"), "rig", "rigAtlas",
                                [&](bool ok) { result = ok; });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(factory->getDragonBonesData("rig"), data);
  director->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(FactoryTest, AsyncLoadReportsTrueOnlyWhenBothPartsAreRegistered) {
  writeRig();
  write("broken.xml", "<dragonBones><armature");
  struct Case {
    const char* skeleton;
    const char* atlas;
    bool dataThere;
    bool atlasThere;
    bool result;
  } cases[] = {
      {"missing.xml", "texture.xml", false, true, false},
      {"broken.xml", "texture.xml", false, true, false},
      {"skeleton.xml", "missing.xml", true, false, false},
      {"skeleton.xml", "texture.xml", true, true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string dataName = "d" + std::to_string(n);
    const std::string atlasName = "t" + std::to_string(n++);
    int result = kUnset;
    factory->loadDragonBonesAsync(path(c.skeleton), path(c.atlas), dataName, atlasName, [&](bool ok) { result = ok; });
    ASSERT_TRUE(runUntil([&] { return result != kUnset; })) << c.skeleton;
    EXPECT_EQ(result, c.result) << c.skeleton << " " << c.atlas;
    EXPECT_EQ(factory->getDragonBonesData(dataName) != nullptr, c.dataThere) << c.skeleton;
    EXPECT_EQ(factory->getTextureAtlasData(atlasName) != nullptr, c.atlasThere) << c.atlas;
  }
  // Names default to the file arguments; no callback completes silently.
  factory->loadDragonBonesAsync(path("skeleton.xml"), path("texture.xml"), "", "", nullptr);
  ASSERT_TRUE(runUntil([&] { return factory->getTextureAtlasData(path("texture.xml")) != nullptr; }));
  EXPECT_NE(factory->getDragonBonesData(path("skeleton.xml")), nullptr);
}

TEST_F(FactoryTest, ANameRegisteredMeanwhileKeepsTheFirstAndTheLoadStillCompletes) {
  writeRig();
  int result = kUnset;
  factory->loadDragonBonesAsync(path("skeleton.xml"), path("texture.xml"), "rig", "rigAtlas",
                                [&](bool ok) { result = ok; });
  // The synchronous loads win the race on the main thread.
  DragonBonesData* first = factory->loadDragonBonesData(path("skeleton.xml"), "rig");
  TextureAtlasData* firstAtlas = factory->loadTextureAtlasData(path("texture.xml"), "rigAtlas", 0.0f, false);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(firstAtlas, nullptr);
  ASSERT_TRUE(runUntil([&] { return result != kUnset; }));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(factory->getDragonBonesData("rig"), first);
  ASSERT_EQ(factory->getTextureAtlasData("rigAtlas")->size(), 1u);
  EXPECT_EQ(factory->getTextureAtlasData("rigAtlas")->front(), firstAtlas);
}

TEST_F(FactoryTest, ALoadThatOutlivesItsFactoryCleansUpAfterItself) {
  writeRig();
  bool called = false;
  factory->loadDragonBonesAsync(path("skeleton.xml"), path("texture.xml"), "rig", "rigAtlas",
                                [&](bool) { called = true; });
  vx::AsyncTaskPool::destroyInstance();  // lets the running task finish
  VxFactory::releaseInstance();
  vx::MainThreadQueue::runAll();
  EXPECT_FALSE(called) << "no factory to register into";
  factory = VxFactory::getInstance();
}

}  // namespace
