/*
 * Keeps one texture per key, normally the file's full path, and loads missing ones either at once
 * or through the IO task pool. An asynchronous load decodes on a worker and creates the texture in
 * its completion, through the same addImage that the direct path uses, so both fill one map.
 * Requests for a file already being loaded join that load in pending_. The cache holds one
 * reference to each texture and hands out plain pointers, so a caller that keeps one must retain
 * it.
 */
#include "platform/engine/texture_cache.h"

#include <cstdio>

#include "platform/engine/async_task_pool.h"
#include "platform/engine/file_utils.h"
#include "platform/engine/font_atlas_diagnostics.h"
#include "platform/engine/image.h"
#include "platform/engine/log.h"
#include "platform/engine/texture2d.h"

namespace vx {

// Shared by pending_ and the task's two closures, so it lives until the last of them lets go.
struct TextureCache::AsyncLoad {
  std::string key;
  // Written by the worker, read on the main thread after the task ends.
  Image* image = nullptr;
  // Pairs of unbinding key and callback; an emptied callback is skipped when the load finishes.
  std::vector<std::pair<std::string, std::function<void(Texture2D*)>>> callbacks;
};

namespace {
TextureCache* cache = nullptr;
}

TextureCache* TextureCache::getInstance() {
  if (cache == nullptr) cache = new TextureCache();
  return cache;
}

void TextureCache::destroyInstance() {
  delete cache;
  cache = nullptr;
}

TextureCache::~TextureCache() {
  // The completions capture this, so tasks are stopped before the members go. This stops the
  // pool's whole IO type, not just the loads started here.
  AsyncTaskPool::getInstance()->stopTasks(AsyncTaskPool::TaskType::TASK_IO);
  for (auto& p : pending_) p.second->callbacks.clear();
  removeAllTextures();
}

// Different spellings that resolve to the same file share one texture. An empty result means the
// file was not found.
std::string TextureCache::keyFor(const std::string& path) const {
  return FileUtils::getInstance()->fullPathForFilename(path);
}

Texture2D* TextureCache::addImage(const std::string& path) {
  const std::string key = keyFor(path);
  if (key.empty()) {
    log("TextureCache: image not found: %s", path.c_str());
    return nullptr;
  }
  auto it = textures_.find(key);
  if (it != textures_.end()) return it->second;
  auto* image = new Image();
  Texture2D* texture = nullptr;
  if (image->initWithImageFile(key)) texture = addImage(image, key);
  // The image is needed only for the upload, so it is released whether or not a texture came of
  // it.
  image->release();
  return texture;
}

Texture2D* TextureCache::addImage(Image* image, const std::string& key) {
  if (image == nullptr) return nullptr;
  // An existing entry wins and the image is ignored; the key is used as given, without resolving
  // it. A failed texture is not stored, so a later call tries again.
  auto it = textures_.find(key);
  if (it != textures_.end()) return it->second;
  auto* texture = new Texture2D();
  if (!texture->initWithImage(image, format_)) {
    log("TextureCache: cannot create a texture for %s", key.c_str());
    texture->release();
    return nullptr;
  }
  textures_.emplace(key, texture);
  return texture;
}

void TextureCache::addImageAsync(const std::string& path, std::function<void(Texture2D*)> callback) {
  addImageAsync(path, std::move(callback), path);
}

void TextureCache::addImageAsync(const std::string& path, std::function<void(Texture2D*)> callback,
                                 const std::string& callbackKey) {
  const std::string key = keyFor(path);
  AsyncTaskPool* pool = AsyncTaskPool::getInstance();
  if (key.empty() || textures_.count(key) != 0) {
    // Answered in a later frame, like every asynchronous load.
    pool->enqueue(AsyncTaskPool::TaskType::TASK_IO, [] {},
                  [this, key, callback = std::move(callback)] {
                    if (!callback) return;
                    // Looked up again when the answer is due, because the texture may have been
                    // removed since the request.
                    auto it = textures_.find(key);
                    callback(it == textures_.end() ? nullptr : it->second);
                  });
    if (key.empty()) log("TextureCache: image not found: %s", path.c_str());
    return;
  }
  auto found = pending_.find(key);
  if (found != pending_.end()) {
    found->second->callbacks.emplace_back(callbackKey, std::move(callback));
    return;
  }
  auto load = std::make_shared<AsyncLoad>();
  load->key = key;
  load->callbacks.emplace_back(callbackKey, std::move(callback));
  pending_.emplace(key, load);
  pool->enqueue(
      AsyncTaskPool::TaskType::TASK_IO,
      [load] {
        // Only decoding happens here, as GL calls belong to the main thread. On failure
        // load->image stays null, which finishAsync passes on as a null texture.
        auto* image = new Image();
        if (image->initWithImageFile(load->key)) {
          load->image = image;
        } else {
          image->release();
        }
      },
      [this, load] { finishAsync(load); });
}

void TextureCache::finishAsync(const std::shared_ptr<AsyncLoad>& load) {
  // Erased before the callbacks run, so that one asking for the same file again finds the cached
  // texture or starts a new load instead of joining a finished one.
  pending_.erase(load->key);
  Texture2D* texture = nullptr;
  if (load->image != nullptr) {
    // If the same file was loaded directly in the meantime, this returns that texture and the
    // decoded image is dropped.
    texture = addImage(load->image, load->key);
    load->image->release();
    load->image = nullptr;
  }
  // A callback may start other loads: walk a copy.
  auto callbacks = std::move(load->callbacks);
  for (auto& c : callbacks) {
    if (c.second) c.second(texture);
  }
}

// Empties the callbacks and leaves the load running, so the texture still ends up in the cache.
void TextureCache::unbindImageAsync(const std::string& callbackKey) {
  for (auto& p : pending_) {
    auto& list = p.second->callbacks;
    for (auto& c : list) {
      if (c.first == callbackKey) c.second = nullptr;
    }
  }
}

void TextureCache::unbindAllImageAsync() {
  for (auto& p : pending_) p.second->callbacks.clear();
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const {
  // The key as given comes first: textures added from an image may have keys that are not paths,
  // and a hit saves the file lookup.
  auto it = textures_.find(key);
  if (it != textures_.end()) return it->second;
  const std::string full = keyFor(key);
  if (full.empty()) return nullptr;
  it = textures_.find(full);
  return it == textures_.end() ? nullptr : it->second;
}

std::string TextureCache::getTextureFilePath(const Texture2D* texture) const {
  for (const auto& entry : textures_) {
    if (entry.second == texture) return entry.first;
  }
  return "";
}

void TextureCache::removeTexture(Texture2D* texture) {
  for (auto it = textures_.begin(); it != textures_.end(); ++it) {
    if (it->second == texture) {
      Texture2D* t = it->second;
      // Erased before the release, which may delete the texture, so the map never holds a dead
      // pointer.
      textures_.erase(it);
      t->release();
      return;
    }
  }
}

void TextureCache::removeTextureForKey(const std::string& key) {
  auto it = textures_.find(key);
  if (it == textures_.end()) {
    const std::string full = keyFor(key);
    if (!full.empty()) it = textures_.find(full);
  }
  if (it == textures_.end()) return;
  Texture2D* t = it->second;
  textures_.erase(it);
  t->release();
}

void TextureCache::removeUnusedTextures() {
  for (auto it = textures_.begin(); it != textures_.end();) {
    // A count of 1 is the cache's own reference. A texture that a caller holds without retaining
    // it counts as unused and goes too.
    if (it->second->getReferenceCount() == 1) {
      it->second->release();
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
}

void TextureCache::removeAllTextures() {
  // Emptied before any release; the clear is there because a moved-from map has no guaranteed
  // content.
  auto textures = std::move(textures_);
  textures_.clear();
  for (auto& entry : textures) entry.second->release();
}

bool TextureCache::reloadTexture(const std::string& path) {
  const std::string key = keyFor(path);
  if (key.empty()) return false;
  auto it = textures_.find(key);
  if (it == textures_.end()) return addImage(path) != nullptr;
  auto* image = new Image();
  // Initialises the same object again, so everyone holding the texture gets the new pixels. If
  // decoding fails, the old texture is left untouched.
  bool ok = image->initWithImageFile(key) && it->second->initWithImage(image, format_);
  image->release();
  return ok;
}

std::string TextureCache::getCachedTextureInfo() const {
  std::string out;
  unsigned total = 0;
  char line[512];
  for (const auto& entry : textures_) {
    const Texture2D* t = entry.second;
    // Bits to kilobytes: 8 x 1024 = 8192, so 1024 x 1024 at 32 bits gives 4096 KB. Fractions are
    // cut off, and 10 x 10 shows as 0. The largest texture at 32 bits makes 2^31, which still fits
    // the unsigned product.
    const unsigned kb = static_cast<unsigned>(t->getBitsPerPixelForFormat()) *
                        static_cast<unsigned>(t->getPixelsWide()) * static_cast<unsigned>(t->getPixelsHigh()) /
                        8192u;
    total += kb;
    std::snprintf(line, sizeof(line), "\"%s\" rc=%u id=%u %d x %d @ %d bpp => %u KB\n", entry.first.c_str(),
                  t->getReferenceCount(), t->getName(), t->getPixelsWide(), t->getPixelsHigh(),
                  t->getBitsPerPixelForFormat(), kb);
    out += line;
  }
  std::snprintf(line, sizeof(line), "TextureCache: %zu textures, %u KB\n", textures_.size(), total);
  out += line;
  return out;
}

uint32_t TextureCache::getCachedTextureSize() const {
  uint32_t total = 0;
  // Uses textureKilobytes, not the formula in getCachedTextureInfo, so a change to one does not
  // carry over to the other.
  for (const auto& entry : textures_) total += textureKilobytes(entry.second);
  return total;
}

}  // namespace vx
