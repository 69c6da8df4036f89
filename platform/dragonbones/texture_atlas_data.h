// Public: texture atlas data - an atlas image path and the named regions
// (textures) in it. Engine-bound subclasses add the engine's texture and
// make the textures (generateTexture).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/dragonbones/base_object.h"
#include "platform/dragonbones/geom.h"

namespace dragonBones {

class TextureAtlasData;

class TextureData : public BaseObject {
 public:
  static Rectangle* generateRectangle() { return new Rectangle(); }

  bool rotated;
  std::string name;
  Rectangle region;
  Rectangle* frame = nullptr;  // the trimmed frame, owned; null when untrimmed
  TextureAtlasData* parent;  // borrowed

 protected:
  void _onClear() override;
};

class TextureAtlasData : public BaseObject {
 public:
  bool autoSearch;
  float scale;
  std::string name;
  std::string imagePath;
  std::string format;  // pixel format name, empty for the engine's default
  // Slot sprites that hold one of this atlas's textures (release decides by it).
  int32_t useCount;
  std::map<std::string, TextureData*> textures;  // owned

  virtual TextureData* generateTexture() const = 0;
  // False (the texture stays the caller's) when the name is taken.
  bool addTexture(TextureData* value);
  TextureData* getTexture(const std::string& name) const;

 protected:
  void _onClear() override;
};

}  // namespace dragonBones
