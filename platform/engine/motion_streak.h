// Public: MotionStreak - a ribbon that follows the node's position and
// fades out behind it.
//
// Every update appends the node's position once it has moved at least the
// minimum segment from the last point (every update in fast mode); points
// older than the fade time are dropped, and the opacity of each falls with
// its age. The ribbon has two vertices per point, half the stroke width on
// either side of the path, and draws as one triangles command with its
// texture. The streak lives in world space: add it beside what it follows.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/node.h"
#include "platform/engine/render_command.h"
#include "platform/engine/render_types.h"

namespace vx {

class Texture2D;

// The built-in streak image's PNG bytes (motion_streak_png.cpp).
extern const unsigned char kBuiltinStreakPng[];
extern const size_t kBuiltinStreakPngSize;

class MotionStreak : public Node {
 public:
  static MotionStreak* create(float fade, float minSeg, float stroke, const Color3B& color, const std::string& path);
  static MotionStreak* create(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture);
  // With the built-in streak image (64 x 64, white, a soft alpha shape),
  // decoded once and held by the texture cache under kBuiltinStreakKey, so
  // every such streak shares one texture; null when it cannot be made.
  static MotionStreak* create(float fade, float minSeg, float stroke, const Color3B& color);
  static constexpr const char* kBuiltinStreakKey = "/streak_png";

  bool initWithFade(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture);

  void setFastMode(bool fast) { fastMode_ = fast; }
  bool isFastMode() const { return fastMode_; }
  void setStartingPositionInitialized(bool initialized) { startingPositionInitialized_ = initialized; }
  void tintWithColor(const Color3B& color);
  void reset();
  Texture2D* getTexture() const { return texture_; }
  void setTexture(Texture2D* texture);
  void setBlendFunc(const BlendFunc& blend) { blend_ = blend; }
  const BlendFunc& getBlendFunc() const { return blend_; }
  float getStroke() const { return stroke_; }
  void setStroke(float stroke) { stroke_ = stroke; }
  size_t getPointCount() const { return points_.size(); }
  const std::vector<V3F_C4B_T2F>& getVertices() const { return vertices_; }

  void setPosition(const Vec2& position) override;
  void update(float dt) override;
  void draw(Renderer* renderer, const Mat4& transform) override;

 protected:
  MotionStreak() = default;
  ~MotionStreak() override;

 private:
  struct Point {
    Vec2 position;
    float age;
  };
  void rebuild();

  Texture2D* texture_ = nullptr;
  float fadeDelta_ = 0.0f;  // 1 / fade time
  float minSeg_ = 0.0f;
  float stroke_ = 0.0f;
  bool fastMode_ = false;
  bool startingPositionInitialized_ = false;
  Vec2 positionR_;
  BlendFunc blend_ = BlendFunc::ALPHA_NON_PREMULTIPLIED;
  std::vector<Point> points_;
  std::vector<V3F_C4B_T2F> vertices_;
  std::vector<uint16_t> indices_;
  TrianglesCommand command_;
};

}  // namespace vx
