/*
 * Two points drive everything drawn here: changing either one recomputes a line's position,
 * rotation and length through the virtual refresh. The wave variant extends that refresh by
 * rebuilding its vertex strip, which the next draw moves to world space and a queued command
 * renders. The link node converts world points to its own space, passes them to its line child and
 * places and turns its end nodes.
 */
#include "app/custom/line_effect.h"

#include <cmath>

#include "platform/engine/gl_device.h"
#include "platform/engine/gl_program.h"
#include "platform/engine/renderer.h"
#include "platform/engine/sprite_frame.h"
#include "platform/engine/texture2d.h"
#include "platform/engine/texture_cache.h"
#include "platform/engine/vertex_line.h"

namespace custom {

// With y pointing up, a line from (0,0) to (0,10) has direction x 0, so acos gives 90 degrees and
// the mirroring makes it 270; pointing down it stays 90. Two equal points also give 90, since the
// zero direction has x 0.
float lineRotation(const vx::Vec2& from, const vx::Vec2& to) {
  vx::Vec2 dir = to - from;
  const float len = dir.length();
  if (len > 0.0f) dir = dir * (1.0f / len);  // a zero direction stays zero, as the engine's normalise leaves it
  float a = std::acos(dir.x);
  if (dir.y > 0) a = 6.2831855f - a;
  return static_cast<float>(a * 180.0 / M_PI);
}

// -- LineEffect ----------------------------------------------------------------

LineEffect* LineEffect::create(const std::string& file, int mode) {
  auto* e = new LineEffect();
  // Stored before initialising, so a setTexture call made during it would already see the mode.
  e->mode_ = mode;
  if (!e->initWithFile(file)) {
    delete e;
    return nullptr;
  }
  return vx::autoreleased(e);
}

bool LineEffect::initWithFile(const std::string& file) {
  bool ok;
  if (file.empty()) {
    ok = Sprite::init();
  } else {
    vx::Texture2D* texture = vx::TextureCache::getInstance()->addImage(file);
    ok = texture != nullptr &&
         initWithTexture(texture, vx::Rect(0, 0, texture->getContentSize().width, texture->getContentSize().height),
                         false);
  }
  // Kept as the base rectangle: in mode 1 refresh overwrites the sprite's own width but starts
  // from this copy, so origin and height stay those of the texture or frame.
  if (ok) textureRect_ = getTextureRect();
  return ok;
}

void LineEffect::setStartPos(const vx::Vec2& p) {
  startPos_ = p;
  refresh();
}

void LineEffect::setEndPos(const vx::Vec2& p) {
  endPos_ = p;
  refresh();
}

void LineEffect::setTexture(vx::Texture2D* texture) {
  Sprite::setTexture(texture);
  // Mode 1 relies on repetition to fill a rectangle longer than the texture, so each newly set
  // texture needs it enabled.
  if (mode_ == 1) enableTextureRepeated(true);
}

void LineEffect::setSpriteFrame(vx::SpriteFrame* frame) {
  Sprite::setSpriteFrame(frame);
  textureRect_ = getTextureRect();
  if (mode_ == 1) enableTextureRepeated(true);
  refresh();
}

// For points (0,0) and (100,0) the sprite sits at (50,0) with rotation 0. In mode 1 its rectangle
// becomes 100 wide; otherwise a content width of 50 gives an x scale of 2.
void LineEffect::refresh() {
  setPosition((startPos_ + endPos_) * 0.5f);
  setRotation(lineRotation(startPos_, endPos_));
  const float len = startPos_.distance(endPos_);
  if (mode_ == 1) {
    vx::Rect rect = textureRect_;
    rect.size.width = len;
    setTextureRect(rect);
  } else if (getContentSize().width != 0.0f) {  // no width: nothing to scale by
    setScaleX(len / getContentSize().width);
  }
}

// -- WaveEffect ----------------------------------------------------------------

WaveEffect* WaveEffect::create(const std::string& file, const std::vector<float>& heights) {
  auto* e = new WaveEffect();
  if (file.empty() || !e->initWithFile(file)) {
    delete e;
    return nullptr;
  }
  e->heights_ = heights;
  e->build();
  return vx::autoreleased(e);
}

void WaveEffect::setWaveData(const std::vector<float>& heights) {
  heights_ = heights;
  build();
}

// The setters inherited from LineEffect call this override, so moving an end point also
// regenerates the strip for the new length.
void WaveEffect::refresh() {
  LineEffect::refresh();
  build();
}

// Lays the heights out as a line along x, widens it by the content height into two vertices per
// point, and fills in colour and texture coordinates. Without heights all the arrays are empty and
// the loops, including the division by the count, do not run.
void WaveEffect::build() {
  pointCount_ = static_cast<int>(heights_.size());
  vertices_.resize(static_cast<size_t>(pointCount_) * 2);
  const float len = startPos_.distance(endPos_);
  std::vector<vx::Vec2> line(static_cast<size_t>(pointCount_));
  for (int i = 0; i < pointCount_; ++i) {
    // Four heights over a length of 100 land at x 0, 25, 50 and 75.
    line[static_cast<size_t>(i)] = vx::Vec2(len / static_cast<float>(pointCount_) * static_cast<float>(i), heights_[static_cast<size_t>(i)]);
  }
  std::vector<vx::Vec2> strip(vertices_.size());
  vx::vertexLineToPolygon(line.data(), line.size(), getContentSize().height, strip.data());
  const vx::Color3B& c = getDisplayedColor();
  for (size_t i = 0; i < static_cast<size_t>(pointCount_); ++i) {
    const bool even = i % 2 == 0;
    vx::V3F_C4B_T2F& first = vertices_[2 * i];
    vx::V3F_C4B_T2F& second = vertices_[2 * i + 1];
    first.vertices = vx::Vec3(strip[2 * i].x, strip[2 * i].y, 0);
    second.vertices = vx::Vec3(strip[2 * i + 1].x, strip[2 * i + 1].y, 0);
    // Along the first edge u runs 0, 1, 0, 1 and along the second 1, 0, 1, 0, while v is 0 on the
    // first and 1 on the second.
    first.texCoords = even ? vx::Tex2F{0, 0} : vx::Tex2F{1, 0};
    second.texCoords = even ? vx::Tex2F{1, 1} : vx::Tex2F{0, 1};
    first.colors = second.colors = vx::Color4B{c.r, c.g, c.b, 255};
  }
  // The vertices are in node space again, so the next draw has to transform them.
  transformPending_ = true;
}

void WaveEffect::draw(vx::Renderer* renderer, const vx::Mat4& transform) {
  // A single point gives two vertices, too few for a triangle.
  if (pointCount_ < 2) return;
  command_.init(getGlobalZOrder(), transform);
  renderer->addCommand(&command_);
  // The transform is written back into the vertices, so the flag keeps a later draw from applying
  // it to them a second time.
  if (transformPending_) {
    const float z = getPosition3D().z;
    for (vx::V3F_C4B_T2F& v : vertices_) {
      const vx::Vec3 p = transform.transformPoint(vx::Vec3(v.vertices.x, v.vertices.y, z));
      v.vertices.x = p.x;
      v.vertices.y = p.y;
    }
    transformPending_ = false;
  }
  // Runs when the renderer executes the command, not here. It holds the transform by value but
  // reaches the vertices through this, so the effect must still exist then.
  command_.func = [this, transform, renderer] {
    if (vx::GLProgramState* state = getGLProgramState()) state->apply(transform);
    vx::GlDevice* device = vx::GlDevice::getInstance();
    device->blendFunc(getBlendFunc());
    device->bindTexture(0, getTexture() != nullptr ? getTexture()->getName() : 0);
    device->drawArrays(vx::gl::TRIANGLE_STRIP, vertices_.data(), vertices_.size());
    renderer->addDrawnBatches(1);
    renderer->addDrawnVertices(vertices_.size());
  };
}

// -- LinkEffect ----------------------------------------------------------------

LinkEffect* LinkEffect::create() { return vx::autoreleased(new LinkEffect()); }

// Detaches the old child before the slot takes the new one; null just empties the slot. The new
// node is not positioned here, but by the next setStartPos or setEndPos.
void LinkEffect::replace(vx::Node*& slot, vx::Node* node) {
  if (slot != nullptr) slot->removeFromParent();
  slot = node;
  if (node != nullptr) addChild(node);
}

void LinkEffect::setLineEffect(LineEffect* effect) {
  // A LineEffect pointer cannot bind to the Node pointer reference that replace takes, so a local
  // stands in and the member is assigned afterwards.
  vx::Node* slot = lineEffect_;
  replace(slot, effect);
  lineEffect_ = effect;
}

void LinkEffect::setStartNode(vx::Node* node) { replace(startNode_, node); }
void LinkEffect::setEndNode(vx::Node* node) { replace(endNode_, node); }

void LinkEffect::setStartPos(float x, float y) {
  // The line and the end nodes are children of this node, so their positions must be in its space.
  startPos_ = convertToNodeSpace(vx::Vec2(x, y));
  if (lineEffect_ != nullptr) lineEffect_->setStartPos(startPos_);
  updateEnds();
}

void LinkEffect::setEndPos(float x, float y) {
  endPos_ = convertToNodeSpace(vx::Vec2(x, y));
  if (lineEffect_ != nullptr) lineEffect_->setEndPos(endPos_);
  updateEnds();
}

// Both nodes are updated whichever point moved, because each rotation depends on both points. With
// start (0,0) and end (10,0) the start node gets 180 degrees and the end node 0.
void LinkEffect::updateEnds() {
  if (startNode_ != nullptr) {
    startNode_->setPosition(startPos_);
    startNode_->setRotation(lineRotation(endPos_, startPos_));  // facing away from the end
  }
  if (endNode_ != nullptr) {
    endNode_->setPosition(endPos_);
    endNode_->setRotation(lineRotation(startPos_, endPos_));
  }
}

}  // namespace custom
