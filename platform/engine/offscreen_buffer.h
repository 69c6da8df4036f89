// Public: the renderer's offscreen frame buffer - one target of the GL
// view's frame size that nodes capture into (a blurred background draws its
// target there once and shows the capture from then on).
//
// begin(z) / end() bracket the commands that go into the buffer (a group
// command at z whose queue binds the buffer, clears it and restores the
// screen afterwards, when the frame renders). drawTexture, called inside a
// command while the frame renders, draws the buffer's texture as one quad
// with a program and a uniform callback.
//
// Owned by the renderer (Renderer::getOffscreenBuffer), made at first use
// and again when the frame size changes. Main (GL) thread only.
#pragma once

#include <functional>

#include "platform/engine/math_types.h"
#include "platform/engine/render_types.h"

namespace vx {

class GLProgram;
class GLProgramState;
class RenderTexture;
class Renderer;
class Texture2D;

class OffscreenBuffer {
 public:
  OffscreenBuffer(int width, int height);
  ~OffscreenBuffer();
  OffscreenBuffer(const OffscreenBuffer&) = delete;
  OffscreenBuffer& operator=(const OffscreenBuffer&) = delete;

  bool isValid() const { return target_ != nullptr; }
  int getWidth() const { return width_; }
  int getHeight() const { return height_; }
  void begin(Renderer* renderer, float globalZOrder);
  void end(Renderer* renderer);
  Texture2D* getTexture() const;
  unsigned getFramebuffer() const;

  // The program the buffer's texture is drawn with (retained).
  void setProgram(GLProgram* program);
  GLProgram* getProgram() const { return program_; }
  // Draws the texture over rect (pixels) with the colour at every corner,
  // flipped vertically when asked, with the current program and blend.
  void drawTexture(const Rect& rect, const Color4B& color, bool flipY, const BlendFunc& blend,
                   std::function<void(GLProgram*)> uniforms);

 private:
  int width_;
  int height_;
  RenderTexture* target_ = nullptr;  // retained
  GLProgram* program_ = nullptr;     // retained
  GLProgramState* state_ = nullptr;  // retained, of program_
};

}  // namespace vx
