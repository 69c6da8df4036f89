/*
 * Resets texture and atlas records for reuse and keeps the by-name table through which an atlas
 * owns its textures.
 */
#include "platform/dragonbones/texture_atlas_data.h"

namespace dragonBones {

void TextureData::_onClear() {
  delete frame;
  rotated = false;
  name.clear();
  region.clear();
  frame = nullptr;
  parent = nullptr;
}

void TextureAtlasData::_onClear() {
  for (auto& entry : textures) entry.second->returnToPool();
  textures.clear();
  autoSearch = false;
  scale = 1.0f;
  name.clear();
  imagePath.clear();
  format.clear();
  useCount = 0;
}

bool TextureAtlasData::addTexture(TextureData* value) {
  // emplace() leaves an existing entry alone, so a second texture of the same name is refused and
  // its parent stays untouched.
  if (value == nullptr || !textures.emplace(value->name, value).second) return false;
  value->parent = this;
  return true;
}

TextureData* TextureAtlasData::getTexture(const std::string& textureName) const {
  auto found = textures.find(textureName);
  return found == textures.end() ? nullptr : found->second;
}

}  // namespace dragonBones
