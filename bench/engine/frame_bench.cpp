// The cost of one director frame.
//
// BM_Frame: a running scene of 1,000 nodes (10 groups of 99 children under
// the scene, one layer of depth) of which 100 run an action for ever (a
// repeating move-and-rotate sequence), so every frame steps 100 actions,
// re-computes the moved nodes' transforms and visits all 1,000 nodes.
// BM_IdleFrame: the same director with an empty scene: what a frame costs
// when there is nothing to draw or run. BM_FrameDrawPaused: the full scene
// while drawing is paused (the game logic alone). "allocs_per_frame" counts
// heap allocations in a warm frame.
#include <benchmark/benchmark.h>

#include "bench/support/alloc_counter.h"
#include "platform/engine/action_interval.h"
#include "platform/engine/action_manager.h"
#include "platform/engine/director.h"
#include "platform/engine/node.h"
#include "platform/engine/renderer.h"
#include "platform/engine/scene.h"

namespace {

constexpr int kGroups = 10;
constexpr int kChildrenPerGroup = 99;  // 10 + 990 = 1,000 nodes under the scene
constexpr int kActions = 100;
constexpr float kFrame = 1.0f / 60.0f;

void buildScene(vx::Director* director, bool populated) {
  vx::Scene* scene = vx::Scene::create();
  if (populated) {
    int actions = 0;
    for (int g = 0; g < kGroups; ++g) {
      vx::Node* group = vx::Node::create();
      group->setPosition(static_cast<float>(g * 100), 0.0f);
      scene->addChild(group, g % 3);
      for (int c = 0; c < kChildrenPerGroup; ++c) {
        vx::Node* node = vx::Node::create();
        node->setContentSize({10, 10});
        node->setPosition(static_cast<float>(c), static_cast<float>(c * 2));
        group->addChild(node, c % 5 - 2);
        if (actions < kActions && c % 10 == 0) {
          ++actions;
          node->runAction(vx::RepeatForever::create(vx::Sequence::create(
              {vx::MoveBy::create(0.5f, vx::Vec2(20, 0)), vx::RotateBy::create(0.25f, 90),
               vx::MoveBy::create(0.5f, vx::Vec2(-20, 0))})));
        }
      }
    }
  }
  director->runWithScene(scene);
  for (int i = 0; i < 120; ++i) director->mainLoop(kFrame);  // warm: the first frames sort and grow buffers
}

void runFrames(benchmark::State& state, bool populated, bool drawPaused) {
  vx::Director::destroyInstance();
  vx::Director* director = vx::Director::getInstance();
  buildScene(director, populated);
  if (drawPaused) director->drawPause();
  const uint64_t before = zelkbench::allocationCount();
  uint64_t frames = 0;
  for (auto _ : state) {
    director->mainLoop(kFrame);
    ++frames;
  }
  state.counters["allocs_per_frame"] =
      frames == 0 ? 0.0 : static_cast<double>(zelkbench::allocationCount() - before) / static_cast<double>(frames);
  state.counters["visited_nodes"] = static_cast<double>(director->getRenderer()->getVisitedNodes());
  state.counters["running_actions"] = static_cast<double>(director->getActionManager()->getNumberOfRunningActions());
  vx::Director::destroyInstance();
}

void BM_Frame(benchmark::State& state) { runFrames(state, true, false); }
void BM_IdleFrame(benchmark::State& state) { runFrames(state, false, false); }
void BM_FrameDrawPaused(benchmark::State& state) { runFrames(state, true, true); }

BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameDrawPaused)->Unit(benchmark::kMicrosecond);

}  // namespace
