#include "platform/dragonbones/base_factory.h"

#include <algorithm>

#include "platform/dragonbones/animation.h"
#include "platform/dragonbones/armature.h"
#include "platform/dragonbones/bone.h"
#include "platform/dragonbones/slot.h"

namespace dragonBones {

JSONDataParser BaseFactory::_defaultJsonDataParser;
DataParser* BaseFactory::_defaultXmlDataParser = nullptr;
DataParser* BaseFactory::_defaultBinDataParser = nullptr;

BaseFactory::~BaseFactory() { clear(true); }

DataParser* BaseFactory::_getParser(const std::string& format) const {
  if (format == ".json") return &_defaultJsonDataParser;
  if (format == ".xml") return _defaultXmlDataParser;
  if (format == ".bin") return _defaultBinDataParser;
  return nullptr;
}

DragonBonesData* BaseFactory::parseDragonBonesData(const char* rawData, std::size_t length, const std::string&,
                                                   float scale, const std::string& format) const {
  DataParser* parser = _getParser(format);
  if (parser == nullptr || rawData == nullptr) return nullptr;
  return parser->parseDragonBonesData(rawData, length, scale);
}

TextureAtlasData* BaseFactory::parseTextureAtlasData(const char* rawData, std::size_t length, void* textureAtlas,
                                                     const std::string&, float scale,
                                                     const std::string& format) const {
  DataParser* parser = _getParser(format);
  if (parser == nullptr || rawData == nullptr) return nullptr;
  TextureAtlasData* atlas = _generateTextureAtlasData(nullptr, textureAtlas);
  if (atlas == nullptr) return nullptr;
  if (!parser->parseTextureAtlasData(rawData, length, *atlas, scale)) {
    atlas->returnToPool();
    return nullptr;
  }
  return atlas;
}

bool BaseFactory::addDragonBonesData(DragonBonesData* data, const std::string& name) {
  if (data == nullptr) return false;
  const std::string& key = name.empty() ? data->name : name;
  if (key.empty()) return false;
  return dragonBonesDataMap_.emplace(key, data).second;
}

void BaseFactory::removeDragonBonesData(const std::string& name, bool disposeData) {
  auto found = dragonBonesDataMap_.find(name);
  if (found == dragonBonesDataMap_.end()) return;
  if (disposeData) found->second->returnToPool();
  dragonBonesDataMap_.erase(found);
}

DragonBonesData* BaseFactory::getDragonBonesData(const std::string& name) const {
  auto found = dragonBonesDataMap_.find(name);
  return found == dragonBonesDataMap_.end() ? nullptr : found->second;
}

bool BaseFactory::addTextureAtlasData(TextureAtlasData* data, const std::string& name) {
  if (data == nullptr) return false;
  const std::string& key = name.empty() ? data->name : name;
  if (key.empty()) return false;
  std::vector<TextureAtlasData*>& list = textureAtlasDataMap_[key];
  if (std::find(list.begin(), list.end(), data) != list.end()) return false;
  list.push_back(data);
  return true;
}

void BaseFactory::removeTextureAtlasData(const std::string& name, bool disposeData) {
  auto found = textureAtlasDataMap_.find(name);
  if (found == textureAtlasDataMap_.end()) return;
  if (disposeData) {
    for (TextureAtlasData* atlas : found->second) atlas->returnToPool();
  }
  textureAtlasDataMap_.erase(found);
}

std::vector<TextureAtlasData*>* BaseFactory::getTextureAtlasData(const std::string& name) {
  auto found = textureAtlasDataMap_.find(name);
  return found == textureAtlasDataMap_.end() ? nullptr : &found->second;
}

void BaseFactory::clear(bool disposeData) {
  if (disposeData) {
    for (auto& entry : dragonBonesDataMap_) entry.second->returnToPool();
    for (auto& entry : textureAtlasDataMap_) {
      for (TextureAtlasData* atlas : entry.second) atlas->returnToPool();
    }
  }
  dragonBonesDataMap_.clear();
  textureAtlasDataMap_.clear();
}

TextureData* BaseFactory::_getTextureData(const std::string& dataName, const std::string& textureName) const {
  auto named = textureAtlasDataMap_.find(dataName);
  if (named != textureAtlasDataMap_.end()) {
    for (const TextureAtlasData* atlas : named->second) {
      if (TextureData* texture = atlas->getTexture(textureName)) return texture;
    }
  }
  if (!autoSearch && named != textureAtlasDataMap_.end()) return nullptr;
  for (const auto& entry : textureAtlasDataMap_) {
    for (const TextureAtlasData* atlas : entry.second) {
      if (TextureData* texture = atlas->getTexture(textureName)) return texture;
    }
  }
  return nullptr;
}

bool BaseFactory::_fillBuildArmaturePackage(const std::string& dragonBonesName, const std::string& armatureName,
                                            const std::string& skinName, BuildArmaturePackage& dataPackage) const {
  DragonBonesData* data = nullptr;
  ArmatureData* armature = nullptr;
  std::string dataName = dragonBonesName;
  if (!dragonBonesName.empty()) {
    data = getDragonBonesData(dragonBonesName);
    if (data != nullptr) armature = data->getArmature(armatureName);
  } else {
    for (const auto& entry : dragonBonesDataMap_) {
      armature = entry.second->getArmature(armatureName);
      if (armature != nullptr) {
        data = entry.second;
        dataName = entry.first;
        break;
      }
    }
  }
  if (armature == nullptr) return false;
  SkinData* skin = armature->getSkin(skinName);
  if (skin == nullptr && !skinName.empty()) skin = armature->getDefaultSkin();
  dataPackage.dataName = dataName;
  dataPackage.skinName = skinName;
  dataPackage.data = data;
  dataPackage.armature = armature;
  dataPackage.skin = skin;
  return true;
}

void BaseFactory::_buildBones(const BuildArmaturePackage& dataPackage, Armature& armature) const {
  for (BoneData* boneData : dataPackage.armature->getSortedBones()) {
    Bone* bone = BaseObject::borrowObject<Bone>();
    Bone* parent = boneData->parent != nullptr ? armature.getBone(boneData->parent->name) : nullptr;
    bone->_init(&armature, boneData, parent);
    armature._addBone(bone);
  }
}

void BaseFactory::_buildSlots(const BuildArmaturePackage& dataPackage, Armature& armature) {
  SkinData* skin = dataPackage.skin;
  if (skin == nullptr) return;
  for (SlotData* slotData : dataPackage.armature->getSortedSlots()) {
    SlotDisplayDataSet* set = skin->getSlot(slotData->name);
    if (set == nullptr) continue;
    Slot* slot = _generateSlot(dataPackage, *set);
    if (slot == nullptr) continue;
    slot->_setArmature(&armature, slotData->parent != nullptr ? armature.getBone(slotData->parent->name) : nullptr);
    armature._addSlot(slot);
  }
}

Armature* BaseFactory::buildArmature(const std::string& armatureName, const std::string& dragonBonesName,
                                     const std::string& skinName) {
  BuildArmaturePackage dataPackage;
  if (!_fillBuildArmaturePackage(dragonBonesName, armatureName, skinName, dataPackage)) return nullptr;
  Armature* armature = _generateArmature(dataPackage);
  if (armature == nullptr) return nullptr;
  _buildBones(dataPackage, *armature);
  _buildSlots(dataPackage, *armature);
  armature->advanceTime(0.0f);  // the setup pose
  return armature;
}

}  // namespace dragonBones
