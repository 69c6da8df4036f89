// Public: `Cow`, a value shared by the copies of a State until one writes.
//
// Large blocks that rarely change after creation (a buff's caster snapshot,
// a damage request's snapshot of its caster) are copied into every State a
// step makes. Held in a `Cow` they are shared instead: copying the holder
// counts a reference, and the first `write()` through a holder that shares
// its block copies the block for that holder alone, so the other States
// keep what they saw. A battle runs on one thread and no block is shared
// between battles, so the count is a plain integer.
//
//   Cow<Property> snap(unitProps);   // one block
//   Cow<Property> next = snap;       // shared, nothing copied
//   next.write().setCurHp(1);        // next copies, snap unchanged
//   snap.read().curHp();             // reads never copy
#pragma once

#include <cstdint>
#include <utility>

#include "battle/support/step_allocator.h"

namespace zelkbattle {

template <class T>
class Cow {
 public:
  // Empty: reads see a default T.
  Cow() = default;
  explicit Cow(const T& value) : block_(new Block{value, 1}) {}
  Cow(const Cow& other) : block_(other.block_) {
    if (block_ != nullptr) ++block_->refs;
  }
  Cow(Cow&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  // By value: copy and move assignment in one, safe on self-assignment.
  Cow& operator=(Cow other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  Cow& operator=(const T& value) {
    if (block_ != nullptr && block_->refs == 1) {
      block_->value = value;
    } else {
      *this = Cow(value);
    }
    return *this;
  }
  ~Cow() { drop(); }

  const T& read() const { return block_ != nullptr ? block_->value : empty(); }
  const T& operator*() const { return read(); }
  const T* operator->() const { return &read(); }
  // The holder's own block, copied first when it is shared (or made when
  // empty). The reference stays valid until the holder is copied, assigned
  // or destroyed.
  T& write() {
    if (block_ == nullptr) {
      block_ = new Block{T(), 1};
    } else if (block_->refs > 1) {
      Block* own = new Block{block_->value, 1};
      --block_->refs;
      block_ = own;
    }
    return block_->value;
  }

  explicit operator bool() const { return block_ != nullptr; }
  // Holders of this block; 0 when empty.
  int32_t useCount() const { return block_ != nullptr ? block_->refs : 0; }
  bool sharesWith(const Cow& other) const { return block_ != nullptr && block_ == other.block_; }

 private:
  struct Block {
    T value;
    int32_t refs;
    // A damage request's snapshot is made and dropped within a step: the
    // blocks are recycled memory.
    static void* operator new(std::size_t bytes) { return BlockRecycler::take(bytes); }
    static void operator delete(void* block, std::size_t bytes) noexcept { BlockRecycler::give(block, bytes); }
  };
  static const T& empty() {
    static const T value{};
    return value;
  }
  void drop() {
    if (block_ != nullptr && --block_->refs == 0) delete block_;
    block_ = nullptr;
  }

  Block* block_ = nullptr;
};

}  // namespace zelkbattle
