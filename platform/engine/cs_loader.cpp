/*
 * Turns JSON scene text into live node trees in two stages: parseScene fills a tree of
 * SceneNodeDesc, then build walks it and creates the nodes. A ProjectNode sends build through
 * buildNested into another file and back into build, with one Build object carrying the inclusion
 * chain, the files already parsed and the node count. Timelines are read in a separate pass over
 * the same text, once the tree stands. File contents come from a cache keyed by full path, which
 * preload fills ahead of time and refreshCache thins out by age.
 */
#include "platform/engine/cs_loader.h"

#include <algorithm>
#include <map>
#include <memory>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "platform/engine/action_timeline.h"
#include "platform/engine/director.h"
#include "platform/engine/file_utils.h"
#include "platform/engine/log.h"
#include "platform/engine/outside_json.h"
#include "platform/engine/polygon_cache.h"
#include "platform/engine/reader_limits.h"
#include "platform/engine/saturating.h"
#include "platform/engine/scene.h"
#include "platform/engine/sprite.h"
#include "platform/engine/sprite_frame_cache.h"
#include "platform/engine/ui_layout.h"
#include "platform/engine/ui_scroll_view.h"
#include "platform/engine/ui_widgets.h"

namespace vx {

namespace {

using Json = rapidjson::Value;

// Nested scene files deeper than this are refused.
constexpr int kMaxDepth = 16;
// Nodes nested in one file deeper than this are refused (each level is a
// frame of the recursive reader and builder).
constexpr int kMaxNodeDepth = 64;

CSLoader* loader = nullptr;

// These field readers treat a value of the wrong kind like an absent one and give the fallback.
// FindMember needs an object, so callers check IsObject first.
std::string str(const Json& o, const char* key, const std::string& fallback = "") {
  auto it = o.FindMember(key);
  return it != o.MemberEnd() && it->value.IsString() ? it->value.GetString() : fallback;
}

float num(const Json& o, const char* key, float fallback) {
  auto it = o.FindMember(key);
  return it != o.MemberEnd() && it->value.IsNumber() ? sat::toFloat(it->value.GetDouble()) : fallback;
}

// An integer field: a fraction truncates, a value past int saturates.
int integer(const Json& o, const char* key, int fallback) {
  auto it = o.FindMember(key);
  return it != o.MemberEnd() && it->value.IsNumber() ? sat::truncate(it->value.GetDouble()) : fallback;
}

bool flag(const Json& o, const char* key, bool fallback) {
  auto it = o.FindMember(key);
  return it != o.MemberEnd() && it->value.IsBool() ? it->value.GetBool() : fallback;
}

// An array of numbers into out[0..n); false when absent or malformed.
bool numbers(const Json& o, const char* key, float* out, size_t n) {
  auto it = o.FindMember(key);
  // A longer array passes and its tail is ignored. When a later element is not a number, the
  // earlier slots of out are already written, so callers use out only on true.
  if (it == o.MemberEnd() || !it->value.IsArray() || it->value.Size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (!it->value[static_cast<rapidjson::SizeType>(i)].IsNumber()) return false;
    out[i] = sat::toFloat(it->value[static_cast<rapidjson::SizeType>(i)].GetDouble());
  }
  return true;
}

// Fills one description and recurses into its children. The first failure anywhere ends the whole
// read, so one bad child refuses the file, and *d may then be partly filled. The root is depth 0;
// depth 64 is still read and 65 is refused.
bool readNode(const Json& o, SceneNodeDesc* d, std::string* error, int depth) {
  if (!o.IsObject()) {
    *error = "a node is not an object";
    return false;
  }
  if (depth > kMaxNodeDepth) {
    *error = "nodes nested too deep";
    return false;
  }
  d->type = str(o, "type", "Node");
  d->name = str(o, "name");
  d->customClass = str(o, "customClass");
  d->customProperty = str(o, "customProperty");
  d->image = str(o, "image");
  d->imageFromSheet = str(o, "imageType") == "plist";
  d->file = str(o, "file");
  d->text = str(o, "text");
  d->font = str(o, "font");
  d->fontSize = num(o, "fontSize", 20.0f);
  d->tag = integer(o, "tag", -1);
  float v[3];
  if (numbers(o, "position", v, 2)) d->position = Vec2(v[0], v[1]);
  // hasAnchor and hasSize remember whether the file gave the field, so that build can leave a
  // created node's own anchor or size alone. Position and scale have no such mark and are applied
  // in either case.
  if ((d->hasAnchor = numbers(o, "anchor", v, 2))) d->anchor = Vec2(v[0], v[1]);
  if ((d->hasSize = numbers(o, "size", v, 2))) d->size = Size(v[0], v[1]);
  if (numbers(o, "scale", v, 2)) d->scale = Vec2(v[0], v[1]);
  if (numbers(o, "color", v, 3)) {
    d->color = Color3B{sat::truncate<uint8_t>(v[0]), sat::truncate<uint8_t>(v[1]), sat::truncate<uint8_t>(v[2])};
  }
  d->rotation = num(o, "rotation", 0.0f);
  d->visible = flag(o, "visible", true);
  d->opacity = integer(o, "opacity", 255);
  d->zOrder = integer(o, "zOrder", 0);
  d->touchEnabled = flag(o, "touchEnabled", false);
  d->percent = num(o, "percent", 100.0f);
  auto children = o.FindMember("children");
  if (children != o.MemberEnd()) {
    if (!children->value.IsArray()) {
      *error = "children is not an array";
      return false;
    }
    for (const Json& c : children->value.GetArray()) {
      // The child is read in place. The pointer to back() stays good during the call because the
      // recursion grows the child's own vector, not this one.
      d->children.emplace_back();
      if (!readNode(c, &d->children.back(), error, depth + 1)) return false;
    }
  }
  return true;
}

bool parseDocument(const std::string& content, rapidjson::Document* doc, std::string* error) {
  // A file of nested brackets must not exhaust the stack.
  std::string reason;
  if (!parseOutsideJson(doc, content, &reason)) {
    *error = "not JSON: " + reason;
    return false;
  }
  if (!doc->IsObject()) {
    *error = "not a scene document";
    return false;
  }
  return true;
}

// On an unknown name the returned POSITION is a mere placeholder; the caller has to look at *ok
// before using it.
timeline::Property propertyOf(const std::string& name, bool* ok) {
  using timeline::Property;
  *ok = true;
  if (name == "position") return Property::POSITION;
  if (name == "scale") return Property::SCALE;
  if (name == "rotation") return Property::ROTATION;
  if (name == "visible") return Property::VISIBLE;
  if (name == "opacity") return Property::OPACITY;
  if (name == "color") return Property::COLOR;
  if (name == "event") return Property::EVENT;
  *ok = false;
  return Property::POSITION;
}

}  // namespace

CSLoader* CSLoader::getInstance() {
  if (loader == nullptr) loader = new CSLoader();
  return loader;
}

void CSLoader::destroyInstance() {
  delete loader;
  loader = nullptr;
}

// Reads past the cache: nothing is looked up there and nothing is stored.
std::string CSLoader::readFile(const std::string& filename) const {
  FileUtils* files = FileUtils::getInstance();
  const std::string full = files->fullPathForFilename(filename);
  if (full.empty()) return "";
  return files->getDecryptedStringFromFile(full);
}

// *root is reset after the document checks, so a reused description keeps no old children. When
// the text is not a JSON object or has no root, *root stays as it was.
bool CSLoader::parseScene(const std::string& content, SceneNodeDesc* root, std::string* error) {
  rapidjson::Document doc;
  if (!parseDocument(content, &doc, error)) return false;
  auto r = doc.FindMember("root");
  if (r == doc.MemberEnd()) {
    *error = "no root node";
    return false;
  }
  *root = SceneNodeDesc();
  return readNode(r->value, root, error, 0);
}

Node* CSLoader::createNode(const std::string& filename) { return createNode(filename, nullptr); }

Node* CSLoader::createNode(const std::string& filename, const NodeCallback& callback) {
  CSLoader* self = getInstance();
  const bool autoPlay = self->autoPlay_;
  const bool loop = self->loop_;
  const BindingDelegate delegate = self->delegate_;
  // The options are copied out and reset before anything can return early or call back. A file
  // that is not found therefore uses them up too, and a createNode made from inside a callback
  // starts from the defaults.
  self->resetOptions();  // the options were for this creation only
  const std::string full = FileUtils::getInstance()->fullPathForFilename(filename);
  if (full.empty()) {
    log("CSLoader: scene file %s not found", filename.c_str());
    return nullptr;
  }
  const std::string content = self->contentsFor(full, kReadLifetime);
  if (content.empty()) {
    // Nothing to build from: no node rather than an empty tree.
    log("CSLoader: scene file %s is empty or unreadable", filename.c_str());
    return nullptr;
  }
  NodeCallback report = callback;
  if (delegate) {
    // Capturing by reference works because report is used only while buildContent runs, and
    // callback and delegate both outlive that call. The plain callback hears of a node before the
    // delegate does.
    report = [&callback, &delegate](Node* node, const std::string& property) {
      if (callback) callback(node, property);
      if (property.empty()) return;
      auto* w = dynamic_cast<ui::Widget*>(node);
      delegate(property, w != nullptr ? w->getCallbackName() : std::string(), node);
    };
  }
  Node* node = self->buildContent(content, report, full);
  if (node == nullptr) return nullptr;
  // A null action is normal here: a scene without a timeline still gives its node.
  if (timeline::ActionTimeline* action = self->createTimelineFromContent(content)) {
    node->runAction(action);
    if (autoPlay) {
      action->gotoFrameAndPlay(0, loop);
    } else {
      action->gotoFrameAndPause(0);
    }
  }
  return node;
}

void CSLoader::resetOptions() {
  autoPlay_ = false;
  loop_ = true;
  delegate_ = nullptr;
}

// Frame clock in nanoseconds: a total time of 2.5 seconds gives 2500000000. Without a director the
// stamp is 0, so the age of such an entry later counts from the start of the director's clock.
int64_t CSLoader::now() {
  return Director::exists() ? static_cast<int64_t>(Director::getInstance()->getTotalTime() * 1e9) : 0;
}

std::string CSLoader::contentsFor(const std::string& fullPath, float lifetime) {
  auto it = cache_.find(fullPath);
  // A hit ignores the lifetime argument and does not renew the entry's age, so a preloaded file
  // stays preloaded when a build reads it. The caller gets its own copy, which outlasts a later
  // refresh or purge.
  if (it != cache_.end()) return it->second.data;
  std::string data = FileUtils::getInstance()->getDecryptedStringFromFile(fullPath);
  if (!data.empty()) addToCache(fullPath, data, lifetime);
  return data;
}

void CSLoader::addToCache(const std::string& fullPath, std::string data, float lifetime) {
  // The first entry wins with its own lifetime: if a build cached the file while its preload was
  // still reading, the 3 second entry stays and still expires.
  if (cache_.count(fullPath) != 0) return;
  CacheEntry entry;
  entry.data = std::move(data);
  entry.added = now();
  entry.lifetime = lifetime;
  cache_.emplace(fullPath, std::move(entry));
}

void CSLoader::refreshCache(int64_t nowNs) {
  for (auto it = cache_.begin(); it != cache_.end();) {
    // The division turns nanoseconds into seconds: a difference of 3500000000 becomes 3.5, which
    // is past a lifetime of 3 and is dropped, while exactly 3.0 stays. The lifetime of -1 fails
    // the first test below, so age does not matter for it.
    const float age = static_cast<float>(static_cast<double>(nowNs - it->second.added) / 1000.0 / 1000000.0);
    if (it->second.lifetime > 0 && age > it->second.lifetime) {
      it = cache_.erase(it);
    } else {
      ++it;
    }
  }
}

void CSLoader::refreshCacheIfLoaded(int64_t nowNs) {
  if (loader != nullptr) loader->refreshCache(nowNs);
}

// Missing and already cached files are reported at once, so the handler can run before preload
// returns; the others report when their read completes. An empty list gives no report at all.
void CSLoader::preload(const std::vector<std::string>& files, PreloadHandler handler) {
  // Each preload counts for itself: a second one does not reset the first.
  struct Progress {
    int completed = 0;
    int total = 0;
    PreloadHandler handler;
    void step() {
      ++completed;
      if (!handler) return;
      // The call goes through a copy because the stored handler may be cleared just before it.
      // With three files the reports are 1, 2 and 3, and on the third whatever the handler
      // captured is freed once the call ends.
      PreloadHandler h = handler;
      if (completed >= total) handler = nullptr;  // the last report lets it go
      h(completed);
    }
  };
  // Shared with the read completions, which may run after this function has returned.
  auto progress = std::make_shared<Progress>();
  // The total must be set before the loop: a cached first file calls step right away, and a total
  // of 0 would make that the last report.
  progress->total = static_cast<int>(files.size());
  progress->handler = std::move(handler);
  FileUtils* fileUtils = FileUtils::getInstance();
  for (const std::string& file : files) {
    const std::string full = fileUtils->fullPathForFilename(file);
    if (full.empty()) {
      log("CSLoader: preload of %s: no such file", file.c_str());
      progress->step();
    } else if (isCached(full)) {
      progress->step();
    } else {
      fileUtils->getDataFromFileAsync(full, [progress, full](Data data) {
        if (data.isNull()) {
          log("CSLoader: preload of %s failed", full.c_str());
        } else {
          Data plain = std::move(data);
          // The asynchronous read delivers the bytes as stored, so they are decrypted here. That
          // way the cache holds the same plain content as an entry made by contentsFor.
          FileUtils::getInstance()->decrypt(&plain);
          CSLoader::getInstance()->addToCache(full, plain.toString(), kPreloadLifetime);
        }
        // Comes after addToCache, so a handler that builds a node from the file finds it cached.
        progress->step();
      });
    }
  }
}

std::vector<std::string> CSLoader::fetchTextures(const std::string& filename) {
  std::set<std::string> visited;
  std::set<std::string> names;
  fetchTexturesOf(filename, &visited, &names);
  return std::vector<std::string>(names.begin(), names.end());
}

void CSLoader::fetchTexturesOf(const std::string& filename, std::set<std::string>* visited,
                               std::set<std::string>* names) {
  const std::string full = FileUtils::getInstance()->fullPathForFilename(filename);
  if (full.empty()) {
    log("CSLoader: scene file %s not found", filename.c_str());
    return;
  }
  // Nested projects may include each other: each file is walked once.
  if (!visited->insert(full).second) return;
  SceneNodeDesc root;
  std::string error;
  const std::string content = contentsFor(full, kReadLifetime);
  // A file that does not parse adds no names, and its error text is not logged here.
  if (content.empty() || !parseScene(content, &root, &error)) return;
  collectTextures(root, visited, names);
}

// A customClass, when given, decides in place of the type: a Node with customClass "Sprite" and an
// image is listed. The children of a ProjectNode are walked as well, since build adds them below
// the included root.
void CSLoader::collectTextures(const SceneNodeDesc& d, std::set<std::string>* visited, std::set<std::string>* names) {
  if (d.type == "ProjectNode" && !d.file.empty() && FileUtils::getInstance()->isFileExist(d.file)) {
    fetchTexturesOf(d.file, visited, names);
  } else {
    const std::string& type = d.customClass.empty() ? d.type : d.customClass;
    if ((type == "Sprite" || type == "ImageView") && !d.image.empty()) names->insert(d.image);
  }
  for (const SceneNodeDesc& c : d.children) collectTextures(c, visited, names);
}

// One creation: the files being built (outermost first), each nested file
// read once, and the nodes built so far against the bound.
struct CSLoader::Build {
  struct Nested {
    bool ok = false;
    SceneNodeDesc root;
    std::string content;
  };
  std::vector<std::string> chain;
  // Keyed by full path. A null pointer marks a file not yet tried, while an entry with ok false
  // records one that failed.
  std::map<std::string, std::unique_ptr<Nested>> files;
  int64_t nodes = 0;
  int64_t maxNodes = readerLimit(ReaderLimit::LayoutMaxNodes);
  bool overBudget = false;
};

// With no path the chain starts empty, so the content itself does not count as a link in the
// nesting depth.
Node* CSLoader::createNodeFromContent(const std::string& content, const NodeCallback& callback) {
  return buildContent(content, callback, "");
}

Node* CSLoader::buildContent(const std::string& content, const NodeCallback& callback, const std::string& fullPath) {
  SceneNodeDesc root;
  std::string error;
  if (!parseScene(content, &root, &error)) {
    log("CSLoader: %s", error.c_str());
    return nullptr;
  }
  // A fresh Build per creation: the node count and the parsed files are not carried over to the
  // next one.
  Build b;
  if (!fullPath.empty()) b.chain.push_back(fullPath);
  Node* node = build(root, callback, b);
  if (b.overBudget) {
    // The half-built tree is autoreleased: nothing holds it.
    log("CSLoader: the scene builds more than %lld nodes (%s)", static_cast<long long>(b.maxNodes),
        readerLimitKey(ReaderLimit::LayoutMaxNodes));
    return nullptr;
  }
  return node;
}

// Builds the included file's root in place of the ProjectNode. A file that is too deep, circular
// or unloadable gives an empty node, so the rest of the tree still builds; null is kept for the
// node bound, which ends the whole creation.
Node* CSLoader::buildNested(const SceneNodeDesc& d, const NodeCallback& callback, Build& b) {
  if (static_cast<int>(b.chain.size()) >= kMaxDepth) {
    log("CSLoader: nested scene files deeper than %d (%s)", kMaxDepth, d.file.c_str());
    return Node::create();
  }
  const std::string full = FileUtils::getInstance()->fullPathForFilename(d.file);
  // Tests the chain, not the files read so far: A may include B twice side by side, but A to B and
  // back to A is refused.
  if (!full.empty() && std::find(b.chain.begin(), b.chain.end(), full) != b.chain.end()) {
    log("CSLoader: scene file %s includes itself", d.file.c_str());
    return Node::create();
  }
  // The reference is held across the build call below, which can add further files to the map.
  // That works because std::map keeps references to its elements valid on insertion.
  std::unique_ptr<Build::Nested>& nested = b.files[full];
  // Read and parsed at most once per creation. A failed file is remembered too, so its parse error
  // is logged once, while the message below comes for each inclusion.
  if (nested == nullptr) {
    nested = std::make_unique<Build::Nested>();
    nested->content = full.empty() ? std::string() : contentsFor(full, kReadLifetime);
    std::string error;
    nested->ok = !nested->content.empty() && parseScene(nested->content, &nested->root, &error);
    if (!nested->ok && !error.empty()) log("CSLoader: %s", error.c_str());
  }
  if (!nested->ok) {
    log("CSLoader: nested scene file %s does not load", d.file.c_str());
    return Node::create();
  }
  b.chain.push_back(full);
  // If the ProjectNode raised the count to 5, this takes it back to 4 and the included root makes
  // it 5 again.
  --b.nodes;  // the included root stands in for the ProjectNode, counted already
  Node* node = build(nested->root, callback, b);
  b.chain.pop_back();
  if (node == nullptr) return nullptr;  // over the bound
  // A nested timeline loops from frame 0 whatever the auto-play and loop options say; those reach
  // the outermost file alone.
  if (timeline::ActionTimeline* action = createTimelineFromContent(nested->content)) {
    node->runAction(action);
    action->gotoFrameAndPlay(0, true);
  }
  return node;
}

// Creates the node for one description, applies the common properties, then builds and attaches
// the children. Null means the node bound was passed, and each caller up the recursion returns
// null in turn. With a bound of 3, the fourth call fails before it creates anything.
Node* CSLoader::build(const SceneNodeDesc& d, const NodeCallback& callback, Build& b) {
  if (++b.nodes > b.maxNodes) {
    b.overBudget = true;
    return nullptr;
  }
  const std::string text = textFilter_ ? textFilter_(d.text) : d.text;
  const std::string font = d.font.empty() && defaultFont_ ? defaultFont_() : d.font;
  const auto resType = d.imageFromSheet ? ui::Widget::TextureResType::PLIST : ui::Widget::TextureResType::LOCAL;
  Node* node = nullptr;
  if (d.type == "Node") {
    node = Node::create();
  } else if (d.type == "Layer") {
    node = Layer::create();
  } else if (d.type == "Sprite") {
    Sprite* s = nullptr;
    if (d.imageFromSheet) {
      s = Sprite::createWithSpriteFrameName(d.image);
    } else if (SpriteFrameCache::getInstance()->getSpriteFrameByName(d.image) != nullptr) {
      s = Sprite::createWithSpriteFrameName(d.image);
    } else if (!d.image.empty()) {
      s = Sprite::create(d.image);
      // A polygon file beside the image gives the sprite its mesh.
      FileUtils* files = FileUtils::getInstance();
      const std::string full = files->fullPathForFilename(d.image);
      if (s != nullptr && !full.empty() && files->isFileExist(full + ".pg")) {
        if (const PolygonInfo* polygon = PolygonCache::getInstance()->getPolygonInfo(d.image)) s->setPolygonInfo(*polygon);
      }
    }
    if (s == nullptr) {
      if (!d.image.empty()) log("CSLoader: missing image %s", d.image.c_str());
      s = Sprite::create();
    }
    node = s;
  } else if (d.type == "Layout") {
    node = ui::Layout::create();
  } else if (d.type == "ImageView") {
    auto* v = ui::ImageView::create();
    if (!d.image.empty()) v->loadTexture(d.image, resType);
    node = v;
  } else if (d.type == "Text") {
    node = ui::Text::create(text, font, d.fontSize);
  } else if (d.type == "Button") {
    // In this branch b is the button and hides the Build parameter of the same name.
    auto* b = ui::Button::create();
    if (!d.image.empty()) b->loadTextures(d.image, "", "", resType);
    if (!text.empty()) b->setTitleText(text);
    node = b;
  } else if (d.type == "LoadingBar") {
    auto* bar = ui::LoadingBar::create();
    if (!d.image.empty()) bar->loadTexture(d.image, resType);
    bar->setPercent(d.percent);
    node = bar;
  } else if (d.type == "ScrollView") {
    node = ui::ScrollView::create();
  } else if (d.type == "ListView") {
    node = ui::ListView::create();
  } else if (d.type == "ProjectNode") {
    node = buildNested(d, callback, b);
    if (node == nullptr) return nullptr;
  } else {
    log("CSLoader: unknown node type %s, built as a node", d.type.c_str());
    node = Node::create();
  }

  // For a ProjectNode, node is the included root, which build has already set up from its own
  // description. The values below overwrite its name, tag, position, scale and so on; the anchor
  // and size change only when the ProjectNode gives them.
  node->setName(d.name);
  node->setTag(d.tag);
  if (d.hasAnchor) node->setAnchorPoint(d.anchor);
  if (d.hasSize) node->setContentSize(d.size);
  node->setPosition(d.position);
  node->setScale(d.scale.x, d.scale.y);
  node->setRotation(d.rotation);
  node->setVisible(d.visible);
  // Clamped before narrowing: 300 becomes 255 and -5 becomes 0, where a bare cast would turn 300
  // into 44.
  node->setOpacity(static_cast<uint8_t>(std::min(255, std::max(0, d.opacity))));
  node->setColor(d.color);
  node->setLocalZOrder(d.zOrder);
  if (auto* w = dynamic_cast<ui::Widget*>(node)) {
    // Touch is only ever switched on here, so false leaves the widget, or an included root, as it
    // was.
    if (d.touchEnabled) w->setTouchEnabled(true);
    w->setCallbackName(d.customClass);
  }
  timeline::ComExtensionData* data = timeline::ComExtensionData::create();
  data->setCustomProperty(d.customProperty);
  // The node's tag doubles as its action tag, the number a timeline's actionTag is written
  // against.
  data->setActionTag(d.tag);
  node->setUserObject(data);
  for (const SceneNodeDesc& c : d.children) {
    Node* child = build(c, callback, b);
    if (child == nullptr) return nullptr;
    node->addChild(child, c.zOrder);
  }
  // Runs after the children are attached but before the node joins its parent: children are
  // reported first, and the callback sees a complete subtree without its surroundings. An included
  // root is reported twice, first with its own property and then with the ProjectNode's.
  if (callback) callback(node, d.customProperty);
  return node;
}

timeline::ActionTimeline* CSLoader::createTimeline(const std::string& filename) {
  return timeline::ActionTimelineCache::getInstance()->createAction(filename);
}

// Uses this loader's content cache and parses the timeline anew on each call, unlike
// createTimeline, which goes through ActionTimelineCache.
timeline::ActionTimeline* CSLoader::createTimelineFromFile(const std::string& filename) {
  const std::string full = FileUtils::getInstance()->fullPathForFilename(filename);
  const std::string content = full.empty() ? std::string() : contentsFor(full, kReadLifetime);
  if (content.empty()) {
    log("CSLoader: scene file %s not found or empty", filename.c_str());
    return nullptr;
  }
  return createTimelineFromContent(content);
}

// Null has two meanings: text that is not a JSON object, which is logged, and a document without a
// timeline object, which is silent. Inside a timeline, malformed entries are skipped one by one
// and the rest is kept.
timeline::ActionTimeline* CSLoader::createTimelineFromContent(const std::string& content) {
  rapidjson::Document doc;
  std::string error;
  if (!parseDocument(content, &doc, &error)) {
    log("CSLoader: %s", error.c_str());
    return nullptr;
  }
  auto t = doc.FindMember("timeline");
  if (t == doc.MemberEnd() || !t->value.IsObject()) return nullptr;
  const Json& tl = t->value;
  timeline::ActionTimeline* action = timeline::ActionTimeline::create();
  action->setDuration(integer(tl, "duration", 0));
  action->setTimeSpeed(num(tl, "speed", 1.0f));
  // The action's own tag, when the file gives one (a screen finds its
  // timeline on the root by it).
  if (tl.HasMember("tag")) action->setTag(integer(tl, "tag", Action::INVALID_TAG));
  auto animations = tl.FindMember("animations");
  if (animations != tl.MemberEnd() && animations->value.IsArray()) {
    for (const Json& a : animations->value.GetArray()) {
      if (!a.IsObject()) continue;
      action->addAnimationInfo(
          {str(a, "name"), integer(a, "start", 0), integer(a, "end", 0)});
    }
  }
  auto timelines = tl.FindMember("timelines");
  if (timelines != tl.MemberEnd() && timelines->value.IsArray()) {
    for (const Json& one : timelines->value.GetArray()) {
      if (!one.IsObject()) continue;
      bool ok = false;
      timeline::Timeline timeline;
      timeline.actionTag = integer(one, "tag", -1);
      timeline.property = propertyOf(str(one, "property"), &ok);
      if (!ok) {
        log("CSLoader: unknown timeline property %s", str(one, "property").c_str());
        continue;
      }
      auto frames = one.FindMember("frames");
      if (frames == one.MemberEnd() || !frames->value.IsArray()) continue;
      for (const Json& f : frames->value.GetArray()) {
        if (!f.IsObject()) continue;
        timeline::Frame frame;
        frame.frameIndex = integer(f, "frame", 0);
        frame.tween = flag(f, "tween", true);
        auto value = f.FindMember("value");
        // A frame without a value is still added, with the defaults of Frame.
        if (value != f.MemberEnd()) {
          const Json& v = value->value;
          // The kind of the JSON value picks the slot: a number or bool goes to values[0], with
          // true as 1 and false as 0, a string becomes the event name, and [10, 20] fills
          // values[0] and values[1]. Elements past the third are ignored, and one that is not a
          // number leaves its slot at the default.
          if (v.IsNumber()) frame.values[0] = sat::toFloat(v.GetDouble());
          if (v.IsBool()) frame.values[0] = v.GetBool() ? 1.0f : 0.0f;
          if (v.IsString()) frame.event = v.GetString();
          if (v.IsArray()) {
            for (rapidjson::SizeType i = 0; i < v.Size() && i < 3; ++i) {
              if (v[i].IsNumber()) frame.values[i] = sat::toFloat(v[i].GetDouble());
            }
          }
        }
        timeline.frames.push_back(frame);
      }
      // Frames may stand in the file in any order: 10, 0, 5 becomes 0, 5, 10. The stable sort
      // keeps frames with the same index in file order.
      std::stable_sort(timeline.frames.begin(), timeline.frames.end(),
                       [](const timeline::Frame& a, const timeline::Frame& b) { return a.frameIndex < b.frameIndex; });
      action->addTimeline(timeline);
    }
  }
  return action;
}

}  // namespace vx
