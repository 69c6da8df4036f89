// Public: VxFactory - the engine-bound factory (one per process): file
// loads of skeletons and atlases (synchronous and on a worker thread), the
// atlas textures (cached, asynchronous or synchronous), armature displays
// that drive themselves, and the release of data no armature uses.
//
// File loads: the format is the path's text from its last "."; skeletons
// load at scale 1 / the content scale factor. A missing or empty file, or a
// format with no reader, gives null.
//
// Asynchronous loads: the worker reads and parses into objects of its own
// (a BaseObject::PrivateScope: the shared pools stay the main thread's);
// the main thread registers them in a later frame and then calls the
// callback with true only when both the data and the atlas are registered
// under their names.
//
// Main thread only, except the worker functions it starts itself.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/dragonbones/base_factory.h"

namespace vx {
class Sprite;
}

namespace dragonBones {

class VxArmatureDisplay;

class VxFactory : public BaseFactory {
 public:
  static VxFactory* getInstance();
  static void releaseInstance();
  static bool hasInstance();
  // The process's XML and binary readers join the factory's choice (the
  // factory's constructor does it; readers tests may call it alone).
  static void installReaders();

  DragonBonesData* loadDragonBonesData(const std::string& filePath, const std::string& name = "");
  TextureAtlasData* loadTextureAtlasData(const std::string& filePath, const std::string& name = "",
                                         float scale = 0.0f, bool async = true);
  void loadDragonBonesAsync(const std::string& skeletonFile, const std::string& atlasFile,
                            const std::string& dataName, const std::string& atlasName,
                            std::function<void(bool)> callback);
  void _initTextureAtlasData(TextureAtlasData* atlas, const std::string& name, bool async);

  // Null when the armature cannot be built.
  VxArmatureDisplay* buildArmatureDisplay(const std::string& armatureName, const std::string& dragonBonesName = "",
                                          const std::string& skinName = "");
  // A sprite (autoreleased) showing the named texture, looked up as armature
  // builds look textures up; null when there is none or its image is not
  // loaded yet.
  vx::Sprite* getTextureDisplay(const std::string& textureName, const std::string& dragonBonesName = "");
  // Data sets no armature uses and atlases none of whose textures a slot
  // shows go back to the pools.
  void disposeUnused();

 protected:
  VxFactory();
  ~VxFactory() override;

  TextureAtlasData* _generateTextureAtlasData(TextureAtlasData* textureAtlasData, void* textureAtlas) const override;
  Armature* _generateArmature(const BuildArmaturePackage& dataPackage) override;
  Slot* _generateSlot(const BuildArmaturePackage& dataPackage, SlotDisplayDataSet& slotDisplayDataSet) override;
  std::pair<void*, DisplayType> _replaceSlotDisplay(const BuildArmaturePackage& dataPackage, DisplayData& displayData,
                                                    Slot& slot) override;

 private:
  struct LoadTask;
  void completeLoad(LoadTask& task);
};

}  // namespace dragonBones
