// Public: SpriteFrame - a rectangle of a texture as a sprite shows it, with
// the trimming and rotation a sheet packer applied.
//
// rect is the frame's rectangle in the texture in points, as the sprite
// shows it (unrotated width and height); a rotated frame lies in the
// texture turned by 90 degrees clockwise, so it covers rect.height x
// rect.width texels there. offset moves the trimmed rectangle from the
// centre of originalSize, the untrimmed size the sprite takes as its
// content size. A frame made from a file name loads its texture from the
// texture cache when first asked.
#pragma once

#include <string>

#include "platform/engine/math_types.h"
#include "platform/engine/ref.h"

namespace vx {

class Texture2D;

class SpriteFrame : public Ref {
 public:
  static SpriteFrame* create(const std::string& filename, const Rect& rect);
  static SpriteFrame* create(const std::string& filename, const Rect& rect, bool rotated, const Vec2& offset,
                             const Size& originalSize);
  static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect);
  static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                        const Size& originalSize);

  const Rect& getRect() const { return rect_; }
  void setRect(const Rect& rect) { rect_ = rect; }
  Rect getRectInPixels() const { return rect_; }
  bool isRotated() const { return rotated_; }
  void setRotated(bool rotated) { rotated_ = rotated; }
  const Vec2& getOffset() const { return offset_; }
  void setOffset(const Vec2& offset) { offset_ = offset; }
  const Size& getOriginalSize() const { return originalSize_; }
  void setOriginalSize(const Size& size) { originalSize_ = size; }
  const std::string& getTextureFilename() const { return textureFilename_; }

  // Loads the texture through the cache for a frame made from a file name.
  Texture2D* getTexture();
  void setTexture(Texture2D* texture);

  bool hasAnchorPoint() const { return hasAnchor_; }
  const Vec2& getAnchorPoint() const { return anchor_; }
  void setAnchorPoint(const Vec2& anchor) {
    anchor_ = anchor;
    hasAnchor_ = true;
  }

 private:
  SpriteFrame() = default;
  ~SpriteFrame() override;

  Texture2D* texture_ = nullptr;
  std::string textureFilename_;
  Rect rect_;
  bool rotated_ = false;
  Vec2 offset_;
  Size originalSize_;
  bool hasAnchor_ = false;
  Vec2 anchor_;
};

}  // namespace vx
