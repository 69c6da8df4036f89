// Public: the pool behind every pooled battle class.
//
// A pool hands out raw blocks of sizeof(T), each allocated on its own, and
// takes them back after the object's destructor ran. Blocks are reused
// first in, first out: the block released longest ago is handed out first,
// new blocks only when every released one is in use again. The free list
// never shrinks while the pool lives; blocks of live objects are not the
// pool's to free. The battle thread only.
#pragma once

#include <cstdint>
#include <cstddef>
#include <deque>
#include <new>
#include <utility>

namespace zelkbattle {

template <class T>
class ObjectAllocator {
 public:
  static constexpr int32_t kGrowth = 64;

  ObjectAllocator() = default;
  ObjectAllocator(const ObjectAllocator&) = delete;
  ObjectAllocator& operator=(const ObjectAllocator&) = delete;
  ~ObjectAllocator() {
    for (T* block : free_) ::operator delete(static_cast<void*>(block));
  }

  // Fills the free list with one growth step (the factory does this for
  // every pool when it is made).
  void reserve() { grow(); }

  // A block that holds no object yet.
  T* allocate() {
    if (free_.empty()) grow();
    T* block = free_.front();
    free_.pop_front();
    return block;
  }
  // Takes back a block whose object has been destroyed.
  void deallocate(T* block) { free_.push_back(block); }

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
      free_.push_back(static_cast<T*>(::operator new(sizeof(T))));
    }
    made_ += kGrowth;
  }

  std::deque<T*> free_;
  int32_t made_ = 0;
};

}  // namespace zelkbattle
