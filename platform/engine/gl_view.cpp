/*
 * Keeps the size the caller asked for apart from the design size in force, and works out scales,
 * design and visible size afresh whenever the frame or the request changes, so an adapted side
 * never feeds into the next calculation.
 */
#include "platform/engine/gl_view.h"

#include <algorithm>
#include <cmath>

namespace vx {

void GLView::setFrameSize(float width, float height) {
  frame_ = Size(width, height);
  // Until a design size is set the design follows the frame, which keeps both scales at 1.
  if (!designSet_) requested_ = frame_;
  update();
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
  if (width <= 0.0f || height <= 0.0f) return;
  requested_ = Size(width, height);
  policy_ = policy;
  designSet_ = true;
  update();
}

void GLView::update() {
  design_ = requested_;
  if (design_.width <= 0.0f || design_.height <= 0.0f || frame_.width <= 0.0f || frame_.height <= 0.0f) {
    visible_ = design_;
    scaleX_ = scaleY_ = 1.0f;
    return;
  }
  scaleX_ = frame_.width / design_.width;
  scaleY_ = frame_.height / design_.height;
  switch (policy_) {
    case ResolutionPolicy::EXACT_FIT:
      break;
    case ResolutionPolicy::NO_BORDER:
      scaleX_ = scaleY_ = std::max(scaleX_, scaleY_);
      break;
    case ResolutionPolicy::SHOW_ALL:
      scaleX_ = scaleY_ = std::min(scaleX_, scaleY_);
      break;
    case ResolutionPolicy::FIXED_HEIGHT:
      scaleX_ = scaleY_;
      // A 1920x1080 frame with 960x640 requested gives a scale of 1080 / 640 = 1.6875 and a width
      // of ceil(1137.8) = 1138.
      design_.width = std::ceil(frame_.width / scaleX_);
      break;
    case ResolutionPolicy::FIXED_WIDTH:
      scaleY_ = scaleX_;
      design_.height = std::ceil(frame_.height / scaleY_);
      break;
  }
  visible_ = policy_ == ResolutionPolicy::NO_BORDER ? Size(frame_.width / scaleX_, frame_.height / scaleY_) : design_;
}

}  // namespace vx
