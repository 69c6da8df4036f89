/*
 * Captures drawing into a render texture and later draws that texture as a single quad. begin and
 * end bracket the capture; drawTexture also needs setProgram to have run with a program, because
 * it draws through the program state built there. Without a target, begin, end and drawTexture do
 * nothing and the two getters answer null or zero.
 */
#include "platform/engine/offscreen_buffer.h"

#include "platform/engine/gl_device.h"
#include "platform/engine/gl_program.h"
#include "platform/engine/render_texture.h"
#include "platform/engine/renderer.h"
#include "platform/engine/texture2d.h"

namespace vx {

OffscreenBuffer::OffscreenBuffer(int width, int height) : width_(width), height_(height) {
  target_ = RenderTexture::create(width, height);
  if (target_ != nullptr) target_->retain();
}

OffscreenBuffer::~OffscreenBuffer() {
  if (state_ != nullptr) state_->release();
  if (program_ != nullptr) program_->release();
  if (target_ != nullptr) target_->release();
}

void OffscreenBuffer::begin(Renderer*, float globalZOrder) {
  if (target_ == nullptr) return;
  target_->setGlobalZOrder(globalZOrder);
  // Transparent black, so pixels that nothing in the capture covers keep alpha 0.
  target_->beginWithClear(0, 0, 0, 0);
}

void OffscreenBuffer::end(Renderer*) {
  if (target_ != nullptr) target_->end();
}

Texture2D* OffscreenBuffer::getTexture() const { return target_ != nullptr ? target_->getTexture() : nullptr; }
// Zero is also GL's name for the default framebuffer, so test isValid before binding the answer.
unsigned OffscreenBuffer::getFramebuffer() const { return target_ != nullptr ? target_->getFramebuffer() : 0; }

void OffscreenBuffer::setProgram(GLProgram* program) {
  if (program == program_) return;
  if (program != nullptr) program->retain();
  if (program_ != nullptr) program_->release();
  program_ = program;
  // The state belongs to the old program and cannot outlive the switch. A null program leaves
  // state_ null, which makes drawTexture return early.
  if (state_ != nullptr) state_->release();
  state_ = nullptr;
  if (program_ != nullptr) {
    state_ = GLProgramState::create(program_);
    state_->retain();
  }
}

void OffscreenBuffer::drawTexture(const Rect& rect, const Color4B& color, bool flipY, const BlendFunc& blend,
                                  std::function<void(GLProgram*)> uniforms) {
  Texture2D* texture = getTexture();
  if (state_ == nullptr || texture == nullptr) return;
  // Unflipped, the rect's lower edge samples v = 0 and its upper edge v = 1; flipY swaps the two.
  const float top = flipY ? 0.0f : 1.0f;
  const float bottom = flipY ? 1.0f : 0.0f;
  V3F_C4B_T2F_Quad quad;
  quad.bl = {Vec3(rect.getMinX(), rect.getMinY(), 0), color, {0, bottom}};
  quad.br = {Vec3(rect.getMaxX(), rect.getMinY(), 0), color, {1, bottom}};
  quad.tl = {Vec3(rect.getMinX(), rect.getMaxY(), 0), color, {0, top}};
  quad.tr = {Vec3(rect.getMaxX(), rect.getMaxY(), 0), color, {1, top}};
  state_->setUniformCallback("offscreen", std::move(uniforms));
  state_->apply(Mat4::IDENTITY);
  GlDevice* device = GlDevice::getInstance();
  device->blendFunc(blend);
  device->bindTexture(0, texture->getName());
  // Four consecutive vertices are read starting at tl, so tl has to come first in the quad's
  // memory. The two triangles share the edge between vertices 1 and 2.
  static const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  device->drawElements(gl::TRIANGLES, &quad.tl, 4, indices, 6);
}

}  // namespace vx
