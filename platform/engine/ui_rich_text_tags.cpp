// The application's rich-text tags "csb" and "urlImg".
#include <functional>

#include "platform/engine/cs_loader.h"
#include "platform/engine/label.h"
#include "platform/engine/ui_rich_text.h"
#include "platform/engine/ui_widgets.h"

namespace vx {
namespace ui {

namespace {

// A missing attribute reads the same as an empty one, so csbTag skips its child lookup in both
// cases.
std::string text(const ValueMap& attributes, const char* name) {
  auto it = attributes.find(name);
  return it == attributes.end() ? std::string() : it->second.asString();
}

int integer(const ValueMap& attributes, const char* name, int fallback) {
  auto it = attributes.find(name);
  return it == attributes.end() ? fallback : it->second.asInt();
}

// False for "0" and "false", true for any other text.
bool boolean(const ValueMap& attributes, const char* name, bool fallback) {
  auto it = attributes.find(name);
  if (it == attributes.end()) return fallback;
  if (it->second.getType() != Value::Type::STRING) return it->second.asBool();
  const std::string& s = it->second.asString();
  // The match is exact and case-sensitive, so "False" and an empty text both count as true.
  return s != "0" && s != "false";
}

// The first descendant of that name, depth first; null when none.
Node* findDescendant(Node* node, const std::string& name) {
  // Each child is tested before its own subtree. The starting node itself is not tested, so a csb
  // tag cannot target the root by name.
  for (Node* child : node->getChildren()) {
    if (child->getName() == name) return child;
    if (Node* found = findDescendant(child, name)) return found;
  }
  return nullptr;
}

std::pair<ValueMap, RichElement*> csbTag(const ValueMap& a) {
  const std::string src = text(a, "src");
  const int tag = integer(a, "tag", -1);
  const int width = integer(a, "width", -1);
  const int height = integer(a, "height", -1);
  const std::string child = text(a, "child");
  // The loader is a shared instance, so the flag is written for every csb tag before its node is
  // created. Without the attribute it becomes false, and an earlier tag's setting does not carry
  // over.
  CSLoader::getInstance()->setAutoPlay(boolean(a, "animation", false));
  Node* node = CSLoader::createNode(src);
  if (node == nullptr) return {ValueMap(), nullptr};
  // Both sides must be positive: width 200 alone leaves height at -1, and the node keeps its own
  // size.
  if (width > 0 && height > 0) node->setContentSize(Size(static_cast<float>(width), static_cast<float>(height)));
  if (!child.empty()) {
    Node* target = findDescendant(node, child);
    // A cast of null gives null, so an unmatched name changes nothing. A match without a "text"
    // attribute has its string emptied.
    if (auto* t = dynamic_cast<Text*>(target)) {
      t->setString(text(a, "text"));
    } else if (auto* l = dynamic_cast<Label*>(target)) {
      l->setString(text(a, "text"));
    }
  }
  node->setTag(tag);
  return {ValueMap(), RichElementCustomNode::create(tag, Color3B{255, 255, 255}, 255, node)};
}

std::pair<ValueMap, RichElement*> urlImgTag(const ValueMap& a) {
  const int tag = integer(a, "tag", -1);
  const int width = integer(a, "width", -1);
  const int height = integer(a, "height", -1);
  ImageView* view = ImageView::createWithUrl(text(a, "src"));
  if (view == nullptr) return {ValueMap(), nullptr};
  if (width > 0 && height > 0) {
    // Adapting goes off before the size is set, as an adapting view would take its content's size
    // instead.
    view->ignoreContentAdaptWithSize(false);
    view->setContentSize(Size(static_cast<float>(width), static_cast<float>(height)));
  }
  view->setTag(tag);
  view->setAnchorPoint(Vec2(0, 0));
  return {ValueMap(), RichElementCustomNode::create(tag, Color3B{255, 255, 255}, 255, view)};
}

}  // namespace

// Must run before markup using either tag is parsed, since handlers come from the process-wide tag
// table.
void registerRichTextCustomTags() {
  RichText::setTagDescription("csb", false, &csbTag);
  RichText::setTagDescription("urlImg", false, &urlImgTag);
}

}  // namespace ui
}  // namespace vx
