// Public: BaseFactory - the registry of skeleton data and texture atlases by
// name, the choice of reader by format, and the building of armatures.
//
// Reader choice: the format text is compared exactly - ".json" the JSON
// reader, ".xml" the XML reader, ".bin" the binary reader; anything else
// selects none and the parse calls answer null. The XML and binary readers
// are installed by the engine-bound side (_defaultXmlDataParser,
// _defaultBinDataParser); until then their formats select none.
//
// The parse calls only parse: they never touch the registry, so a worker
// thread may call them (inside a BaseObject::PrivateScope). Registration
// (add*, remove*, clear) and building are main-thread work.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/dragonbones/armature_data.h"
#include "platform/dragonbones/data_parser.h"
#include "platform/dragonbones/texture_atlas_data.h"

namespace dragonBones {

class Armature;
class Slot;

struct BuildArmaturePackage {
  std::string dataName;
  std::string skinName;
  DragonBonesData* data = nullptr;
  ArmatureData* armature = nullptr;
  SkinData* skin = nullptr;
};

class BaseFactory {
 public:
  static JSONDataParser _defaultJsonDataParser;
  static DataParser* _defaultXmlDataParser;
  static DataParser* _defaultBinDataParser;

  BaseFactory() = default;
  virtual ~BaseFactory();
  BaseFactory(const BaseFactory&) = delete;
  BaseFactory& operator=(const BaseFactory&) = delete;

  // Texture look-ups fall back to every atlas when the named ones lack it.
  bool autoSearch = true;

  DataParser* _getParser(const std::string& format) const;
  // The name is the runtime's; parsing never registers (see above).
  DragonBonesData* parseDragonBonesData(const char* rawData, std::size_t length, const std::string& name, float scale,
                                        const std::string& format) const;
  // A new atlas of the engine-bound kind, filled by the reader; null when
  // no reader or the bytes are not an atlas.
  TextureAtlasData* parseTextureAtlasData(const char* rawData, std::size_t length, void* textureAtlas,
                                          const std::string& name, float scale, const std::string& format) const;

  // The empty name takes the data's own. False (the data stays the
  // caller's) for null data, an empty name or a name already held.
  bool addDragonBonesData(DragonBonesData* data, const std::string& name = "");
  void removeDragonBonesData(const std::string& name, bool disposeData = true);
  DragonBonesData* getDragonBonesData(const std::string& name) const;
  // Appended to the name's list; false for null, an empty name or an atlas
  // already in the list.
  bool addTextureAtlasData(TextureAtlasData* data, const std::string& name = "");
  void removeTextureAtlasData(const std::string& name, bool disposeData = true);
  // Null when the name has no list.
  std::vector<TextureAtlasData*>* getTextureAtlasData(const std::string& name);
  void clear(bool disposeData = true);

  // Null when the data, the armature or the skin is not there. An empty
  // data name searches every data set.
  Armature* buildArmature(const std::string& armatureName, const std::string& dragonBonesName = "",
                          const std::string& skinName = "");

  const std::map<std::string, DragonBonesData*>& getAllDragonBonesData() const { return dragonBonesDataMap_; }
  const std::map<std::string, std::vector<TextureAtlasData*>>& getAllTextureAtlasData() const {
    return textureAtlasDataMap_;
  }

 protected:
  // textureAtlas: the engine's texture when the caller has one, else null.
  virtual TextureAtlasData* _generateTextureAtlasData(TextureAtlasData* textureAtlasData, void* textureAtlas) const = 0;
  virtual Armature* _generateArmature(const BuildArmaturePackage& dataPackage) = 0;
  virtual Slot* _generateSlot(const BuildArmaturePackage& dataPackage, SlotDisplayDataSet& slotDisplayDataSet) = 0;

  // The texture by name in the named atlases, then (autoSearch) in all.
  TextureData* _getTextureData(const std::string& dataName, const std::string& textureName) const;
  bool _fillBuildArmaturePackage(const std::string& dragonBonesName, const std::string& armatureName,
                                 const std::string& skinName, BuildArmaturePackage& dataPackage) const;
  void _buildBones(const BuildArmaturePackage& dataPackage, Armature& armature) const;
  void _buildSlots(const BuildArmaturePackage& dataPackage, Armature& armature);

  std::map<std::string, DragonBonesData*> dragonBonesDataMap_;
  std::map<std::string, std::vector<TextureAtlasData*>> textureAtlasDataMap_;
};

}  // namespace dragonBones
