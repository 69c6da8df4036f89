// Public: the pool behind every pooled battle class.
//
// A pool hands out raw blocks of sizeof(T), each allocated on its own, and
// takes them back after the object's destructor ran. Blocks are reused
// first in, first out: the block released longest ago is handed out first,
// new blocks only when every released one is in use again. The free list
// never shrinks while the pool lives; blocks of live objects are not the
// pool's to free. The battle thread only. Under AddressSanitizer a free
// block's object is poisoned until it is handed out again.
//
// Each block carries a generation word in front of the object, bumped every
// time the pool takes the block back: whoever kept a pointer (the script
// bindings) can tell that the object it names is gone, even once the block
// holds a new object. The word is never poisoned: it is read after release.
//
// An object can also be retired without leaving its block (`retire`): its
// word moves on and, under AddressSanitizer, the object is poisoned until
// `reviveRetired` makes it readable again for the one that writes it over
// or destroys it. LeakSanitizer does not read poisoned memory, so what only
// retired objects point to is reported as leaked by a process that ends
// with their battle driver never released.
#pragma once

#include <cstdint>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "battle/support/asan_poison.h"

namespace zelkbattle {

// The generation word's room in front of every pool object, keeping the
// object at the allocator's alignment.
constexpr size_t kPoolBlockHeader = alignof(std::max_align_t);

// Makes a retired pool object (ObjectAllocator::retire) readable again,
// whatever its class: its block's size is the sanitizer's. Anything that is
// not the object of a pool block is left as it is, and so is everything
// without AddressSanitizer.
inline void reviveRetired(const void* object) {
#if defined(ZELK_ASAN)
  if (object == nullptr) return;
  const auto* raw = static_cast<const unsigned char*>(object) - kPoolBlockHeader;
  if (__sanitizer_get_ownership(raw) == 0) return;
  asanUnpoison(object, __sanitizer_get_allocated_size(raw) - kPoolBlockHeader);
#else
  (void)object;
#endif
}

template <class T>
class ObjectAllocator {
 public:
  static constexpr int32_t kGrowth = 64;
  static_assert((kGrowth & (kGrowth - 1)) == 0, "the free ring's width stays a power of two");

  ObjectAllocator() = default;
  ObjectAllocator(const ObjectAllocator&) = delete;
  ObjectAllocator& operator=(const ObjectAllocator&) = delete;
  ~ObjectAllocator() {
    while (!free_.empty()) {
      T* block = free_.pop();
      asanUnpoison(block, sizeof(T));
      ::operator delete(static_cast<void*>(reinterpret_cast<unsigned char*>(block) - kHeader));
    }
  }

  // The generation word of the block that holds `object` (a pool object).
  static const uint32_t* generationWord(const T* object) {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const unsigned char*>(object) - kHeader);
  }

  // Fills the free list with one growth step (the factory does this for
  // every pool when it is made).
  void reserve() { grow(); }

  // A block that holds no object yet.
  T* allocate() {
    if (free_.empty()) grow();
    T* block = free_.pop();
    asanCheckBlockSize(reinterpret_cast<unsigned char*>(block) - kHeader, kHeader + sizeof(T));
    asanUnpoison(block, sizeof(T));
    return block;
  }
  // Takes back a block whose object has been destroyed.
  void deallocate(T* block) {
    ++*const_cast<uint32_t*>(generationWord(block));
    asanPoison(block, sizeof(T));
    free_.push(block);
  }

  // Moves the block's generation word on, as a release does, while the
  // block stays in use: the object is about to be rewritten in place as a
  // new one, and whoever kept a pointer to the old one must see it gone.
  // Poisoned until reviveRetired: nothing is to read a retired object but
  // what writes it over or destroys it.
  static void retire(T* object) {
    ++*const_cast<uint32_t*>(generationWord(object));
    asanPoison(object, sizeof(T));
  }

  // Builds a T in a pool block.
  template <class... Args>
  T* create(Args&&... args) {
    T* block = allocate();
    return ::new (static_cast<void*>(block)) T(std::forward<Args>(args)...);
  }
  // Destroys the object and takes its block back; false for null. A pool
  // makes objects of exactly T, so the destructor is called without the
  // virtual dispatch.
  bool destroy(T* object) {
    if (object == nullptr) return false;
    object->T::~T();
    deallocate(object);
    return true;
  }

  int32_t made() const { return made_; }
  int32_t growth() const { return kGrowth; }
  size_t freeCount() const { return free_.size(); }
  // The block the next allocate hands out (null when the pool must grow).
  const T* peekFront() const { return free_.empty() ? nullptr : free_.front(); }

 private:
  static constexpr size_t kHeader = kPoolBlockHeader;
  static_assert(alignof(T) <= kHeader, "a pooled class is aligned beyond the block header");

  void grow() {
    for (int32_t i = 0; i < kGrowth; ++i) {
      auto* raw = static_cast<unsigned char*>(::operator new(kHeader + sizeof(T)));
      ::new (static_cast<void*>(raw)) uint32_t(0);
      T* block = reinterpret_cast<T*>(raw + kHeader);
      asanPoison(block, sizeof(T));
      free_.push(block);
    }
    made_ += kGrowth;
  }

  // First in, first out over a ring that only ever grows, a power of two
  // wide (an index wraps with a mask, not a division): a pool whose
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
      head_ = at(1);
      --count_;
      return block;
    }
    void push(T* block) {
      if (count_ == slots_.size()) widen();
      slots_[at(count_)] = block;
      ++count_;
    }

   private:
    // The slot i places after the head.
    size_t at(size_t i) const { return (head_ + i) & (slots_.size() - 1); }
    void widen() {
      std::vector<T*> wider(slots_.empty() ? kGrowth : slots_.size() * 2);
      for (size_t i = 0; i < count_; ++i) wider[i] = slots_[at(i)];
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
