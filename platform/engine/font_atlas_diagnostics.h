// Public: what the glyph pages of the font atlases cost, and their pages
// written out as images for a developer to look at.
//
// Sizes are kilobytes: bits per pixel x width x height / 8,192 per texture,
// rounded down, in unsigned 32-bit arithmetic, with the size the texture
// reports (a half-size texture counts at its full size). The walks work on
// a copy of the atlas map, so an atlas released meanwhile does not disturb
// them.
//
// Page dumps are PNG files "<base>_<n>.png" in the writable path, n counting
// the atlas's pages in the order of its page map from 0; each page is drawn
// into an offscreen target and read back. The stand-in renders the target
// at once, so the files exist when saveTextures returns (the engine writes
// them when its next frame renders).
//
// Main (GL) thread only.
#pragma once

#include <cstdint>
#include <string>

namespace vx {

class FontAtlas;
class Texture2D;

uint32_t textureKilobytes(const Texture2D* texture);
uint32_t getTextureKilobytes(const FontAtlas* atlas);
// Over every cached atlas.
uint32_t getTotalTextureSize();
void saveTextures(FontAtlas* atlas, const std::string& base);
// Every page of every cached atlas, the base being the atlas's name
// without its slashes (fonts/arial.ttf@20 -> fontsarial.ttf@20).
void dumpFontAtlasImages();
// One log line per page: atlas name, page index, pixel size.
void dumpFontAtlasInfo();

}  // namespace vx
