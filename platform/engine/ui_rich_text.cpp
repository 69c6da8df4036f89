/*
 * Turns markup or hand-made elements into lines of labels, sprites and custom nodes. MarkupReader
 * walks the parsed XML and appends elements to the RichText; each change to the element list only
 * raises formatDirty_. The next visit runs formatText, which rebuilds the container's children
 * from the elements, breaks lines and records which labels carry a link. onTouchEnded then looks
 * up the touched label in those records and passes its URL to the handler. The tag table is shared
 * by every RichText and is read only while markup is parsed.
 */
#include "platform/engine/ui_rich_text.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdlib>

#include "platform/engine/event_touch.h"
#include "platform/engine/label.h"
#include "platform/engine/log.h"
#include "platform/engine/sprite.h"

namespace vx {
namespace ui {

namespace {

struct TagDescription {
  bool isFontElement = false;
  RichText::VisitEnterHandler handler;
};

std::map<std::string, TagDescription>& tagTable() {
  static std::map<std::string, TagDescription> table;
  return table;
}

// Accepts exactly # and six hex digits, and otherwise answers the fallback. For "#ff8000" the
// value is 0xff8000, and the shifts and narrowing casts leave 255, 128 and 0.
Color3B parseColor(const std::string& text, const Color3B& fallback) {
  if (text.size() != 7 || text[0] != '#') return fallback;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str() + 1, &end, 16);
  if (end == nullptr || *end != '\0') return fallback;
  return Color3B{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// Answers a reference, so the result must not outlive the map; a missing key gives the shared null
// value instead of adding an entry.
const Value& field(const ValueMap& m, const char* key) {
  auto it = m.find(key);
  return it == m.end() ? Value::Null : it->second;
}

struct Style {
  std::string face;
  float size = 20.0f;
  Color3B color{255, 255, 255};
  std::string url;
};

// Walks the markup, keeping a stack of styles.
class MarkupReader {
 public:
  MarkupReader(RichText* text, Style base) : text_(text) { styles_.push_back(base); }

  // Recurses depth first, so elements are appended in document order. Each tag works on a copy of
  // the innermost style, pushed for its content and popped afterwards, which is why a colour set
  // by an inner font tag ends with that tag.
  void walk(const tinyxml2::XMLNode* node) {
    for (const tinyxml2::XMLNode* n = node->FirstChild(); n != nullptr; n = n->NextSibling()) {
      if (const tinyxml2::XMLText* t = n->ToText()) {
        const Style& s = styles_.back();
        text_->pushBackElement(RichElementText::create(0, s.color, 255, t->Value(), s.face, s.size, s.url));
        continue;
      }
      const tinyxml2::XMLElement* e = n->ToElement();
      if (e == nullptr) continue;
      const std::string tag = e->Name();
      ValueMap attrs;
      for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a != nullptr; a = a->Next()) {
        attrs[a->Name()] = Value(std::string(a->Value()));
      }
      Style s = styles_.back();
      auto custom = tagTable().find(tag);
      // The table is asked before the built-in names, so registering "font" or "img" replaces the
      // built-in handling. A registered tag without a handler adds no element and changes no
      // style, but its content is still walked.
      if (custom != tagTable().end()) {
        auto result = custom->second.handler ? custom->second.handler(attrs) : std::pair<ValueMap, RichElement*>();
        if (result.second != nullptr) text_->pushBackElement(result.second);
        if (custom->second.isFontElement) apply(result.first, &s);
      } else if (tag == "font") {
        apply(attrs, &s);
      } else if (tag == "a") {
        s.url = field(attrs, "href").asString();
      } else if (tag == "br") {
        text_->pushBackElement(RichElementNewLine::create(0, s.color, 255));
      } else if (tag == "img") {
        RichElementImage* img = RichElementImage::create(0, s.color, 255, field(attrs, "src").asString(), s.url);
        if (attrs.count("width")) img->setWidth(field(attrs, "width").asInt());
        if (attrs.count("height")) img->setHeight(field(attrs, "height").asInt());
        text_->pushBackElement(img);
      }
      // b, i, u, del and unknown tags only scope their content here.
      styles_.push_back(s);
      walk(e);
      styles_.pop_back();
    }
  }

  // Attributes that are absent leave the inherited value in place, and a colour that does not
  // parse keeps the current one.
  static void apply(const ValueMap& attrs, Style* s) {
    if (attrs.count("face")) s->face = field(attrs, "face").asString();
    if (attrs.count("size")) s->size = field(attrs, "size").asFloat();
    if (attrs.count("color")) s->color = parseColor(field(attrs, "color").asString(), s->color);
  }

 private:
  RichText* text_;
  std::vector<Style> styles_;
};

}  // namespace

// -- elements -----------------------------------------------------------------------

RichElementText* RichElementText::create(int tag, const Color3B& color, uint8_t opacity, const std::string& text,
                                         const std::string& fontName, float fontSize, const std::string& url) {
  auto* e = new RichElementText(tag, color, opacity);
  e->text_ = text;
  e->fontName_ = fontName;
  e->fontSize_ = fontSize;
  e->url_ = url;
  return autoreleased(e);
}

RichElementImage* RichElementImage::create(int tag, const Color3B& color, uint8_t opacity,
                                           const std::string& filePath, const std::string& url) {
  auto* e = new RichElementImage(tag, color, opacity);
  e->filePath_ = filePath;
  e->url_ = url;
  return autoreleased(e);
}

// Refusing null here lets formatText use the custom node without a check. The reference taken
// keeps the node alive while the container drops and re-adds it.
RichElementCustomNode* RichElementCustomNode::create(int tag, const Color3B& color, uint8_t opacity, Node* node) {
  if (node == nullptr) return nullptr;
  auto* e = new RichElementCustomNode(tag, color, opacity);
  node->retain();
  e->node_ = node;
  return autoreleased(e);
}

RichElementCustomNode::~RichElementCustomNode() {
  if (node_ != nullptr) node_->release();
}

RichElementNewLine* RichElementNewLine::create(int tag, const Color3B& color, uint8_t opacity) {
  return autoreleased(new RichElementNewLine(tag, color, opacity));
}

// -- RichText -----------------------------------------------------------------------

void RichText::setTagDescription(const std::string& tag, bool isFontElement, VisitEnterHandler handler) {
  // Registering a tag again replaces its entry. Texts already parsed keep the elements they have.
  tagTable()[tag] = TagDescription{isFontElement, std::move(handler)};
}

void RichText::removeTagDescription(const std::string& tag) { tagTable().erase(tag); }
bool RichText::isTagRegistered(const std::string& tag) { return tagTable().count(tag) != 0; }

RichText* RichText::create() {
  auto* r = new RichText();
  r->init();
  return autoreleased(r);
}

RichText* RichText::createWithXML(const std::string& xml, const ValueMap& defaults, const OpenUrlHandler& handler) {
  auto* r = new RichText();
  if (!r->initWithXML(xml, defaults, handler)) {
    // The object has not been autoreleased yet, so the creation reference is given up directly.
    r->release();
    return nullptr;
  }
  return autoreleased(r);
}

bool RichText::init() {
  Widget::init();
  ignoreSize_ = true;
  setAnchorPoint(Vec2(0.5f, 0.5f));
  container_ = Node::create();
  // Held in addition to the parent's reference, so container_ stays valid until the destructor
  // even if it is taken out of the tree.
  container_->retain();
  addChild(container_);
  defaults_["fontFace"] = Value(Label::getSystemFontFile());
  defaults_["fontSize"] = Value(20.0);
  defaults_["fontColor"] = Value("#ffffff");
  return true;
}

RichText::~RichText() {
  for (RichElement* e : elements_) e->release();
  if (container_ != nullptr) container_->release();
}

bool RichText::initWithXML(const std::string& xml, const ValueMap& defaults, const OpenUrlHandler& handler) {
  // Must come first: it creates the container and fills in the default font values, which the
  // caller's entries then override one by one.
  init();
  for (const auto& d : defaults) defaults_[d.first] = d.second;
  urlHandler_ = handler;
  tinyxml2::XMLDocument doc;
  // XML needs a single root element; the wrapper lets plain text or several sibling tags parse.
  const std::string wrapped = "<rt>" + xml + "</rt>";
  if (doc.Parse(wrapped.data(), wrapped.size()) != tinyxml2::XML_SUCCESS) {
    log("RichText: markup does not parse: %s", doc.ErrorStr());
    return false;
  }
  Style base;
  base.face = field(defaults_, "fontFace").asString();
  base.size = field(defaults_, "fontSize").asFloat();
  base.color = parseColor(field(defaults_, "fontColor").asString(), base.color);
  MarkupReader(this, base).walk(doc.FirstChildElement("rt"));
  return true;
}

void RichText::pushBackElement(RichElement* element) {
  if (element == nullptr) return;
  element->retain();
  elements_.push_back(element);
  formatDirty_ = true;
}

void RichText::insertElement(RichElement* element, int index) {
  if (element == nullptr) return;
  // Clamped rather than refused: with three elements, -1 inserts at the front and 99 appends.
  index = std::max(0, std::min(index, static_cast<int>(elements_.size())));
  element->retain();
  elements_.insert(elements_.begin() + index, element);
  formatDirty_ = true;
}

void RichText::removeElement(int index) {
  if (index < 0 || index >= static_cast<int>(elements_.size())) return;
  elements_[static_cast<size_t>(index)]->release();
  elements_.erase(elements_.begin() + index);
  formatDirty_ = true;
}

void RichText::removeAllElements() {
  for (RichElement* e : elements_) e->release();
  elements_.clear();
  formatDirty_ = true;
}

void RichText::removeElement(RichElement* element) {
  // Only the first occurrence goes when the same element was added more than once.
  auto it = std::find(elements_.begin(), elements_.end(), element);
  if (it != elements_.end()) removeElement(static_cast<int>(it - elements_.begin()));
}

void RichText::ignoreContentAdaptWithSize(bool ignore) {
  Widget::ignoreContentAdaptWithSize(ignore);
  // The wrap width depends on this setting, so the line breaks must be worked out again.
  formatDirty_ = true;
}

void RichText::openUrl(const std::string& url) {
  if (urlHandler_) {
    urlHandler_(url);
  } else if (!url.empty()) {
    log("RichText: no browser to open %s", url.c_str());
  }
}

// Works in two passes. The first makes the nodes and gives each its x position and line; the
// second measures the lines and sets y from the top down, which needs every line height to be
// known first.
void RichText::formatText() {
  if (!formatDirty_) return;
  formatDirty_ = false;
  // The old labels go away here, so the link records that refer to them are cleared with them.
  container_->removeAllChildren();
  links_.clear();
  lineHeights_.clear();
  lineWidths_.clear();
  // Zero means no wrapping: a text that takes its size from its content breaks only at new-line
  // elements.
  const float wrap = ignoreSize_ ? 0.0f : getContentSize().width;

  std::vector<std::vector<Node*>> lines(1);
  float x = 0;
  auto newLine = [&] {
    lines.emplace_back();
    x = 0;
  };
  auto place = [&](Node* n, float w) {
    // The x > 0 test keeps an item wider than the whole line from leaving an empty line before it;
    // it is placed at the start and sticks out.
    if (wrap > 0 && x > 0 && x + w > wrap) newLine();
    n->setAnchorPoint(Vec2::ZERO);
    n->setPositionX(x);
    lines.back().push_back(n);
    x += w;
  };
  for (RichElement* e : elements_) {
    switch (e->getType()) {
      case RichElement::Type::NEWLINE:
        newLine();
        break;
      case RichElement::Type::TEXT: {
        auto* t = static_cast<RichElementText*>(e);
        const std::string face = t->getFontName().empty() ? field(defaults_, "fontFace").asString() : t->getFontName();
        std::u32string rest;
        // Text that is not valid UTF-8 is skipped as a whole, and the elements after it are still
        // laid out.
        if (!utf8ToUtf32(t->getText(), &rest)) break;
        // Pieces that fit what is left of the line (at least one glyph each).
        while (!rest.empty()) {
          // This label serves twice: first to reach the font's atlas for measuring, then as the
          // visible node for the piece.
          Label* probe = Label::createWithTTF("", face, t->getFontSize());
          if (probe == nullptr) break;
          FontAtlas* atlas = probe->getFontAtlas();
          atlas->prepareLetterDefinitions(rest);
          size_t n = 0;
          float w = 0;
          for (; n < rest.size(); ++n) {
            FontLetterDefinition d;
            const float adv = atlas->getLetterDefinitionForChar(rest[n], &d) ? d.xAdvance : 0.0f;
            // The first glyph is taken even if it does not fit, so the loop always uses up some
            // text. With wrap 100, x 70 and advances of 12, two glyphs reach 94 and the third
            // would reach 106, so n stays 2.
            if (wrap > 0 && n > 0 && x + w + adv > wrap) break;
            w += adv;
          }
          // A lone glyph that overflows a partly filled line is retried on a fresh one. There x is
          // 0, so this branch cannot repeat for the same glyph.
          if (wrap > 0 && x > 0 && x + w > wrap && n == 1) {
            newLine();
            continue;
          }
          // Encodes the code points back to UTF-8 for the label, in one to four bytes each: U+00E9
          // becomes 0xC3 0xA9.
          std::string piece;
          for (size_t i = 0; i < n; ++i) {
            const char32_t c = rest[i];
            if (c < 0x80) {
              piece += static_cast<char>(c);
            } else if (c < 0x800) {
              piece += static_cast<char>(0xc0 | (c >> 6));
              piece += static_cast<char>(0x80 | (c & 0x3f));
            } else if (c < 0x10000) {
              piece += static_cast<char>(0xe0 | (c >> 12));
              piece += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
              piece += static_cast<char>(0x80 | (c & 0x3f));
            } else {
              piece += static_cast<char>(0xf0 | (c >> 18));
              piece += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
              piece += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
              piece += static_cast<char>(0x80 | (c & 0x3f));
            }
          }
          probe->setString(piece);
          probe->setColor(t->getColor());
          probe->setOpacity(t->getOpacity());
          place(probe, probe->getContentSize().width);
          // A link broken over several lines gets one record per piece, so each piece answers
          // touches.
          if (!t->getUrl().empty()) links_.emplace_back(probe, t->getUrl());
          rest.erase(0, n);
          if (!rest.empty()) newLine();
        }
        break;
      }
      case RichElement::Type::IMAGE: {
        auto* img = static_cast<RichElementImage*>(e);
        Sprite* s = Sprite::create(img->getFilePath());
        if (s == nullptr) break;
        const Size size = s->getContentSize();
        // Each axis is scaled on its own: a 64 pixel wide image with width 32 gets a scale of 0.5,
        // and its height keeps its natural size unless one is given too.
        if (img->getWidth() > 0 && size.width > 0) s->setScaleX(img->getWidth() / size.width);
        if (img->getHeight() > 0 && size.height > 0) s->setScaleY(img->getHeight() / size.height);
        s->setColor(img->getColor());
        s->setOpacity(img->getOpacity());
        place(s, size.width * s->getScaleX());
        break;
      }
      case RichElement::Type::CUSTOM: {
        Node* n = static_cast<RichElementCustomNode*>(e)->getCustomNode();
        // The node may still hang under another parent, and it has to be free before the container
        // takes it below.
        if (n->getParent() != nullptr) n->removeFromParentAndCleanup(false);
        place(n, n->getContentSize().width * n->getScaleX());
        break;
      }
    }
  }
  float total = 0;
  float widest = 0;
  for (const auto& line : lines) {
    float h = 0;
    float w = 0;
    for (Node* n : line) {
      // The tallest scaled node sets the line height. An empty line, as from two new-line elements
      // in a row, has height 0 and adds only the vertical space.
      h = std::max(h, n->getContentSize().height * n->getScaleY());
      w = std::max(w, n->getPositionX() + n->getContentSize().width * n->getScaleX());
    }
    lineHeights_.push_back(h);
    lineWidths_.push_back(w);
    total += h;
    widest = std::max(widest, w);
  }
  total += verticalSpace_ * static_cast<float>(lines.size() > 0 ? lines.size() - 1 : 0);
  if (ignoreSize_) Node::setContentSize(Size(widest, total));
  float spaced = 0;
  for (float h : lineHeights_) spaced += h + verticalSpace_;
  // The two sums differ by one gap. Heights 20 and 30 with a space of 5 give a total of 55, but
  // spaced counts the gap after the last line as well and gives 60.
  formatSize_ = ignoreSize_ ? getContentSize() : Size(widest, spaced);
  // With a fixed size the first line starts at the top edge, and lines that do not fit run below y
  // 0.
  float top = ignoreSize_ ? total : getContentSize().height;
  for (size_t l = 0; l < lines.size(); ++l) {
    const float bottom = top - lineHeights_[l];
    for (Node* n : lines[l]) {
      // Nodes of one line share their bottom edge, so a small label beside a tall image sits at
      // the image's foot.
      n->setPositionY(bottom);
      container_->addChild(n);
    }
    top = bottom - verticalSpace_;
  }
  if (!links_.empty()) setTouchEnabled(true);
}

void RichText::visit(Renderer* renderer, const Mat4& parentTransform, bool parentDirty) {
  if (!isVisible()) return;
  // Has to precede the base visit so the fresh nodes are drawn in this pass. A hidden text returns
  // earlier and stays dirty until it is shown.
  formatText();
  Widget::visit(renderer, parentTransform, parentDirty);
}

void RichText::onTouchEnded(Touch* touch) {
  Widget::onTouchEnded(touch);
  for (const auto& link : links_) {
    // The touch is converted into the label's own space, so the test against its unscaled size
    // still holds when the text is moved or scaled. The first match wins.
    const Vec2 p = link.first->convertToNodeSpace(touch->getLocation());
    const Size& s = link.first->getContentSize();
    if (Rect(0, 0, s.width, s.height).containsPoint(p)) {
      openUrl(link.second);
      return;
    }
  }
}

}  // namespace ui
}  // namespace vx
