/*
 * Creates autoreleased frames that hold either a retained texture or just a file name, which
 * getTexture turns into a texture on demand.
 */
#include "platform/engine/sprite_frame.h"

#include "platform/engine/texture2d.h"
#include "platform/engine/texture_cache.h"

namespace vx {

SpriteFrame* SpriteFrame::create(const std::string& filename, const Rect& rect) {
  return create(filename, rect, false, Vec2::ZERO, rect.size);
}

// Nothing is loaded here, so a bad file name shows up only later, as null from getTexture.
SpriteFrame* SpriteFrame::create(const std::string& filename, const Rect& rect, bool rotated, const Vec2& offset,
                                 const Size& originalSize) {
  auto* f = new SpriteFrame();
  f->textureFilename_ = filename;
  f->rect_ = rect;
  f->rotated_ = rotated;
  f->offset_ = offset;
  f->originalSize_ = originalSize;
  return autoreleased(f);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect) {
  return createWithTexture(texture, rect, false, Vec2::ZERO, rect.size);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated,
                                            const Vec2& offset, const Size& originalSize) {
  auto* f = new SpriteFrame();
  f->setTexture(texture);
  f->rect_ = rect;
  f->rotated_ = rotated;
  f->offset_ = offset;
  f->originalSize_ = originalSize;
  return autoreleased(f);
}

SpriteFrame::~SpriteFrame() {
  if (texture_ != nullptr) texture_->release();
}

// The loaded texture is kept, so later calls return it directly. After a failed load texture_ is
// still null and the next call asks the texture cache again.
Texture2D* SpriteFrame::getTexture() {
  if (texture_ == nullptr && !textureFilename_.empty()) {
    setTexture(TextureCache::getInstance()->addImage(textureFilename_));
  }
  return texture_;
}

void SpriteFrame::setTexture(Texture2D* texture) {
  if (texture == texture_) return;
  // The new texture is retained before the old one is released, so dropping the old one cannot
  // take the new one with it.
  if (texture != nullptr) texture->retain();
  if (texture_ != nullptr) texture_->release();
  texture_ = texture;
}

}  // namespace vx
