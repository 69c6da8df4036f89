// Public: the GL view - the device's drawing surface as the engine sees it:
// its frame size in pixels, the design resolution the game lays out in, and
// the policy that maps one onto the other.
//
// Policies (scale = frame / design, per axis):
//   EXACT_FIT     each axis scaled on its own (the picture stretches);
//   NO_BORDER     the larger scale on both axes: the design covers the
//                 frame and the overflow is cropped (visible < design);
//   SHOW_ALL      the smaller scale on both axes: all of the design shows,
//                 with borders;
//   FIXED_HEIGHT  the height's scale on both axes; the design width becomes
//                 the frame's width at that scale (rounded up), so nothing
//                 is cropped and nothing is left over;
//   FIXED_WIDTH   the same with the axes swapped.
// The visible size is the part of the design that is on screen.
//
// Headless: no surface is created; the director owns the view it is given
// (Director::setOpenGLView). Main thread only.
#pragma once

#include <string>

#include "platform/engine/math_types.h"

namespace vx {

enum class ResolutionPolicy { EXACT_FIT, NO_BORDER, SHOW_ALL, FIXED_HEIGHT, FIXED_WIDTH };

class GLView {
 public:
  explicit GLView(std::string name) : name_(std::move(name)) {}

  const std::string& getViewName() const { return name_; }
  void setFrameSize(float width, float height);
  const Size& getFrameSize() const { return frame_; }
  void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
  // The design size after the policy (FIXED_* adapt one side).
  const Size& getDesignResolutionSize() const { return design_; }
  ResolutionPolicy getResolutionPolicy() const { return policy_; }
  const Size& getVisibleSize() const { return visible_; }
  float getScaleX() const { return scaleX_; }
  float getScaleY() const { return scaleY_; }

 private:
  void update();

  std::string name_;
  Size frame_;
  Size requested_;  // the design size as asked for
  Size design_;
  Size visible_;
  ResolutionPolicy policy_ = ResolutionPolicy::SHOW_ALL;
  bool designSet_ = false;
  float scaleX_ = 1.0f;
  float scaleY_ = 1.0f;
};

}  // namespace vx
