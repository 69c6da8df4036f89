// Public: the engine-bound texture classes - VxTextureData (one region of
// an atlas) and VxTextureAtlasData (an atlas with the engine texture of its
// image, once it is there).
//
// Use count: each slot sprite (DBVxSprite) that shows one of the atlas's
// textures counts once; the atlas also knows those sprites, so that a
// sprite outliving its atlas (a forced clear) forgets it instead of
// counting down an atlas that went back to the pool.
#pragma once

#include <vector>

#include "platform/dragonbones/texture_atlas_data.h"

namespace vx {
class Texture2D;
}

namespace dragonBones {

class DBVxSprite;

class VxTextureData final : public TextureData {
  DRAGONBONES_BIND_CLASS_TYPE(VxTextureData)
 public:
  VxTextureData() { _onClear(); }

 protected:
  void _onClear() override { TextureData::_onClear(); }
};

class VxTextureAtlasData final : public TextureAtlasData {
  DRAGONBONES_BIND_CLASS_TYPE(VxTextureAtlasData)
 public:
  VxTextureAtlasData() { _onClear(); }

  TextureData* generateTexture() const override;
  // Retained while held. Main thread only.
  void setTexture(vx::Texture2D* value);
  vx::Texture2D* getVxTexture() const { return texture_; }

  void _addUser(DBVxSprite* sprite);
  void _removeUser(DBVxSprite* sprite);

 protected:
  void _onClear() override;

 private:
  vx::Texture2D* texture_ = nullptr;
  std::vector<DBVxSprite*> users_;
};

}  // namespace dragonBones
