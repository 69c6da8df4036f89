/*
 * Describes the uncompressed pixel formats for GL and converts tightly packed pixels between them.
 * convertPixels looks up both formats, checks the byte count, then has toRgba fill a temporary
 * RGBA8888 buffer and fromRgba write the target from it. Thanks to that middle step a new format
 * needs one case on each side instead of one per pair. The table and the name list are tied to the
 * enum by position, so all three must change together.
 */
#include "platform/engine/pixel_format.h"

#include "platform/engine/gl_device.h"

namespace vx {

namespace {

// Rows follow the enum from BGRA8888 to RGB5A1, because index() finds a row by subtraction; a row
// out of place would hand out wrong GL constants without any error. In the first row only the
// uploaded bytes are BGRA, the internal format stays RGBA.
const PixelFormatInfo kInfos[] = {
    {32, true, gl::RGBA, gl::BGRA, gl::UNSIGNED_BYTE},                    // BGRA8888
    {32, true, gl::RGBA, gl::RGBA, gl::UNSIGNED_BYTE},                    // RGBA8888
    {24, false, gl::RGB, gl::RGB, gl::UNSIGNED_BYTE},                     // RGB888
    {16, false, gl::RGB, gl::RGB, gl::UNSIGNED_SHORT_5_6_5},              // RGB565
    {8, true, gl::ALPHA, gl::ALPHA, gl::UNSIGNED_BYTE},                   // A8
    {8, false, gl::LUMINANCE, gl::LUMINANCE, gl::UNSIGNED_BYTE},          // I8
    {16, true, gl::LUMINANCE_ALPHA, gl::LUMINANCE_ALPHA, gl::UNSIGNED_BYTE},  // AI88
    {16, true, gl::RGBA, gl::RGBA, gl::UNSIGNED_SHORT_4_4_4_4},           // RGBA4444
    {16, true, gl::RGBA, gl::RGBA, gl::UNSIGNED_SHORT_5_5_5_1},           // RGB5A1
};

// AUTO comes just before BGRA8888 and gives -1 directly. RGB5A1 gives 8, the last row, and NONE
// gives 9, which the upper bound turns into -1.
int index(PixelFormat f) {
  const int i = static_cast<int>(f) - static_cast<int>(PixelFormat::BGRA8888);
  return i >= 0 && i < static_cast<int>(sizeof(kInfos) / sizeof(kInfos[0])) ? i : -1;
}

// The weights add up to 1000, so white stays 255 and the cast cannot overflow. The division
// truncates: pure red gives 76245 / 1000 = 76.
uint8_t luminance(const uint8_t* p) {
  return static_cast<uint8_t>((299u * p[0] + 587u * p[1] + 114u * p[2]) / 1000u);
}

// Every conversion goes through RGBA8888: one widening, one narrowing.
void toRgba(PixelFormat from, const uint8_t* s, size_t n, uint8_t* d) {
  // d moves four bytes per pixel here, while each case moves s by the size of its own source
  // pixel.
  for (size_t i = 0; i < n; ++i, d += 4) {
    switch (from) {
      case PixelFormat::RGBA8888: d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d[3] = s[3]; s += 4; break;
      case PixelFormat::BGRA8888: d[0] = s[2]; d[1] = s[1]; d[2] = s[0]; d[3] = s[3]; s += 4; break;
      case PixelFormat::RGB888: d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d[3] = 255; s += 3; break;
      // A8 holds no colour, so white is filled in; converting A8 to I8 therefore gives 255 for
      // every pixel.
      case PixelFormat::A8: d[0] = d[1] = d[2] = 255; d[3] = s[0]; s += 1; break;
      case PixelFormat::I8: d[0] = d[1] = d[2] = s[0]; d[3] = 255; s += 1; break;
      case PixelFormat::AI88: d[0] = d[1] = d[2] = s[0]; d[3] = s[1]; s += 2; break;
      case PixelFormat::RGB565: {
        // The word is assembled low byte first, the same order put16 writes.
        const uint16_t w = static_cast<uint16_t>(s[0] | (s[1] << 8));
        // Widening fills the low bits with zeros, so a full 31 becomes 248. Narrowing 248 by three
        // bits gives 31 again, so the trip back loses nothing.
        d[0] = static_cast<uint8_t>(((w >> 11) & 0x1f) << 3);
        d[1] = static_cast<uint8_t>(((w >> 5) & 0x3f) << 2);
        d[2] = static_cast<uint8_t>((w & 0x1f) << 3);
        d[3] = 255;
        s += 2;
        break;
      }
      case PixelFormat::RGBA4444: {
        const uint16_t w = static_cast<uint16_t>(s[0] | (s[1] << 8));
        d[0] = static_cast<uint8_t>(((w >> 12) & 0xf) << 4);
        d[1] = static_cast<uint8_t>(((w >> 8) & 0xf) << 4);
        d[2] = static_cast<uint8_t>(((w >> 4) & 0xf) << 4);
        // Alpha widens like the colours: the highest value, 15, becomes 240.
        d[3] = static_cast<uint8_t>((w & 0xf) << 4);
        s += 2;
        break;
      }
      case PixelFormat::RGB5A1: {
        const uint16_t w = static_cast<uint16_t>(s[0] | (s[1] << 8));
        d[0] = static_cast<uint8_t>(((w >> 11) & 0x1f) << 3);
        d[1] = static_cast<uint8_t>(((w >> 6) & 0x1f) << 3);
        d[2] = static_cast<uint8_t>(((w >> 1) & 0x1f) << 3);
        // The single alpha bit is spread to 0 or 255, since a plain shift would make set pixels
        // only half opaque.
        d[3] = (w & 1) ? 255 : 0;
        s += 2;
        break;
      }
      default: break;
    }
  }
}

void put16(uint8_t* d, unsigned w) {
  d[0] = static_cast<uint8_t>(w & 0xff);
  d[1] = static_cast<uint8_t>(w >> 8);
}

void fromRgba(const uint8_t* s, size_t n, PixelFormat to, uint8_t* d) {
  for (size_t i = 0; i < n; ++i, s += 4) {
    switch (to) {
      case PixelFormat::RGBA8888: d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d[3] = s[3]; d += 4; break;
      case PixelFormat::BGRA8888: d[0] = s[2]; d[1] = s[1]; d[2] = s[0]; d[3] = s[3]; d += 4; break;
      // Alpha is dropped here, not multiplied into the colours.
      case PixelFormat::RGB888: d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d += 3; break;
      case PixelFormat::A8: d[0] = s[3]; d += 1; break;
      case PixelFormat::I8: d[0] = luminance(s); d += 1; break;
      case PixelFormat::AI88: d[0] = luminance(s); d[1] = s[3]; d += 2; break;
      case PixelFormat::RGB565:
        // For example (255, 128, 0) gives 31 << 11 | 32 << 5 | 0 = 0xFC00, stored as the bytes 00
        // FC.
        put16(d, ((s[0] >> 3u) << 11) | ((s[1] >> 2u) << 5) | (s[2] >> 3u));
        d += 2;
        break;
      case PixelFormat::RGBA4444:
        put16(d, ((s[0] >> 4u) << 12) | ((s[1] >> 4u) << 8) | ((s[2] >> 4u) << 4) | (s[3] >> 4u));
        d += 2;
        break;
      case PixelFormat::RGB5A1:
        // Only the top bit of alpha survives, so 128 and above count as opaque and 127 and below
        // as transparent.
        put16(d, ((s[0] >> 3u) << 11) | ((s[1] >> 3u) << 6) | ((s[2] >> 3u) << 1) | (s[3] >> 7u));
        d += 2;
        break;
      default: break;
    }
  }
}

}  // namespace

// The pointer leads into a static table, so it stays valid and is not the caller's to free.
const PixelFormatInfo* pixelFormatInfo(PixelFormat format) {
  const int i = index(format);
  return i < 0 ? nullptr : &kInfos[i];
}

const char* pixelFormatName(PixelFormat format) {
  // Indexed by the raw enum value, with AUTO at 0, unlike kInfos. There is no range check, so
  // format must be a declared enumerator.
  static const char* const kNames[] = {"AUTO", "BGRA8888", "RGBA8888", "RGB888", "RGB565", "A8",
                                       "I8",   "AI88",     "RGBA4444", "RGB5A1", "NONE"};
  return kNames[static_cast<int>(format)];
}

bool convertPixels(PixelFormat from, const unsigned char* data, size_t size, int width, int height,
                   PixelFormat to, std::vector<unsigned char>* out) {
  const PixelFormatInfo* src = pixelFormatInfo(from);
  const PixelFormatInfo* dst = pixelFormatInfo(to);
  if (src == nullptr || dst == nullptr || width < 0 || height < 0) return false;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  // The match must be exact, so rows with padding are refused: a 2 x 2 RGB888 image needs 12
  // bytes. An empty image with size 0 passes and gives an empty result.
  if (size != n * static_cast<size_t>(src->bpp / 8)) return false;
  if (from == to) {
    out->assign(data, data + size);
    return true;
  }
  std::vector<unsigned char> rgba(n * 4);
  toRgba(from, data, n, rgba.data());
  out->assign(n * static_cast<size_t>(dst->bpp / 8), 0);
  fromRgba(rgba.data(), n, to, out->data());
  return true;
}

}  // namespace vx
