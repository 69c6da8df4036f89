// Public: the pool behind every pooled battle class.
//
// A pool hands out raw blocks of sizeof(T), each allocated on its own, and
// takes them back after the object's destructor ran. Blocks are reused
// first in, first out: the block released longest ago is handed out first,
// new blocks only when every released one is in use again. The free list
// never shrinks while the pool lives; blocks of live objects are not the
// pool's to free. The battle thread only. Under AddressSanitizer a free
// block is poisoned until it is handed out again.
#pragma once

#include <cstdint>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "battle/asan_poison.h"

namespace zelkbattle {

template <class T>
class ObjectAllocator {
 public:
  static constexpr int32_t kGrowth = 64;

  ObjectAllocator() = default;
  ObjectAllocator(const ObjectAllocator&) = delete;
  ObjectAllocator& operator=(const ObjectAllocator&) = delete;
  ~ObjectAllocator() {
    while (!free_.empty()) {
      T* block = free_.pop();
      asanUnpoison(block, sizeof(T));
      ::operator delete(static_cast<void*>(block));
    }
  }

  // Fills the free list with one growth step (the factory does this for
  // every pool when it is made).
  void reserve() { grow(); }

  // A block that holds no object yet.
  T* allocate() {
    if (free_.empty()) grow();
    T* block = free_.pop();
    asanCheckBlockSize(block, sizeof(T));
    asanUnpoison(block, sizeof(T));
    return block;
  }
  // Takes back a block whose object has been destroyed.
  void deallocate(T* block) {
    asanPoison(block, sizeof(T));
    free_.push(block);
  }

  // Builds a T in a pool block.
  template <class... Args>
  T* create(Args&&... args) {
    T* block = allocate();
    return ::new (static_cast<void*>(block)) T(std::forward<Args>(args)...);
  }
  // Destroys the object and takes its block back; false for null.
  bool destroy(T* object) {
    if (object == nullptr) return false;
    object->~T();
    deallocate(object);
    return true;
  }

  int32_t made() const { return made_; }
  int32_t growth() const { return kGrowth; }
  size_t freeCount() const { return free_.size(); }
  // The block the next allocate hands out (null when the pool must grow).
  const T* peekFront() const { return free_.empty() ? nullptr : free_.front(); }

 private:
  void grow() {
    for (int32_t i = 0; i < kGrowth; ++i) {
      T* block = static_cast<T*>(::operator new(sizeof(T)));
      asanPoison(block, sizeof(T));
      free_.push(block);
    }
    made_ += kGrowth;
  }

  // First in, first out over a ring that only ever grows: a pool whose
  // objects are made and released at every step takes nothing from the
  // heap once it holds enough blocks (a deque would keep taking and
  // returning its chunks as the queue moves through them).
  class FreeRing {
   public:
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    T* front() const { return slots_[head_]; }
    T* pop() {
      T* block = slots_[head_];
      head_ = (head_ + 1) % slots_.size();
      --count_;
      return block;
    }
    void push(T* block) {
      if (count_ == slots_.size()) widen();
      slots_[(head_ + count_) % slots_.size()] = block;
      ++count_;
    }

   private:
    void widen() {
      std::vector<T*> wider(slots_.empty() ? kGrowth : slots_.size() * 2);
      for (size_t i = 0; i < count_; ++i) wider[i] = slots_[(head_ + i) % slots_.size()];
      slots_.swap(wider);
      head_ = 0;
    }

    std::vector<T*> slots_;
    size_t head_ = 0;
    size_t count_ = 0;
  };

  FreeRing free_;
  int32_t made_ = 0;
};

}  // namespace zelkbattle
