/*
 * Keeps skeleton data and texture atlases by name, and turns that data into live armatures or into
 * replacement displays and animations for armatures that already exist. A build first resolves
 * names into a BuildArmaturePackage, then asks the derived factory for the armature, adds bones
 * before slots, and advances by zero time. An armature display leads back into buildArmature
 * through _buildChildArmature, so builds nest, and building_ carries the chain and the counts that
 * bound them. The replacement calls share the same name resolution and make the target armature
 * borrow the data set they took from. Data has to be registered before anything can be built from
 * it, since the parse calls leave both maps alone.
 */
#include "platform/dragonbones/base_factory.h"

#include <algorithm>
#include <map>

#include "platform/dragonbones/animation.h"
#include "platform/dragonbones/armature.h"
#include "platform/dragonbones/bone.h"
#include "platform/dragonbones/log.h"
#include "platform/dragonbones/slot.h"

namespace dragonBones {
namespace {

// Child armatures nest only as deep as the data does; a script that makes an
// armature its own child must not send the copy round for ever.
constexpr int kMaxChildDepth = 32;

}  // namespace

// One reader of each kind is shared by every factory. The two pointers are only read here: neither
// clear nor the destructor deletes what they point to.
JSONDataParser BaseFactory::_defaultJsonDataParser;
DataParser* BaseFactory::_defaultXmlDataParser = nullptr;
DataParser* BaseFactory::_defaultBinDataParser = nullptr;

// Whatever is still registered goes back to the pool with the factory. Data that should outlive it
// has to be taken out first, with disposeData false.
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
  // The atlas has to exist before parsing because the reader fills it in place. That is why a
  // failed parse returns it to the pool here, as no caller ever sees it.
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
  // Both branches are existing strings, so key refers to one of them without a copy. The data's
  // own name is read only at this moment; renaming the data later does not move its entry.
  const std::string& key = name.empty() ? data->name : name;
  if (key.empty()) return false;
  // emplace leaves an existing entry as it is, so a second data set under a held name neither
  // replaces nor releases the first.
  return dragonBonesDataMap_.emplace(key, data).second;
}

void BaseFactory::removeDragonBonesData(const std::string& name, bool disposeData) {
  auto found = dragonBonesDataMap_.find(name);
  if (found == dragonBonesDataMap_.end()) return;
  // The entry is erased through the iterator, so name is not read again after the data has been
  // returned. This matters when the caller passed the data's own name string, which being returned
  // may clear.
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
  // The index operator creates the list when the name is new. A new list is empty, so the
  // duplicate test below cannot fail on it and no empty list is left behind.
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

// The pointer leads into the map itself: changes through it change the registry, and it dangles
// once the name is removed or the factory cleared.
std::vector<TextureAtlasData*>* BaseFactory::getTextureAtlasData(const std::string& name) {
  auto found = textureAtlasDataMap_.find(name);
  return found == textureAtlasDataMap_.end() ? nullptr : &found->second;
}

// With disposeData false the entries are just forgotten, and whoever still holds the pointers has
// to return the objects.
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

// Atlases are tried in the order they were added to the name, and the first one holding the
// texture wins.
TextureData* BaseFactory::_getTextureData(const std::string& dataName, const std::string& textureName) const {
  auto named = textureAtlasDataMap_.find(dataName);
  if (named != textureAtlasDataMap_.end()) {
    for (const TextureAtlasData* atlas : named->second) {
      if (TextureData* texture = atlas->getTexture(textureName)) return texture;
    }
  }
  // Turning autoSearch off ends the search only when the data name has atlases of its own. A data
  // name without a list still goes on to every atlas.
  if (!autoSearch && named != textureAtlasDataMap_.end()) return nullptr;
  for (const auto& entry : textureAtlasDataMap_) {
    for (const TextureAtlasData* atlas : entry.second) {
      if (TextureData* texture = atlas->getTexture(textureName)) return texture;
    }
  }
  return nullptr;
}

// The package is written only on success, so a false answer leaves the caller's package as it was.
// An armature without a usable skin still counts as success with a null skin; callers that need
// one go through fillSkin.
bool BaseFactory::_fillBuildArmaturePackage(const std::string& dragonBonesName, const std::string& armatureName,
                                            const std::string& skinName, BuildArmaturePackage& dataPackage) const {
  DragonBonesData* data = nullptr;
  ArmatureData* armature = nullptr;
  std::string dataName = dragonBonesName;
  if (!dragonBonesName.empty()) {
    data = getDragonBonesData(dragonBonesName);
    if (data != nullptr) armature = data->getArmature(armatureName);
  } else {
    // Sets are searched in order of their registered names, so when two hold an armature of this
    // name the alphabetically first is used. A name that was given but finds nothing does not lead
    // here.
    for (const auto& entry : dragonBonesDataMap_) {
      armature = entry.second->getArmature(armatureName);
      if (armature != nullptr) {
        data = entry.second;
        // The registered key is kept rather than the data's own name, because the two can differ
        // and later texture and child armature look-ups go by the key.
        dataName = entry.first;
        break;
      }
    }
  }
  if (armature == nullptr) return false;
  SkinData* skin = armature->getSkin(skinName);
  // An unknown skin name falls back to the default skin. For the empty name getSkin has already
  // answered with the default, so asking again would gain nothing.
  if (skin == nullptr && !skinName.empty()) skin = armature->getDefaultSkin();
  dataPackage.dataName = dataName;
  dataPackage.skinName = skinName;
  dataPackage.data = data;
  dataPackage.armature = armature;
  dataPackage.skin = skin;
  return true;
}

void BaseFactory::_buildBones(const BuildArmaturePackage& dataPackage, Armature& armature) const {
  // The sorted order puts parents first, so the getBone call below finds a parent that an earlier
  // round added. In map order, a bone "arm" under "root" would come first and get a null parent.
  for (BoneData* boneData : dataPackage.armature->getSortedBones()) {
    Bone* bone = BaseObject::borrowObject<Bone>();
    Bone* parent = boneData->parent != nullptr ? armature.getBone(boneData->parent->name) : nullptr;
    bone->_init(&armature, boneData, parent);
    armature._addBone(bone);
  }
}

// Needs the bones in place, since each slot looks up its parent bone in the armature. Slots are
// made in draw order, and one for which the skin has no display set is not created at all.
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

bool BaseFactory::mayNest(const BuildArmaturePackage& dataPackage) {
  const std::vector<const ArmatureData*>& chain = building_.armatures;
  const bool circle = std::find(chain.begin(), chain.end(), dataPackage.armature) != chain.end();
  // The chain still excludes the candidate but includes the outermost armature, so its size is the
  // candidate's nesting level. With a limit of 16, a chain of 16 lets the sixteenth level be built
  // and a chain of 17 refuses the next.
  if (!circle && chain.size() <= kMaxArmatureNesting && building_.children < kMaxChildArmatures) return true;
  // Every refusal is counted but only the first goes on to be logged, which keeps data with
  // thousands of bad displays from flooding the log.
  if (++building_.refused > 1) return false;
  std::string names;
  // For A showing B showing A this gives "A" > "B" > "A", with the refused armature last.
  for (const ArmatureData* outer : chain) names += "\"" + outer->name + "\" > ";
  names += "\"" + dataPackage.armature->name + "\"";
  std::string why;
  if (circle) {
    why = "is its own child armature";
  } else if (chain.size() > kMaxArmatureNesting) {
    why = "nests deeper than " + std::to_string(kMaxArmatureNesting) + " child armatures";
  } else {
    why = "would pass " + std::to_string(kMaxChildArmatures) + " child armatures in one build";
  }
  log("dragonBones: armature \"%s\" of \"%s\" %s (%s); that display stays empty", dataPackage.armature->name.c_str(),
      dataPackage.dataName.c_str(), why.c_str(), names.c_str());
  return false;
}

Armature* BaseFactory::buildArmature(const std::string& armatureName, const std::string& dragonBonesName,
                                     const std::string& skinName) {
  BuildArmaturePackage dataPackage;
  if (!_fillBuildArmaturePackage(dragonBonesName, armatureName, skinName, dataPackage)) return nullptr;
  // An empty chain means no build is running. Only then are the counts reset, so all nested builds
  // share one budget: ten displays on each of three levels ask for 10 + 100 + 1000 = 1110
  // children, and the build stops making them at 1024.
  const bool outermost = building_.armatures.empty();
  if (outermost) {
    building_.children = 0;
    building_.refused = 0;
  } else if (!mayNest(dataPackage)) {
    return nullptr;
  } else {
    ++building_.children;
  }
  // Has to follow mayNest; pushed earlier, the armature would find itself in the chain and every
  // child would look like a circle.
  building_.armatures.push_back(dataPackage.armature);
  // Takes the armature off the chain on every way out, including the early return below. An entry
  // left behind would make the next separate build count as nested.
  struct Built {
    std::vector<const ArmatureData*>& chain;
    ~Built() { chain.pop_back(); }
  } built{building_.armatures};
  Armature* armature = _generateArmature(dataPackage);
  if (armature == nullptr) return nullptr;
  _buildBones(dataPackage, *armature);
  _buildSlots(dataPackage, *armature);
  armature->advanceTime(0.0f);  // the setup pose
  // The first refusal was logged by mayNest, so it is subtracted: five refusals give one named
  // line and "4 more" here.
  if (outermost && building_.refused > 1) {
    log("dragonBones: armature \"%s\" of \"%s\" left out %zu more child armatures", dataPackage.armature->name.c_str(),
        dataPackage.dataName.c_str(), building_.refused - 1);
  }
  return armature;
}

Armature* BaseFactory::_buildChildArmature(const std::string& dataName, const std::string& armatureName) {
  // No skin name is passed, so a child wears its default skin whatever skin its parent was built
  // with. Outside a running build, as in a replacement, the child is itself the outermost one and
  // starts with fresh counts.
  Armature* child = buildArmature(armatureName, dataName);
  if (child != nullptr) {
    if (const AnimationData* animation = child->getArmatureData()->getDefaultAnimation()) {
      child->getAnimation()->play(animation->name, -1);
    }
  }
  return child;
}

std::pair<void*, DisplayType> BaseFactory::_replaceSlotDisplay(const BuildArmaturePackage& dataPackage,
                                                               DisplayData& displayData, Slot& slot) {
  if (displayData.type == DisplayType::Armature) {
    return {_buildChildArmature(dataPackage.dataName, displayData.name), DisplayType::Armature};
  }
  // The texture is written into the shared display data, not into the slot, and is looked up under
  // the source data set's name, so a replaced display uses the atlases of the set it came from.
  displayData.texture = _getTextureData(dataPackage.dataName, displayData.name);
  // A mesh display falls back to the raw display when the slot has no mesh display, while the type
  // handed back remains Mesh.
  void* display = displayData.type == DisplayType::Mesh && slot.getMeshDisplay() != nullptr ? slot.getMeshDisplay()
                                                                                           : slot.getRawDisplay();
  return {display, displayData.type};
}

bool BaseFactory::fillSkin(const std::string& dragonBonesName, const std::string& armatureName,
                           const std::string& skinName, BuildArmaturePackage& dataPackage) const {
  return _fillBuildArmaturePackage(dragonBonesName, armatureName, skinName, dataPackage) &&
         dataPackage.skin != nullptr;
}

// list and data run in parallel, one entry for each display of the set. A child armature that
// could not be built keeps its place as a null entry, so later display indexes do not shift.
void BaseFactory::replaceList(const BuildArmaturePackage& dataPackage, const SlotDisplayDataSet& set, Slot& slot) {
  Slot::DisplayList list;
  std::vector<DisplayData*> data;
  for (DisplayData* display : set.displays) {
    list.push_back(_replaceSlotDisplay(dataPackage, *display, slot));
    data.push_back(display);
  }
  slot._setReplacedDisplays(list, data);
  if (Armature* armature = slot.getArmature()) armature->_borrowData(dataPackage.data);
}

bool BaseFactory::replaceSlotDisplay(const std::string& dragonBonesName, const std::string& armatureName,
                                     const std::string& slotName, const std::string& displayName, Slot* slot,
                                     int displayIndex) {
  if (slot == nullptr || displayIndex < -1) return false;
  BuildArmaturePackage dataPackage;
  if (!fillSkin(dragonBonesName, armatureName, "", dataPackage)) return false;
  const SlotDisplayDataSet* set = dataPackage.skin->getSlot(slotName);
  if (set == nullptr) return false;
  auto found = std::find_if(set->displays.begin(), set->displays.end(),
                            [&](const DisplayData* d) { return d->name == displayName; });
  if (found == set->displays.end()) return false;
  // A copy, so the slot changes only through _setReplacedDisplays at the end. Every check comes
  // before _replaceSlotDisplay, so a refused call builds no child armature.
  Slot::DisplayList list = slot->getDisplayList();
  const int index = displayIndex >= 0 ? displayIndex : std::max(slot->getDisplayIndex(), 0);
  // One past the end appends; further would leave holes a script could
  // make as large as it likes.
  if (static_cast<size_t>(index) > list.size()) return false;
  std::vector<DisplayData*> data = slot->getReplacedDisplayData();
  // Adds a placeholder that is overwritten below. For a list of two, index 2 appends this way and
  // index 3 has already been refused.
  if (static_cast<size_t>(index) == list.size()) list.emplace_back(nullptr, DisplayType::Image);
  // The data list may be shorter than the display list; padding it with null keeps both the same
  // length and makes data[index] valid.
  data.resize(list.size(), nullptr);
  list[index] = _replaceSlotDisplay(dataPackage, **found, *slot);
  data[index] = *found;
  slot->_setReplacedDisplays(list, data);
  if (Armature* armature = slot->getArmature()) armature->_borrowData(dataPackage.data);
  return true;
}

bool BaseFactory::replaceSlotDisplayList(const std::string& dragonBonesName, const std::string& armatureName,
                                         const std::string& slotName, Slot* slot) {
  if (slot == nullptr) return false;
  BuildArmaturePackage dataPackage;
  if (!fillSkin(dragonBonesName, armatureName, "", dataPackage)) return false;
  const SlotDisplayDataSet* set = dataPackage.skin->getSlot(slotName);
  if (set == nullptr) return false;
  replaceList(dataPackage, *set, *slot);
  return true;
}

bool BaseFactory::replaceArmatureSlot(Armature* armature, const std::string& slotName,
                                      const std::string& fromArmatureName, const std::string& fromDragonBonesName,
                                      const std::string& fromSkinName) {
  Slot* slot = armature != nullptr ? armature->getSlot(slotName) : nullptr;
  if (slot == nullptr) return false;
  BuildArmaturePackage dataPackage;
  if (!fillSkin(fromDragonBonesName, fromArmatureName, fromSkinName, dataPackage)) return false;
  const SlotDisplayDataSet* set = dataPackage.skin->getSlot(slotName);
  if (set == nullptr) return false;
  replaceList(dataPackage, *set, *slot);
  return true;
}

bool BaseFactory::replaceArmatureDisplay(Armature* armature, const std::string& fromArmatureName,
                                         const std::string& fromDragonBonesName, const std::string& fromSkinName) {
  if (armature == nullptr) return false;
  BuildArmaturePackage dataPackage;
  if (!fillSkin(fromDragonBonesName, fromArmatureName, fromSkinName, dataPackage)) return false;
  for (Slot* slot : armature->getSlots()) {
    if (std::find(ignoreSlots_.begin(), ignoreSlots_.end(), slot->name) != ignoreSlots_.end()) continue;
    if (const SlotDisplayDataSet* set = dataPackage.skin->getSlot(slot->name)) replaceList(dataPackage, *set, *slot);
  }
  // True means the source was found, even when no slot had a matching set.
  return true;
}

bool BaseFactory::copyAnimationsToArmature(Armature* toArmature, const std::string& fromArmatureName,
                                           const std::string& fromSkinName,
                                           const std::string& fromDragonBonesDataName,
                                           bool replaceOriginalAnimation) {
  if (toArmature == nullptr) return false;
  return copyAnimations(*toArmature, fromArmatureName, fromSkinName, fromDragonBonesDataName,
                        replaceOriginalAnimation, 0);
}

bool BaseFactory::copyAnimations(Armature& toArmature, const std::string& fromArmatureName,
                                 const std::string& fromSkinName, const std::string& fromDragonBonesDataName,
                                 bool replaceOriginalAnimation, int depth) {
  Animation* animation = toArmature.getAnimation();
  BuildArmaturePackage dataPackage;
  // Depth counts from 0 at the armature the caller gave, so levels 0 to 32 are handled and level
  // 33 is refused.
  if (animation == nullptr || depth > kMaxChildDepth ||
      !_fillBuildArmaturePackage(fromDragonBonesDataName, fromArmatureName, fromSkinName, dataPackage)) {
    return false;
  }
  const ArmatureData& from = *dataPackage.armature;
  std::map<std::string, AnimationData*> animations = from.animations;
  std::string defaultName = from.getDefaultAnimation() != nullptr ? from.getDefaultAnimation()->name : "";
  if (!replaceOriginalAnimation) {
    // The armature's own entries are written over the source's. Own idle and walk with source idle
    // and run give own idle, own walk and source run.
    for (const auto& own : animation->getAnimations()) animations[own.first] = own.second;
    // The own default is kept only if it names an animation in the merged map; otherwise the
    // source's default stands.
    if (animations.count(animation->getDefaultAnimationName()) != 0) defaultName = animation->getDefaultAnimationName();
  }
  animation->_setAnimations(animations, defaultName);
  toArmature._borrowData(dataPackage.data);
  if (dataPackage.skin == nullptr) return true;
  for (Slot* slot : toArmature.getSlots()) {
    const SlotDisplayDataSet* set = dataPackage.skin->getSlot(slot->name);
    if (set == nullptr) continue;
    const Slot::DisplayList& list = slot->getDisplayList();
    // The two lists are matched by index and may differ in length, so the shorter one ends the
    // walk. Pairs that are not armature displays on both sides are passed over.
    for (size_t i = 0; i < list.size() && i < set->displays.size(); ++i) {
      const DisplayData* display = set->displays[i];
      if (list[i].second != DisplayType::Armature || list[i].first == nullptr ||
          display->type != DisplayType::Armature) {
        continue;
      }
      // Uses the resolved data name, so children are looked up in the set where the parent was
      // found even if the caller gave no name. The answer is ignored: a child whose source is
      // missing keeps its animations and the others still get theirs.
      copyAnimations(*static_cast<Armature*>(list[i].first), display->name, fromSkinName, dataPackage.dataName,
                     replaceOriginalAnimation, depth + 1);
    }
  }
  return true;
}

}  // namespace dragonBones
