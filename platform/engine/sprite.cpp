/*
 * Turns a rectangle of a texture into four coloured vertices and submits them as one triangles
 * command. Rectangle, frame and flip changes go through setTextureRect, which recomputes texture
 * coordinates, offset and corners in quad_; the quad is then copied into polygon_, the only
 * geometry draw reads, unless a custom mesh has taken its place. Colour changes rewrite the vertex
 * colours in both. The sprite holds a reference on its texture and on its frame.
 */
#include "platform/engine/sprite.h"

#include <cstring>
#include <utility>

#include "platform/engine/gl_program.h"
#include "platform/engine/log.h"
#include "platform/engine/renderer.h"
#include "platform/engine/sprite_frame.h"
#include "platform/engine/sprite_frame_cache.h"
#include "platform/engine/texture2d.h"
#include "platform/engine/texture_cache.h"

namespace vx {

namespace {
// With the vertex order tl, bl, tr, br these are the triangles tl-bl-tr and tr-bl-br, which share
// a diagonal and wind the same way.
const uint16_t kQuadIndices[6] = {0, 1, 2, 2, 1, 3};
}

Sprite::Sprite() = default;

Sprite::~Sprite() {
  if (spriteFrame_ != nullptr) spriteFrame_->release();
  if (texture_ != nullptr) texture_->release();
}

Sprite* Sprite::create() {
  auto* s = new Sprite();
  if (!s->init()) {
    s->release();
    return nullptr;
  }
  return autoreleased(s);
}

Sprite* Sprite::create(const std::string& filename) {
  Texture2D* texture = TextureCache::getInstance()->addImage(filename);
  if (texture == nullptr) return nullptr;
  return createWithTexture(texture);
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
  if (texture == nullptr) return nullptr;
  const Size s = texture->getContentSize();
  return createWithTexture(texture, Rect(0, 0, s.width, s.height), false);
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
  auto* s = new Sprite();
  if (!s->initWithTexture(texture, rect, rotated)) {
    s->release();
    return nullptr;
  }
  return autoreleased(s);
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
  if (frame == nullptr) return nullptr;
  auto* s = new Sprite();
  if (!s->initWithSpriteFrame(frame)) {
    s->release();
    return nullptr;
  }
  return autoreleased(s);
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
  SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
  if (frame == nullptr) {
    log("Sprite: no sprite frame %s", name.c_str());
    return nullptr;
  }
  return createWithSpriteFrame(frame);
}

bool Sprite::init() { return initWithTexture(nullptr, Rect::ZERO, false); }

// The texture comes before the rectangle because setTextureCoords divides by the texture's pixel
// size and does nothing without one. A null texture is accepted and gives a sprite that draws
// nothing.
bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
  setAnchorPoint(Vec2(0.5f, 0.5f));
  setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
  quad_ = V3F_C4B_T2F_Quad();
  setTexture(texture);
  setTextureRect(rect, rotated, rect.size);
  return true;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
  if (!initWithTexture(frame->getTexture(), frame->getRect(), frame->isRotated())) return false;
  // The first pass treated the rectangle as untrimmed; this one applies the frame's offset,
  // original size and anchor.
  setSpriteFrame(frame);
  return true;
}

void Sprite::setTexture(Texture2D* texture) {
  if (texture == texture_) return;
  if (texture != nullptr) texture->retain();
  if (texture_ != nullptr) texture_->release();
  texture_ = texture;
  // A different texture picks the blend function anew, so one given to setBlendFunc has to be set
  // again after this call.
  updateBlendFunc();
}

void Sprite::setTexture(const std::string& filename) {
  Texture2D* texture = TextureCache::getInstance()->addImage(filename);
  // A failed load passes null on: the sprite drops its old texture and stops drawing, but keeps
  // its rectangle and size.
  setTexture(texture);
  if (texture != nullptr) {
    const Size s = texture->getContentSize();
    setTextureRect(Rect(0, 0, s.width, s.height));
  }
}

void Sprite::updateBlendFunc() {
  blend_ = texture_ != nullptr && !texture_->hasPremultipliedAlpha() ? BlendFunc::ALPHA_NON_PREMULTIPLIED
                                                                      : BlendFunc::ALPHA_PREMULTIPLIED;
}

void Sprite::setTextureRect(const Rect& rect) { setTextureRect(rect, false, rect.size); }

void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize) {
  // The rotation flag and the content size are stored first because setTextureCoords and
  // updatePolygonFromQuad read them.
  rectRotated_ = rotated;
  setContentSize(untrimmedSize);
  rect_ = rect;
  setTextureCoords(rect);
  const Vec2 relative(flippedX_ ? -unflippedOffset_.x : unflippedOffset_.x,
                      flippedY_ ? -unflippedOffset_.y : unflippedOffset_.y);
  // The offset is measured between centres, so half the trimmed-off space turns it into a corner.
  // Size 100 x 80 with a 60 x 40 rectangle and offset (5, -3) gives (25, 17); flipped in x it
  // gives (15, 17), which swaps the left and right margins.
  offsetPosition_ = Vec2(relative.x + (untrimmedSize.width - rect.size.width) / 2.0f,
                         relative.y + (untrimmedSize.height - rect.size.height) / 2.0f);
  setVertexCoords(Rect(offsetPosition_.x, offsetPosition_.y, rect.size.width, rect.size.height));
  updateColor();
}

void Sprite::setTextureCoords(const Rect& rect) {
  if (texture_ == nullptr) return;
  const float W = static_cast<float>(texture_->getPixelsWide());
  const float H = static_cast<float>(texture_->getPixelsHigh());
  if (W <= 0.0f || H <= 0.0f) return;
  if (rectRotated_) {
    // Turned clockwise in the texture: the frame's height runs along x.
    float left = rect.origin.x / W;
    float right = (rect.origin.x + rect.size.height) / W;
    float top = rect.origin.y / H;
    float bottom = (rect.origin.y + rect.size.width) / H;
    // The sprite's x axis runs along the texture's vertical here, so a flip in x swaps top and
    // bottom, the reverse of the upright case.
    if (flippedX_) std::swap(top, bottom);
    if (flippedY_) std::swap(left, right);
    quad_.bl.texCoords = {left, top};
    quad_.br.texCoords = {left, bottom};
    quad_.tl.texCoords = {right, top};
    quad_.tr.texCoords = {right, bottom};
  } else {
    float left = rect.origin.x / W;
    float right = (rect.origin.x + rect.size.width) / W;
    float top = rect.origin.y / H;
    float bottom = (rect.origin.y + rect.size.height) / H;
    if (flippedX_) std::swap(left, right);
    if (flippedY_) std::swap(top, bottom);
    // Texture rows count downward while node y grows upward, so the lower corners take the larger
    // vertical coordinate.
    quad_.bl.texCoords = {left, bottom};
    quad_.br.texCoords = {right, bottom};
    quad_.tl.texCoords = {left, top};
    quad_.tr.texCoords = {right, top};
  }
  updatePolygonFromQuad();
}

void Sprite::setVertexCoords(const Rect& r) {
  const float x1 = r.origin.x, y1 = r.origin.y;
  const float x2 = x1 + r.size.width, y2 = y1 + r.size.height;
  quad_.bl.vertices = Vec3(x1, y1, 0);
  quad_.br.vertices = Vec3(x2, y1, 0);
  quad_.tl.vertices = Vec3(x1, y2, 0);
  quad_.tr.vertices = Vec3(x2, y2, 0);
  updatePolygonFromQuad();
}

void Sprite::updatePolygonFromQuad() {
  // Nothing clears this flag, so a mesh from setPolygonInfo stays when the rectangle, frame or
  // flip changes.
  if (hasPolygon_) return;
  polygon_.rect = Rect(0, 0, getContentSize().width, getContentSize().height);
  // Quad order: tl, bl, tr, br.
  polygon_.verts.assign({quad_.tl, quad_.bl, quad_.tr, quad_.br});
  polygon_.indices.assign(kQuadIndices, kQuadIndices + 6);
}

void Sprite::setPolygonInfo(const PolygonInfo& info) {
  polygon_ = info;
  hasPolygon_ = true;
  // The colours that came with the mesh are overwritten by the sprite's displayed colour.
  updateColor();
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
  if (frame == nullptr) return;
  if (frame != spriteFrame_) {
    frame->retain();
    if (spriteFrame_ != nullptr) spriteFrame_->release();
    spriteFrame_ = frame;
  }
  // Stored before setTextureRect, which mirrors this offset for the flips. Setting the same frame
  // again still rereads its values, so edits to a frame can be applied that way.
  unflippedOffset_ = frame->getOffset();
  Texture2D* texture = frame->getTexture();
  if (texture != texture_) setTexture(texture);
  setTextureRect(frame->getRect(), frame->isRotated(), frame->getOriginalSize());
  // A frame without an anchor leaves the sprite's current one in place.
  if (frame->hasAnchorPoint()) setAnchorPoint(frame->getAnchorPoint());
}

void Sprite::setSpriteFrame(const std::string& name) {
  SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
  if (frame == nullptr) {
    log("Sprite: no sprite frame %s", name.c_str());
    return;
  }
  setSpriteFrame(frame);
}

SpriteFrame* Sprite::getSpriteFrame() const {
  if (spriteFrame_ != nullptr) return spriteFrame_;
  // The frame built here is autoreleased and not stored, so a caller that keeps it must retain it.
  return SpriteFrame::createWithTexture(texture_, rect_, rectRotated_, unflippedOffset_, getContentSize());
}

void Sprite::setFlippedX(bool flipped) {
  if (flipped == flippedX_) return;
  flippedX_ = flipped;
  setTextureRect(rect_, rectRotated_, getContentSize());
}

void Sprite::setFlippedY(bool flipped) {
  if (flipped == flippedY_) return;
  flippedY_ = flipped;
  setTextureRect(rect_, rectRotated_, getContentSize());
}

void Sprite::updateDisplayedOpacity(uint8_t parentOpacity) {
  // The base class runs first because updateColor reads the displayed values it computes.
  Node::updateDisplayedOpacity(parentOpacity);
  updateColor();
}

void Sprite::updateDisplayedColor(const Color3B& parentColor) {
  Node::updateDisplayedColor(parentColor);
  updateColor();
}

void Sprite::setOpacity(uint8_t opacity) {
  Node::setOpacity(opacity);
  updateColor();
}

void Sprite::setColor(const Color3B& color) {
  Node::setColor(color);
  updateColor();
}

void Sprite::updateColor() {
  const Color3B& c = getDisplayedColor();
  const uint8_t a = getDisplayedOpacity();
  Color4B color{c.r, c.g, c.b, a};
  if (texture_ != nullptr && texture_->hasPremultipliedAlpha()) {
    // Integer division rounds down: red 200 at opacity 128 gives 25600 / 255 = 100.
    color.r = static_cast<uint8_t>(c.r * a / 255);
    color.g = static_cast<uint8_t>(c.g * a / 255);
    color.b = static_cast<uint8_t>(c.b * a / 255);
  }
  quad_.bl.colors = quad_.br.colors = quad_.tl.colors = quad_.tr.colors = color;
  for (V3F_C4B_T2F& v : polygon_.verts) v.colors = color;
}

void Sprite::draw(Renderer* renderer, const Mat4& transform) {
  if (texture_ == nullptr || polygon_.verts.empty()) return;
  // The visibility test only when the transform or size changed (most
  // sprites stand still).
  const Size& size = getContentSize();
  if (renderer->isIgnoreCull()) {
    // Forgetting the cached answer forces a fresh test on the first draw after culling is back on.
    cullKnown_ = false;
  } else {
    // An unchanged transform and size are not enough: a new cull epoch also voids the stored
    // answer. The matrix is compared byte by byte, so the slightest movement tests again.
    if (!cullKnown_ || cullEpoch_ != renderer->getCullEpoch() || size != cullSize_ || std::memcmp(transform.m, cullTransform_.m, sizeof(transform.m)) != 0) {
      insideBounds_ = renderer->checkVisibility(transform, size);
      cullTransform_ = transform;
      cullSize_ = size;
      cullEpoch_ = renderer->getCullEpoch();
      cullKnown_ = true;
    }
    if (!insideBounds_) return;
  }
  Triangles t;
  t.verts = polygon_.verts.data();
  t.vertCount = static_cast<int>(polygon_.verts.size());
  t.indices = polygon_.indices.data();
  t.indexCount = static_cast<int>(polygon_.indices.size());
  command_.init(getGlobalZOrder(), texture_, getGLProgramState(), blend_, t, transform);
  renderer->addCommand(&command_);
  renderer->countDraw();
}

void Sprite::enableTextureRepeated(bool enabled) {
  if (texture_ == nullptr) return;
  TexParams params;
  params.minFilter = gl::LINEAR;
  params.magFilter = gl::LINEAR;
  params.wrapS = params.wrapT = enabled ? gl::REPEAT : gl::CLAMP_TO_EDGE;
  // The parameters belong to the texture, so other sprites that share it change too.
  texture_->setTexParameters(params);
}

}  // namespace vx
