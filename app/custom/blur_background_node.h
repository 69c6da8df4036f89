// Public: BlurBackgroudNode (the game's own spelling) - a layout that
// captures its target node once into the renderer's offscreen frame buffer
// and from then on draws that capture through the "ShaderBlur" program
// behind its own children.
//
// The capture happens on the first visit on which the node is visible and
// has a target; the target is retained from setBlurTargetNode until it is
// captured (a target freed by its parent before the visit stays valid), then
// forgotten, so a later target captures again. The event callback hears true
// before the capture is queued and false after. Without the blur program
// (made with new, or the cache had none at init) nothing is drawn;
// create() then answers null.
//
// Main (GL) thread only.
#pragma once

#include <functional>

#include "platform/engine/render_command.h"
#include "platform/engine/ui_layout.h"

namespace vx {
class GLProgram;
}

namespace custom {

class BlurBackgroudNode : public vx::ui::Layout {
 public:
  static constexpr const char* kBlurProgram = "ShaderBlur";

  // Null when init fails (no blur program).
  static BlurBackgroudNode* create();
  // Constructed without init, autoreleased (Lua's new).
  static BlurBackgroudNode* createUninitialised();
  bool init() override;

  void setBlurTargetNode(vx::Node* target);
  vx::Node* getBlurTargetNode() const { return target_; }
  void setEventCallback(std::function<void(bool)> callback) { callback_ = std::move(callback); }
  bool isCaptured() const { return captured_; }
  vx::GLProgram* getBlurProgram() const { return program_; }

  void visit(vx::Renderer* renderer, const vx::Mat4& parentTransform, bool parentDirty) override;

 protected:
  BlurBackgroudNode() = default;
  ~BlurBackgroudNode() override;

 private:
  void drawFBOTexture(vx::Renderer* renderer);
  void drawCapture();

  vx::GLProgram* program_ = nullptr;  // retained
  vx::Node* target_ = nullptr;        // retained until captured
  bool captured_ = false;
  std::function<void(bool)> callback_;
  vx::CustomCommand command_;
};

}  // namespace custom
