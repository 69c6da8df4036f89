// Internal: a read-only record shared by every step's copy of one entity.
//
// A unit's description record is made once and then shared by each copy of
// the unit that a step clones, so its count goes up and down once per unit
// per step. A battle runs on one thread and no record is shared between
// battles, so the count is a plain integer instead of the atomic one of
// std::shared_ptr, whose locked increments showed in the history step.
#pragma once

#include <cstdint>

#include "battle/support/cow.h"

namespace zelkbattle {

// The read-only face of a `Cow`: the same shared block and count, no write.
template <class T>
class SharedRecord {
 public:
  SharedRecord() = default;
  static SharedRecord make(const T& value) {
    SharedRecord r;
    r.block_ = Cow<T>(value);
    return r;
  }

  explicit operator bool() const { return static_cast<bool>(block_); }
  // The empty record reads as a default T.
  const T& operator*() const { return block_.read(); }
  const T* get() const { return block_ ? &block_.read() : nullptr; }
  // The holders of the record; 0 for the empty one.
  int32_t useCount() const { return block_.useCount(); }

 private:
  Cow<T> block_;
};

}  // namespace zelkbattle
