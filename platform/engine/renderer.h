// Public: the renderer's headless stand-in - it keeps a frame's render
// commands and runs them on the GL device as a GPU renderer would, so what
// a frame draws can be asserted on (through the recording device) and its
// cost measured.
//
// A frame: clear(), then the visit adds commands (addCommand into the
// current queue; group commands open queues of their own; commands added
// since the last render, outside any visit, stay queued), then render()
// sorts each queue by global z order (stable), runs queue 0, batching
// consecutive triangle commands of one material into one draw, and empties
// the queues. Vertices are moved to world space on the CPU, so a batch's
// program sees only the projection.
//
// Culling: checkVisibility answers whether a node's rectangle, under its
// model-view matrix, meets the visible area; setIgnoreCull(true) makes it
// answer visible always.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/engine/math_types.h"
#include "platform/engine/render_command.h"
#include "platform/engine/render_types.h"

namespace vx {

class OffscreenBuffer;

class Renderer {
 public:
  Renderer();
  ~Renderer();

  // Start of a frame that draws.
  void clear();
  void countVisit() { ++visitedNodes_; }
  void countDraw() { ++drawnNodes_; }
  // Runs the frame's commands and counts the frame.
  void render();

  void addCommand(RenderCommand* command);
  void addCommand(RenderCommand* command, int queueId);
  // Whether the command waits in a queue for the next render (commands that
  // are shared by several requests, like the screen capture's).
  bool isQueued(const RenderCommand* command) const;
  void pushGroup(int queueId);
  void popGroup();
  // Queue ids for group commands (0 is the frame's main queue).
  int createRenderQueue();
  void releaseRenderQueue(int queueId);

  // The visible area (default: the director's visible size at clear()).
  void setViewport(const Rect& viewport) {
    viewport_ = viewport;
    ++cullEpoch_;
  }
  // Changes whenever the visible area does: nodes that keep the answer of
  // checkVisibility for an unchanged transform ask again.
  uint64_t getCullEpoch() const { return cullEpoch_; }
  const Rect& getViewport() const { return viewport_; }
  bool checkVisibility(const Mat4& transform, const Size& size) const;
  void setIgnoreCull(bool ignore) { ignoreCull_ = ignore; }
  bool isIgnoreCull() const { return ignoreCull_; }

  // Draw statistics of the last render (custom commands add their own).
  void addDrawnBatches(size_t calls) { drawCalls_ += calls; }
  void addDrawnVertices(size_t vertices) { drawnVertices_ += vertices; }
  size_t getDrawnBatches() const { return drawCalls_; }
  size_t getDrawnVertices() const { return drawnVertices_; }
  size_t getCommandCount() const;

  // Maps (0..w, 0..h) onto GL's clip square (-1..1).
  static Mat4 orthographic(float width, float height);

  // -- the offscreen frame buffer (offscreen_buffer.h): of the GL view's
  // frame size, made at first use; released with the director's scenes.
  OffscreenBuffer* getOffscreenBuffer();
  void releaseOffscreenBuffer();

  size_t getVisitedNodes() const { return visitedNodes_; }
  size_t getDrawnNodes() const { return drawnNodes_; }
  size_t getRenderedFrames() const { return renderedFrames_; }

 private:
  void visitQueue(int queueId);
  void batch(const TrianglesCommand* command);
  void flush();

  std::vector<std::vector<RenderCommand*>> queues_;
  std::vector<int> freeQueues_;
  std::vector<int> groupStack_;
  Rect viewport_;
  bool ignoreCull_ = false;
  uint64_t cullEpoch_ = 0;
  Size lastVisibleSize_;

  // The batch being filled: world-space vertices of one material.
  std::vector<V3F_C4B_T2F> vertices_;
  std::vector<uint16_t> indices_;
  const TrianglesCommand* batchFirst_ = nullptr;

  size_t drawCalls_ = 0;
  size_t drawnVertices_ = 0;
  size_t visitedNodes_ = 0;
  size_t drawnNodes_ = 0;
  size_t renderedFrames_ = 0;
  OffscreenBuffer* offscreen_ = nullptr;
};

// The director's renderer (the one frame renderer of the process).
Renderer* currentRenderer();

}  // namespace vx
