// GCC 12 reports a false "may be used uninitialized" inside <regex>'s own
// std::function members when it inlines the compiler; nothing here is.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "platform/engine/texture_half_size.h"

#include <cstdint>
#include <cstring>
#include <regex>
#include <set>

#include "platform/engine/log.h"

namespace vx {

namespace {

struct HalfSizeSettings {
  bool enabled = true;
  std::set<std::string> patterns;
  std::set<std::string> ignored;
};

HalfSizeSettings& settings() {
  static HalfSizeSettings s;
  return s;
}

uint16_t word(const unsigned char* p) {
  uint16_t w;
  std::memcpy(&w, p, 2);
  return w;
}

void putWord(unsigned char* p, uint16_t w) { std::memcpy(p, &w, 2); }

// The mean of one bit field over four words.
uint16_t meanField(const uint16_t w[4], int shift, uint16_t mask) {
  const unsigned sum = ((w[0] >> shift) & mask) + ((w[1] >> shift) & mask) + ((w[2] >> shift) & mask) +
                       ((w[3] >> shift) & mask);
  return static_cast<uint16_t>((sum / 4) << shift);
}

// A script's filter. libstdc++'s default matcher backtracks: a pattern such
// as "res/(.+)+x" takes time exponential in the path's length (seconds at
// 25 characters), and a long path overflows the stack. Its polynomial mode
// matches in time linear in the path for a given pattern and refuses
// back-references (the one thing it cannot match) when the pattern is added.
std::regex compileFilter(const std::string& pattern) {
#if defined(__GLIBCXX__)
  return std::regex(pattern, std::regex::ECMAScript | std::regex_constants::__polynomial);
#else
  return std::regex(pattern, std::regex::ECMAScript);
#endif
}

}  // namespace

void setTextureHalfSizeEnable(bool enable) { settings().enabled = enable; }
bool isTextureHalfSizeEnabled() { return settings().enabled; }

bool addTextureHalfFilterRegex(const std::string& pattern) {
  try {
    (void)compileFilter(pattern);
  } catch (const std::regex_error& e) {
    log("Texture half size: refused the pattern \"%s\" (%s)", pattern.c_str(), e.what());
    return false;
  }
  settings().patterns.insert(pattern);
  return true;
}

void addTextureHalfIgnoreFilter(const std::string& key) { settings().ignored.insert(key); }

std::string textureHalfSizeKey(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  const size_t at = path.rfind("res/");
  return at == std::string::npos ? std::string() : path.substr(at);
}

bool isHalfSizeTexture(std::string path) {
  const std::string key = textureHalfSizeKey(std::move(path));
  if (key.empty()) return false;
  const HalfSizeSettings& s = settings();
  if (s.ignored.count(key) != 0) return false;
  for (const std::string& pattern : s.patterns) {
    // Every pattern compiled when it was added; compiling again keeps the
    // set a set of plain strings, and the set stays small.
    if (std::regex_match(key, compileFilter(pattern))) return true;
  }
  return false;
}

bool isHalvablePixelFormat(PixelFormat format) {
  switch (format) {
    case PixelFormat::RGBA8888:
    case PixelFormat::BGRA8888:
    case PixelFormat::RGB888:
    case PixelFormat::RGB565:
    case PixelFormat::RGBA4444:
    case PixelFormat::RGB5A1:
      return true;
    default:
      return false;
  }
}

bool halvePixels(PixelFormat format, const unsigned char* source, int width, int height,
                 std::vector<unsigned char>* out) {
  if (!isHalvablePixelFormat(format)) return false;
  const size_t bytes = static_cast<size_t>(pixelFormatInfo(format)->bpp / 8);
  const int w = width / 2;
  const int h = height / 2;
  const size_t row = static_cast<size_t>(width) * bytes;
  out->assign(static_cast<size_t>(w) * static_cast<size_t>(h) * bytes, 0);
  unsigned char* d = out->data();
  for (int y = 0; y < h; ++y) {
    const unsigned char* top = source + static_cast<size_t>(2 * y) * row;
    const unsigned char* bottom = top + row;
    for (int x = 0; x < w; ++x, d += bytes) {
      const unsigned char* p[4] = {top + static_cast<size_t>(2 * x) * bytes, top + static_cast<size_t>(2 * x + 1) * bytes,
                                   bottom + static_cast<size_t>(2 * x) * bytes,
                                   bottom + static_cast<size_t>(2 * x + 1) * bytes};
      switch (format) {
        case PixelFormat::RGBA8888:
        case PixelFormat::BGRA8888:
        case PixelFormat::RGB888:
          for (size_t c = 0; c < bytes; ++c) {
            d[c] = static_cast<unsigned char>((p[0][c] + p[1][c] + p[2][c] + p[3][c]) / 4);
          }
          break;
        case PixelFormat::RGBA4444:
          // Two bytes of two nibbles each; every nibble is a channel.
          for (size_t c = 0; c < 2; ++c) {
            const unsigned lo = ((p[0][c] & 0xF) + (p[1][c] & 0xF) + (p[2][c] & 0xF) + (p[3][c] & 0xF)) / 4;
            const unsigned hi = ((p[0][c] >> 4) + (p[1][c] >> 4) + (p[2][c] >> 4) + (p[3][c] >> 4)) / 4;
            d[c] = static_cast<unsigned char>((hi << 4) | lo);
          }
          break;
        case PixelFormat::RGB565: {
          const uint16_t words[4] = {word(p[0]), word(p[1]), word(p[2]), word(p[3])};
          putWord(d, static_cast<uint16_t>(meanField(words, 0, 0x1F) | meanField(words, 5, 0x3F) |
                                           meanField(words, 11, 0x1F)));
          break;
        }
        case PixelFormat::RGB5A1: {
          // The alpha bit's mean rounds down: set only when all four are.
          const uint16_t words[4] = {word(p[0]), word(p[1]), word(p[2]), word(p[3])};
          putWord(d, static_cast<uint16_t>(meanField(words, 0, 0x1) | meanField(words, 1, 0x1F) |
                                           meanField(words, 6, 0x1F) | meanField(words, 11, 0x1F)));
          break;
        }
        default:
          return false;
      }
    }
  }
  return true;
}

}  // namespace vx
