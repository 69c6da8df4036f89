/*
 * An instance turns GIF frames from its movie into textures stored under one key, path plus
 * instance id. Loading checks the signature, reads the movie, schedules updates if it has several
 * images, and initialises the sprite with the first frame. After that, update converts engine
 * seconds to milliseconds and updateGif swaps the sprite's texture when the movie reports a new
 * frame.
 */
#include "app/custom/instant_gif.h"

#include <cstring>

#include "platform/engine/image.h"
#include "platform/engine/texture2d.h"
#include "platform/engine/texture_cache.h"

namespace custom {

namespace {
// The last id handed out; ids wrap from 4294967294 to 0 (4294967295 is never used).
uint32_t gLastInstanceId = 0;
}  // namespace

void InstantGif::setLastInstanceId(uint32_t id) { gLastInstanceId = id; }

InstantGif::InstantGif() {
  // After 4294967293 come 4294967294, then 0; the first instance of a run gets 1.
  gLastInstanceId = gLastInstanceId >= 4294967294u ? 0 : gLastInstanceId + 1;
  instanceId_ = gLastInstanceId;
}

InstantGif::~InstantGif() {
  movie_.reset();
  // The key carries the instance id, so a second sprite showing the same path keeps its own
  // texture.
  vx::TextureCache::getInstance()->removeTextureForKey(frameTextureKey());
}

InstantGif* InstantGif::create(const std::string& path) {
  auto* gif = new InstantGif();
  if (!gif->initGif(path)) {
    delete gif;
    return nullptr;
  }
  return vx::autoreleased(gif);
}

bool InstantGif::isGifSignature(const char bytes[6]) {
  return std::memcmp(bytes, "GIFVER", 6) == 0 || std::memcmp(bytes, "GIF87a", 6) == 0 ||
         std::memcmp(bytes, "GIF89a", 6) == 0;
}

bool InstantGif::initGif(const std::string& path) { return initGif(std::fopen(path.c_str(), "rb"), path); }

bool InstantGif::initGif(FILE* file, const std::string& path) {
  gifPath_ = path;
  if (file == nullptr) return false;
  char signature[6];
  const long at = std::ftell(file);
  const bool read = std::fread(signature, 1, 6, file) == 6;
  // The movie reads from where the file stands, so the six signature bytes are given back first.
  std::fseek(file, at, SEEK_SET);
  if (!read || !isGifSignature(signature)) {
    std::fclose(file);
    return false;
  }
  movie_ = std::make_unique<GIFMovie>();
  if (!movie_->loadFromFile(file, path)) movie_.reset();  // the load closed the file
  if (movie_ == nullptr || movie_->imageCount() < 1) return false;
  if (movie_->imageCount() > 1) scheduleUpdate();
  // Selects the first frame; currentBitmap below then composes it.
  movie_->setTime(0);
  vx::Texture2D* texture = createFrameTexture(movie_->currentBitmap(), 0, false);
  if (texture == nullptr) return false;
  return initWithTexture(texture, vx::Rect(0, 0, texture->getContentSize().width, texture->getContentSize().height),
                         false);
}

std::string InstantGif::frameTextureKey() const {
  return gifPath_ + "_instant_" + std::to_string(instanceId_);
}

vx::Texture2D* InstantGif::createFrameTexture(Bitmap* bitmap, int index, bool useCache) {
  const std::string key = frameTextureKey();
  vx::TextureCache* cache = vx::TextureCache::getInstance();
  if (useCache) {
    if (vx::Texture2D* cached = cache->getTextureForKey(key)) return cached;
  }
  if (bitmap == nullptr || !bitmap->isDrawable() || index == -1) return nullptr;
  auto* image = new vx::Image();
  vx::Texture2D* texture = nullptr;
  if (image->initWithRawData(bitmap->pixels(), static_cast<size_t>(bitmap->pixelCount()) * 4, bitmap->width,
                             bitmap->height, vx::PixelFormat::RGBA8888, false)) {
    // The previous frame gives up the key before the new one is stored under it.
    cache->removeTextureForKey(key);
    texture = cache->addImage(image, key);
  }
  image->release();
  return texture;
}

void InstantGif::update(float dt) {
  // The negated comparison also turns away NaN, which dt < 0 would let through.
  if (dt > 1.0f || !(dt >= 0.0f)) return;  // a stall (or no time) leaves the animation where it is
  // The fraction is dropped: 0.0167 s advances the movie by 16 ms.
  updateGif(static_cast<uint32_t>(dt * 1000));
}

bool InstantGif::updateGif(uint32_t deltaMs) {
  if (movie_ == nullptr) return false;
  const bool changed = movie_->advanceTime(static_cast<int>(deltaMs));
  if (changed) {
    // If no texture can be made, the sprite keeps the old one, though the result is still true.
    if (vx::Texture2D* texture = createFrameTexture(movie_->currentBitmap(), 0, false)) setTexture(texture);
  }
  return changed;
}

}  // namespace custom
