#include "app/custom/node_pool.h"

#include <typeinfo>

#include "platform/engine/node.h"
#include "platform/scripthost/type_name_maps.h"

namespace custom {

namespace {
NodePool* gPool = nullptr;
}

NodePool* NodePool::getInstance() {
  if (gPool == nullptr) gPool = new NodePool();
  return gPool;
}

void NodePool::destroyInstance() {
  delete gPool;  // the destructor clears
  gPool = nullptr;
}

std::string NodePool::runtimeTypeName(const vx::Node* node) {
  return std::string(scripthost::TypeNameMaps::nativeName(typeid(*node)));
}

void NodePool::put(vx::Node* node, const std::string& key) {
  if (node == nullptr) return;
  nodes_[key].push_back(node);
  node->retain();
}

void NodePool::put(vx::Node* node) {
  if (node == nullptr) return;
  put(node, runtimeTypeName(node));
}

vx::Node* NodePool::getByKey(const std::string& key) {
  std::deque<vx::Node*>& queue = nodes_[key];
  if (queue.empty()) return nullptr;
  vx::Node* node = queue.front();
  queue.pop_front();
  node->autorelease();
  return node;
}

size_t NodePool::size(const std::string& key) const {
  auto it = nodes_.find(key);
  return it == nodes_.end() ? 0 : it->second.size();
}

void NodePool::clear() {
  // A node's cleanup may run script code that touches the pool: the pool
  // lets go of everything first, then walks what it held.
  std::unordered_map<std::string, std::deque<vx::Node*>> taken;
  taken.swap(nodes_);
  for (auto& entry : taken) {
    for (vx::Node* node : entry.second) {
      node->cleanup();
      node->release();
    }
  }
}

}  // namespace custom
