#include "battle/support/object_recycle.h"

#include <cstddef>

namespace zelkbattle {

ObjectRecycle::~ObjectRecycle() {
  // A released object may hand further objects over; take them too.
  while (!objects_.empty()) {
    RecyObjInfo* info = objects_.front();
    objects_.pop_front();
    delete info;
  }
}

void ObjectRecycle::addObject(RecyObject* object, int count) { objects_.push_back(new RecyObjInfo(object, count)); }

void ObjectRecycle::releaseTimeoutObjects() {
  // Records that a release adds during this pass wait for the next pass.
  size_t remaining = objects_.size();
  for (auto it = objects_.begin(); remaining > 0; --remaining) {
    RecyObjInfo* info = *it;
    const int32_t c = info->count;
    info->count = c - 1;
    if (c > 0) {
      ++it;
      continue;
    }
    it = objects_.erase(it);
    delete info;
  }
}

}  // namespace zelkbattle
