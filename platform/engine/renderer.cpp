/*
 * Turns the commands that nodes queue during a visit into as few draw calls as their order allows.
 * addCommand() files a pointer in the queue on top of the group stack; render() sorts every queue,
 * walks queue 0 and descends into a group's queue where its command stands. Triangles gather in
 * one shared vertex and index buffer until the material changes, the buffer would overflow, or a
 * custom or group command comes up; flush() then draws them. The queues own nothing, so commands
 * and the vertices they point to must live until render() has run.
 */
#include "platform/engine/renderer.h"

#include <algorithm>

#include "platform/engine/director.h"
#include "platform/engine/gl_device.h"
#include "platform/engine/gl_program.h"
#include "platform/engine/offscreen_buffer.h"
#include "platform/engine/texture2d.h"

namespace vx {

namespace {

// The most quads one command (and one batch) can index with 16 bits.
constexpr size_t kMaxQuads = 65535 / 4;

// One index pattern for every quad: (tl, bl, tr), (tr, bl, br). Built once
// for the most quads, so the pointer every quad command keeps stays valid.
const uint16_t* quadIndices() {
  static const std::vector<uint16_t> indices = [] {
    std::vector<uint16_t> out(kMaxQuads * 6);
    for (size_t q = 0; q < kMaxQuads; ++q) {
      // Quad 1 starts at vertex 4 and gets 4, 5, 6, 6, 5, 7. The last quad, 16382, starts at 65528
      // and ends at 65531, which still fits 16 bits.
      const auto base = static_cast<uint16_t>(q * 4);
      uint16_t* i = &out[q * 6];
      i[0] = base;
      i[1] = static_cast<uint16_t>(base + 1);
      i[2] = static_cast<uint16_t>(base + 2);
      i[3] = static_cast<uint16_t>(base + 2);
      i[4] = static_cast<uint16_t>(base + 1);
      i[5] = static_cast<uint16_t>(base + 3);
    }
    return out;
  }();
  return indices.data();
}

// Keeps every index of a batch within uint16_t: with 65535 vertices the highest index is 65534.
constexpr size_t kMaxBatchVertices = 65535;

}  // namespace

// -- commands -----------------------------------------------------------------

void TrianglesCommand::init(float globalOrder, Texture2D* texture, GLProgramState* state, const BlendFunc& blend,
                            const Triangles& triangles, const Mat4& mv) {
  globalOrder_ = globalOrder;
  texture_ = texture;
  state_ = state;
  blend_ = blend;
  // Copies the pointers and counts, not the mesh; the vertices are first read when the batch is
  // filled.
  triangles_ = triangles;
  mv_ = mv;
  // Commands batch when the texture, the program state and the blend agree.
  uint64_t h = 1469598103934665603ull;
  const uint64_t parts[4] = {texture != nullptr ? texture->getName() : 0u,
                             static_cast<uint64_t>(reinterpret_cast<uintptr_t>(state)),
                             static_cast<uint64_t>(static_cast<unsigned>(blend.src)),
                             static_cast<uint64_t>(static_cast<unsigned>(blend.dst))};
  // Multiplying between the parts makes their order count, so swapping source and destination
  // blend changes the id.
  for (uint64_t p : parts) h = (h ^ p) * 1099511628211ull;
  materialId_ = h;
}

void QuadCommand::init(float globalOrder, Texture2D* texture, GLProgramState* state, const BlendFunc& blend,
                       const V3F_C4B_T2F_Quad* quads, size_t quadCount, const Mat4& mv) {
  // Quads beyond what 16-bit indices reach are not drawn.
  quadCount = std::min(quadCount, kMaxQuads);
  Triangles t;
  // A quad is four vertices laid out as tl, bl, tr, br, the order the index pattern relies on. Two
  // quads become 8 vertices and 12 indices.
  t.verts = reinterpret_cast<const V3F_C4B_T2F*>(quads);
  t.vertCount = static_cast<int>(quadCount * 4);
  t.indices = quadIndices();
  t.indexCount = static_cast<int>(quadCount * 6);
  TrianglesCommand::init(globalOrder, texture, state, blend, t, mv);
}

// The queue id is taken for the command's whole life, not per frame, so the director's renderer
// must be available when a group command is built.
GroupCommand::GroupCommand() : RenderCommand(Type::GROUP) { queueId_ = currentRenderer()->createRenderQueue(); }

GroupCommand::~GroupCommand() {
  // Objects may outlive the director at shutdown; then there is no renderer to give the id back
  // to.
  if (Director::exists()) currentRenderer()->releaseRenderQueue(queueId_);
}

void GroupCommand::init(float globalOrder) { globalOrder_ = globalOrder; }

// -- renderer -----------------------------------------------------------------

Renderer* currentRenderer() { return Director::getInstance()->getRenderer(); }

Renderer::Renderer() : queues_(1) {
  // Queue 0 stays at the bottom of the stack, so addCommand() has a target outside any group.
  groupStack_.push_back(0);
  vertices_.reserve(4096);
  indices_.reserve(6144);
}

Renderer::~Renderer() { releaseOffscreenBuffer(); }

OffscreenBuffer* Renderer::getOffscreenBuffer() {
  const Size frame = Director::getInstance()->getFrameSize();
  const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
  // A changed frame size replaces the buffer, so callers should ask again rather than keep the
  // pointer.
  if (offscreen_ != nullptr && (offscreen_->getWidth() != w || offscreen_->getHeight() != h)) releaseOffscreenBuffer();
  if (offscreen_ == nullptr) offscreen_ = new OffscreenBuffer(w, h);
  return offscreen_;
}

void Renderer::releaseOffscreenBuffer() {
  delete offscreen_;
  offscreen_ = nullptr;
}

void Renderer::clear() {
  const Size& win = Director::getInstance()->getVisibleSize();
  // A new visible size moves the epoch on, which tells nodes that their kept culling answers are
  // stale.
  if (win != lastVisibleSize_) {
    lastVisibleSize_ = win;
    ++cullEpoch_;
  }
  visitedNodes_ = 0;
  drawnNodes_ = 0;
  drawCalls_ = 0;
  drawnVertices_ = 0;
  // Commands queued since the last render (a capture or a render texture
  // filled from an update) belong to this frame: render() empties the queues.
  groupStack_.assign(1, 0);
}

size_t Renderer::getCommandCount() const {
  size_t n = 0;
  for (const auto& q : queues_) n += q.size();
  return n;
}

int Renderer::createRenderQueue() {
  // Reused ids come back empty, since releaseRenderQueue() clears the queue before listing it as
  // free.
  if (!freeQueues_.empty()) {
    const int id = freeQueues_.back();
    freeQueues_.pop_back();
    return id;
  }
  queues_.emplace_back();
  return static_cast<int>(queues_.size() - 1);
}

void Renderer::releaseRenderQueue(int queueId) {
  // Refuses queue 0, which the frame itself needs, and ids that were never handed out.
  if (queueId <= 0 || queueId >= static_cast<int>(queues_.size())) return;
  queues_[queueId].clear();
  freeQueues_.push_back(queueId);
}

void Renderer::addCommand(RenderCommand* command) { addCommand(command, groupStack_.back()); }

void Renderer::addCommand(RenderCommand* command, int queueId) {
  if (command == nullptr || queueId < 0 || queueId >= static_cast<int>(queues_.size())) return;
  queues_[queueId].push_back(command);
}

bool Renderer::isQueued(const RenderCommand* command) const {
  for (const auto& q : queues_) {
    if (std::find(q.begin(), q.end(), command) != q.end()) return true;
  }
  return false;
}

void Renderer::pushGroup(int queueId) { groupStack_.push_back(queueId); }

void Renderer::popGroup() {
  // The bottom entry is never popped, so a surplus popGroup() does nothing.
  if (groupStack_.size() > 1) groupStack_.pop_back();
}

bool Renderer::checkVisibility(const Mat4& transform, const Size& size) const {
  if (ignoreCull_) return true;
  Rect view = viewport_;
  // An unset viewport, zero in both sides, stands for the whole visible area.
  if (view.size.width == 0.0f && view.size.height == 0.0f) {
    const Size& win = Director::getInstance()->getVisibleSize();
    view = Rect(0, 0, win.width, win.height);
  }
  const Vec2 corners[4] = {transform.transformPoint(Vec2(0, 0)), transform.transformPoint(Vec2(size.width, 0)),
                           transform.transformPoint(Vec2(0, size.height)),
                           transform.transformPoint(Vec2(size.width, size.height))};
  // Tests the upright box around the four transformed corners, so a rotated node can count as
  // visible when only its box meets the view. Touching edges count too: a box from x = -10 to 0
  // meets a view that starts at 0.
  float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
  for (const Vec2& c : corners) {
    minX = std::min(minX, c.x);
    maxX = std::max(maxX, c.x);
    minY = std::min(minY, c.y);
    maxY = std::max(maxY, c.y);
  }
  return maxX >= view.getMinX() && minX <= view.getMaxX() && maxY >= view.getMinY() && minY <= view.getMaxY();
}

Mat4 Renderer::orthographic(float width, float height) {
  Mat4 m;
  // With a width of 800 the scale is 0.0025, and the shift of -1 takes x = 0, 400 and 800 to -1, 0
  // and 1. A zero side gets scale 1 instead of a division by zero.
  m.m[0] = width != 0.0f ? 2.0f / width : 1.0f;
  m.m[5] = height != 0.0f ? 2.0f / height : 1.0f;
  m.m[10] = -1.0f;
  m.m[12] = -1.0f;
  m.m[13] = -1.0f;
  return m;
}

void Renderer::render() {
  ++renderedFrames_;
  const Size& win = Director::getInstance()->getVisibleSize();
  GLProgramState::setProjection(orthographic(win.width, win.height));
  for (auto& q : queues_) {
    // Stable, so equal orders keep their arrival order, as begin and end commands of one target
    // need. Commands added while the queues run come after this sort and keep their place at the
    // end.
    std::stable_sort(q.begin(), q.end(), [](const RenderCommand* a, const RenderCommand* b) {
      return a->getGlobalOrder() < b->getGlobalOrder();
    });
  }
  visitQueue(0);
  // The last batch has no later command to push it out, so it is drawn here.
  flush();
  for (auto& q : queues_) q.clear();
  groupStack_.assign(1, 0);
}

void Renderer::visitQueue(int queueId) {
  // The queue may grow while a custom command runs (a render texture that
  // visits inside its command): index, do not iterate.
  auto& queue = queues_[queueId];
  // Looked up afresh on each turn, because a command that creates a render queue may also move the
  // outer vector.
  for (size_t i = 0; i < queues_[queueId].size(); ++i) {
    RenderCommand* command = queues_[queueId][i];
    switch (command->getType()) {
      case RenderCommand::Type::TRIANGLES:
      case RenderCommand::Type::QUAD:
        batch(static_cast<const TrianglesCommand*>(command));
        break;
      case RenderCommand::Type::CUSTOM:
        // Earlier triangles must be drawn before the function runs, since it may change GL state;
        // a framebuffer bind would otherwise send them to the wrong target.
        flush();
        static_cast<CustomCommand*>(command)->execute();
        break;
      case RenderCommand::Type::GROUP:
        flush();
        visitQueue(static_cast<GroupCommand*>(command)->getRenderQueueID());
        break;
    }
  }
  (void)queue;
}

void Renderer::batch(const TrianglesCommand* command) {
  const Triangles& t = command->getTriangles();
  // An empty command leaves the open batch alone, even when its material differs.
  if (t.vertCount <= 0 || t.indexCount <= 0) return;
  // A batch holding 65000 vertices is flushed before a command with 1000 more, as 66000 would pass
  // the limit.
  if (batchFirst_ != nullptr && (batchFirst_->getMaterialId() != command->getMaterialId() ||
                                 vertices_.size() + static_cast<size_t>(t.vertCount) > kMaxBatchVertices)) {
    flush();
  }
  if (batchFirst_ == nullptr) batchFirst_ = command;
  // Taken after the possible flush, which resets the vertex count to 0. With 4 vertices already
  // stored, the command's indices 0, 1, 2 become 4, 5, 6.
  const auto base = static_cast<uint16_t>(vertices_.size());
  const Mat4& mv = command->getModelView();
  for (int i = 0; i < t.vertCount; ++i) {
    V3F_C4B_T2F v = t.verts[i];
    v.vertices = mv.transformPoint(v.vertices);
    vertices_.push_back(v);
  }
  for (int i = 0; i < t.indexCount; ++i) indices_.push_back(static_cast<uint16_t>(base + t.indices[i]));
}

void Renderer::flush() {
  if (batchFirst_ == nullptr) return;
  GlDevice* device = GlDevice::getInstance();
  // The vertices are already in world space, so the model-view is the identity. One state serves
  // the whole batch because its commands share a material id.
  if (GLProgramState* state = batchFirst_->getGLProgramState()) state->apply(Mat4::IDENTITY);
  Texture2D* texture = batchFirst_->getTexture();
  device->bindTexture(0, texture != nullptr ? texture->getName() : 0);
  device->blendFunc(batchFirst_->getBlendType());
  device->drawElements(gl::TRIANGLES, vertices_.data(), vertices_.size(), indices_.data(), indices_.size());
  ++drawCalls_;
  drawnVertices_ += vertices_.size();
  vertices_.clear();
  indices_.clear();
  // Null means no open batch; it goes together with empty vertex and index buffers, which keep
  // their capacity for the next one.
  batchFirst_ = nullptr;
}

}  // namespace vx
