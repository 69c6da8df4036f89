// Public: Label - text drawn from a font atlas.
//
// The text (UTF-8) is laid out in lines: at each "\n" and, with a maximum
// line width (or fixed dimensions), before the word that would cross it
// (or before the glyph, for a word longer than a line). The content size
// is the widest line by the lines' height, or the fixed dimensions. Lines
// align left, centre or right within the width. Each glyph is one quad of
// the atlas; a label draws one quad command per atlas page it uses, with
// the label program and the text colour as a uniform ("u_textColor"; an
// outline adds "u_effectColor" and uses the outline program and an atlas
// rendered with that outline).
//
// A system-font label uses the TrueType file set as the system font (by
// default DejaVu Sans from the Debian package fonts-dejavu-core).
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/font_atlas.h"
#include "platform/engine/node.h"
#include "platform/engine/render_command.h"
#include "platform/engine/render_types.h"

namespace vx {

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };
enum class LabelEffect { NORMAL, OUTLINE, SHADOW, GLOW, ALL };

class Label : public Node {
 public:
  static Label* create();
  // Null when the font does not load.
  static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                              const Size& dimensions = Size::ZERO,
                              TextHAlignment hAlignment = TextHAlignment::LEFT,
                              TextVAlignment vAlignment = TextVAlignment::TOP);
  static Label* createWithTTF(const TTFConfig& config, const std::string& text,
                              TextHAlignment hAlignment = TextHAlignment::LEFT, int maxLineWidth = 0);
  static Label* createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                     const Size& dimensions = Size::ZERO,
                                     TextHAlignment hAlignment = TextHAlignment::LEFT,
                                     TextVAlignment vAlignment = TextVAlignment::TOP);
  static void setSystemFontFile(const std::string& path);
  static const std::string& getSystemFontFile();

  bool setTTFConfig(const TTFConfig& config);
  const TTFConfig& getTTFConfig() const { return config_; }
  virtual void setString(const std::string& text);
  const std::string& getString() const { return text_; }
  void setSystemFontSize(float size);
  float getSystemFontSize() const { return config_.fontSize; }

  void setTextColor(const Color4B& color);
  const Color4B& getTextColor() const { return textColor_; }
  void enableOutline(const Color4B& color, int size);
  void enableGlow(const Color4B& color);
  void enableShadow(const Color4B& color = Color4B{0, 0, 0, 255}, const Size& offset = Size(2, -2));
  void disableEffect();
  LabelEffect getLabelEffectType() const { return effect_; }
  const Color4B& getEffectColor() const { return effectColor_; }
  int getOutlineSize() const { return config_.outlineSize; }

  void setDimensions(float width, float height);
  const Size& getDimensions() const { return dimensions_; }
  void setMaxLineWidth(float width);
  float getMaxLineWidth() const { return maxLineWidth_; }
  void setAlignment(TextHAlignment h) { hAlignment_ = h; dirty_ = true; }
  void setAlignment(TextHAlignment h, TextVAlignment v) { hAlignment_ = h; vAlignment_ = v; dirty_ = true; }
  TextHAlignment getHorizontalAlignment() const { return hAlignment_; }
  TextVAlignment getVerticalAlignment() const { return vAlignment_; }
  void setLineSpacing(float spacing) { lineSpacing_ = spacing; dirty_ = true; }

  // Lays out now (otherwise at the next draw or size query).
  void updateContent();
  int getStringNumLines();
  const Size& getContentSize();
  FontAtlas* getFontAtlas() const { return atlas_; }
  // The laid-out glyph quads of a page (tests and diagnostics).
  const std::vector<V3F_C4B_T2F_Quad>& getQuads(int page);

  void updateDisplayedOpacity(uint8_t parentOpacity) override;
  void updateDisplayedColor(const Color3B& parentColor) override;
  void draw(Renderer* renderer, const Mat4& transform) override;

 protected:
  Label() = default;
  ~Label() override;

 private:
  void setAtlas(FontAtlas* atlas);
  void updateColor();
  void updateProgram();

  TTFConfig config_;
  std::string text_;
  std::u32string utf32_;
  FontAtlas* atlas_ = nullptr;
  Color4B textColor_{255, 255, 255, 255};
  Color4B effectColor_{0, 0, 0, 0};
  LabelEffect effect_ = LabelEffect::NORMAL;
  Size dimensions_;
  float maxLineWidth_ = 0;
  float lineSpacing_ = 0;
  TextHAlignment hAlignment_ = TextHAlignment::LEFT;
  TextVAlignment vAlignment_ = TextVAlignment::TOP;
  bool dirty_ = true;
  int lines_ = 0;
  std::vector<std::vector<V3F_C4B_T2F_Quad>> pageQuads_;
  std::vector<QuadCommand> commands_;
};

}  // namespace vx
