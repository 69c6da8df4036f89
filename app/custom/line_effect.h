// Public: line effects - LineEffect (a sprite stretched, or tiled in mode 1,
// between two points), WaveEffect (a LineEffect drawn as a textured strip
// along a wave profile) and LinkEffect (a node that keeps a line effect and
// two end nodes between two points).
//
// A LineEffect sits at the middle of its two points, turned by the angle of
// their direction (acos of its x, mirrored when it points up); in mode 1 its
// texture rectangle is as long as the line (the texture repeats), otherwise
// its x scale is length / content width (kept while the width is 0).
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/render_command.h"
#include "platform/engine/sprite.h"

namespace custom {

// The rotation (degrees) that turns +x along from -> to: acos of the unit
// direction's x, replaced by 2 pi minus it when the direction points up.
float lineRotation(const vx::Vec2& from, const vx::Vec2& to);

class LineEffect : public vx::Sprite {
 public:
  static LineEffect* create(const std::string& file = "", int mode = 0);

  void setStartPos(const vx::Vec2& p);
  void setEndPos(const vx::Vec2& p);
  const vx::Vec2& getStartPos() const { return startPos_; }
  const vx::Vec2& getEndPos() const { return endPos_; }
  int getMode() const { return mode_; }
  virtual void refresh();

  void setTexture(vx::Texture2D* texture) override;
  using vx::Sprite::setTexture;
  void setSpriteFrame(vx::SpriteFrame* frame) override;
  using vx::Sprite::setSpriteFrame;

 protected:
  LineEffect() = default;
  bool initWithFile(const std::string& file);

  vx::Vec2 startPos_;
  vx::Vec2 endPos_;
  vx::Rect textureRect_;
  int mode_ = 0;
};

class WaveEffect : public LineEffect {
 public:
  static WaveEffect* create(const std::string& file, const std::vector<float>& heights);
  void setWaveData(const std::vector<float>& heights);
  void refresh() override;
  void draw(vx::Renderer* renderer, const vx::Mat4& transform) override;

  int getPointCount() const { return pointCount_; }
  // Two vertices per wave point, in node space until the first draw after a
  // build, in world space after it.
  const std::vector<vx::V3F_C4B_T2F>& getVertices() const { return vertices_; }

 private:
  WaveEffect() = default;
  void build();

  std::vector<float> heights_;
  int pointCount_ = 0;
  std::vector<vx::V3F_C4B_T2F> vertices_;  // position, colour and texture coordinates per vertex
  vx::CustomCommand command_;
  bool transformPending_ = false;
};

class LinkEffect : public vx::Node {
 public:
  static LinkEffect* create();

  void setLineEffect(LineEffect* effect);
  void setStartNode(vx::Node* node);
  void setEndNode(vx::Node* node);
  // World points, kept in the link's own space.
  void setStartPos(float x, float y);
  void setEndPos(float x, float y);
  void setStartPos(const vx::Vec2& p) { setStartPos(p.x, p.y); }
  void setEndPos(const vx::Vec2& p) { setEndPos(p.x, p.y); }
  const vx::Vec2& getStartPos() const { return startPos_; }
  const vx::Vec2& getEndPos() const { return endPos_; }
  LineEffect* getLineEffect() const { return lineEffect_; }

 private:
  LinkEffect() = default;
  void replace(vx::Node*& slot, vx::Node* node);
  void updateEnds();

  LineEffect* lineEffect_ = nullptr;  // children, held by the tree
  vx::Node* startNode_ = nullptr;
  vx::Node* endNode_ = nullptr;
  vx::Vec2 startPos_;
  vx::Vec2 endPos_;
};

}  // namespace custom
