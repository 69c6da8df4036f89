// Public: TrueType fonts (over FreeType), their glyph atlases and the
// process's atlas cache.
//
// A FontAtlas renders the glyphs a label asks for into 8-bit alpha pages
// (PAGE_SIZE square, one texture each, A8), packed row by row; a glyph
// that does not fit the current page opens the next one. Pages are
// uploaded again after the glyphs of one request are added. Each glyph's
// definition gives its page, its rectangle there, its offset from the pen
// and its advance, in pixels (= points: the content scale is 1).
//
// The cache keys an atlas by its font file (as given), size and outline
// ("<file>@<size>" or "<file>@<size>o<outline>"); it holds one reference to
// each. Font files are outside input: a file that is missing or not a font
// gives a logged error and no atlas.
//
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/ref.h"

namespace vx {

class Texture2D;

struct TTFConfig {
  std::string fontFilePath;
  float fontSize = 12.0f;
  int outlineSize = 0;
};

struct FontLetterDefinition {
  float U = 0;  // top-left of the glyph in its page, pixels
  float V = 0;
  float width = 0;
  float height = 0;
  float offsetX = 0;  // from the pen to the glyph's left edge
  float offsetY = 0;  // from the baseline up to the glyph's top edge
  int textureID = 0;
  float xAdvance = 0;
  bool validDefinition = false;
};

class FontFreeType;

class FontAtlas : public Ref {
 public:
  static int PAGE_SIZE;  // pixels per side of a page (tests shrink it)

  const std::string& getFontName() const { return fontName_; }
  float getLineHeight() const { return lineHeight_; }
  float getAscender() const { return ascender_; }
  // Renders what is missing; false when a glyph could not be rendered.
  bool prepareLetterDefinitions(const std::u32string& text);
  bool getLetterDefinitionForChar(char32_t c, FontLetterDefinition* out) const;
  // Page index to texture (an unordered map, as diagnostics walk it).
  const std::unordered_map<int, Texture2D*>& getTextures() const { return textures_; }
  Texture2D* getTexture(int page) const;
  int getOutlineSize() const { return outline_; }
  size_t getGlyphCount() const { return letters_.size(); }

 private:
  friend class FontAtlasCache;
  FontAtlas() = default;
  ~FontAtlas() override;
  bool init(const TTFConfig& config);
  void newPage();
  void uploadPage(int page);

  std::unique_ptr<FontFreeType> font_;
  std::string fontName_;
  int outline_ = 0;
  float lineHeight_ = 0;
  float ascender_ = 0;
  std::unordered_map<char32_t, FontLetterDefinition> letters_;
  std::unordered_map<int, Texture2D*> textures_;
  std::vector<std::vector<unsigned char>> pageData_;
  int currentPage_ = -1;
  int penX_ = 0;
  int penY_ = 0;
  int rowHeight_ = 0;
};

class FontAtlasCache {
 public:
  // Null when the font does not load. The atlas belongs to the cache;
  // users retain it.
  static FontAtlas* getFontAtlasTTF(const TTFConfig& config);
  // Drops the cache's reference when only the cache and the caller hold it.
  static bool releaseFontAtlas(FontAtlas* atlas);
  static void purgeCachedData();
  // Atlas name (the key) to atlas.
  static const std::unordered_map<std::string, FontAtlas*>& getAtlasMap();
  static std::string keyFor(const TTFConfig& config);
};

// UTF-8 to UTF-32; false (out cleared) for malformed input.
bool utf8ToUtf32(const std::string& in, std::u32string* out);

}  // namespace vx
