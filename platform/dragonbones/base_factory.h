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
#include <utility>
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
  //
  // Child armatures are built as part of their parent's build, so data that
  // names an armature as its own child (directly or through others: a file
  // of a package may say anything) would build without end, and a few
  // armatures that each show the next many times would multiply. A child
  // armature is not built when it is already being built further up the
  // chain, when it would nest deeper than kMaxArmatureNesting child
  // armatures, or when the outermost build already made kMaxChildArmatures:
  // the slot that was to show it shows nothing there, and the rest builds.
  // The first child left out is logged, naming it and the chain; when more
  // are, one more line at the end of the outermost build counts them.
  Armature* buildArmature(const std::string& armatureName, const std::string& dragonBonesName = "",
                          const std::string& skinName = "");
  static constexpr size_t kMaxArmatureNesting = 16;
  static constexpr size_t kMaxChildArmatures = 1024;

  // -- replacements ---------------------------------------------------------
  // The source of each is a slot display set of an armature's skin, found
  // as buildArmature finds it (an empty data name searches every data set;
  // an empty or unknown skin name takes the default skin). An armature that
  // takes displays or animations from another data set keeps that set in
  // use. Bad input (a null armature or slot, a name that finds nothing)
  // changes nothing and answers false.

  // The display named displayName of the set of slotName replaces the
  // slot's display at displayIndex (-1: the index the slot shows, 0 when it
  // shows none; at most one past the end of its list). The slot keeps its
  // display index.
  bool replaceSlotDisplay(const std::string& dragonBonesName, const std::string& armatureName,
                          const std::string& slotName, const std::string& displayName, Slot* slot,
                          int displayIndex = -1);
  // The slot's whole display list becomes that of the set of slotName.
  bool replaceSlotDisplayList(const std::string& dragonBonesName, const std::string& armatureName,
                              const std::string& slotName, Slot* slot);
  // The armature's slot of that name takes the display list of the slot of
  // the same name in the other armature's skin.
  bool replaceArmatureSlot(Armature* armature, const std::string& slotName, const std::string& fromArmatureName,
                           const std::string& fromDragonBonesName = "", const std::string& fromSkinName = "");
  // Every slot of the armature that the other armature's skin has a set for
  // takes that set's display list, except the slots set aside by
  // setIgnoreSlotsWhenReplacing; the others keep theirs. False when the
  // other armature or its skin is not there.
  bool replaceArmatureDisplay(Armature* armature, const std::string& fromArmatureName,
                              const std::string& fromDragonBonesName = "", const std::string& fromSkinName = "");
  // The slot names replaceArmatureDisplay leaves alone, until the next call
  // (an empty list: none).
  void setIgnoreSlotsWhenReplacing(const std::vector<std::string>& slotNames) { ignoreSlots_ = slotNames; }
  const std::vector<std::string>& getIgnoreSlotsWhenReplacing() const { return ignoreSlots_; }
  // The other armature's animations become the armature's (replacing: only
  // those; otherwise added to its own, its own kept where a name is in
  // both). Child armatures shown by the armature's slots take the
  // animations of the armatures that the other skin shows at the same
  // place. False when the other armature is not there.
  bool copyAnimationsToArmature(Armature* toArmature, const std::string& fromArmatureName,
                                const std::string& fromSkinName = "", const std::string& fromDragonBonesDataName = "",
                                bool replaceOriginalAnimation = true);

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
  // A child armature for an armature display of a slot, playing its
  // default animation; null when it cannot be built.
  Armature* _buildChildArmature(const std::string& dataName, const std::string& armatureName);
  // The engine side of one replaced display: its display-list entry (the
  // slot's image or mesh display, or a new child armature) and its texture.
  virtual std::pair<void*, DisplayType> _replaceSlotDisplay(const BuildArmaturePackage& dataPackage,
                                                            DisplayData& displayData, Slot& slot);

  std::map<std::string, DragonBonesData*> dragonBonesDataMap_;
  std::map<std::string, std::vector<TextureAtlasData*>> textureAtlasDataMap_;

 private:
  // The slot's display list becomes the set's displays.
  void replaceList(const BuildArmaturePackage& dataPackage, const SlotDisplayDataSet& set, Slot& slot);
  bool copyAnimations(Armature& toArmature, const std::string& fromArmatureName, const std::string& fromSkinName,
                      const std::string& fromDragonBonesDataName, bool replaceOriginalAnimation, int depth);
  bool fillSkin(const std::string& dragonBonesName, const std::string& armatureName, const std::string& skinName,
                BuildArmaturePackage& dataPackage) const;

  // Whether the armature of the package may be built below those being
  // built now (see buildArmature); counts and logs a refusal.
  bool mayNest(const BuildArmaturePackage& dataPackage);

  std::vector<std::string> ignoreSlots_;
  // The builds that run, outermost first, and what the outermost one made
  // and left out.
  struct BuildChain {
    std::vector<const ArmatureData*> armatures;
    size_t children = 0;
    size_t refused = 0;
  } building_;
};

}  // namespace dragonBones
