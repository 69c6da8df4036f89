/*
 * Keeps useCount in step with the list of sprites that use the atlas, holds one reference on its
 * engine texture, and on clearing makes those sprites forget the atlas.
 */
#include "app/custom/dragonbones/vx_texture_data.h"

#include <algorithm>

#include "app/custom/dragonbones/vx_slot.h"
#include "platform/engine/texture2d.h"

namespace dragonBones {

TextureData* VxTextureAtlasData::generateTexture() const { return BaseObject::borrowObject<VxTextureData>(); }

void VxTextureAtlasData::setTexture(vx::Texture2D* value) {
  if (value == texture_) return;
  // The new texture is retained before the old one is released, so it survives even if the old one
  // held it.
  if (value != nullptr) value->retain();
  if (texture_ != nullptr) texture_->release();
  texture_ = value;
}

void VxTextureAtlasData::_addUser(DBVxSprite* sprite) {
  users_.push_back(sprite);
  ++useCount;
}

void VxTextureAtlasData::_removeUser(DBVxSprite* sprite) {
  auto found = std::find(users_.begin(), users_.end(), sprite);
  if (found == users_.end()) return;
  users_.erase(found);
  --useCount;
}

void VxTextureAtlasData::_onClear() {
  // The list is emptied first, so a _removeUser call made during the loop finds nothing and cannot
  // disturb it.
  std::vector<DBVxSprite*> users;
  users.swap(users_);
  for (DBVxSprite* sprite : users) sprite->_forgetAtlas(this);
  TextureAtlasData::_onClear();
  if (texture_ != nullptr) texture_->release();
  texture_ = nullptr;
}

}  // namespace dragonBones
