// Recording a frame of 1,000 sprites.
//
// The scene: 1,000 sprites (20 x 50 grid on screen) over four textures in
// runs of 250, so a frame is 1,000 triangles commands in four batches.
// BM_SpriteVisit: the visit alone (transforms, culling, command building;
// the queue is emptied by an untimed render). BM_SpriteRecordFrame: visit
// plus render on the recording device (sorting, batching, world-space
// vertices, program and uniform calls, draws kept with their vertex data);
// BM_SpriteRecordFrameNoVertexData: the same with draws counted only.
// BM_NodeVisit: the same tree of plain nodes, which draw nothing.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/engine/director.h"
#include "platform/engine/gl_device.h"
#include "platform/engine/gl_program.h"
#include "platform/engine/renderer.h"
#include "platform/engine/scene.h"
#include "platform/engine/sprite.h"
#include "platform/engine/texture2d.h"
#include "platform/engine/texture_cache.h"

namespace {

constexpr int kSprites = 1000;

struct Fixture {
  vx::RecordingGlDevice device;
  vx::Director* director = nullptr;
  vx::Scene* scene = nullptr;
  std::vector<vx::Texture2D*> textures;

  explicit Fixture(bool sprites) {
    vx::GlDevice::setInstance(&device);
    vx::Director::destroyInstance();
    director = vx::Director::getInstance();
    scene = vx::Scene::create();
    scene->retain();
    std::vector<unsigned char> px(16 * 16 * 4, 200);
    for (int t = 0; t < 4; ++t) {
      auto* texture = new vx::Texture2D();
      texture->initWithData(px.data(), px.size(), vx::PixelFormat::RGBA8888, 16, 16, vx::Size(16, 16));
      textures.push_back(texture);
    }
    for (int i = 0; i < kSprites; ++i) {
      vx::Node* n = sprites ? static_cast<vx::Node*>(vx::Sprite::createWithTexture(textures[i / 250]))
                            : vx::Node::create();
      n->setContentSize(vx::Size(16, 16));
      n->setPosition(static_cast<float>(20 + (i % 50) * 22), static_cast<float>(20 + (i / 50) * 30));
      scene->addChild(n);
    }
    vx::AutoreleasePool::getInstance().clear();
  }
  ~Fixture() {
    scene->release();
    for (auto* t : textures) t->release();
    vx::Director::destroyInstance();
    vx::GLProgramCache::destroyInstance();
    vx::AutoreleasePool::getInstance().clear();
    vx::GlDevice::setInstance(nullptr);
  }
};

void BM_SpriteVisit(benchmark::State& state) {
  Fixture f(true);
  vx::Renderer* r = f.director->getRenderer();
  double commands = 0;
  for (auto _ : state) {
    r->clear();
    f.scene->visit(r, vx::Mat4::IDENTITY, false);
    // Only a render empties the queues (clear() keeps what an update
    // queued for the frame): untimed, so each visit starts from empty
    // queues instead of pushing onto every earlier visit's commands.
    state.PauseTiming();
    commands += static_cast<double>(r->getCommandCount());
    r->render();
    f.device.clearCalls();
    state.ResumeTiming();
  }
  // The commands of one visit, averaged over the iterations.
  state.counters["commands_per_visit"] = commands / static_cast<double>(state.iterations());
}

void recordFrames(benchmark::State& state, bool keepVertexData) {
  Fixture f(true);
  f.device.setKeepVertexData(keepVertexData);
  vx::Renderer* r = f.director->getRenderer();
  for (auto _ : state) {
    r->clear();
    f.scene->visit(r, vx::Mat4::IDENTITY, false);
    r->render();
    // The device's log grows with each frame: keep one frame's.
    state.PauseTiming();
    f.device.clearCalls();
    state.ResumeTiming();
  }
  state.counters["draws"] = static_cast<double>(r->getDrawnBatches());
  state.counters["vertices"] = static_cast<double>(r->getDrawnVertices());
}

void BM_SpriteRecordFrame(benchmark::State& state) { recordFrames(state, true); }
void BM_SpriteRecordFrameNoVertexData(benchmark::State& state) { recordFrames(state, false); }

void BM_NodeVisit(benchmark::State& state) {
  Fixture f(false);
  vx::Renderer* r = f.director->getRenderer();
  for (auto _ : state) {
    r->clear();
    f.scene->visit(r, vx::Mat4::IDENTITY, false);
    benchmark::DoNotOptimize(r->getVisitedNodes());
  }
}

BENCHMARK(BM_NodeVisit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpriteVisit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpriteRecordFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpriteRecordFrameNoVertexData)->Unit(benchmark::kMicrosecond);

}  // namespace
