// Public: NodePool - display nodes kept for reuse, first in first out per
// string key. Every queued node holds one reference owned by the pool;
// getByKey hands that reference to the autorelease pool, so the caller
// retains (adds) the node within the frame or it goes.
//
// A process-wide singleton, main thread only.
#pragma once

#include <deque>
#include <string>
#include <unordered_map>

namespace vx {
class Node;
}

namespace custom {

class NodePool {
 public:
  static NodePool* getInstance();
  static void destroyInstance();

  // A null node is ignored.
  void put(vx::Node* node, const std::string& key);
  // Under the node's run-time type name.
  void put(vx::Node* node);
  // The oldest node of the key, or null (an unknown key gets an empty queue).
  vx::Node* getByKey(const std::string& key);
  // 0 for an unknown key (no queue is made).
  size_t size(const std::string& key) const;
  // Cleans up and releases every pooled node, then forgets every key.
  void clear();
  size_t keyCount() const { return nodes_.size(); }

  static std::string runtimeTypeName(const vx::Node* node);

 private:
  NodePool() : nodes_(10) {}
  ~NodePool() { clear(); }
  std::unordered_map<std::string, std::deque<vx::Node*>> nodes_;
};

}  // namespace custom
