// Writes the GIF files of the tests with giflib's encoder.
#pragma once

#include <gif_lib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// One frame as writeGif stores it. The raster must hold at least width x height entries, row after
// row without padding, because writeGif reads that many. The values are indices into the file's
// shared colour map.
struct GifFrameSpec {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<unsigned char> raster;  // width x height indices
  bool control = true;                // a graphic control block of 4 bytes
  int delay = 0;                      // hundredths
  int disposal = 0;
  int transparent = -1;  // index, -1: none
};

// colours: RGB triples of a power-of-two count; bg: the background index.
inline bool writeGif(const std::string& path, int width, int height, const std::vector<unsigned char>& colours,
                     int bg, const std::vector<GifFrameSpec>& frames) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (gif == nullptr) return false;
  // True selects GIF89a, the version that defines graphic control blocks. It has to be set before
  // the screen descriptor, which writes the file's header.
  EGifSetGifVersion(gif, true);
  const int count = static_cast<int>(colours.size() / 3);
  std::vector<GifColorType> c(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) c[static_cast<size_t>(i)] = {colours[i * 3], colours[i * 3 + 1], colours[i * 3 + 2]};
  ColorMapObject* map = GifMakeMapObject(count, c.data());
  bool ok = EGifPutScreenDesc(gif, width, height, 8, bg, map) == GIF_OK;
  for (const GifFrameSpec& f : frames) {
    if (ok && f.control) {
      // Disposal starts at bit 2, bit 0 says that the transparent index counts, and the delay goes
      // low byte first. Disposal 2, delay 300 and transparent 3 give 9, 44, 1, 3.
      const unsigned char gcb[4] = {static_cast<unsigned char>((f.disposal << 2) | (f.transparent >= 0 ? 1 : 0)),
                                    static_cast<unsigned char>(f.delay & 0xFF), static_cast<unsigned char>(f.delay >> 8),
                                    static_cast<unsigned char>(f.transparent >= 0 ? f.transparent : 0)};
      ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gcb) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> row(static_cast<size_t>(f.width));
    for (int y = 0; ok && y < f.height; ++y) {
      std::memcpy(row.data(), &f.raster[static_cast<size_t>(y * f.width)], row.size());
      ok = EGifPutLine(gif, row.data(), f.width) == GIF_OK;
    }
  }
  // The close stands left of && so that it runs after an earlier failure too and the handle is
  // released; ok then keeps that failure in the result.
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  GifFreeMapObject(map);
  return ok;
}

// A frame of one index everywhere.
inline GifFrameSpec solidFrame(int left, int top, int w, int h, unsigned char index) {
  GifFrameSpec f;
  f.left = left;
  f.top = top;
  f.width = w;
  f.height = h;
  f.raster.assign(static_cast<size_t>(w * h), index);
  return f;
}
