// A fresh director per test, and a check that every engine object the test
// made is gone once the director is.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/engine/director.h"
#include "platform/engine/ref.h"
#include "platform/engine/scene.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vx::Director::destroyInstance();
    liveAtStart_ = vx::Ref::liveCount();
    director = vx::Director::getInstance();
  }
  void TearDown() override {
    vx::Director::destroyInstance();
    vx::AutoreleasePool::getInstance().clear();
    EXPECT_EQ(vx::Ref::liveCount(), liveAtStart_) << "engine objects leaked";
  }
  // A running scene, switched in by one frame.
  vx::Scene* runScene() {
    vx::Scene* scene = vx::Scene::create();
    director->runWithScene(scene);
    director->mainLoop(0.0f);
    return scene;
  }
  // Runs frames until done() or the bound passes (work on other threads
  // comes back through the frames).
  bool runUntil(const std::function<bool()>& done, double seconds = 10.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      director->mainLoop(0.01f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  vx::Director* director = nullptr;

 private:
  int64_t liveAtStart_ = 0;
};
