// Public: layered drawing - a MultipleLayersParentNode draws its
// MultipleLayersNode children layer by layer: first every child's
// background (the child itself and its negative-z children), then every
// child's first non-negative child, then every child's second one, and in
// the last layer (layer count) the rest of each child's children. So the
// first layer of all siblings is drawn before the second layer of any
// (fewer texture switches in long lists of similar items).
//
// Only MultipleLayersNode children are added to a parent; others are
// silently refused.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "platform/engine/ui_layout.h"

namespace custom {

class MultipleLayersNode : public vx::ui::Layout {
 public:
  static MultipleLayersNode* create();
  void copyProp(vx::ui::Widget* model) { copyProperties(model); }
  MultipleLayersNode* clone();
  // Layer 0: this node and its negative-z children; layer k: its child
  // firstIndex + k - 1 (and every later one in the last layer).
  void visitLayer(vx::Renderer* renderer, const vx::Mat4& parentTransform, bool parentDirty, int layer,
                  bool lastLayer);
  std::string getDescription() const override { return "MultipleLayersNode"; }

 protected:
  MultipleLayersNode() = default;

 private:
  bool started_ = false;
  int16_t firstIndex_ = 0;
  vx::Mat4 layerTransform_;  // the world transform of the last layer-0 pass
  bool layerDirty_ = true;
};

class MultipleLayersParentNode : public vx::ui::Layout {
 public:
  static MultipleLayersParentNode* create(int layerCount);
  void copyProp(vx::ui::Widget* model) { copyProperties(model); }
  MultipleLayersParentNode* clone();
  int getLayerCount() const { return layerCount_; }

  void addChild(vx::Node* child) override;
  void addChild(vx::Node* child, int localZOrder) override;
  void addChild(vx::Node* child, int localZOrder, int tag) override;
  void addChild(vx::Node* child, int localZOrder, const std::string& name) override;
  void visit(vx::Renderer* renderer, const vx::Mat4& parentTransform, bool parentDirty) override;
  std::string getDescription() const override { return "MultipleLayersParentNode"; }

 protected:
  explicit MultipleLayersParentNode(int layerCount) : layerCount_(layerCount) {}

 private:
  int layerCount_;
};

}  // namespace custom
