/*
 * Renders a chosen node into the renderer's offscreen buffer and later draws that picture back
 * blurred. setBlurTargetNode supplies the node, visit has drawFBOTexture fill the buffer, then
 * queues drawCapture, which reads the same buffer when the command runs. The pixels stay in the
 * renderer's buffer; this node keeps just the captured_ flag, the program and the pending target.
 */
#include "app/custom/blur_background_node.h"

#include "platform/engine/director.h"
#include "platform/engine/gl_program.h"
#include "platform/engine/offscreen_buffer.h"
#include "platform/engine/renderer.h"
#include "platform/engine/texture2d.h"
#include "platform/scripthost/script_handler_mgr.h"

namespace custom {

BlurBackgroudNode* BlurBackgroudNode::create() {
  auto* node = new BlurBackgroudNode();
  if (!node->init()) {
    delete node;
    return nullptr;
  }
  return vx::autoreleased(node);
}

BlurBackgroudNode* BlurBackgroudNode::createUninitialised() { return vx::autoreleased(new BlurBackgroudNode()); }

BlurBackgroudNode::~BlurBackgroudNode() {
  scripthost::ScriptHandlerMgr::instance().removeObjectAllHandlers(this);  // the Lua event function
  if (target_ != nullptr) target_->release();
  if (program_ != nullptr) program_->release();
}

bool BlurBackgroudNode::init() {
  if (!Layout::init()) return false;
  vx::GLProgram* program = vx::GLProgramCache::getInstance()->getGLProgram(kBlurProgram);
  if (program == nullptr) return false;  // nothing to draw the capture with
  // Retained before the old one is released, so a second init that finds the same program cannot
  // drop its last reference.
  program->retain();
  if (program_ != nullptr) program_->release();
  program_ = program;
  return true;
}

void BlurBackgroudNode::setBlurTargetNode(vx::Node* target) {
  if (target != nullptr) target->retain();
  if (target_ != nullptr) target_->release();
  target_ = target;
}

void BlurBackgroudNode::visit(vx::Renderer* renderer, const vx::Mat4& parentTransform, bool parentDirty) {
  if (!captured_ && target_ != nullptr && isVisible()) {
    // Set before the capture because the target may contain this node, whose visit then runs again
    // inside drawFBOTexture. With captured_ true and target_ still set, that inner visit neither
    // captures nor queues the blurred layer; it goes straight to Layout::visit.
    captured_ = true;
    drawFBOTexture(renderer);
    target_->release();
    target_ = nullptr;
  }
  if (captured_ && target_ == nullptr && isVisible() && program_ != nullptr) {
    command_.init(getGlobalZOrder(), parentTransform * getNodeToParentTransform());
    // The lambda holds this and the renderer gets the address of command_, so the node must live
    // until the command has run.
    command_.func = [this] { drawCapture(); };
    renderer->addCommand(&command_);
  }
  Layout::visit(renderer, parentTransform, parentDirty);
}

void BlurBackgroudNode::drawFBOTexture(vx::Renderer* renderer) {
  if (callback_) callback_(true);
  vx::OffscreenBuffer* buffer = renderer->getOffscreenBuffer();
  buffer->begin(renderer, getGlobalZOrder());
  vx::Node* target = target_;
  // This extra reference keeps the node alive if target_ is replaced during its visit.
  target->retain();
  vx::Node* parent = target->getParent();
  // The parent's world transform places the target in the capture where it stands in the scene.
  target->visit(renderer, parent != nullptr ? parent->getNodeToWorldTransform() : vx::Mat4::IDENTITY, true);
  target->release();
  buffer->end(renderer);
  if (callback_) callback_(false);
}

void BlurBackgroudNode::drawCapture() {
  vx::OffscreenBuffer* buffer = vx::currentRenderer()->getOffscreenBuffer();
  vx::Texture2D* texture = buffer->getTexture();
  if (texture == nullptr) return;
  buffer->setProgram(program_);
  const vx::Size frame = vx::Director::getInstance()->getFrameSize();
  const vx::Vec2 resolution(static_cast<float>(texture->getPixelsWide()), static_cast<float>(texture->getPixelsHigh()));
  buffer->drawTexture(vx::Rect(0, 0, frame.width, frame.height), vx::Color4B{255, 255, 255, 255}, true,
                      vx::BlendFunc::ALPHA_PREMULTIPLIED, [resolution](vx::GLProgram* program) {
                        vx::UniformValue radius;
                        radius.type = vx::UniformValue::Type::FLOAT;
                        radius.f[0] = 4.0f;
                        vx::setProgramUniform(program, "u_radius", radius);
                        vx::UniformValue size;
                        size.type = vx::UniformValue::Type::VEC2;
                        size.f[0] = resolution.x;
                        size.f[1] = resolution.y;
                        vx::setProgramUniform(program, "u_resolution", size);
                      });
}

}  // namespace custom
