/*
 * Lays out UTF-8 text as textured quads from a font atlas and queues them for drawing. Setters
 * that affect the layout only mark it dirty; drawing, or asking for the size, line count or quads,
 * runs updateContent, which breaks the text into lines, aligns them and builds one quad list per
 * atlas page. Colour changes skip the layout: the node's colour and opacity are written into the
 * existing vertices, and the text colour is a uniform of the label's own program state. Changing
 * the font or outline width swaps the atlas and forces a new layout.
 */
#include "platform/engine/label.h"

#include <algorithm>

#include "platform/engine/gl_program.h"
#include "platform/engine/log.h"
#include "platform/engine/renderer.h"
#include "platform/engine/texture2d.h"

namespace vx {

namespace {

std::string& systemFont() {
  static std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  return path;
}

Color4F toColor4F(const Color4B& c) {
  return Color4F{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

// The only characters a line may wrap after; a no-break space, for instance, counts as part of a
// word.
bool isSpace(char32_t c) { return c == U' ' || c == U'\t'; }

}  // namespace

// Affects labels created afterwards; an existing label keeps the path in its own config_.
void Label::setSystemFontFile(const std::string& path) { systemFont() = path; }
const std::string& Label::getSystemFontFile() { return systemFont(); }

Label* Label::create() { return autoreleased(new Label()); }

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
  TTFConfig config;
  config.fontFilePath = fontFile;
  config.fontSize = fontSize;
  auto* label = new Label();
  if (!label->setTTFConfig(config)) {
    // The label has not been autoreleased yet, so it is released directly.
    label->release();
    return nullptr;
  }
  label->dimensions_ = dimensions;
  label->hAlignment_ = hAlignment;
  label->vAlignment_ = vAlignment;
  label->setString(text);
  return autoreleased(label);
}

Label* Label::createWithTTF(const TTFConfig& config, const std::string& text, TextHAlignment hAlignment,
                            int maxLineWidth) {
  auto* label = new Label();
  if (!label->setTTFConfig(config)) {
    label->release();
    return nullptr;
  }
  label->hAlignment_ = hAlignment;
  label->maxLineWidth_ = static_cast<float>(maxLineWidth);
  label->setString(text);
  return autoreleased(label);
}

// The font name is ignored; the system font file set at the time of the call is used.
Label* Label::createWithSystemFont(const std::string& text, const std::string&, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
  return createWithTTF(text, systemFont(), fontSize, dimensions, hAlignment, vAlignment);
}

Label::~Label() { setAtlas(nullptr); }

void Label::setAtlas(FontAtlas* atlas) {
  if (atlas == atlas_) return;
  if (atlas != nullptr) atlas->retain();
  // The old atlas goes back to the cache while this label's own reference still holds it; that
  // reference is dropped last.
  if (atlas_ != nullptr) {
    FontAtlas* old = atlas_;
    atlas_ = nullptr;
    FontAtlasCache::releaseFontAtlas(old);
    old->release();
  }
  atlas_ = atlas;
}

bool Label::setTTFConfig(const TTFConfig& config) {
  // The atlas is fetched before anything is stored, so a font that fails to load leaves the label
  // with its former config and atlas.
  FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(config);
  if (atlas == nullptr) return false;
  config_ = config;
  setAtlas(atlas);
  if (config.outlineSize > 0) effect_ = LabelEffect::OUTLINE;
  updateProgram();
  dirty_ = true;
  return true;
}

void Label::setString(const std::string& text) {
  // The second test lets an empty text through on a new label, where text_ is already equal.
  if (text == text_ && !utf32_.empty()) return;
  text_ = text;
  if (!utf8ToUtf32(text, &utf32_)) log("Label: text is not UTF-8");
  dirty_ = true;
}

void Label::setSystemFontSize(float size) {
  // Edits a copy, because setTTFConfig stores the config only on success; after a failure the old
  // size still stands.
  TTFConfig c = config_;
  c.fontSize = size;
  setTTFConfig(c);
}

void Label::setTextColor(const Color4B& color) {
  textColor_ = color;
  updateProgram();
}

void Label::enableOutline(const Color4B& color, int size) {
  effectColor_ = color;
  // The outline is part of the atlas's glyphs, so a new width needs another atlas, while a mere
  // colour change gets by with the uniform.
  if (size > 0 && size != config_.outlineSize) {
    TTFConfig c = config_;
    c.outlineSize = size;
    setTTFConfig(c);
  }
  effect_ = LabelEffect::OUTLINE;
  updateProgram();
}

void Label::enableGlow(const Color4B& color) {
  effectColor_ = color;
  effect_ = LabelEffect::GLOW;
  updateProgram();
}

void Label::enableShadow(const Color4B& color, const Size&) {
  effectColor_ = color;
  effect_ = LabelEffect::SHADOW;
  updateProgram();
}

void Label::disableEffect() {
  effect_ = LabelEffect::NORMAL;
  // The outline size must drop to 0 as well: setTTFConfig switches the effect back to OUTLINE for
  // any config with a size above 0.
  if (config_.outlineSize > 0) {
    TTFConfig c = config_;
    c.outlineSize = 0;
    setTTFConfig(c);
  }
  updateProgram();
}

void Label::updateProgram() {
  const bool outline = effect_ == LabelEffect::OUTLINE;
  GLProgram* program = GLProgramCache::getInstance()->getGLProgram(outline ? GLProgram::SHADER_NAME_LABEL_OUTLINE
                                                                           : GLProgram::SHADER_NAME_LABEL_NORMAL);
  // A state of its own: the colours are this label's.
  if (getGLProgramState() == nullptr || getGLProgramState()->getGLProgram() != program) {
    setGLProgramState(GLProgramState::create(program));
  }
  GLProgramState* state = getGLProgramState();
  if (state == nullptr) return;
  state->setUniformVec4("u_textColor", toColor4F(textColor_));
  if (outline) state->setUniformVec4("u_effectColor", toColor4F(effectColor_));
}

void Label::setDimensions(float width, float height) {
  dimensions_ = Size(width, height);
  dirty_ = true;
}

void Label::setMaxLineWidth(float width) {
  maxLineWidth_ = width;
  dirty_ = true;
}

// An empty text counts as one line once a font is set; without a font the result is 0.
int Label::getStringNumLines() {
  updateContent();
  return lines_;
}

const Size& Label::getContentSize() {
  updateContent();
  return Node::getContentSize();
}

// A page out of range gives a shared empty list. The reference shows the current layout only, as
// the next one rebuilds the lists.
const std::vector<V3F_C4B_T2F_Quad>& Label::getQuads(int page) {
  updateContent();
  static const std::vector<V3F_C4B_T2F_Quad> none;
  return page >= 0 && page < static_cast<int>(pageQuads_.size()) ? pageQuads_[page] : none;
}

void Label::updateContent() {
  if (!dirty_) return;
  // Cleared before the work, so a size or quad query made during the layout returns at once
  // instead of starting it again.
  dirty_ = false;
  pageQuads_.clear();
  lines_ = 0;
  if (atlas_ == nullptr) return;
  atlas_->prepareLetterDefinitions(utf32_);
  // A fixed width takes precedence over the maximum line width; 0 in both means no wrapping.
  const float wrap = dimensions_.width > 0 ? dimensions_.width : maxLineWidth_;
  const float lineHeight = atlas_->getLineHeight() + lineSpacing_;

  // Lines of (glyph, pen x) with their widths.
  struct Glyph {
    char32_t c;
    float x;
    FontLetterDefinition def;
  };
  std::vector<std::vector<Glyph>> lines(1);
  std::vector<float> widths(1, 0.0f);
  float pen = 0;
  size_t wordStart = 0;  // index in the current line where the current word begins
  for (char32_t c : utf32_) {
    if (c == U'\n') {
      lines.emplace_back();
      widths.push_back(0);
      pen = 0;
      wordStart = 0;
      continue;
    }
    FontLetterDefinition def;
    // A character without a definition is skipped and leaves no gap.
    if (!atlas_->getLetterDefinitionForChar(c, &def)) continue;
    auto& line = lines.back();
    // The next word starts just after this space, which is about to be appended at line.size().
    if (isSpace(c)) wordStart = line.size() + 1;
    // A space never wraps, and a glyph wider than the limit still goes on an empty line. With "ab
    // cd", advances of 10 and a limit of 45, d would end at 50: c is carried over, the first line
    // is cut to "ab" with width 20, and c and d land at 0 and 10 on the next.
    if (wrap > 0 && !isSpace(c) && pen + def.xAdvance > wrap && !line.empty()) {
      // Move the current word to a new line, or break inside it when it
      // began the line.
      std::vector<Glyph> carry;
      if (wordStart > 0 && wordStart <= line.size()) {
        carry.assign(line.begin() + static_cast<long>(wordStart), line.end());
        line.resize(wordStart);
      }
      while (!line.empty() && isSpace(line.back().c)) line.pop_back();
      widths.back() = line.empty() ? 0 : line.back().x + line.back().def.xAdvance;
      // Growing lines can invalidate the line reference, so the code from here on goes through
      // lines.back().
      lines.emplace_back();
      widths.push_back(0);
      pen = 0;
      for (Glyph g : carry) {
        g.x = pen;
        lines.back().push_back(g);
        pen += g.def.xAdvance;
      }
      wordStart = 0;
    }
    lines.back().push_back(Glyph{c, pen, def});
    pen += def.xAdvance;
    widths.back() = pen;
  }
  lines_ = static_cast<int>(lines.size());
  float maxWidth = 0;
  for (float w : widths) maxWidth = std::max(maxWidth, w);
  const float textHeight = lineHeight * static_cast<float>(lines.size());
  // Each side is decided separately: dimensions of 200 x 0 give a width of 200 and the height of
  // the text.
  const Size size(dimensions_.width > 0 ? dimensions_.width : std::max(maxWidth, wrap > 0 ? 0.0f : maxWidth),
                  dimensions_.height > 0 ? dimensions_.height : textHeight);
  Node::setContentSize(size);
  // y points up, so top is where the first line begins. With a height of 100 and 40 of text, TOP
  // starts at 100, CENTER at 70 and BOTTOM at 40.
  float top = size.height;
  if (dimensions_.height > 0 && vAlignment_ == TextVAlignment::CENTER) top = (size.height + textHeight) / 2.0f;
  if (dimensions_.height > 0 && vAlignment_ == TextVAlignment::BOTTOM) top = textHeight;

  const float page = static_cast<float>(FontAtlas::PAGE_SIZE);
  for (size_t l = 0; l < lines.size(); ++l) {
    float shift = 0;
    if (hAlignment_ == TextHAlignment::CENTER) shift = (size.width - widths[l]) / 2.0f;
    if (hAlignment_ == TextHAlignment::RIGHT) shift = size.width - widths[l];
    const float baseline = top - atlas_->getAscender() - lineHeight * static_cast<float>(l);
    for (const Glyph& g : lines[l]) {
      // Glyphs without an area need no quad; their advance is already in the x of those that
      // follow.
      if (g.def.width <= 0 || g.def.height <= 0) continue;
      const float x1 = shift + g.x + g.def.offsetX;
      // offsetY places the glyph's top edge relative to the baseline. V grows downwards in the
      // atlas while y grows upwards, so v1 belongs to the top edge y2.
      const float y2 = baseline + g.def.offsetY;
      const float x2 = x1 + g.def.width;
      const float y1 = y2 - g.def.height;
      const float u1 = g.def.U / page, u2 = (g.def.U + g.def.width) / page;
      const float v1 = g.def.V / page, v2 = (g.def.V + g.def.height) / page;
      V3F_C4B_T2F_Quad q;
      q.tl.vertices = Vec3(x1, y2, 0);
      q.tl.texCoords = {u1, v1};
      q.bl.vertices = Vec3(x1, y1, 0);
      q.bl.texCoords = {u1, v2};
      q.tr.vertices = Vec3(x2, y2, 0);
      q.tr.texCoords = {u2, v1};
      q.br.vertices = Vec3(x2, y1, 0);
      q.br.texCoords = {u2, v2};
      // Pages skipped over stay as empty lists, which draw passes over.
      if (pageQuads_.size() <= static_cast<size_t>(g.def.textureID)) pageQuads_.resize(g.def.textureID + 1);
      pageQuads_[g.def.textureID].push_back(q);
    }
  }
  // The new quads have no colour yet.
  updateColor();
}

void Label::updateColor() {
  const Color3B& c = getDisplayedColor();
  const Color4B color{c.r, c.g, c.b, getDisplayedOpacity()};
  for (auto& quads : pageQuads_) {
    for (auto& q : quads) q.tl.colors = q.bl.colors = q.tr.colors = q.br.colors = color;
  }
}

void Label::updateDisplayedOpacity(uint8_t parentOpacity) {
  // The base class has to run first: updateColor reads the displayed value it computes.
  Node::updateDisplayedOpacity(parentOpacity);
  updateColor();
}

void Label::updateDisplayedColor(const Color3B& parentColor) {
  Node::updateDisplayedColor(parentColor);
  updateColor();
}

void Label::draw(Renderer* renderer, const Mat4& transform) {
  updateContent();
  if (atlas_ == nullptr || pageQuads_.empty()) return;
  if (!renderer->checkVisibility(transform, Node::getContentSize())) return;
  // Done before the loop because the renderer is given addresses of these elements; growing the
  // vector later could move commands already queued.
  if (commands_.size() < pageQuads_.size()) commands_.resize(pageQuads_.size());
  for (size_t p = 0; p < pageQuads_.size(); ++p) {
    if (pageQuads_[p].empty()) continue;
    commands_[p].init(getGlobalZOrder(), atlas_->getTexture(static_cast<int>(p)), getGLProgramState(),
                      BlendFunc::ALPHA_PREMULTIPLIED, pageQuads_[p].data(), pageQuads_[p].size(), transform);
    renderer->addCommand(&commands_[p]);
  }
  // Counts once per label, however many pages it used.
  renderer->countDraw();
}

}  // namespace vx
