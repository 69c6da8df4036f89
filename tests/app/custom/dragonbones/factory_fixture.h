// The engine with its graphics caches (graphics_fixture.h), the factory, and
// one small rig on disk: "skeleton.xml" (armature "hero": slots "body",
// "hand" with two textures, "fx" that no timeline of "run" names) and
// "texture.xml" over a 4x4 "texture.png". Tear-down ends the task pool and
// the factory before the engine's leak check.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/custom/dragonbones/vx_factory.h"
#include "platform/engine/async_task_pool.h"
#include "platform/engine/main_thread_queue.h"
#include "tests/platform/engine/graphics_fixture.h"

namespace dbtest {

constexpr const char* kRigXml = R"(<dragonBones name="rig" frameRate="24"><armature name="hero">
  <bone name="root"/><bone name="arm" parent="root"><transform x="10"/></bone>
  <skin name="">
    <slot name="body" parent="root" z="0"><display name="a"/></slot>
    <slot name="hand" parent="arm" z="1"><display name="b"/><display name="c"/></slot>
    <slot name="fx" parent="arm" z="2"><display name="a"/></slot>
  </skin>
  <animation name="run" duration="5" loop="0">
    <frame duration="2" event="step"/><frame duration="2" event="sound_hit"/>
    <timeline name="arm"><frame duration="4"><transform x="10"/></frame><frame><transform x="30"/></frame></timeline>
    <timeline name="body"><frame/></timeline>
    <timeline name="hand"><frame duration="2"/><frame duration="2" displayIndex="1"/></timeline>
  </animation>
</armature></dragonBones>)";

constexpr const char* kAtlasXml = R"(<TextureAtlas name="rigAtlas" imagePath="texture.png">
  <SubTexture name="a" x="0" y="0" width="2" height="2"/>
  <SubTexture name="b" x="2" y="0" width="2" height="2"/>
  <SubTexture name="c" x="0" y="2" width="2" height="2"/>
</TextureAtlas>)";

class FactoryTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    factory = dragonBones::VxFactory::getInstance();
  }
  void TearDown() override {
    vx::AsyncTaskPool::destroyInstance();
    dragonBones::VxFactory::releaseInstance();
    vx::MainThreadQueue::runAll();  // completions of loads that outlived their factory
    GraphicsTest::TearDown();
  }

  std::string write(const std::string& name, const std::string& text) {
    vx::FileUtils::getInstance()->writeStringToFile(text, path(name));
    return path(name);
  }
  void writeRig() {
    write("skeleton.xml", kRigXml);
    write("texture.xml", kAtlasXml);
    writePng("texture.png", 4, 4, 4, std::vector<unsigned char>(64, 200));
  }
  // Frames until done() or a bound of wall-clock time.
  bool runUntil(const std::function<bool()>& done, double seconds = 20.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      director->mainLoop(1.0f / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  dragonBones::VxFactory* factory = nullptr;
};

}  // namespace dbtest
