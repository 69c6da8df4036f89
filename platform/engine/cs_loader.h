// Public: CSLoader - builds node trees and their timelines from our scene
// files: JSON layout documents (the editor's own format is not read).
//
//   { "root": <node>, "timeline": <timeline> }          (timeline optional)
//   <node>: { "type": "Node" | "Layer" | "Sprite" | "Layout" | "ImageView" |
//             "Text" | "Button" | "LoadingBar" | "ScrollView" | "ListView" |
//             "ProjectNode",
//             "name", "tag" (also the node's action tag), "customProperty",
//             "customClass", "position": [x, y], "anchor": [x, y],
//             "size": [w, h], "scale": [x, y], "rotation", "visible",
//             "opacity", "color": [r, g, b], "zOrder", "touchEnabled",
//             "image", "imageType": "local" | "plist", "text", "font",
//             "fontSize", "percent", "file" (a ProjectNode's nested scene
//             file), "children": [<node>...] }
//   <timeline>: { "duration": frames, "speed": 1.0, "tag": the action's
//                 tag (none by default),
//                 "animations": [{"name", "start", "end"}],
//                 "timelines": [{"tag", "property": "position" | "scale" |
//                   "rotation" | "visible" | "opacity" | "color" | "event",
//                   "frames": [{"frame", "value": number | [..] | bool |
//                               "event name", "tween": true}]}] }
//
// Every node gets a timeline::ComExtensionData (its custom property and
// action tag) as its user object. Scene files are outside input: a file
// that is missing or not such a document gives a logged error and no node;
// unknown node types build plain nodes (logged); missing images leave
// their node without one. Nesting is bounded: a ProjectNode that includes
// a file already being built (an inclusion cycle) or lies 16 files deep
// builds an empty node (logged), and one creation that would build more
// than reader.layout.maxNodes nodes (inclusions counted) gives no node.
// Numbers out of their field's range saturate. Texts pass through the text filter and empty
// font names take the default font, when those are set.
//
// The loader's cache: file contents by full path, each with the time it
// was added (the director's frame clock, nanoseconds) and a lifetime in
// seconds. Files read to build a node or a timeline or to list textures
// live 3 seconds; preloaded ones (-1) until purge(). The director's frame
// drops entries older than their lifetime (refreshCache). Adding a path
// already cached keeps the entry there.
//
// Creation options (auto-play, loop, binding delegate) apply to the next
// createNode only: every createNode resets them when it returns. The
// binding delegate hears of each node whose custom property is not empty.
// A file's timeline runs on its root: played from frame 0 (looping as the
// loop option says) when auto-play is on, else paused at frame 0.
//
// preload reads files on the task pool and reports each completion (also a
// failed read, which caches nothing) to its own handler with its own count;
// fetchTextures lists the images of a file and the files it nests, each
// file walked once.
//
// Main thread only (preload's reads run on the I/O thread; their
// completions come back on the main thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/math_types.h"

namespace vx {

class Node;
class Ref;

namespace timeline {
class ActionTimeline;
}

// One node of a scene file, as read.
struct SceneNodeDesc {
  std::string type = "Node";
  std::string name;
  std::string customClass;
  std::string customProperty;
  std::string image;
  bool imageFromSheet = false;
  std::string file;
  std::string text;
  std::string font;
  float fontSize = 20.0f;
  int tag = -1;
  Vec2 position;
  bool hasAnchor = false;
  Vec2 anchor;
  bool hasSize = false;
  Size size;
  Vec2 scale{1.0f, 1.0f};
  float rotation = 0.0f;
  bool visible = true;
  int opacity = 255;
  Color3B color;
  int zOrder = 0;
  bool touchEnabled = false;
  float percent = 100.0f;
  std::vector<SceneNodeDesc> children;
};

class CSLoader {
 public:
  // Called for every node built, with its custom property ("" when none).
  using NodeCallback = std::function<void(Node* node, const std::string& customProperty)>;

  // (custom property, custom class, node)
  using BindingDelegate = std::function<void(const std::string& customProperty, const std::string& customClass,
                                             Node* node)>;
  // The count of files the preload has completed so far.
  using PreloadHandler = std::function<void(int completed)>;
  static constexpr float kReadLifetime = 3.0f;
  static constexpr float kPreloadLifetime = -1.0f;

  static CSLoader* getInstance();
  static void destroyInstance();

  // -- creation options (for the next createNode) ---------------------------
  void setAutoPlay(bool autoPlay) { autoPlay_ = autoPlay; }
  bool isAutoPlay() const { return autoPlay_; }
  void setLoop(bool loop) { loop_ = loop; }
  bool isLoop() const { return loop_; }
  void setBindingDelegate(BindingDelegate delegate) { delegate_ = std::move(delegate); }

  // -- the cache --------------------------------------------------------------
  // The contents of a full path, from the cache or read (and then cached
  // with the lifetime); "" when missing or unreadable (nothing cached).
  std::string contentsFor(const std::string& fullPath, float lifetime);
  void addToCache(const std::string& fullPath, std::string data, float lifetime);
  bool isCached(const std::string& fullPath) const { return cache_.count(fullPath) != 0; }
  size_t cacheSize() const { return cache_.size(); }
  void refreshCache(int64_t nowNs);
  // The director's frame hook: refreshes the loader when there is one.
  static void refreshCacheIfLoaded(int64_t nowNs);
  void purge() { cache_.clear(); }

  void preload(const std::vector<std::string>& files, PreloadHandler handler);
  // Image names of the file's sprites and image views, ascending, unique.
  std::vector<std::string> fetchTextures(const std::string& filename);

  static Node* createNode(const std::string& filename);
  static Node* createNode(const std::string& filename, const NodeCallback& callback);
  // A fresh copy of the file's timeline (through the timeline cache), or null.
  static timeline::ActionTimeline* createTimeline(const std::string& filename);

  Node* createNodeFromContent(const std::string& content, const NodeCallback& callback = nullptr);
  timeline::ActionTimeline* createTimelineFromContent(const std::string& content);
  timeline::ActionTimeline* createTimelineFromFile(const std::string& filename);
  // The file's content through the search paths and the decryption hook ("" when missing).
  std::string readFile(const std::string& filename) const;
  // False (logged reason in *error) when the content is not a scene document.
  static bool parseScene(const std::string& content, SceneNodeDesc* root, std::string* error);

  void setTextFilter(std::function<std::string(const std::string&)> filter) { textFilter_ = std::move(filter); }
  void setDefaultFontProvider(std::function<std::string()> provider) { defaultFont_ = std::move(provider); }

 private:
  struct CacheEntry {
    std::string data;
    int64_t added = 0;
    float lifetime = 0;
  };
  CSLoader() = default;
  static int64_t now();
  void resetOptions();
  void fetchTexturesOf(const std::string& filename, std::set<std::string>* visited, std::set<std::string>* names);
  void collectTextures(const SceneNodeDesc& desc, std::set<std::string>* visited, std::set<std::string>* names);
  struct Build;
  Node* build(const SceneNodeDesc& desc, const NodeCallback& callback, Build& b);
  Node* buildNested(const SceneNodeDesc& desc, const NodeCallback& callback, Build& b);
  // fullPath: the file the content came from ("" when none), the first link of the inclusion chain.
  Node* buildContent(const std::string& content, const NodeCallback& callback, const std::string& fullPath);

  std::function<std::string(const std::string&)> textFilter_;
  std::function<std::string()> defaultFont_;
  bool autoPlay_ = false;
  bool loop_ = true;
  BindingDelegate delegate_;
  std::unordered_map<std::string, CacheEntry> cache_;
};

}  // namespace vx
