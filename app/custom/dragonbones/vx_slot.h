// Public: the engine-bound slot (VxSlot) and its image (DBVxSprite).
//
// Each slot draws through one DBVxSprite, its image and its mesh display
// alike, added to the armature display's node while shown. The sprite
// records the first atlas texture among its slot's displays and counts as
// one user of that atlas until it goes. A slot whose texture's atlas has no
// engine texture yet is waiting: it shows nothing until its display is
// refreshed after the texture arrived.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/dragonbones/slot.h"
#include "platform/engine/sprite.h"

namespace vx {
class Node;
}

namespace dragonBones {

class TextureAtlasData;
class VxTextureAtlasData;
class VxTextureData;

class DBVxSprite : public vx::Sprite {
 public:
  // One reference, the caller's.
  static DBVxSprite* create();

  // The first texture that belongs to an atlas counts; later ones do not.
  void _countTexture(TextureData* texture);
  // A replaced display's texture counts unless one of its atlas does: the
  // sprite may show it, so its atlas must stay.
  void _countReplacedTexture(TextureData* texture);
  TextureData* getCountedTexture() const { return counted_.empty() ? nullptr : counted_.front(); }
  // The atlas went back to its pool first.
  void _forgetAtlas(const TextureAtlasData* atlas);

  // As the engine's sprite draws, without its visibility test: slot images
  // outside the screen are still submitted (an armature's box and its
  // offscreen pass need every part).
  void draw(vx::Renderer* renderer, const vx::Mat4& transform) override;

 protected:
  DBVxSprite() = default;
  ~DBVxSprite() override;

 private:
  std::vector<TextureData*> counted_;  // one per atlas, the first from the slot's own set
  vx::TrianglesCommand drawCommand_;
};

class VxSlot final : public Slot {
  DRAGONBONES_BIND_CLASS_TYPE(VxSlot)
 public:
  VxSlot() { _onClear(); }

  bool isWaitingTexture() const { return waitingTexture_; }
  // The program of the shown image: "Shader" + name from the engine's shader
  // cache, the standard position-texture-colour one for the empty name (an
  // unknown name changes nothing); a child armature's slots take the same
  // name. The name stays and applies again whenever the display changes.
  void _updateShader(const std::string& name);
  const std::string& getShaderName() const { return shaderName_; }

  bool containPoint(float x, float y) const override;
  Rectangle getBoundingBox() const override;
  // The engine node of a display-list entry.
  static vx::Node* nodeOf(void* display, DisplayType type);
  vx::Node* getDisplayNode() const;

  void _initDisplayList(const DisplayList& list) {
    displayList_ = list;
    displayDirty_ = true;
  }

  void _initDisplay(void* value) override;
  void _disposeDisplay(void* value) override;
  void _onUpdateDisplay() override {}
  void _addDisplay() override;
  void _replaceDisplay(void* previous, bool previousIsArmature) override;
  void _removeDisplay() override;
  void _updateZOrder() override;
  void _updateVisible() override;
  void _updateBlendMode() override;
  void _updateColor() override;
  void _updateFrame() override;
  void _updateTransform() override;

 protected:
  void _onClear() override;

 private:
  vx::Node* parentNode() const;
  void applyShader();
  bool waitingTexture_ = false;
  std::string shaderName_;
};

}  // namespace dragonBones
