#include "platform/engine/ref.h"

#include <algorithm>
#include <atomic>
#include <cassert>

namespace vx {
namespace {
// Atomic: worker threads may build objects they hand to the main thread.
std::atomic<int64_t> g_live{0};
}

Ref::Ref() { ++g_live; }
Ref::~Ref() { --g_live; }

int64_t Ref::liveCount() { return g_live.load(); }

void Ref::retain() {
  assert(referenceCount_ > 0 && "retain of a destroyed object");
  ++referenceCount_;
}

void Ref::release() {
  assert(referenceCount_ > 0 && "release of a destroyed object");
  if (--referenceCount_ == 0) delete this;
}

Ref* Ref::autorelease() {
  AutoreleasePool::getInstance().addObject(this);
  return this;
}

AutoreleasePool& AutoreleasePool::getInstance() {
  static AutoreleasePool pool;
  return pool;
}

void AutoreleasePool::clear() {
  // A release may run a destructor that autoreleases again: keep draining
  // until the pool stays empty.
  while (!objects_.empty()) {
    draining_.swap(objects_);
    for (Ref* object : draining_) object->release();
    draining_.clear();
  }
}

bool AutoreleasePool::contains(const Ref* object) const {
  return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

}  // namespace vx
