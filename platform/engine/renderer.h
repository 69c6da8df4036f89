// Public: the renderer's headless stand-in - it counts what a frame visits
// and draws, so the frame's cost can be measured without a GPU. Display
// classes that draw add their commands here as the renderer grows.
//
// Main thread only.
#pragma once

#include <cstddef>

namespace vx {

class Renderer {
 public:
  // Start of a frame that draws.
  void clear() {
    visitedNodes_ = 0;
    drawnNodes_ = 0;
  }
  void countVisit() { ++visitedNodes_; }
  void countDraw() { ++drawnNodes_; }
  // Runs the frame's commands (none yet) and counts the frame.
  void render() { ++renderedFrames_; }

  size_t getVisitedNodes() const { return visitedNodes_; }
  size_t getDrawnNodes() const { return drawnNodes_; }
  size_t getRenderedFrames() const { return renderedFrames_; }

 private:
  size_t visitedNodes_ = 0;
  size_t drawnNodes_ = 0;
  size_t renderedFrames_ = 0;
};

}  // namespace vx
