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
// one that took it simply moves to that thread's lists. The lists are
// trivially destructible on purpose: containers owned by process-wide
// singletons are destroyed after the thread's own objects, and must still be
// able to give their blocks back. Under AddressSanitizer every block goes
// straight to the heap so that a use after free is still caught.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <new>
#include <set>
#include <type_traits>
#include <vector>

namespace zelkbattle {

// The free lists behind `StepAllocator`: blocks rounded up to 16 bytes, up to
// kLargest bytes; larger requests go to the heap unchanged.
class BlockRecycler {
 public:
  static constexpr std::size_t kGranule = 16;
  static constexpr std::size_t kLargest = 4096;
  static constexpr std::size_t kClasses = kLargest / kGranule;

  // Whether freed blocks are kept (false in sanitizer builds).
  static constexpr bool kRecycles =
#if defined(__SANITIZE_ADDRESS__)
      false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
      false;
#else
      true;
#endif
#else
      true;
#endif

  static void* take(std::size_t bytes) { return takeFrom(bytes, kRecycles); }
  static void give(void* block, std::size_t bytes) { giveTo(block, bytes, kRecycles); }

  // The same operations with recycling chosen by the caller, so that the
  // lists themselves can be tested in sanitizer builds.
  static void* takeFrom(std::size_t bytes, bool recycle) {
    if (!recycle || bytes == 0 || bytes > kLargest) return ::operator new(bytes);
    FreeBlock*& head = lists().heads[classOf(bytes)];
    if (head == nullptr) return ::operator new(roundUp(bytes));
    FreeBlock* block = head;
    head = block->next;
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
    freed->next = head;
    head = freed;
  }

  // Gives every kept block of this thread back to the heap.
  static void trim() {
    Lists& l = lists();
    for (FreeBlock*& head : l.heads) {
      while (head != nullptr) {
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
  };
  static_assert(std::is_trivially_destructible<Lists>::value,
                "the lists must outlive every container, including static ones");

  static std::size_t roundUp(std::size_t bytes) { return (bytes + kGranule - 1) / kGranule * kGranule; }
  static std::size_t classOf(std::size_t bytes) { return roundUp(bytes) / kGranule - 1; }
  static Lists& lists() {
    static thread_local Lists l{};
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
template <class T>
using StepVector = std::vector<T, StepAllocator<T>>;
template <class T>
using StepList = std::list<T, StepAllocator<T>>;

}  // namespace zelkbattle
