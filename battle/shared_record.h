// Internal: a read-only record shared by every step's copy of one entity.
//
// A unit's description record is made once and then shared by each copy of
// the unit that a step clones, so its count goes up and down once per unit
// per step. A battle runs on one thread and no record is shared between
// battles, so the count is a plain integer instead of the atomic one of
// std::shared_ptr, whose locked increments showed in the history step.
#pragma once

#include <cstdint>
#include <utility>

namespace zelkbattle {

template <class T>
class SharedRecord {
 public:
  SharedRecord() = default;
  static SharedRecord make(const T& value) {
    SharedRecord r;
    r.block_ = new Block{value, 1};
    return r;
  }
  SharedRecord(const SharedRecord& other) : block_(other.block_) {
    if (block_ != nullptr) ++block_->refs;
  }
  SharedRecord(SharedRecord&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  // By value: copy and move assignment in one, safe on self-assignment.
  SharedRecord& operator=(SharedRecord other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~SharedRecord() {
    if (block_ != nullptr && --block_->refs == 0) delete block_;
  }

  explicit operator bool() const { return block_ != nullptr; }
  const T& operator*() const { return block_->value; }
  const T* get() const { return block_ != nullptr ? &block_->value : nullptr; }
  // The holders of the record; 0 for the empty one.
  int32_t useCount() const { return block_ != nullptr ? block_->refs : 0; }

 private:
  struct Block {
    T value;
    int32_t refs;
  };
  Block* block_ = nullptr;
};

}  // namespace zelkbattle
