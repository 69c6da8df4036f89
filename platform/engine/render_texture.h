// Public: RenderTexture - an offscreen target: nodes visited between
// begin() and end() draw into its framebuffer instead of the screen, when
// the frame renders.
//
// begin() adds a group command whose queue holds the target's commands,
// opened by a custom command that binds the framebuffer, sets the target's
// viewport projection and clears it when asked, and closed by one that
// restores the screen. saveToFile queues the read-back: the file (PNG) is
// written into the writable path when that frame's commands run.
// newImage() reads the framebuffer at once.
//
// Main (GL) thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/engine/node.h"
#include "platform/engine/pixel_format.h"
#include "platform/engine/render_command.h"

namespace vx {

class Image;
class Sprite;
class Texture2D;

class RenderTexture : public Node {
 public:
  static RenderTexture* create(int width, int height, PixelFormat format = PixelFormat::RGBA8888);

  void begin();
  void beginWithClear(float r, float g, float b, float a);
  void end();
  void clear(float r, float g, float b, float a);

  // A file name is put under the writable path; false when not a PNG.
  bool saveToFile(const std::string& fileName, bool isRGBA = true,
                  std::function<void(RenderTexture*, const std::string&)> callback = nullptr);
  // The framebuffer's pixels now (rows top-down, as images are); the
  // caller releases it.
  Image* newImage(bool flipImage = true);

  Sprite* getSprite() const { return sprite_; }
  Texture2D* getTexture() const { return texture_; }
  unsigned getFramebuffer() const { return framebuffer_; }

  void visit(Renderer* renderer, const Mat4& parentTransform, bool parentDirty) override;

 protected:
  RenderTexture() = default;
  ~RenderTexture() override;
  bool initWithWidthAndHeight(int width, int height, PixelFormat format);

 private:
  void onBegin();
  void onEnd();

  int width_ = 0;
  int height_ = 0;
  unsigned framebuffer_ = 0;
  unsigned previousFramebuffer_ = 0;
  Mat4 previousProjection_;
  Texture2D* texture_ = nullptr;
  Sprite* sprite_ = nullptr;
  bool clearOnBegin_ = false;
  Color4F clearColor_;
  GroupCommand group_;
  CustomCommand beginCommand_;
  CustomCommand endCommand_;
  CustomCommand saveCommand_;
};

}  // namespace vx
