/*
 * Carries the state the runtime computes for a slot over to engine nodes: image, transform,
 * colour, blend mode, order and visibility. The image entries share one DBVxSprite, the raw
 * display, while a child armature appears through its own VxArmatureDisplay; nodeOf hides that
 * difference, and the updates do nothing when it yields no node. A frame whose atlas image is
 * missing marks the slot as waiting, and a later _updateFrame completes it. DBVxSprite also
 * records which atlases it uses, so that it can sign off from them when it is destroyed.
 */
#include "app/custom/dragonbones/vx_slot.h"

#include <algorithm>
#include <cmath>

#include "app/custom/dragonbones/vx_armature_display.h"
#include "app/custom/dragonbones/vx_texture_data.h"
#include "platform/dragonbones/armature.h"
#include "platform/engine/gl_program.h"
#include "platform/engine/renderer.h"

namespace dragonBones {
namespace {
constexpr float kRadianToDegree = 180.0f / PI;
}

// -- DBVxSprite ----------------------------------------------------------------

DBVxSprite* DBVxSprite::create() {
  // The creating reference goes to the caller and not to an autorelease pool; for a slot's sprite,
  // _disposeDisplay gives it up.
  DBVxSprite* sprite = new DBVxSprite();
  if (!sprite->init()) {
    sprite->release();
    return nullptr;
  }
  return sprite;
}

DBVxSprite::~DBVxSprite() {
  // Each entry stands for one earlier _addUser, undone here before the sprite's address becomes
  // invalid.
  for (TextureData* texture : counted_) {
    if (texture->parent != nullptr) static_cast<VxTextureAtlasData*>(texture->parent)->_removeUser(this);
  }
  counted_.clear();
}

void DBVxSprite::_countTexture(TextureData* texture) {
  // Only the first texture that has an atlas counts during a build: entries from atlases A, A and
  // B register A alone. Replaced displays call _countReplacedTexture directly and can add B.
  if (counted_.empty()) _countReplacedTexture(texture);
}

void DBVxSprite::_countReplacedTexture(TextureData* texture) {
  if (texture == nullptr || texture->parent == nullptr) return;
  const TextureAtlasData* atlas = texture->parent;
  // One texture stands for its whole atlas, so two textures of the same atlas make one entry and
  // one _addUser.
  if (std::any_of(counted_.begin(), counted_.end(), [&](const TextureData* t) { return t->parent == atlas; })) return;
  counted_.push_back(texture);
  static_cast<VxTextureAtlasData*>(texture->parent)->_addUser(this);
}

void DBVxSprite::_forgetAtlas(const TextureAtlasData* atlas) {
  // Drops the entries without calling _removeUser, so the destructor will not reach for this atlas
  // again.
  counted_.erase(std::remove_if(counted_.begin(), counted_.end(),
                                [&](const TextureData* t) { return t->parent == atlas; }),
                 counted_.end());
}

void DBVxSprite::draw(vx::Renderer* renderer, const vx::Mat4& transform) {
  // Held by reference because the command receives pointers into these arrays; pointers into a
  // local copy would dangle once draw returns. The command is a member for the same reason.
  const vx::PolygonInfo& polygon = getPolygonInfo();
  if (getTexture() == nullptr || polygon.verts.empty()) return;
  vx::Triangles t;
  t.verts = polygon.verts.data();
  t.vertCount = static_cast<int>(polygon.verts.size());
  t.indices = polygon.indices.data();
  t.indexCount = static_cast<int>(polygon.indices.size());
  drawCommand_.init(getGlobalZOrder(), getTexture(), getGLProgramState(), getBlendFunc(), t, transform);
  renderer->addCommand(&drawCommand_);
  renderer->countDraw();
}

// -- VxSlot --------------------------------------------------------------------

void VxSlot::_onClear() {
  Slot::_onClear();
  // Slots are pooled, so state left here would show up in the next slot that borrows the object.
  waitingTexture_ = false;
  shaderName_.clear();
}

void VxSlot::_updateShader(const std::string& name) {
  shaderName_ = name;
  applyShader();
}

void VxSlot::applyShader() {
  // A child armature has no program of its own. The name goes to each of its slots, which store it
  // and pass it on to their own children.
  if (childArmature_ != nullptr) {
    for (Slot* slot : childArmature_->getSlots()) {
      if (auto* vxSlot = dynamic_cast<VxSlot*>(slot)) vxSlot->_updateShader(shaderName_);
    }
    return;
  }
  auto* sprite = dynamic_cast<vx::Sprite*>(getDisplayNode());
  if (sprite == nullptr) return;
  // The name "Glow" looks for the key "ShaderGlow"; an empty name restores the standard program. A
  // key that is not in the cache leaves the current program in place.
  const std::string key =
      shaderName_.empty() ? std::string(vx::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP) : "Shader" + shaderName_;
  if (vx::GLProgramCache::getInstance()->getGLProgram(key) == nullptr) return;
  sprite->setGLProgramState(vx::GLProgramState::getOrCreateWithGLProgramName(key));
}

bool VxSlot::containPoint(float x, float y) const {
  // A negative index means that no display is selected.
  if (displayIndex_ < 0) return false;
  if (childArmature_ != nullptr) return childArmature_->containPoint(x, y);
  auto* sprite = dynamic_cast<vx::Sprite*>(getDisplayNode());
  if (sprite == nullptr || !sprite->isVisible()) return false;
  const vx::Vec2 local = sprite->convertToNodeSpace(vx::Vec2(x, y));
  const vx::Size& size = sprite->getContentSize();
  // The test covers the sprite's whole rectangle, transparent pixels included.
  return vx::Rect(0, 0, size.width, size.height).containsPoint(local);
}

Rectangle VxSlot::getBoundingBox() const {
  Rectangle box;
  vx::Node* node = getDisplayNode();
  if (node == nullptr) return box;
  vx::Rect r;
  if (childArmature_ != nullptr) {
    // The child's box is in its display's space: into this display's.
    const Rectangle child = childArmature_->getBoundingBox();
    // An empty child must not add a point at its origin to the parent's box.
    if (child.width <= 0.0f || child.height <= 0.0f) return box;
    const vx::Mat4& t = node->getNodeToParentTransform();
    // All four corners are needed once the node is rotated: a 10 x 10 box turned by 45 degrees has
    // one diagonal upright, which alone would give a width of 0 instead of about 14.1.
    const vx::Vec2 a = t.transformPoint(vx::Vec2(child.x, child.y));
    const vx::Vec2 b = t.transformPoint(vx::Vec2(child.x + child.width, child.y + child.height));
    const vx::Vec2 c = t.transformPoint(vx::Vec2(child.x, child.y + child.height));
    const vx::Vec2 d = t.transformPoint(vx::Vec2(child.x + child.width, child.y));
    const float minX = std::fmin(std::fmin(a.x, b.x), std::fmin(c.x, d.x));
    const float minY = std::fmin(std::fmin(a.y, b.y), std::fmin(c.y, d.y));
    const float maxX = std::fmax(std::fmax(a.x, b.x), std::fmax(c.x, d.x));
    const float maxY = std::fmax(std::fmax(a.y, b.y), std::fmax(c.y, d.y));
    r = vx::Rect(minX, minY, maxX - minX, maxY - minY);
  } else {
    r = node->getBoundingBox();
  }
  box.x = r.origin.x;
  box.y = r.origin.y;
  box.width = r.size.width;
  box.height = r.size.height;
  return box;
}

// The type must match what was stored: an Armature pointer for armature entries, a vx::Node
// pointer for the rest. A wrong type would make the cast read a different class.
vx::Node* VxSlot::nodeOf(void* display, DisplayType type) {
  if (display == nullptr) return nullptr;
  if (type == DisplayType::Armature) {
    return dynamic_cast<VxArmatureDisplay*>(static_cast<Armature*>(display)->getDisplay());
  }
  return static_cast<vx::Node*>(display);
}

vx::Node* VxSlot::getDisplayNode() const {
  // Image stands here for any display that is not an armature; nodeOf treats those alike.
  return nodeOf(display_, childArmature_ != nullptr ? DisplayType::Armature : DisplayType::Image);
}

vx::Node* VxSlot::parentNode() const {
  return _armature == nullptr ? nullptr : dynamic_cast<VxArmatureDisplay*>(_armature->getDisplay());
}

// Takes no reference: the sprite already comes with the one from DBVxSprite::create.
void VxSlot::_initDisplay(void*) {}

void VxSlot::_disposeDisplay(void* value) {
  vx::Node* node = static_cast<vx::Node*>(value);
  node->removeFromParent();
  node->release();
}

void VxSlot::_addDisplay() {
  vx::Node* parent = parentNode();
  vx::Node* node = getDisplayNode();
  // Only a node without a parent is added, so repeated calls do no harm. The shader follows
  // because a display that was just switched in may not have it yet.
  if (parent != nullptr && node != nullptr && node->getParent() == nullptr) parent->addChild(node, zOrder_);
  if (!shaderName_.empty()) applyShader();
}

void VxSlot::_replaceDisplay(void* previous, bool previousIsArmature) {
  if (vx::Node* old = nodeOf(previous, previousIsArmature ? DisplayType::Armature : DisplayType::Image)) {
    // Detached without cleanup, so the node's actions and schedules survive until it is shown
    // again. Switching between two image entries passes the same sprite as old and new, so it must
    // leave its parent before _addDisplay will add it.
    if (old->getParent() != nullptr) old->removeFromParentAndCleanup(false);
  }
  _addDisplay();
}

void VxSlot::_removeDisplay() {
  if (vx::Node* node = getDisplayNode()) node->removeFromParentAndCleanup(false);
}

void VxSlot::_updateZOrder() {
  if (vx::Node* node = getDisplayNode()) node->setLocalZOrder(zOrder_);
}

void VxSlot::_updateVisible() {
  if (vx::Node* node = getDisplayNode()) node->setVisible(_parent == nullptr || _parent->getVisible());
}

void VxSlot::_updateBlendMode() {
  // A child armature is no sprite and is skipped. Modes other than Add fall back to premultiplied
  // alpha.
  auto* sprite = dynamic_cast<vx::Sprite*>(getDisplayNode());
  if (sprite == nullptr) return;
  sprite->setBlendFunc(blendMode_ == BlendMode::Add ? vx::BlendFunc::ADDITIVE : vx::BlendFunc::ALPHA_PREMULTIPLIED);
}

void VxSlot::_updateColor() {
  vx::Node* node = getDisplayNode();
  if (node == nullptr) return;
  auto byte = [](float value) {
    // Clamped before the conversion: 1.5 would become 383 and wrap to 127 as a byte, but gives 255
    // here. A value of 0.5 rounds to 128.
    const float clamped = std::fmin(std::fmax(value, 0.0f), 1.0f);
    return static_cast<uint8_t>(std::lround(clamped * 255.0f));
  };
  node->setOpacity(byte(colorTransform_.alphaMultiplier));
  node->setColor(vx::Color3B{byte(colorTransform_.redMultiplier), byte(colorTransform_.greenMultiplier),
                             byte(colorTransform_.blueMultiplier)});
}

void VxSlot::_updateFrame() {
  waitingTexture_ = false;
  // Only the slot's own sprite takes its image from the atlas; a node the caller put into the slot
  // keeps its look.
  if (display_ == nullptr || childArmature_ != nullptr || display_ != rawDisplay_) return;
  const DisplayData* data = getDisplayData();
  if (data == nullptr || data->texture == nullptr) return;
  auto* atlas = static_cast<VxTextureAtlasData*>(data->texture->parent);
  vx::Texture2D* texture = atlas == nullptr ? nullptr : atlas->getVxTexture();
  auto* sprite = static_cast<DBVxSprite*>(static_cast<vx::Node*>(rawDisplay_));
  if (texture == nullptr) {
    waitingTexture_ = true;  // the atlas's image is still loading
    return;
  }
  const Rectangle& region = data->texture->region;
  const bool rotated = data->texture->rotated;
  // The rect swaps its sides for a rotated texture while the size passed below does not: a 30 x 50
  // region gives a 50 x 30 rect and a 30 x 50 sprite.
  const vx::Rect rect(region.x, region.y, rotated ? region.height : region.width,
                      rotated ? region.width : region.height);
  sprite->setTexture(texture);
  sprite->setTextureRect(rect, rotated, vx::Size(region.width, region.height));
  // A relative pivot is used as it stands. An absolute one is divided by the region's size and
  // flipped in y: (25, 20) in a 50 x 80 region gives (0.5, 0.75). An empty region keeps the old
  // anchor, which avoids a division by zero.
  if (data->isRelativePivot) {
    sprite->setAnchorPoint(vx::Vec2(data->pivot.x, data->pivot.y));
  } else if (region.width > 0.0f && region.height > 0.0f) {
    // Absolute pivots are in the image's pixels, y down.
    sprite->setAnchorPoint(vx::Vec2(data->pivot.x / region.width, 1.0f - data->pivot.y / region.height));
  }
}

void VxSlot::_updateTransform() {
  vx::Node* node = getDisplayNode();
  if (node == nullptr) return;
  Matrix m;
  if (const DisplayData* data = getDisplayData()) {
    // The display's own offset comes first and the slot's global matrix second, so the offset
    // moves and turns with the slot.
    data->transform.toMatrix(m);
    m.concat(globalTransformMatrix);
  } else {
    m = globalTransformMatrix;
  }
  Transform t;
  t.fromMatrix(m);
  // The runtime's y axis points down, the engine's up.
  node->setPosition(t.x, -t.y);
  // Radians become degrees, so pi / 2 gives 90; unlike the y position, the angle keeps its sign.
  node->setRotation(t.skewY * kRadianToDegree);
  node->setScaleX(t.scaleX);
  node->setScaleY(t.scaleY);
}

}  // namespace dragonBones
