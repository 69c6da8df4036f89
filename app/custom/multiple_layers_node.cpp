/*
 * Draws sibling nodes in interleaved passes instead of one whole subtree after another. The
 * parent's visit runs the passes and calls visitLayer on each child; pass 0 sorts the child, draws
 * its background and stores its transform, visibility and first index, which the later passes of
 * that frame reuse. Pass 0 must therefore come first, and a child's list should not change between
 * passes.
 */
#include "app/custom/multiple_layers_node.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/engine/renderer.h"

namespace custom {

// -- MultipleLayersNode ----------------------------------------------------------

MultipleLayersNode* MultipleLayersNode::create() {
  // A node whose init fails is deleted and null is returned. Otherwise the caller gets an
  // autoreleased node and must add or retain it to keep it.
  auto* node = new MultipleLayersNode();
  if (!node->init()) {
    delete node;
    return nullptr;
  }
  return vx::autoreleased(node);
}

MultipleLayersNode* MultipleLayersNode::clone() {
  MultipleLayersNode* copy = create();
  if (copy != nullptr) copy->copyProperties(this);
  return copy;
}

void MultipleLayersNode::visitLayer(vx::Renderer* renderer, const vx::Mat4& parentTransform, bool parentDirty,
                                    int layer, bool lastLayer) {
  // Visibility is decided once per frame, here. A hidden node clears started_, which makes its
  // later passes return at once.
  if (layer == 0) {
    if (!isVisible()) {
      started_ = false;
      return;
    }
    started_ = true;
    forceDoLayout();
    layerTransform_ = parentTransform * getNodeToParentTransform();
    // The flag is always true, so children recompute their transforms on every visit whatever
    // parentDirty says.
    layerDirty_ = true;
    (void)parentDirty;
    renderer->countVisit();
    sortAllChildren();
    const auto& children = getChildren();
    size_t i = 0;
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) {
      children[i]->visit(renderer, layerTransform_, layerDirty_);
    }
    // With child z-orders -1, 0, 0, 2 this stores 1, so pass 1 draws child 1 and pass 2 draws
    // child 2, plus child 3 if pass 2 is the last.
    firstIndex_ = static_cast<int16_t>(i);
    draw(renderer, layerTransform_);
    return;
  }
  if (!started_) return;
  const auto& children = getChildren();
  const int16_t index = static_cast<int16_t>(firstIndex_ + layer - 1);
  // A node with fewer children than passes ends here. The test for a negative index also catches a
  // sum that has wrapped past 16 bits.
  if (index < 0 || static_cast<size_t>(index) >= children.size()) return;
  const size_t end = lastLayer ? children.size() : static_cast<size_t>(index) + 1;
  for (size_t i = static_cast<size_t>(index); i < end; ++i) children[i]->visit(renderer, layerTransform_, layerDirty_);
}

// -- MultipleLayersParentNode -------------------------------------------------------

MultipleLayersParentNode* MultipleLayersParentNode::create(int layerCount) {
  auto* node = new MultipleLayersParentNode(layerCount);
  if (!node->init()) {
    delete node;
    return nullptr;
  }
  return vx::autoreleased(node);
}

MultipleLayersParentNode* MultipleLayersParentNode::clone() {
  // The layer count has no setter, so the copy must receive it at creation.
  MultipleLayersParentNode* copy = create(layerCount_);
  if (copy != nullptr) copy->copyProperties(this);
  return copy;
}

void MultipleLayersParentNode::addChild(vx::Node* child) {
  if (child == nullptr) return;
  addChild(child, child->getLocalZOrder(), child->getName());
}

void MultipleLayersParentNode::addChild(vx::Node* child, int localZOrder) {
  if (child == nullptr) return;
  addChild(child, localZOrder, child->getName());
}

void MultipleLayersParentNode::addChild(vx::Node* child, int localZOrder, int tag) {
  // The cast gives null for a null child as well, so no separate test is needed here.
  if (dynamic_cast<MultipleLayersNode*>(child) == nullptr) return;
  vx::Node::addChild(child, localZOrder, tag);  // a plain child: the layout's own handling is bypassed
}

void MultipleLayersParentNode::addChild(vx::Node* child, int localZOrder, const std::string& name) {
  if (dynamic_cast<MultipleLayersNode*>(child) == nullptr) return;
  vx::Node::addChild(child, localZOrder, name);
}

void MultipleLayersParentNode::visit(vx::Renderer* renderer, const vx::Mat4& parentTransform, bool parentDirty) {
  if (!isVisible()) return;
  const vx::Mat4 world = parentTransform * getNodeToParentTransform();
  renderer->countVisit();
  const auto& children = getChildren();
  if (children.empty()) {
    draw(renderer, world);
    return;
  }
  sortAllChildren();
  size_t i = 0;
  // Negative-z children are visited whole, behind the parent's own drawing, and take no part in
  // the passes; i is left at the first child that does.
  for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) children[i]->visit(renderer, world, true);
  draw(renderer, world);
  // The count is a script's, any int; a layer names its child by a 16-bit
  // index, so the layers past that name none (INT_MAX of them would hang
  // the frame, and the last one would overflow the counter).
  const int lastLayer = std::min(layerCount_, static_cast<int>(std::numeric_limits<int16_t>::max()));
  // A count of 3 runs four passes, 0 to 3. Layers must stay the outer loop, or each child would be
  // drawn completely before its next sibling.
  for (int layer = 0; layer <= lastLayer; ++layer) {
    for (size_t k = i; k < children.size(); ++k) {
      // addChild lets no other kind in; a child reached by other means is skipped.
      if (auto* node = dynamic_cast<MultipleLayersNode*>(children[k])) {
        node->visitLayer(renderer, world, parentDirty, layer, layer == lastLayer);
      }
    }
  }
}

}  // namespace custom
