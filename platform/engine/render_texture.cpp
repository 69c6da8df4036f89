/*
 * Records an offscreen drawing as render commands and reads the result back as an image. begin()
 * opens a group queue and puts the bind command first in it, the caller's nodes then add theirs,
 * and end() adds the restore command and closes the queue; no GL state changes until the renderer
 * runs that queue. Each begin() therefore needs its end(), and the saved framebuffer and
 * projection pass from onBegin() to onEnd() through members. Reading back works at once in
 * newImage() or as a queued command in saveToFile().
 */
#include "platform/engine/render_texture.h"

#include <cstring>
#include <vector>

#include "platform/engine/file_utils.h"
#include "platform/engine/gl_device.h"
#include "platform/engine/gl_program.h"
#include "platform/engine/image.h"
#include "platform/engine/log.h"
#include "platform/engine/renderer.h"
#include "platform/engine/sprite.h"
#include "platform/engine/texture2d.h"

namespace vx {

RenderTexture* RenderTexture::create(int width, int height, PixelFormat format) {
  auto* r = new RenderTexture();
  if (!r->initWithWidthAndHeight(width, height, format)) {
    // Drops the only reference, so the destructor runs on a half-built object; its null and zero
    // checks exist for this case.
    r->release();
    return nullptr;
  }
  return autoreleased(r);
}

RenderTexture::~RenderTexture() {
  if (sprite_ != nullptr) sprite_->release();
  if (texture_ != nullptr) texture_->release();
  if (framebuffer_ != 0) GlDevice::getInstance()->deleteFramebuffer(framebuffer_);
}

bool RenderTexture::initWithWidthAndHeight(int width, int height, PixelFormat format) {
  const PixelFormatInfo* info = pixelFormatInfo(format);
  if (info == nullptr || width <= 0 || height <= 0 || width > Texture2D::MAX_TEXTURE_SIZE ||
      height > Texture2D::MAX_TEXTURE_SIZE) {
    log("RenderTexture: %d x %d in %s refused", width, height, pixelFormatName(format));
    return false;
  }
  width_ = width;
  height_ = height;
  // Zeroed start content, sized from bits per pixel: 4 x 4 at 16 bits gives 32 bytes. The cast
  // comes first so that the product is computed in size_t, not int.
  std::vector<unsigned char> empty(static_cast<size_t>(width) * height * info->bpp / 8, 0);
  texture_ = new Texture2D();
  if (!texture_->initWithData(empty.data(), empty.size(), format, width, height, Size(width, height))) return false;
  framebuffer_ = GlDevice::getInstance()->createFramebuffer(width, height);
  sprite_ = Sprite::createWithTexture(texture_);
  sprite_->retain();
  // GL's rows run bottom-up: the sprite shows the target upright.
  sprite_->setFlippedY(true);
  sprite_->setBlendFunc(BlendFunc::ALPHA_PREMULTIPLIED);
  setContentSize(Size(width, height));
  // The functions are set once here; CustomCommand::init() changes only order and matrix, so they
  // survive every begin() and end().
  beginCommand_.func = [this] { onBegin(); };
  endCommand_.func = [this] { onEnd(); };
  return true;
}

void RenderTexture::begin() {
  Renderer* renderer = currentRenderer();
  group_.init(getGlobalZOrder());
  renderer->addCommand(&group_);
  renderer->pushGroup(group_.getRenderQueueID());
  // Shares the node's global z order with the end command. The sort is stable, so content of that
  // same order stays between the two.
  beginCommand_.init(getGlobalZOrder());
  renderer->addCommand(&beginCommand_);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a) {
  // Only noted here and consumed by onBegin() at render time, so a later plain begin() keeps the
  // earlier content.
  clearOnBegin_ = true;
  clearColor_ = Color4F{r, g, b, a};
  begin();
}

void RenderTexture::end() {
  Renderer* renderer = currentRenderer();
  endCommand_.init(getGlobalZOrder());
  renderer->addCommand(&endCommand_);
  renderer->popGroup();
}

void RenderTexture::clear(float r, float g, float b, float a) {
  beginWithClear(r, g, b, a);
  end();
}

void RenderTexture::onBegin() {
  GlDevice* device = GlDevice::getInstance();
  previousFramebuffer_ = device->getBoundFramebuffer();
  previousProjection_ = GLProgramState::getProjection();
  GLProgramState::setProjection(Renderer::orthographic(static_cast<float>(width_), static_cast<float>(height_)));
  device->bindFramebuffer(framebuffer_);
  if (clearOnBegin_) {
    device->clearColor(clearColor_);
    clearOnBegin_ = false;
  }
}

void RenderTexture::onEnd() {
  GlDevice::getInstance()->bindFramebuffer(previousFramebuffer_);
  GLProgramState::setProjection(previousProjection_);
}

Image* RenderTexture::newImage(bool flipImage) {
  GlDevice* device = GlDevice::getInstance();
  const unsigned previous = device->getBoundFramebuffer();
  device->bindFramebuffer(framebuffer_);
  // Four bytes per pixel whatever the target's own format, matching the RGBA8888 image built
  // below.
  std::vector<unsigned char> pixels(static_cast<size_t>(width_) * height_ * 4);
  device->readPixels(0, 0, width_, height_, pixels.data());
  device->bindFramebuffer(previous);
  if (flipImage) {
    const size_t row = static_cast<size_t>(width_) * 4;
    std::vector<unsigned char> flipped(pixels.size());
    for (int y = 0; y < height_; ++y) {
      // GL hands out the bottom row first, so with a height of 3, row 0 is copied from row 2.
      std::memcpy(&flipped[static_cast<size_t>(y) * row], &pixels[static_cast<size_t>(height_ - 1 - y) * row], row);
    }
    pixels.swap(flipped);
  }
  auto* image = new Image();
  image->initWithRawData(pixels.data(), pixels.size(), width_, height_, PixelFormat::RGBA8888);
  return image;
}

bool RenderTexture::saveToFile(const std::string& fileName, bool isRGBA,
                               std::function<void(RenderTexture*, const std::string&)> callback) {
  // The length test keeps size() - 4 from wrapping around. The match is case-sensitive: "a.png"
  // passes, "a.PNG" does not.
  if (fileName.size() < 4 || fileName.compare(fileName.size() - 4, 4, ".png") != 0) {
    log("RenderTexture: only PNG files are saved (%s)", fileName.c_str());
    return false;
  }
  const std::string full = FileUtils::getInstance()->getWritablePath() + fileName;
  saveCommand_.init(getGlobalZOrder());
  // Runs during render(), so the path and callback are captured by value. The callback is called
  // even when writing failed, and the true returned below means queued, not saved.
  saveCommand_.func = [this, full, isRGBA, callback] {
    Image* image = newImage(true);
    if (!image->saveToFile(full, !isRGBA)) log("RenderTexture: cannot save %s", full.c_str());
    image->release();
    if (callback) callback(this, full);
  };
  currentRenderer()->addCommand(&saveCommand_);
  return true;
}

void RenderTexture::visit(Renderer* renderer, const Mat4& parentTransform, bool parentDirty) {
  if (!isVisible()) return;
  // Shows its content through its sprite, then its children as usual.
  Node::visit(renderer, parentTransform, parentDirty);
  // Init never adds the sprite as a child, so it is visited by hand, with this node's world
  // transform as its parent's.
  sprite_->visit(renderer, getNodeToWorldTransform(), true);
}

}  // namespace vx
