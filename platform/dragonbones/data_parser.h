// Public: DataParser - the readers' base. A reader turns the bytes of one
// file into a DragonBonesData (skeletons) or fills a TextureAtlasData that
// the factory made (atlases). It keeps no state: one process-wide instance
// per dialect serves every load, on any thread (objects come from the pools
// of the calling thread, see base_object.h).
//
// JSONDataParser is this build's JSON reader: it reads nothing and says so.
#pragma once

#include <cstddef>

namespace dragonBones {

class DragonBonesData;
class TextureAtlasData;

class DataParser {
 public:
  virtual ~DataParser() = default;
  // The bytes are length long (text dialects also stop at a zero byte).
  // Null when rawData is null or the bytes are not a document of the dialect.
  virtual DragonBonesData* parseDragonBonesData(const char* rawData, std::size_t length, float scale) = 0;
  // False when the bytes are not an atlas of the dialect; the atlas may then
  // hold part of what was read and goes back to the pool.
  virtual bool parseTextureAtlasData(const char* rawData, std::size_t length, TextureAtlasData& atlas,
                                     float scale) = 0;
};

class JSONDataParser final : public DataParser {
 public:
  DragonBonesData* parseDragonBonesData(const char* rawData, std::size_t length, float scale) override;
  bool parseTextureAtlasData(const char* rawData, std::size_t length, TextureAtlasData& atlas, float scale) override;
};

}  // namespace dragonBones
