// Public: TextureCache - the process's textures by key.
//
// A file's key is its full path (found through the search paths); a
// texture added from an image takes the key the caller gives. addImage
// decodes and uploads at once; addImageAsync decodes on the task pool's
// I/O thread and uploads on the main thread in a later frame, then calls
// every callback waiting for that key in the order they were given (with
// null when the file could not be loaded). A key already cached answers at
// once (synchronously for addImage; in the callback for addImageAsync, on
// the next frame). unbindImageAsync drops a key's waiting callbacks; the
// load still completes and caches its texture.
//
// The cache holds one reference to each texture: removeUnusedTextures
// drops those nobody else holds. Main thread only (the decoding of an
// asynchronous load runs on the worker).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/pixel_format.h"

namespace vx {

class Image;
class Texture2D;

class TextureCache {
 public:
  static TextureCache* getInstance();
  static void destroyInstance();

  Texture2D* addImage(const std::string& path);
  // Uploads the image under the key, or answers the texture held under it.
  Texture2D* addImage(Image* image, const std::string& key);
  void addImageAsync(const std::string& path, std::function<void(Texture2D*)> callback);
  void addImageAsync(const std::string& path, std::function<void(Texture2D*)> callback,
                     const std::string& callbackKey);
  void unbindImageAsync(const std::string& callbackKey);
  void unbindAllImageAsync();
  size_t pendingAsyncLoads() const { return pending_.size(); }

  // By full path, or by the key as given; null when absent.
  Texture2D* getTextureForKey(const std::string& key) const;
  // The key a texture is held under, or "".
  std::string getTextureFilePath(const Texture2D* texture) const;
  void removeTexture(Texture2D* texture);
  void removeTextureForKey(const std::string& key);
  void removeUnusedTextures();
  void removeAllTextures();
  // Forgets a file's texture and loads it again (after its file changed).
  bool reloadTexture(const std::string& path);

  const std::map<std::string, Texture2D*>& getTextures() const { return textures_; }
  // One line per texture ("key" rc=N id=N WxH bpp=N => NKB) and a total.
  std::string getCachedTextureInfo() const;
  // Kilobytes of every held texture (bits per pixel x width x height / 8,192 each).
  uint32_t getCachedTextureSize() const;

  // The pixel format of textures this cache creates (AUTO: by image).
  void setPixelFormat(PixelFormat format) { format_ = format; }

 private:
  struct AsyncLoad;
  TextureCache() = default;
  ~TextureCache();
  std::string keyFor(const std::string& path) const;
  void finishAsync(const std::shared_ptr<AsyncLoad>& load);

  std::map<std::string, Texture2D*> textures_;
  // Loads under way, by key.
  std::map<std::string, std::shared_ptr<AsyncLoad>> pending_;
  PixelFormat format_ = PixelFormat::AUTO;
};

}  // namespace vx
