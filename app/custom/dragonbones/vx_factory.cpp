/*
 * Turns skeleton and atlas files into named, registered data and builds armatures, slots and
 * displays on engine nodes from it. A synchronous load reads, parses and registers in one call;
 * loadDragonBonesAsync gives reading and parsing to a worker through a LoadTask, and completeLoad
 * registers the results on the main thread. Either way an atlas must be registered before
 * _initTextureAtlasData fetches its image, because a late image finds its atlas by name. Armature
 * builds arrive through the _generate overrides, where a slot gets one sprite for its image
 * entries and that sprite counts as a user of the atlas it shows. disposeUnused later drops data
 * by its use counts.
 */
#include "app/custom/dragonbones/vx_factory.h"

#include "app/custom/dragonbones/binary_parser.h"
#include "app/custom/dragonbones/vx_armature_display.h"
#include "app/custom/dragonbones/vx_slot.h"
#include "app/custom/dragonbones/vx_texture_data.h"
#include "app/custom/dragonbones/xml_data_parser.h"
#include "platform/dragonbones/animation.h"
#include "platform/dragonbones/armature.h"
#include "platform/engine/async_task_pool.h"
#include "platform/engine/director.h"
#include "platform/engine/event.h"
#include "platform/engine/event_dispatcher.h"
#include "platform/engine/file_utils.h"
#include "platform/engine/log.h"
#include "platform/engine/texture2d.h"
#include "platform/engine/texture_cache.h"

namespace dragonBones {
namespace {

// Static storage lets both readers outlive the factory instances, since installReaders hands out
// only their addresses.
XMLDataParser g_xmlDataParser;
BinaryParser g_binaryParser;
VxFactory* g_instance = nullptr;

// The dot stays in the result: "ske/hero.xml" gives ".xml", and a path without a dot gives an
// empty string.
std::string extensionOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

// The atlas image sits beside the atlas file.
void prefixImagePath(TextureAtlasData& atlas, const std::string& atlasPath) {
  // With the atlas at "ui/hero.json" and the image "hero.png" the path becomes "ui/hero.png"; an
  // atlas path without a slash leaves the image path alone. This has to run before
  // _initTextureAtlasData, which uses the path as the texture cache key.
  const size_t slash = atlasPath.rfind('/');
  if (slash != std::string::npos) atlas.imagePath = atlasPath.substr(0, slash + 1) + atlas.imagePath;
}

// The match is exact and case-sensitive. The flag tells the caller to leave the engine's default
// format untouched for a name not listed here, instead of setting it to AUTO.
vx::PixelFormat pixelFormatByName(const std::string& name, bool* known) {
  *known = true;
  if (name == "rgba8888") return vx::PixelFormat::RGBA8888;
  if (name == "bgra8888") return vx::PixelFormat::BGRA8888;
  if (name == "rgba4444") return vx::PixelFormat::RGBA4444;
  if (name == "rgb888") return vx::PixelFormat::RGB888;
  if (name == "rgb565") return vx::PixelFormat::RGB565;
  if (name == "rgba5551") return vx::PixelFormat::RGB5A1;
  *known = false;
  return vx::PixelFormat::AUTO;
}

}  // namespace

// One asynchronous load. The parsed objects are the worker's own until the
// completion hands them to the registry; a task dropped before that gives
// them back itself.
struct VxFactory::LoadTask {
  // Owned by the task while non-null; completeLoad sets each pointer to null as it takes the
  // object over.
  DragonBonesData* data = nullptr;
  TextureAtlasData* atlas = nullptr;
  std::string skeletonPath;
  std::string dataName;
  std::string atlasPath;
  std::string atlasName;
  // Both flags are read from the registry before the task is queued, so the worker can skip
  // registered parts without touching the registry itself.
  bool dataRegistered = false;
  bool atlasRegistered = false;
  float contentScale = 1.0f;
  std::string extension;
  // Compared with g_instance before the completion uses it, since the factory can be released
  // while the worker runs.
  VxFactory* factory = nullptr;
  std::function<void(bool)> callback;

  ~LoadTask() {
    // Private objects (nobody else saw them): deleted, on whichever thread
    // lets the task go.
    BaseObject::PrivateScope scope;
    // Only objects that were never handed over are still set here, so nothing the registry holds
    // is returned twice.
    if (data != nullptr) data->returnToPool();
    if (atlas != nullptr) atlas->returnToPool();
  }
};

// Built on first use. After releaseInstance the next call builds a new factory, so a pointer kept
// across a release must not be used again.
VxFactory* VxFactory::getInstance() {
  if (g_instance == nullptr) g_instance = new VxFactory();
  return g_instance;
}

bool VxFactory::hasInstance() { return g_instance != nullptr; }

void VxFactory::releaseInstance() {
  // Deleting null does nothing, so a second release is harmless. The pointer is reset only after
  // the destructor, so hasInstance still says true while clear runs.
  delete g_instance;
  g_instance = nullptr;
}

void VxFactory::installReaders() {
  _defaultXmlDataParser = &g_xmlDataParser;
  _defaultBinDataParser = &g_binaryParser;
}

VxFactory::VxFactory() { installReaders(); }

VxFactory::~VxFactory() { clear(true); }

// A null atlas means a new one is borrowed from the pool; a given one is filled in place and must
// already be a VxTextureAtlasData. Without an image the texture stays as it is, to be set later.
TextureAtlasData* VxFactory::_generateTextureAtlasData(TextureAtlasData* textureAtlasData, void* textureAtlas) const {
  auto* atlas = textureAtlasData != nullptr ? static_cast<VxTextureAtlasData*>(textureAtlasData)
                                            : BaseObject::borrowObject<VxTextureAtlasData>();
  if (textureAtlas != nullptr) atlas->setTexture(static_cast<vx::Texture2D*>(textureAtlas));
  return atlas;
}

DragonBonesData* VxFactory::loadDragonBonesData(const std::string& filePath, const std::string& name) {
  // A name that is already registered wins without reading the file, even when the path differs.
  // An empty name skips this check, because the name inside the file is not known before parsing.
  if (!name.empty()) {
    if (DragonBonesData* existing = getDragonBonesData(name)) return existing;
  }
  vx::FileUtils* files = vx::FileUtils::getInstance();
  const std::string text = files->getStringFromFile(files->fullPathForFilename(filePath));
  if (text.empty()) return nullptr;
  // A content scale factor of 2 gives a skeleton scale of 0.5.
  const float scale = 1.0f / vx::Director::getInstance()->getContentScaleFactor();
  DragonBonesData* data = parseDragonBonesData(text.data(), text.size(), name, scale, extensionOf(filePath));
  if (data == nullptr) return nullptr;
  if (!addDragonBonesData(data, name)) {
    // No name to keep it under (or the data's own name is taken).
    data->returnToPool();
    return nullptr;
  }
  // The registry keeps ownership; the pointer is good until the data is returned to the pool, for
  // example by disposeUnused.
  return data;
}

TextureAtlasData* VxFactory::loadTextureAtlasData(const std::string& filePath, const std::string& name, float scale,
                                                  bool async) {
  // A name can hold several atlases; a repeated load returns the first. An empty list counts as
  // not loaded.
  if (const auto* existing = getTextureAtlasData(name)) {
    if (!existing->empty()) return existing->front();
  }
  vx::FileUtils* files = vx::FileUtils::getInstance();
  const std::string text = files->getStringFromFile(files->fullPathForFilename(filePath));
  if (text.empty()) return nullptr;
  TextureAtlasData* atlas = parseTextureAtlasData(text.data(), text.size(), nullptr, name, scale, extensionOf(filePath));
  if (atlas == nullptr) return nullptr;
  prefixImagePath(*atlas, filePath);
  if (!addTextureAtlasData(atlas, name)) {
    atlas->returnToPool();
    return nullptr;
  }
  // Comes after registration because the asynchronous callback looks the atlas up in the registry
  // again.
  _initTextureAtlasData(atlas, name, async);
  return atlas;
}

void VxFactory::_initTextureAtlasData(TextureAtlasData* atlasData, const std::string& name, bool async) {
  auto* atlas = static_cast<VxTextureAtlasData*>(atlasData);
  vx::TextureCache* cache = vx::TextureCache::getInstance();
  // A cached image is set at once, whatever the async flag says, and no loaded event is sent on
  // this route.
  if (vx::Texture2D* cached = cache->getTextureForKey(atlas->imagePath)) {
    atlas->setTexture(cached);
    return;
  }
  if (async) {
    // The callback captures this name and not the atlas pointer: the atlas may be back in the pool
    // before the image arrives. An empty name falls back to the atlas's own.
    const std::string key = name.empty() ? atlas->name : name;
    cache->addImageAsync(atlas->imagePath, [key](vx::Texture2D* texture) {
      if (texture == nullptr || g_instance == nullptr) return;
      std::vector<TextureAtlasData*>* list = g_instance->getTextureAtlasData(key);
      if (list == nullptr || list->empty()) return;  // released meanwhile: nobody waits
      static_cast<VxTextureAtlasData*>(list->front())->setTexture(texture);
      vx::EventDispatcher* dispatcher = vx::Director::getInstance()->getEventDispatcher();
      // The event must reach waiting displays even while event dispatch is switched off, so the
      // dispatcher is enabled for this one event and then put back as it was.
      const bool enabled = dispatcher->isEnabled();
      dispatcher->setEnabled(true);
      dispatcher->dispatchCustomEvent(VxArmatureDisplay::TEXTURE_ATLAS_LOADED, texture);
      dispatcher->setEnabled(enabled);
    });
    return;
  }
  // The default pixel format is shared by the whole process, so the atlas's format applies only
  // around this one addImage call and the previous value returns right after it.
  const vx::PixelFormat previous = vx::Texture2D::getDefaultAlphaPixelFormat();
  bool known = false;
  const vx::PixelFormat format = pixelFormatByName(atlas->format, &known);
  if (known) vx::Texture2D::setDefaultAlphaPixelFormat(format);
  vx::Texture2D* texture = cache->addImage(atlas->imagePath);
  vx::Texture2D::setDefaultAlphaPixelFormat(previous);
  atlas->setTexture(texture);
}

void VxFactory::loadDragonBonesAsync(const std::string& skeletonFile, const std::string& atlasFile,
                                     const std::string& dataName, const std::string& atlasName,
                                     std::function<void(bool)> callback) {
  vx::FileUtils* files = vx::FileUtils::getInstance();
  auto task = std::make_shared<LoadTask>();
  task->skeletonPath = files->fullPathForFilename(skeletonFile);
  task->atlasPath = files->fullPathForFilename(atlasFile);
  // A skeleton file that is not found still names the format of its atlas.
  task->extension = extensionOf(task->skeletonPath.empty() ? skeletonFile : task->skeletonPath);
  // Empty names fall back to the file names as the caller gave them, not to the resolved full
  // paths, so the caller can look the data up by the same strings.
  task->dataName = dataName.empty() ? skeletonFile : dataName;
  task->atlasName = atlasName.empty() ? atlasFile : atlasName;
  task->dataRegistered = getDragonBonesData(task->dataName) != nullptr;
  const auto* atlases = getTextureAtlasData(task->atlasName);
  task->atlasRegistered = atlases != nullptr && !atlases->empty();
  // Read here so that the worker does not have to ask the Director.
  task->contentScale = vx::Director::getInstance()->getContentScaleFactor();
  task->factory = this;
  task->callback = std::move(callback);
  if (task->dataRegistered && task->atlasRegistered) {
    // With both parts registered the callback runs before this function returns, not in a later
    // frame.
    completeLoad(*task);
    return;
  }
  // Both functions share the task, so it lives until the last of them is gone; if the completion
  // never runs, its destructor returns the parsed objects.
  vx::AsyncTaskPool::getInstance()->enqueue(
      vx::AsyncTaskPool::TaskType::TASK_IO,
      [task, this] {
        // Worker thread: files and private objects only, no registry.
        BaseObject::PrivateScope scope;
        vx::FileUtils* reader = vx::FileUtils::getInstance();
        if (!task->dataRegistered) {
          const std::string text = reader->getStringFromFile(task->skeletonPath);
          if (!text.empty()) {
            // The skeleton takes the inverse of the factor and the atlas the factor itself: with a
            // factor of 2 they get 0.5 and 2.
            task->data = parseDragonBonesData(text.data(), text.size(), task->dataName, 1.0f / task->contentScale,
                                              task->extension);
          }
        }
        if (!task->atlasRegistered) {
          const std::string text = reader->getStringFromFile(task->atlasPath);
          if (!text.empty()) {
            // The skeleton's format serves its atlas too.
            task->atlas = parseTextureAtlasData(text.data(), text.size(), nullptr, task->atlasName,
                                                task->contentScale, task->extension);
            if (task->atlas != nullptr) prefixImagePath(*task->atlas, task->atlasPath);
          }
        }
      },
      [task] {
        if (g_instance != task->factory) return;  // the factory went meanwhile: the task cleans up
        task->factory->completeLoad(*task);
      });
}

void VxFactory::completeLoad(LoadTask& task) {
  if (task.data != nullptr) {
    DragonBonesData* data = task.data;
    // Cleared before registration, so the task's destructor cannot return an object that the
    // registry now holds.
    task.data = nullptr;
    if (!addDragonBonesData(data, task.dataName)) data->returnToPool();
  }
  if (task.atlas != nullptr) {
    TextureAtlasData* atlas = task.atlas;
    task.atlas = nullptr;
    const auto* existing = getTextureAtlasData(task.atlasName);
    // Another load may have registered this name while the worker ran. The first one stays and the
    // late duplicate goes back to the pool.
    if ((existing != nullptr && !existing->empty()) || !addTextureAtlasData(atlas, task.atlasName)) {
      atlas->returnToPool();
    } else {
      _initTextureAtlasData(atlas, task.atlasName, true);
    }
  }
  const auto* atlases = getTextureAtlasData(task.atlasName);
  // Judged by the registry and not by this task's own results, so parts registered by another load
  // count too. True does not promise the image, which may still be loading.
  const bool complete = getDragonBonesData(task.dataName) != nullptr && atlases != nullptr && !atlases->empty();
  if (!complete) {
    vx::log("dragonBones: asynchronous load of \"%s\" / \"%s\" left %s unregistered", task.skeletonPath.c_str(),
            task.atlasPath.c_str(), getDragonBonesData(task.dataName) == nullptr ? "the skeleton" : "the atlas");
  }
  // Moved out and called last: neither the task nor the factory is touched after it, so the
  // callback may start further loads.
  std::function<void(bool)> callback = std::move(task.callback);
  if (callback) callback(complete);
}

Armature* VxFactory::_generateArmature(const BuildArmaturePackage& dataPackage) {
  // The display is created first, so a failure here leaves no borrowed armature behind. The two
  // then need each other's pointer, hence the two _init calls.
  VxArmatureDisplay* display = VxArmatureDisplay::createForArmature();
  if (display == nullptr) return nullptr;
  Armature* armature = BaseObject::borrowObject<Armature>();
  armature->_init(dataPackage.armature, dataPackage.skin, display);
  display->_init(armature);
  return armature;
}

std::pair<void*, DisplayType> VxFactory::_replaceSlotDisplay(const BuildArmaturePackage& dataPackage,
                                                             DisplayData& displayData, Slot& slot) {
  std::pair<void*, DisplayType> entry = BaseFactory::_replaceSlotDisplay(dataPackage, displayData, slot);
  // An armature entry holds an Armature pointer, not a node, and must not reach the cast below.
  // For the others the sprite may now show another atlas, which has to be counted as in use.
  if (entry.second != DisplayType::Armature && entry.first != nullptr) {
    static_cast<DBVxSprite*>(static_cast<vx::Node*>(entry.first))->_countReplacedTexture(displayData.texture);
  }
  return entry;
}

Slot* VxFactory::_generateSlot(const BuildArmaturePackage& dataPackage, SlotDisplayDataSet& slotDisplayDataSet) {
  DBVxSprite* sprite = DBVxSprite::create();
  if (sprite == nullptr) return nullptr;
  VxSlot* slot = BaseObject::borrowObject<VxSlot>();
  // Stored as a vx::Node pointer on purpose: the display travels as void*, and VxSlot casts it
  // back to exactly this type.
  vx::Node* node = sprite;
  slot->_init(&slotDisplayDataSet, node, node);
  Slot::DisplayList list;
  for (DisplayData* display : slotDisplayDataSet.displays) {
    if (display->type == DisplayType::Armature) {
      list.emplace_back(_buildChildArmature(dataPackage.dataName, display->name), DisplayType::Armature);
      continue;
    }
    // Kept in the display data because VxSlot::_updateFrame reads the texture from there. The
    // image entries all share the one sprite, while a child armature brings its own display.
    display->texture = _getTextureData(dataPackage.dataName, display->name);
    sprite->_countTexture(display->texture);
    list.emplace_back(node, display->type);
  }
  slot->_initDisplayList(list);
  return slot;
}

VxArmatureDisplay* VxFactory::buildArmatureDisplay(const std::string& armatureName, const std::string& dragonBonesName,
                                                   const std::string& skinName) {
  Armature* armature = buildArmature(armatureName, dragonBonesName, skinName);
  if (armature == nullptr) return nullptr;
  auto* display = dynamic_cast<VxArmatureDisplay*>(armature->getDisplay());
  if (display != nullptr) {
    // Only the display asked for here is set to drive itself. One generated for a slot keeps the
    // default of false, or it would be advanced both by itself and by its parent.
    display->setDrivesArmature(true);
    display->advanceTimeBySelf(true);
  }
  return display;
}

vx::Sprite* VxFactory::getTextureDisplay(const std::string& textureName, const std::string& dragonBonesName) {
  TextureData* texture = _getTextureData(dragonBonesName, textureName);
  if (texture == nullptr || texture->parent == nullptr) return nullptr;
  vx::Texture2D* image = static_cast<VxTextureAtlasData*>(texture->parent)->getVxTexture();
  if (image == nullptr) return nullptr;
  const Rectangle& region = texture->region;
  // A rotated texture swaps the sides: a region 30 wide and 50 high gives a rect 50 wide and 30
  // high.
  const vx::Rect rect(region.x, region.y, texture->rotated ? region.height : region.width,
                      texture->rotated ? region.width : region.height);
  return vx::Sprite::createWithTexture(image, rect, texture->rotated);
}

void VxFactory::disposeUnused() {
  // erase returns the next entry, so the iterator is stepped only for entries that stay.
  for (auto it = dragonBonesDataMap_.begin(); it != dragonBonesDataMap_.end();) {
    if (it->second->useCount <= 0) {
      it->second->returnToPool();
      it = dragonBonesDataMap_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = textureAtlasDataMap_.begin(); it != textureAtlasDataMap_.end();) {
    // Atlases under one name stay or go together: use counts of 0 and 2 keep both. If an image is
    // still loading for a dropped name, its callback finds no list and stops.
    int64_t users = 0;
    for (const TextureAtlasData* atlas : it->second) users += atlas->useCount;
    if (users <= 0) {
      for (TextureAtlasData* atlas : it->second) atlas->returnToPool();
      it = textureAtlasDataMap_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace dragonBones
