/*
 * Replaces the global operator new and delete with malloc and free, adding one to a shared atomic
 * counter for each allocation. The array forms go through the single form, so an allocation counts
 * once.
 */
#include "bench/support/alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<uint64_t> g_allocations{0};
}

namespace zelkbench {
uint64_t allocationCount() { return g_allocations.load(std::memory_order_relaxed); }
}  // namespace zelkbench

// GCC cannot see that the replacements below are matched.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  // Relaxed order suffices: only the number matters.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would throw here.
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
