/*
 * Pools objects by type index: a borrow pops the object returned last, and returnToPool clears an
 * object before storing or deleting it. A per-thread flag, raised by PrivateScope, decides whether
 * borrowing and returning touch the shared pools. Limits, counts and clearing ignore that flag and
 * work on the shared pools directly.
 */
#include "platform/dragonbones/base_object.h"

#include <atomic>
#include <limits>
#include <unordered_map>
#include <vector>

namespace dragonBones {
namespace {

thread_local bool t_private = false;
// Atomic because private threads construct objects too. Relaxed order is enough, since only
// distinct numbers matter. A pooled object keeps its number when it is borrowed again.
std::atomic<unsigned> g_hashCode{0};

struct Pools {
  std::unordered_map<std::size_t, std::vector<BaseObject*>> objects;
  std::unordered_map<std::size_t, std::size_t> maxCounts;
  ~Pools() {
    for (auto& entry : objects) {
      for (BaseObject* object : entry.second) delete object;
    }
  }
};

Pools& pools() {
  static Pools instance;
  return instance;
}

}  // namespace

// Saving the old flag lets scopes nest: when an inner one ends, the thread stays private until the
// outer one ends.
BaseObject::PrivateScope::PrivateScope() : previous_(t_private) { t_private = true; }
BaseObject::PrivateScope::~PrivateScope() { t_private = previous_; }
bool BaseObject::isPrivateThread() { return t_private; }

BaseObject::BaseObject() : hashCode(g_hashCode.fetch_add(1, std::memory_order_relaxed)) {}

BaseObject* BaseObject::takeFromPool(std::size_t classTypeIndex) {
  auto found = pools().objects.find(classTypeIndex);
  if (found == pools().objects.end() || found->second.empty()) return nullptr;
  BaseObject* object = found->second.back();
  found->second.pop_back();
  return object;
}

void (*BaseObject::returnHook)(BaseObject*) = nullptr;

void BaseObject::returnToPool() {
  if (returnHook != nullptr && !t_private) returnHook(this);
  _onClear();
  if (t_private) {
    delete this;
    return;
  }
  const std::size_t index = getClassTypeIndex();
  Pools& p = pools();
  auto limit = p.maxCounts.find(index);
  std::vector<BaseObject*>& pool = p.objects[index];
  // Without an entry in maxCounts the pool has no limit. With a limit of 2 and two objects pooled,
  // a third is deleted.
  if (limit != p.maxCounts.end() && pool.size() >= limit->second) {
    delete this;
    return;
  }
  pool.push_back(this);
}

void BaseObject::setMaxCount(std::size_t classTypeIndex, std::size_t maxCount) {
  Pools& p = pools();
  p.maxCounts[classTypeIndex] = maxCount;
  std::vector<BaseObject*>& pool = p.objects[classTypeIndex];
  // A lowered limit applies at once: with five pooled and a limit of 2, three are deleted.
  while (pool.size() > maxCount) {
    delete pool.back();
    pool.pop_back();
  }
}

void BaseObject::clearPool(std::size_t classTypeIndex) {
  for (auto& entry : pools().objects) {
    if (classTypeIndex != 0 && entry.first != classTypeIndex) continue;
    for (BaseObject* object : entry.second) delete object;
    entry.second.clear();
  }
}

std::size_t BaseObject::pooledCount(std::size_t classTypeIndex) {
  auto found = pools().objects.find(classTypeIndex);
  return found == pools().objects.end() ? 0 : found->second.size();
}

}  // namespace dragonBones
