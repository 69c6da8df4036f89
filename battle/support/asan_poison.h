// Internal: AddressSanitizer's manual poisoning, for the recyclers.
//
// A block kept for reuse is still the recycler's heap memory, so ASan alone
// would let a stale pointer read and write it. The recyclers poison a block
// while they keep it and unpoison exactly the bytes of the object they hand
// out. Without AddressSanitizer every call here is empty.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define ZELK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELK_ASAN 1
#endif
#endif

#if defined(ZELK_ASAN)
#include <sanitizer/asan_interface.h>

#include <cstdio>
#include <cstdlib>

// The allocator queries of the sanitizer runtime (GCC ships no header).
extern "C" {
int __sanitizer_get_ownership(const volatile void* p);
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

namespace zelkbattle {

#if defined(ZELK_ASAN)
constexpr bool kAsanPoisons = true;

inline void asanPoison(const void* block, std::size_t bytes) { ASAN_POISON_MEMORY_REGION(block, bytes); }
inline void asanUnpoison(const void* block, std::size_t bytes) { ASAN_UNPOISON_MEMORY_REGION(block, bytes); }
inline bool asanIsPoisoned(const void* address) { return __asan_address_is_poisoned(address) != 0; }

// A kept block handed out for `bytes` must really be that large: a block
// taken from the heap too small for its size class would otherwise only
// fail, far away, in the build without sanitizers.
inline void asanCheckBlockSize(const void* block, std::size_t bytes) {
  if (__sanitizer_get_ownership(block) && __sanitizer_get_allocated_size(block) >= bytes) return;
  std::fprintf(stderr, "zelk recycler: block %p of %zu bytes reused for %zu bytes\n", block,
               __sanitizer_get_ownership(block) ? __sanitizer_get_allocated_size(block) : 0, bytes);
  std::abort();
}
#else
constexpr bool kAsanPoisons = false;

inline void asanPoison(const void*, std::size_t) {}
inline void asanUnpoison(const void*, std::size_t) {}
inline bool asanIsPoisoned(const void*) { return false; }
inline void asanCheckBlockSize(const void*, std::size_t) {}
#endif

}  // namespace zelkbattle
