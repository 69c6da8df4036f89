// Public: Texture2D - an image on the GPU (through the GL device).
//
// Creation: initWithImage converts the decoded pixels to the chosen pixel
// format (AUTO: the default alpha format for images with alpha, RGB888 -
// or RGB565 when the default is a 16-bit format - for opaque ones) and
// hands them to initWithMipmaps, the one upload path of every texture. The
// file path of the image is recorded before any pixel is uploaded, so an
// upload filter may decide by it.
//
// initWithMipmaps checks its input (at least one level, a known format,
// sides within the device limit, each level's byte count) and then runs the
// process's upload filter, when one is installed, in place of the plain
// upload; the filter builds on the public steps below (alignment, object
// and parameters, level upload, finishing), so it changes what is uploaded
// and never what the texture reports. The plain upload halves the files
// that texture_half_size.h selects.
//
// Main (GL) thread only. A texture deletes its GL object when it goes.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/engine/gl_device.h"
#include "platform/engine/math_types.h"
#include "platform/engine/pixel_format.h"
#include "platform/engine/ref.h"

namespace vx {

class GLProgram;
class Image;

struct MipmapInfo {
  const unsigned char* address = nullptr;
  size_t len = 0;
};

class Texture2D : public Ref {
 public:
  static constexpr int MAX_TEXTURE_SIZE = 8192;

  // The upload filter: answers the whole initialisation (true on success).
  using UploadFilter = std::function<bool(Texture2D* texture, const MipmapInfo* mipmaps, int count,
                                          PixelFormat format, int width, int height)>;

  Texture2D();
  ~Texture2D() override;

  bool initWithImage(Image* image, PixelFormat format = PixelFormat::AUTO);
  // Tightly packed pixels of the format; contentSize in points.
  bool initWithData(const void* data, size_t length, PixelFormat format, int width, int height,
                    const Size& contentSize);
  bool initWithMipmaps(const MipmapInfo* mipmaps, int count, PixelFormat format, int width, int height);

  // -- the steps of an upload (for upload filters) -------------------------
  // The unpack alignment for rows of rowBytes bytes (8, 4, 2 or 1).
  static int alignmentForRow(size_t rowBytes);
  // Sets the alignment, creates the GL object (replacing an old one) and
  // applies the texture's filters and clamp-to-edge wrapping.
  void prepareUpload(int unpackAlignment);
  // One level through the device; false on a GL error after it.
  bool uploadLevel(int level, PixelFormat format, int width, int height, const unsigned char* data, size_t len);
  // What every successful initialisation records (size, format, program).
  void finishInit(PixelFormat format, int width, int height, bool mipmaps);

  static void setUploadFilter(UploadFilter filter);
  static void setDefaultAlphaPixelFormat(PixelFormat format);
  static PixelFormat getDefaultAlphaPixelFormat();

  unsigned getName() const { return name_; }
  int getPixelsWide() const { return pixelsWide_; }
  int getPixelsHigh() const { return pixelsHigh_; }
  const Size& getContentSize() const { return contentSize_; }
  Size getContentSizeInPixels() const { return Size(static_cast<float>(pixelsWide_), static_cast<float>(pixelsHigh_)); }
  PixelFormat getPixelFormat() const { return format_; }
  int getBitsPerPixelForFormat() const;
  float getMaxS() const { return maxS_; }
  float getMaxT() const { return maxT_; }
  bool hasPremultipliedAlpha() const { return premultipliedAlpha_; }
  void setPremultipliedAlpha(bool premultiplied) { premultipliedAlpha_ = premultiplied; }
  bool hasMipmaps() const { return hasMipmaps_; }
  void generateMipmap();
  const std::string& getFilePath() const { return filePath_; }
  void setFilePath(const std::string& path) { filePath_ = path; }
  GLProgram* getGLProgram() const { return program_; }

  void setTexParameters(const TexParams& params);
  const TexParams& getTexParameters() const { return params_; }
  void setAntiAliasTexParameters();
  void setAliasTexParameters();

  // Nine-patch cap insets kept per sprite frame (the frame's key is its address).
  void addSpriteFrameCapInset(const void* frame, const Rect& capInsets) { capInsets_[frame] = capInsets; }
  void removeSpriteFrameCapInset(const void* frame) { capInsets_.erase(frame); }
  bool hasSpriteFrameCapInset(const void* frame) const { return capInsets_.count(frame) != 0; }

 private:
  void releaseGLTexture();

  unsigned name_ = 0;
  int pixelsWide_ = 0;
  int pixelsHigh_ = 0;
  Size contentSize_;
  PixelFormat format_ = PixelFormat::NONE;
  float maxS_ = 0.0f;
  float maxT_ = 0.0f;
  bool premultipliedAlpha_ = false;
  bool hasMipmaps_ = false;
  bool antialias_ = true;
  TexParams params_;
  std::string filePath_;
  GLProgram* program_ = nullptr;
  std::map<const void*, Rect> capInsets_;
};

}  // namespace vx
