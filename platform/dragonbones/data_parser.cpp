/*
 * Refuses all JSON input: both readers ignore their arguments, log which formats to use and return
 * their failure value, leaving the atlas untouched.
 */
#include "platform/dragonbones/data_parser.h"

#include "platform/dragonbones/log.h"

namespace dragonBones {

DragonBonesData* JSONDataParser::parseDragonBonesData(const char*, std::size_t, float) {
  log("dragonBones: JSON skeleton data is not read by this build; use .xml or .bin");
  return nullptr;
}

bool JSONDataParser::parseTextureAtlasData(const char*, std::size_t, TextureAtlasData&, float) {
  log("dragonBones: JSON texture atlases are not read by this build; use .xml or .bin");
  return false;
}

}  // namespace dragonBones
