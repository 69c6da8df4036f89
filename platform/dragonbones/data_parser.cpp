#include "platform/dragonbones/data_parser.h"

#include <cstdio>

namespace dragonBones {

DragonBonesData* JSONDataParser::parseDragonBonesData(const char*, std::size_t, float) {
  std::fprintf(stderr, "dragonBones: JSON skeleton data is not read by this build; use .xml or .bin\n");
  return nullptr;
}

bool JSONDataParser::parseTextureAtlasData(const char*, std::size_t, TextureAtlasData&, float) {
  std::fprintf(stderr, "dragonBones: JSON texture atlases are not read by this build; use .xml or .bin\n");
  return false;
}

}  // namespace dragonBones
