// Public: `CountTable`, the reference counts of the shared blocks, kept
// together instead of inside each block.
//
// A State's copy counts one more holder of every block its entities share
// (a buff's caster snapshot, a unit's description record) and the State's
// release one less. With the count inside the block, each of those touches
// a line of a large block that nothing else in the copy reads, and with a
// few hundred blocks those lines have left the cache by the next step.
// Here the counts of one thread's blocks lie side by side, eight to a line,
// and stay cached.
//
// A slot is taken with its count at 1 and given back at 0. Slots are kept
// per thread in chunks that are made once and never freed, like the step
// allocator's lists: a slot given back on another thread joins that
// thread's free slots, and the memory stays valid. Freed slots are reused
// last in, first out, so the counts in use stay packed. A free slot holds
// the link to the next free one, which keeps every chunk reachable for a
// leak checker (a free slot is therefore not poisoned).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace zelkbattle {

class CountTable {
 public:
  using Count = int64_t;
  // Slots made at a time when none is free.
  static constexpr std::size_t kChunk = 512;

  // A slot holding 1.
  static Count* take() {
    Slots& s = slots();
    if (s.free == nullptr) grow(s);
    Slot* slot = s.free;
    s.free = slot->next;
    slot->count = 1;
    return &slot->count;
  }
  // Gives back a slot that no holder counts any more.
  static void give(Count* count) {
    Slots& s = slots();
    Slot* slot = reinterpret_cast<Slot*>(count);
    slot->next = s.free;
    s.free = slot;
  }

 private:
  union Slot {
    Count count;
    Slot* next;
  };
  static_assert(sizeof(Slot) == sizeof(Count), "a slot is one count wide");
  struct Slots {
    Slot* free = nullptr;
    Slots* chained = nullptr;
  };

  static Slots& slots() {
    static thread_local Slots* s = made();
    return *s;
  }
  // Made once per thread and never destroyed: blocks held by process-wide
  // objects give their counts back after the thread's own objects are gone.
  // Every thread's slots hang from one process-wide chain, so the free ones
  // stay reachable after their thread ended.
  static Slots* made() {
    static std::atomic<Slots*> chain{nullptr};
    auto* s = new Slots();
    s->chained = chain.load(std::memory_order_relaxed);
    while (!chain.compare_exchange_weak(s->chained, s, std::memory_order_release, std::memory_order_relaxed)) {
    }
    return s;
  }
  static void grow(Slots& s) {
    // Never freed: a slot may be given back long after, from any thread.
    auto* chunk = static_cast<Slot*>(::operator new(kChunk * sizeof(Slot)));
    for (std::size_t i = kChunk; i-- > 0;) {
      chunk[i].next = s.free;
      s.free = &chunk[i];
    }
  }
};

}  // namespace zelkbattle
