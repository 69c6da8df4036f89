// Public: GIF sprites - GifBase (a sprite that shows a GIF) and InstantGif
// (one that owns a GIFMovie, advances it with the engine's frame updates and
// shows the current frame through a texture it keeps in the texture cache
// under "<path>_instant_<id>", its own key). A GIF of one image is never
// updated; one with more loops forever. Frame times above 1 s (a stall)
// leave the animation where it is.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "app/custom/gif_movie.h"
#include "platform/engine/sprite.h"

namespace custom {

class GifBase : public vx::Sprite {
 public:
  virtual bool updateGif(uint32_t deltaMs) = 0;
  virtual vx::Texture2D* createFrameTexture(Bitmap* bitmap, int index, bool useCache) = 0;
  virtual std::string frameTextureKey() const = 0;
  virtual bool initGif(const std::string& path) = 0;
  // Takes the file over (closes it).
  virtual bool initGif(FILE* file, const std::string& path) = 0;
  const std::string& getGifPath() const { return gifPath_; }

 protected:
  GifBase() = default;
  std::string gifPath_;
};

class InstantGif : public GifBase {
 public:
  // Null when the file is not a GIF or holds no image that can be shown.
  static InstantGif* create(const std::string& path);

  bool updateGif(uint32_t deltaMs) override;
  vx::Texture2D* createFrameTexture(Bitmap* bitmap, int index, bool useCache) override;
  std::string frameTextureKey() const override;
  bool initGif(const std::string& path) override;
  bool initGif(FILE* file, const std::string& path) override;
  void update(float dt) override;

  uint32_t getInstanceId() const { return instanceId_; }
  GIFMovie* getMovie() const { return movie_.get(); }
  // True for the three signatures "GIFVER", "GIF87a" and "GIF89a".
  static bool isGifSignature(const char bytes[6]);
  // The next instance's id comes after this one (tests of the wrap).
  static void setLastInstanceId(uint32_t id);

 protected:
  InstantGif();
  ~InstantGif() override;

 private:
  std::unique_ptr<GIFMovie> movie_;
  uint32_t instanceId_;
};

}  // namespace custom
