// Public: the allocator of the containers that a world state copies with
// every step.
//
// History mode clones the whole world once per 50 ms step and frees the
// state that falls out of the history, so the same node and array sizes are
// asked for again and again. `StepAllocator` keeps the freed blocks in
// per-size free lists and hands them out again: once the history is full,
// a step takes nothing from the heap for these containers.
//
// Blocks are recycled per thread; a block freed on another thread than the
// one that took it simply moves to that thread's lists. Each thread's lists
// are made once and never destroyed, on purpose: containers owned by
// process-wide singletons are destroyed after the thread's own objects, and
// must still be able to give their blocks back. Every thread's lists hang
// from one process-wide chain, so the kept blocks stay reachable (a leak
// checker does not see them as lost). Under AddressSanitizer the lists run as
// they ship, with every kept block poisoned (all but its link to the next
// kept block) until it is handed out again, and only the bytes asked for
// unpoisoned then: a use after recycling, or a read past the size asked for,
// is reported like a use of freed heap memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <new>
#include <set>
#include <type_traits>
#include <vector>

#include "battle/support/asan_poison.h"
#include "battle/support/flat_map.h"

namespace zelkbattle {

// The free lists behind `StepAllocator`: blocks rounded up to 16 bytes, up to
// kLargest bytes; larger requests go to the heap unchanged. A sorted table
// is one block of all its entries (the position table of a State holds one
// per entity), hence room for a few thousand small entries.
class BlockRecycler {
 public:
  static constexpr std::size_t kGranule = 16;
  static constexpr std::size_t kLargest = 16384;
  static constexpr std::size_t kClasses = kLargest / kGranule;

  // Whether freed blocks are kept.
  static constexpr bool kRecycles = true;

  static void* take(std::size_t bytes) { return takeFrom(bytes, kRecycles); }
  static void give(void* block, std::size_t bytes) { giveTo(block, bytes, kRecycles); }

  // The same operations with recycling chosen by the caller, so that the
  // lists themselves can be tested in sanitizer builds.
  static void* takeFrom(std::size_t bytes, bool recycle) {
    if (!recycle || bytes == 0 || bytes > kLargest) return ::operator new(bytes);
    FreeBlock*& head = lists().heads[classOf(bytes)];
    if (head == nullptr) return ::operator new(roundUp(bytes));
    FreeBlock* block = head;
    asanCheckBlockSize(block, roundUp(bytes));
    head = block->next;
    asanPoison(block, roundUp(bytes));
    asanUnpoison(block, bytes);
    return block;
  }
  static void giveTo(void* block, std::size_t bytes, bool recycle) {
    if (block == nullptr) return;
    if (!recycle || bytes == 0 || bytes > kLargest) {
      ::operator delete(block);
      return;
    }
    FreeBlock*& head = lists().heads[classOf(bytes)];
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    // The link stays readable: a leak checker skips poisoned words, and
    // would take every block behind it for lost. A stale write over the
    // link breaks the chain, which the size check of the next take reports.
    asanUnpoison(freed, sizeof(FreeBlock));
    freed->next = head;
    asanPoison(static_cast<char*>(block) + sizeof(FreeBlock), roundUp(bytes) - sizeof(FreeBlock));
    head = freed;
  }

  // Gives every kept block of this thread back to the heap.
  static void trim() {
    Lists& l = lists();
    for (std::size_t c = 0; c < kClasses; ++c) {
      FreeBlock*& head = l.heads[c];
      while (head != nullptr) {
        asanUnpoison(head, (c + 1) * kGranule);
        FreeBlock* next = head->next;
        ::operator delete(static_cast<void*>(head));
        head = next;
      }
    }
  }

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  struct Lists {
    FreeBlock* heads[kClasses];
    Lists* nextThread;
  };

  static std::size_t roundUp(std::size_t bytes) { return (bytes + kGranule - 1) / kGranule * kGranule; }
  static std::size_t classOf(std::size_t bytes) { return roundUp(bytes) / kGranule - 1; }
  static Lists& lists() {
    static thread_local Lists* l = made();
    return *l;
  }
  static Lists* made() {
    static std::atomic<Lists*> chain{nullptr};
    static_assert(std::is_trivially_destructible<std::atomic<Lists*>>::value,
                  "the chain must outlive every container, including static ones");
    Lists* l = new Lists{};
    l->nextThread = chain.load(std::memory_order_relaxed);
    while (!chain.compare_exchange_weak(l->nextThread, l, std::memory_order_release, std::memory_order_relaxed)) {
    }
    return l;
  }
};

template <class T>
struct StepAllocator {
  using value_type = T;

  StepAllocator() noexcept = default;
  template <class U>
  StepAllocator(const StepAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= BlockRecycler::kGranule, "over-aligned types take another allocator");
    return static_cast<T*>(BlockRecycler::take(n * sizeof(T)));
  }
  void deallocate(T* block, std::size_t n) noexcept { BlockRecycler::give(block, n * sizeof(T)); }

  template <class U>
  bool operator==(const StepAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const StepAllocator<U>&) const noexcept {
    return false;
  }
};

// The containers of world states and entities. They order and compare like
// their std counterparts; only where their memory comes from differs.
template <class K, class V, class Less = std::less<K>>
using StepMap = std::map<K, V, Less, StepAllocator<std::pair<const K, V>>>;
template <class K, class Less = std::less<K>>
using StepSet = std::set<K, Less, StepAllocator<K>>;
// A vector in every respect, but for its copy: the lists an entity carries
// are empty at most steps, and an empty one is copied without the library
// call (a block move of zero bytes) that the vector's own copy makes.
template <class T>
class StepVector : public std::vector<T, StepAllocator<T>> {
  using Base = std::vector<T, StepAllocator<T>>;

 public:
  using Base::Base;
  StepVector() = default;
  StepVector(const Base& other) : Base(other.empty() ? Base() : Base(other)) {}
  StepVector(Base&& other) noexcept : Base(std::move(other)) {}
  StepVector(const StepVector& other) : Base() {
    if (!other.empty()) Base::operator=(other);
  }
  StepVector(StepVector&& other) noexcept = default;
  StepVector& operator=(const StepVector& other) {
    assignArray<T, StepAllocator<T>>(*this, other);
    return *this;
  }
  StepVector& operator=(StepVector&& other) noexcept = default;
  StepVector& operator=(std::initializer_list<T> items) {
    Base::operator=(items);
    return *this;
  }
};
template <class T>
using StepList = std::list<T, StepAllocator<T>>;
// The small tables every entity copies at every step: one sorted block
// each (see battle/support/flat_map.h for how it differs from a std::map).
template <class K, class V, class Less = std::less<K>>
using StepFlatMap = FlatMap<K, V, Less, StepAllocator<std::pair<K, V>>>;

}  // namespace zelkbattle
