// Public: Sprite - a textured rectangle (or mesh) node.
//
// The sprite's quad covers its texture rectangle, placed inside its content
// size (the frame's untrimmed size) at the frame's offset. It draws one
// triangles command with its texture, program state (the engine's
// position-texture-colour program without model-view, shared) and blend
// function, after a culling test of its content rectangle; equal materials
// batch. The vertex colour is the displayed colour and opacity
// (premultiplied when the texture is). A polygon replaces the quad by a
// mesh of the sprite's own (copied).
#pragma once

#include <string>
#include <vector>

#include "platform/engine/node.h"
#include "platform/engine/render_command.h"
#include "platform/engine/render_types.h"

namespace vx {

class SpriteFrame;
class Texture2D;

// A sprite's mesh: vertices in the node's space and their triangles.
struct PolygonInfo {
  Rect rect;
  std::vector<V3F_C4B_T2F> verts;
  std::vector<uint16_t> indices;
};

class Sprite : public Node {
 public:
  static Sprite* create();
  // A file through the texture cache; null when it does not load.
  static Sprite* create(const std::string& filename);
  static Sprite* createWithTexture(Texture2D* texture);
  static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
  static Sprite* createWithSpriteFrame(SpriteFrame* frame);
  // Null when the frame cache has no such frame.
  static Sprite* createWithSpriteFrameName(const std::string& name);

  virtual void setTexture(Texture2D* texture);
  void setTexture(const std::string& filename);
  Texture2D* getTexture() const { return texture_; }
  virtual void setTextureRect(const Rect& rect);
  virtual void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
  const Rect& getTextureRect() const { return rect_; }
  bool isTextureRectRotated() const { return rectRotated_; }
  const Vec2& getOffsetPosition() const { return offsetPosition_; }

  virtual void setSpriteFrame(SpriteFrame* frame);
  void setSpriteFrame(const std::string& name);
  // The frame the sprite shows now (a new one for a sprite made otherwise).
  SpriteFrame* getSpriteFrame() const;

  // Linear filtering with repeat wrapping (true) or clamp-to-edge (false);
  // a sprite without a texture is left alone.
  void enableTextureRepeated(bool enabled);
  void setFlippedX(bool flipped);
  void setFlippedY(bool flipped);
  bool isFlippedX() const { return flippedX_; }
  bool isFlippedY() const { return flippedY_; }

  void setBlendFunc(const BlendFunc& blend) { blend_ = blend; }
  const BlendFunc& getBlendFunc() const { return blend_; }

  void setPolygonInfo(const PolygonInfo& info);
  const PolygonInfo& getPolygonInfo() const { return polygon_; }
  const V3F_C4B_T2F_Quad& getQuad() const { return quad_; }

  void updateDisplayedOpacity(uint8_t parentOpacity) override;
  void updateDisplayedColor(const Color3B& parentColor) override;
  void setOpacity(uint8_t opacity) override;
  void setColor(const Color3B& color) override;

  void draw(Renderer* renderer, const Mat4& transform) override;

 protected:
  Sprite();
  ~Sprite() override;
  bool init() override;
  bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated);
  bool initWithSpriteFrame(SpriteFrame* frame);
  virtual void updateColor();
  void updateBlendFunc();

 private:
  void setTextureCoords(const Rect& rect);
  void setVertexCoords(const Rect& rect);
  void updatePolygonFromQuad();

  Texture2D* texture_ = nullptr;
  SpriteFrame* spriteFrame_ = nullptr;
  Rect rect_;
  bool rectRotated_ = false;
  Vec2 unflippedOffset_;
  Vec2 offsetPosition_;
  bool flippedX_ = false;
  bool flippedY_ = false;
  bool hasPolygon_ = false;
  BlendFunc blend_ = BlendFunc::ALPHA_PREMULTIPLIED;
  V3F_C4B_T2F_Quad quad_;
  PolygonInfo polygon_;
  TrianglesCommand command_;
  bool cullKnown_ = false;
  uint64_t cullEpoch_ = 0;
  bool insideBounds_ = true;
  Mat4 cullTransform_;
  Size cullSize_;
};

}  // namespace vx
