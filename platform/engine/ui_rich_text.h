// Public: RichText - text, images and nodes flowed into lines, built from
// elements or from XML-like markup.
//
// Markup: <font face size color="#rrggbb">, <b>, <i>, <u>, <del> (styles),
// <a href> (a link: a touch that ends on it opens its URL through the URL
// handler; without one the URL is logged), <br/>, <img src width height>,
// and tags registered in the process-wide tag table: their handler gets
// the tag's attributes and answers the style attributes for the text
// inside (font elements) and an element to insert (or null). Markup is
// outside input: text that does not parse gives a logged error and no
// elements.
//
// Formatting (at the next draw, or formatText()) lays elements left to
// right, breaking lines at new-line elements and, when the widget keeps
// its own size, before what would cross its width (text is split between
// glyphs). Lines stack downwards with the vertical space between them;
// within a line everything sits on the line's bottom. Adapting its size
// (the default), the widget takes the widest line and the lines' height.
//
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/ui_widget.h"
#include "platform/engine/value.h"

namespace vx {

class Label;

namespace ui {

class RichElement : public Ref {
 public:
  enum class Type { TEXT, IMAGE, CUSTOM, NEWLINE };
  Type getType() const { return type_; }
  int getTag() const { return tag_; }
  const Color3B& getColor() const { return color_; }
  uint8_t getOpacity() const { return opacity_; }

 protected:
  RichElement(Type type, int tag, const Color3B& color, uint8_t opacity)
      : type_(type), tag_(tag), color_(color), opacity_(opacity) {}
  Type type_;
  int tag_;
  Color3B color_;
  uint8_t opacity_;
};

class RichElementText : public RichElement {
 public:
  static RichElementText* create(int tag, const Color3B& color, uint8_t opacity, const std::string& text,
                                 const std::string& fontName, float fontSize, const std::string& url = "");
  const std::string& getText() const { return text_; }
  const std::string& getFontName() const { return fontName_; }
  float getFontSize() const { return fontSize_; }
  const std::string& getUrl() const { return url_; }

 private:
  RichElementText(int tag, const Color3B& c, uint8_t o) : RichElement(Type::TEXT, tag, c, o) {}
  std::string text_;
  std::string fontName_;
  float fontSize_ = 0;
  std::string url_;
};

class RichElementImage : public RichElement {
 public:
  static RichElementImage* create(int tag, const Color3B& color, uint8_t opacity, const std::string& filePath,
                                  const std::string& url = "");
  const std::string& getFilePath() const { return filePath_; }
  void setWidth(int width) { width_ = width; }
  void setHeight(int height) { height_ = height; }
  int getWidth() const { return width_; }
  int getHeight() const { return height_; }
  // Kept for scripts; the layout does not read it.
  void setScale(float scale) { scale_ = scale; }
  float getScale() const { return scale_; }

 private:
  RichElementImage(int tag, const Color3B& c, uint8_t o) : RichElement(Type::IMAGE, tag, c, o) {}
  std::string filePath_;
  std::string url_;
  int width_ = -1;
  int height_ = -1;
  float scale_ = 1.0f;
};

class RichElementCustomNode : public RichElement {
 public:
  static RichElementCustomNode* create(int tag, const Color3B& color, uint8_t opacity, Node* node);
  Node* getCustomNode() const { return node_; }

 private:
  RichElementCustomNode(int tag, const Color3B& c, uint8_t o) : RichElement(Type::CUSTOM, tag, c, o) {}
  ~RichElementCustomNode() override;
  Node* node_ = nullptr;
};

class RichElementNewLine : public RichElement {
 public:
  static RichElementNewLine* create(int tag, const Color3B& color, uint8_t opacity);

 private:
  RichElementNewLine(int tag, const Color3B& c, uint8_t o) : RichElement(Type::NEWLINE, tag, c, o) {}
};

class RichText : public Widget {
 public:
  using OpenUrlHandler = std::function<void(const std::string& url)>;
  // Tag attributes -> (style attributes for the text inside, element to insert or null).
  using VisitEnterHandler = std::function<std::pair<ValueMap, RichElement*>(const ValueMap& attributes)>;

  static RichText* create();
  // Null when the markup does not parse.
  static RichText* createWithXML(const std::string& xml, const ValueMap& defaults = ValueMap(),
                                 const OpenUrlHandler& handleOpenUrl = nullptr);
  bool initWithXML(const std::string& xml, const ValueMap& defaults = ValueMap(),
                   const OpenUrlHandler& handleOpenUrl = nullptr);

  static void setTagDescription(const std::string& tag, bool isFontElement, VisitEnterHandler handler);
  static void removeTagDescription(const std::string& tag);
  static bool isTagRegistered(const std::string& tag);

  void pushBackElement(RichElement* element);
  void insertElement(RichElement* element, int index);
  void removeElement(int index);
  void removeElement(RichElement* element);
  const std::vector<RichElement*>& getElements() const { return elements_; }

  void setVerticalSpace(float space) { verticalSpace_ = space; formatDirty_ = true; }
  float getVerticalSpace() const { return verticalSpace_; }
  void setOpenUrlHandler(const OpenUrlHandler& handler) { urlHandler_ = handler; }
  void openUrl(const std::string& url);
  // Defaults of text without font tags: "fontFace", "fontSize", "fontColor".
  const ValueMap& getDefaults() const { return defaults_; }

  // Removes (and releases) every element; formats again at the next draw.
  void removeAllElements();

  void formatText();
  // The content's size after the last formatting pass (zero before one):
  // the size the pass gave the widget when it adapts to its content, else
  // the widest line by the sum of every line's height plus the vertical space.
  const Size& getFormatSize() const { return formatSize_; }
  void ignoreContentAdaptWithSize(bool ignore) override;
  // The last formatting pass's lines, top first.
  const std::vector<float>& getLineHeights() const { return lineHeights_; }
  const std::vector<float>& getLineWidths() const { return lineWidths_; }
  bool isFormatDirty() const { return formatDirty_; }
  void markFormatDirty() { formatDirty_ = true; }

  void visit(Renderer* renderer, const Mat4& parentTransform, bool parentDirty) override;
  void onTouchEnded(Touch* touch) override;
  std::string getDescription() const override { return "RichText"; }

 protected:
  RichText() = default;
  ~RichText() override;
  bool init() override;

 private:
  Node* container_ = nullptr;
  std::vector<RichElement*> elements_;
  std::vector<std::pair<Node*, std::string>> links_;
  ValueMap defaults_;
  OpenUrlHandler urlHandler_;
  float verticalSpace_ = 0;
  bool formatDirty_ = true;
  std::vector<float> lineHeights_;
  std::vector<float> lineWidths_;
  Size formatSize_;
};

// The application's tags: "csb" (a node built from a scene file: src, tag,
// width, height, animation, child, text) and "urlImg" (an image view
// loading from a URL: src, tag, width, height), both non-font elements.
// A tag whose node or view cannot be made adds no element.
void registerRichTextCustomTags();

}  // namespace ui
}  // namespace vx
