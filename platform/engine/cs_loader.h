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
//   <timeline>: { "duration": frames, "speed": 1.0,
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
// their node without one. Texts pass through the text filter and empty
// font names take the default font, when those are set.
//
// Main thread only.
#pragma once

#include <functional>
#include <string>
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

  static CSLoader* getInstance();
  static void destroyInstance();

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
  CSLoader() = default;
  Node* build(const SceneNodeDesc& desc, const NodeCallback& callback, int depth);
  Node* createNodeFromContentAt(const std::string& content, const NodeCallback& callback, int depth);

  std::function<std::string(const std::string&)> textFilter_;
  std::function<std::string()> defaultFont_;
};

}  // namespace vx
