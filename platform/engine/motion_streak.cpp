/*
 * Builds a fading textured ribbon from a history of positions. setPosition records the newest
 * point; the per-frame update ages the stored points, drops the expired ones, may append the
 * recorded one, and then rebuilds the vertex and index lists whose addresses draw puts into its
 * command. Nothing is appended until a position has been set or the starting position flag raised.
 * The create overloads meet in the one that takes a texture.
 */
#include "platform/engine/motion_streak.h"

#include <cmath>

#include "platform/engine/gl_program.h"
#include "platform/engine/image.h"
#include "platform/engine/renderer.h"
#include "platform/engine/texture2d.h"
#include "platform/engine/texture_cache.h"

namespace vx {

MotionStreak* MotionStreak::create(float fade, float minSeg, float stroke, const Color3B& color,
                                   const std::string& path) {
  Texture2D* texture = TextureCache::getInstance()->addImage(path);
  if (texture == nullptr) return nullptr;
  return create(fade, minSeg, stroke, color, texture);
}

MotionStreak* MotionStreak::create(float fade, float minSeg, float stroke, const Color3B& color,
                                   Texture2D* texture) {
  auto* s = new MotionStreak();
  if (!s->initWithFade(fade, minSeg, stroke, color, texture)) {
    s->release();
    return nullptr;
  }
  return autoreleased(s);
}

MotionStreak* MotionStreak::create(float fade, float minSeg, float stroke, const Color3B& color) {
  TextureCache* cache = TextureCache::getInstance();
  Texture2D* texture = cache->getTextureForKey(kBuiltinStreakKey);
  if (texture == nullptr) {
    auto* image = new Image();
    if (image->initWithImageData(kBuiltinStreakPng, kBuiltinStreakPngSize)) {
      texture = cache->addImage(image, kBuiltinStreakKey);
    }
    image->release();  // offered to the cache; the texture is what stays
  }
  if (texture == nullptr) return nullptr;
  return create(fade, minSeg, stroke, color, texture);
}

MotionStreak::~MotionStreak() {
  if (texture_ != nullptr) texture_->release();
}

bool MotionStreak::initWithFade(float fade, float minSeg, float stroke, const Color3B& color,
                                Texture2D* texture) {
  // A fade of zero would divide by zero below, so it is refused along with negative ones.
  if (texture == nullptr || fade <= 0.0f) return false;
  setAnchorPoint(Vec2::ZERO);
  setIgnoreAnchorPointForPosition(true);
  // Age runs from 0 to 1: a fade of 2 seconds gives a delta of 0.5, so a point expires after 2
  // seconds of updates.
  fadeDelta_ = 1.0f / fade;
  // A negative minimum asks for a fifth of the stroke: a stroke of 20 gives 4.
  minSeg_ = minSeg < 0.0f ? stroke / 5.0f : minSeg;
  stroke_ = stroke;
  setTexture(texture);
  Node::setColor(color);
  setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
  scheduleUpdate();
  return true;
}

// The streak owns one reference to its texture, given back here on a change or in the destructor.
void MotionStreak::setTexture(Texture2D* texture) {
  if (texture == texture_) return;
  if (texture != nullptr) texture->retain();
  if (texture_ != nullptr) texture_->release();
  texture_ = texture;
}

void MotionStreak::tintWithColor(const Color3B& color) {
  Node::setColor(color);
  rebuild();
}

void MotionStreak::reset() {
  points_.clear();
  rebuild();
}

void MotionStreak::setPosition(const Vec2& position) {
  startingPositionInitialized_ = true;
  positionR_ = position;
}

void MotionStreak::update(float dt) {
  if (!startingPositionInitialized_) return;
  for (Point& p : points_) p.age += dt * fadeDelta_;
  size_t alive = 0;
  // Compacts the survivors to the front, in order; alive never passes the read position, so no
  // unread point is overwritten.
  for (const Point& p : points_) {
    if (p.age < 1.0f) points_[alive++] = p;
  }
  points_.resize(alive);
  // With no point left there is no distance to measure, so the current position is taken at once.
  bool append = points_.empty();
  if (!append) {
    const Vec2 d = positionR_ - points_.back().position;
    append = fastMode_ ? d.length() > 0.0f : d.length() >= minSeg_;
  }
  // The 16-bit indices bound a ribbon to 32,767 points.
  if (append && points_.size() < 32767) points_.push_back(Point{positionR_, 0.0f});
  rebuild();
}

void MotionStreak::rebuild() {
  vertices_.clear();
  indices_.clear();
  const size_t n = points_.size();
  // A single point has no direction to widen across; leaving here also keeps n - 1 from being zero
  // below.
  if (n < 2) return;
  const Color3B& c = getDisplayedColor();
  for (size_t i = 0; i < n; ++i) {
    // The side vector: perpendicular to the path at this point.
    const Vec2 a = points_[i == 0 ? 0 : i - 1].position;
    // The first point borrows the direction of the segment ahead of it; the others use the segment
    // that arrives at them.
    const Vec2 b = points_[i == 0 ? 1 : i].position;
    Vec2 dir = b - a;
    const float len = dir.length();
    // Two points in the same place give no direction, so the x axis stands in and the division by
    // zero is avoided.
    dir = len > 0.0f ? dir * (1.0f / len) : Vec2(1, 0);
    const Vec2 side(-dir.y * stroke_ / 2.0f, dir.x * stroke_ / 2.0f);
    const Vec2& p = points_[i].position;
    // update has dropped ages of 1 and above, so this stays in range; an age of 0.25 gives 191.
    const auto alpha = static_cast<uint8_t>(std::lround(255.0f * (1.0f - points_[i].age)));
    const float v = static_cast<float>(i) / static_cast<float>(n - 1);
    V3F_C4B_T2F left;
    left.vertices = Vec3(p.x + side.x, p.y + side.y, 0);
    left.colors = Color4B{c.r, c.g, c.b, alpha};
    left.texCoords = {0.0f, v};
    V3F_C4B_T2F right = left;
    right.vertices = Vec3(p.x - side.x, p.y - side.y, 0);
    right.texCoords = {1.0f, v};
    vertices_.push_back(left);
    vertices_.push_back(right);
  }
  // Point i owns vertices 2i and 2i + 1, so the segment from point 1 gives the triangles 2, 3, 4
  // and 4, 3, 5.
  for (size_t i = 0; i + 1 < n; ++i) {
    const auto k = static_cast<uint16_t>(i * 2);
    indices_.insert(indices_.end(), {k, static_cast<uint16_t>(k + 1), static_cast<uint16_t>(k + 2),
                                     static_cast<uint16_t>(k + 2), static_cast<uint16_t>(k + 1),
                                     static_cast<uint16_t>(k + 3)});
  }
}

void MotionStreak::draw(Renderer* renderer, const Mat4&) {
  if (vertices_.empty() || texture_ == nullptr) return;
  Triangles t;
  t.verts = vertices_.data();
  t.vertCount = static_cast<int>(vertices_.size());
  t.indices = indices_.data();
  t.indexCount = static_cast<int>(indices_.size());
  // Points are world positions already.
  command_.init(getGlobalZOrder(), texture_, getGLProgramState(), blend_, t, Mat4::IDENTITY);
  renderer->addCommand(&command_);
  renderer->countDraw();
}

}  // namespace vx
