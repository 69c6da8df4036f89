// Public: the texture pixel formats, their sizes, and the conversions
// between them that texture creation runs on decoded images.
//
// Channel orders are byte orders in memory; the 16-bit formats are native
// 16-bit words, as GL uploads them:
//   RGB565   r: bits 11-15, g: bits 5-10, b: bits 0-4
//   RGBA4444 r: bits 12-15, g: 8-11, b: 4-7, a: 0-3
//   RGB5A1   r: bits 11-15, g: 6-10, b: 1-5, a: bit 0
// Narrowing keeps the high bits of each channel (a plain shift); I8 and the
// luminance of AI88 are (299 r + 587 g + 114 b) / 1000.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx {

enum class PixelFormat {
  AUTO,
  BGRA8888,
  RGBA8888,
  RGB888,
  RGB565,
  A8,
  I8,
  AI88,
  RGBA4444,
  RGB5A1,
  NONE,
};

struct PixelFormatInfo {
  int bpp;            // bits per pixel
  bool alpha;         // carries an alpha channel
  int glInternalFormat;
  int glFormat;
  int glType;
};

// Null for AUTO and NONE.
const PixelFormatInfo* pixelFormatInfo(PixelFormat format);
const char* pixelFormatName(PixelFormat format);

// Converts tightly packed pixels; false (out untouched) when either format
// is not one of the uncompressed formats above or the size does not match
// width * height pixels of the source format.
bool convertPixels(PixelFormat from, const unsigned char* data, size_t size, int width, int height,
                   PixelFormat to, std::vector<unsigned char>* out);

}  // namespace vx
