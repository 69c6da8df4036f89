#include "platform/engine/font_atlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/engine/file_utils.h"
#include "platform/engine/log.h"
#include "platform/engine/texture2d.h"

namespace vx {

int FontAtlas::PAGE_SIZE = 512;

// One face at one pixel size. The file's bytes stay alive with the face.
class FontFreeType {
 public:
  ~FontFreeType() {
    if (face_ != nullptr) FT_Done_Face(face_);
  }

  bool load(const std::string& file, float size) {
    const std::string full = FileUtils::getInstance()->fullPathForFilename(file);
    if (full.empty()) {
      log("Font: %s not found", file.c_str());
      return false;
    }
    data_ = FileUtils::getInstance()->getDecryptedDataFromFile(full);
    if (data_.isNull()) {
      log("Font: cannot read %s", full.c_str());
      return false;
    }
    if (FT_New_Memory_Face(library(), data_.getBytes(), static_cast<FT_Long>(data_.getSize()), 0, &face_) != 0) {
      log("Font: %s is not a font", full.c_str());
      face_ = nullptr;
      return false;
    }
    FT_Select_Charmap(face_, FT_ENCODING_UNICODE);
    const auto px = static_cast<FT_UInt>(std::lround(size));
    if (px == 0 || px > 1024 || FT_Set_Pixel_Sizes(face_, 0, px) != 0) {
      log("Font: size %g refused for %s", static_cast<double>(size), full.c_str());
      return false;
    }
    return true;
  }

  float lineHeight() const { return static_cast<float>(face_->size->metrics.height >> 6); }
  float ascender() const { return static_cast<float>(face_->size->metrics.ascender >> 6); }

  // The glyph's coverage (width x height bytes) and metrics; outline > 0
  // renders the glyph grown by that many pixels.
  bool render(char32_t c, int outline, std::vector<unsigned char>* bitmap, int* width, int* height, int* left,
              int* top, float* advance) {
    if (FT_Load_Char(face_, c, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
    *advance = static_cast<float>(face_->glyph->metrics.horiAdvance >> 6);
    FT_Glyph glyph;
    if (FT_Get_Glyph(face_->glyph, &glyph) != 0) return false;
    if (outline > 0 && glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      FT_Stroker stroker;
      FT_Stroker_New(library(), &stroker);
      FT_Stroker_Set(stroker, outline * 64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
      FT_Glyph_StrokeBorder(&glyph, stroker, 0, 1);
      FT_Stroker_Done(stroker);
    }
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
      FT_Done_Glyph(glyph);
      return false;
    }
    auto* bm = reinterpret_cast<FT_BitmapGlyph>(glyph);
    // The copy below takes one byte per pixel. A bitmap font (BDF, PCF,
    // FNT: FreeType opens those too, and they ignore FT_LOAD_NO_BITMAP)
    // hands back its glyphs as they are stored, one bit per pixel, whose
    // rows are shorter than their width in bytes.
    if (bm->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bm->bitmap.pitch < static_cast<int>(bm->bitmap.width)) {
      log("Font: glyph %u is no 8-bit coverage (pixel mode %d); not drawn", static_cast<unsigned>(c),
          static_cast<int>(bm->bitmap.pixel_mode));
      FT_Done_Glyph(glyph);
      return false;
    }
    *width = static_cast<int>(bm->bitmap.width);
    *height = static_cast<int>(bm->bitmap.rows);
    *left = bm->left;
    *top = bm->top;
    bitmap->assign(static_cast<size_t>(*width) * *height, 0);
    for (int y = 0; y < *height; ++y) {
      std::memcpy(&(*bitmap)[static_cast<size_t>(y) * *width], bm->bitmap.buffer + y * bm->bitmap.pitch,
                  static_cast<size_t>(*width));
    }
    FT_Done_Glyph(glyph);
    return true;
  }

 private:
  static FT_Library library() {
    static FT_Library lib = [] {
      FT_Library l = nullptr;
      FT_Init_FreeType(&l);
      return l;
    }();
    return lib;
  }

  Data data_;
  FT_Face face_ = nullptr;
};

bool utf8ToUtf32(const std::string& in, std::u32string* out) {
  out->clear();
  size_t i = 0;
  while (i < in.size()) {
    const auto c = static_cast<unsigned char>(in[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + extra >= in.size() + (extra == 0 ? 1 : 0)) {
      if (extra < 0 || i + static_cast<size_t>(extra) >= in.size()) {
        out->clear();
        return false;
      }
    }
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1f) : extra == 2 ? (c & 0x0f) : (c & 0x07);
    for (int k = 1; k <= extra; ++k) {
      const auto n = static_cast<unsigned char>(in[i + k]);
      if ((n >> 6) != 2) {
        out->clear();
        return false;
      }
      cp = (cp << 6) | (n & 0x3f);
    }
    out->push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

// -- FontAtlas -------------------------------------------------------------------

FontAtlas::~FontAtlas() {
  for (auto& t : textures_) t.second->release();
}

bool FontAtlas::init(const TTFConfig& config) {
  font_ = std::make_unique<FontFreeType>();
  if (!font_->load(config.fontFilePath, config.fontSize)) return false;
  fontName_ = config.fontFilePath;
  outline_ = std::max(0, config.outlineSize);
  lineHeight_ = font_->lineHeight() + 2.0f * outline_;
  ascender_ = font_->ascender() + outline_;
  newPage();
  return true;
}

void FontAtlas::newPage() {
  ++currentPage_;
  pageData_.emplace_back(static_cast<size_t>(PAGE_SIZE) * PAGE_SIZE, 0);
  textures_[currentPage_] = new Texture2D();
  penX_ = penY_ = rowHeight_ = 0;
  uploadPage(currentPage_);
}

void FontAtlas::uploadPage(int page) {
  const auto& data = pageData_[static_cast<size_t>(page)];
  textures_[page]->initWithData(data.data(), data.size(), PixelFormat::A8, PAGE_SIZE, PAGE_SIZE,
                                Size(static_cast<float>(PAGE_SIZE), static_cast<float>(PAGE_SIZE)));
}

bool FontAtlas::prepareLetterDefinitions(const std::u32string& text) {
  bool ok = true;
  std::vector<bool> dirty(pageData_.size(), false);
  std::vector<unsigned char> bitmap;
  constexpr int kPadding = 2;
  for (char32_t c : text) {
    if (letters_.count(c) != 0) continue;
    FontLetterDefinition def;
    int w = 0, h = 0, left = 0, top = 0;
    float advance = 0;
    if (!font_->render(c, outline_, &bitmap, &w, &h, &left, &top, &advance)) {
      ok = false;
      letters_[c] = def;  // not valid: drawn as nothing, asked once
      continue;
    }
    if (w + kPadding > PAGE_SIZE || h + kPadding > PAGE_SIZE) {
      log("Font: glyph %u of %d x %d does not fit a page", static_cast<unsigned>(c), w, h);
      ok = false;
      letters_[c] = def;
      continue;
    }
    if (penX_ + w + kPadding > PAGE_SIZE) {
      penX_ = 0;
      penY_ += rowHeight_ + kPadding;
      rowHeight_ = 0;
    }
    if (penY_ + h + kPadding > PAGE_SIZE) {
      newPage();
      dirty.push_back(false);
    }
    auto& page = pageData_[static_cast<size_t>(currentPage_)];
    for (int y = 0; y < h; ++y) {
      std::memcpy(&page[static_cast<size_t>(penY_ + y) * PAGE_SIZE + penX_], &bitmap[static_cast<size_t>(y) * w],
                  static_cast<size_t>(w));
    }
    def.U = static_cast<float>(penX_);
    def.V = static_cast<float>(penY_);
    def.width = static_cast<float>(w);
    def.height = static_cast<float>(h);
    def.offsetX = static_cast<float>(left);
    def.offsetY = static_cast<float>(top);
    def.xAdvance = advance;
    def.textureID = currentPage_;
    def.validDefinition = true;
    letters_[c] = def;
    dirty[static_cast<size_t>(currentPage_)] = true;
    penX_ += w + kPadding;
    rowHeight_ = std::max(rowHeight_, h);
  }
  for (size_t p = 0; p < dirty.size(); ++p) {
    if (dirty[p]) uploadPage(static_cast<int>(p));
  }
  return ok;
}

bool FontAtlas::getLetterDefinitionForChar(char32_t c, FontLetterDefinition* out) const {
  auto it = letters_.find(c);
  if (it == letters_.end() || !it->second.validDefinition) return false;
  *out = it->second;
  return true;
}

Texture2D* FontAtlas::getTexture(int page) const {
  auto it = textures_.find(page);
  return it == textures_.end() ? nullptr : it->second;
}

// -- FontAtlasCache -----------------------------------------------------------------

namespace {
std::unordered_map<std::string, FontAtlas*>& atlases() {
  static std::unordered_map<std::string, FontAtlas*> map;
  return map;
}
}  // namespace

std::string FontAtlasCache::keyFor(const TTFConfig& config) {
  char size[64];
  std::snprintf(size, sizeof(size), "@%g", static_cast<double>(config.fontSize));
  std::string key = config.fontFilePath + size;
  if (config.outlineSize > 0) key += "o" + std::to_string(config.outlineSize);
  return key;
}

FontAtlas* FontAtlasCache::getFontAtlasTTF(const TTFConfig& config) {
  const std::string key = keyFor(config);
  auto it = atlases().find(key);
  if (it != atlases().end()) return it->second;
  auto* atlas = new FontAtlas();
  if (!atlas->init(config)) {
    atlas->release();
    return nullptr;
  }
  atlases().emplace(key, atlas);
  return atlas;
}

bool FontAtlasCache::releaseFontAtlas(FontAtlas* atlas) {
  if (atlas == nullptr) return false;
  for (auto it = atlases().begin(); it != atlases().end(); ++it) {
    if (it->second != atlas) continue;
    if (atlas->getReferenceCount() <= 2) {
      atlases().erase(it);
      atlas->release();
      return true;
    }
    return false;
  }
  return false;
}

void FontAtlasCache::purgeCachedData() {
  auto map = std::move(atlases());
  atlases().clear();
  for (auto& entry : map) entry.second->release();
}

const std::unordered_map<std::string, FontAtlas*>& FontAtlasCache::getAtlasMap() { return atlases(); }

}  // namespace vx
