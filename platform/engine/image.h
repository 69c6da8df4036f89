// Public: Image - decoded pixels of a PNG or JPEG file, or raw pixels.
//
// Decoding keeps the stored layout where a texture can take it: a PNG with
// an alpha channel (or a transparency table) gives RGBA8888, one without
// gives RGB888, grey PNGs give I8 / AI88; a JPEG gives RGB888. Image bytes
// are outside input (downloads, packages): a truncated or corrupt file, an
// unknown format, or a size beyond MAX_DIMENSION on a side gives a logged
// error and false, never a crash. Encrypted resources are decrypted (the
// file layer's hook) before the format is looked at.
//
// Any thread: a loader thread may decode, the main thread takes the image.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/pixel_format.h"
#include "platform/engine/ref.h"

namespace vx {

class Image : public Ref {
 public:
  enum class Format { JPG, PNG, RAW, UNKNOWN };
  // Larger sides are refused: 8192 x 8192 x 4 bytes is 256 MiB already.
  static constexpr int MAX_DIMENSION = 8192;

  Image() = default;

  // The file through the search paths (the resolved full path is kept).
  bool initWithImageFile(const std::string& path);
  bool initWithImageData(const unsigned char* data, size_t size);
  // Tightly packed pixels of a format's bpp (8, 16, 24 or 32 bits).
  bool initWithRawData(const unsigned char* data, size_t size, int width, int height, PixelFormat format,
                       bool premultipliedAlpha = false);

  const unsigned char* getData() const { return data_.data(); }
  size_t getDataLen() const { return data_.size(); }
  int getWidth() const { return width_; }
  int getHeight() const { return height_; }
  Format getFileType() const { return fileType_; }
  PixelFormat getPixelFormat() const { return format_; }
  bool hasAlpha() const;
  bool hasPremultipliedAlpha() const { return premultiplied_; }
  const std::string& getFilePath() const { return filePath_; }
  void setFilePath(const std::string& path) { filePath_ = path; }
  int getBitPerPixel() const;

  // Writes a PNG (".png", case-insensitive; other extensions are refused)
  // at the path as given; isToRGB drops the alpha channel.
  bool saveToFile(const std::string& path, bool isToRGB = true) const;

  static Format detectFormat(const unsigned char* data, size_t size);

 private:
  bool decodePng(const unsigned char* data, size_t size);
  bool decodeJpeg(const unsigned char* data, size_t size);

  std::vector<unsigned char> data_;
  int width_ = 0;
  int height_ = 0;
  Format fileType_ = Format::UNKNOWN;
  PixelFormat format_ = PixelFormat::NONE;
  bool premultiplied_ = false;
  std::string filePath_;
};

}  // namespace vx
