// Public: the battle's deterministic generator, a 32-bit Mersenne Twister
// (MT19937) carried by value inside every world state.
//
// Rolls back with its state: a State copies the whole generator (626 words,
// nothing on the heap) when it builds the next step, so a discarded State
// takes its draws with it. The number of draws each operation takes and the
// way it reduces a draw are part of the contract with the server: change
// neither.
#pragma once

#include <cstdint>
#include <type_traits>

namespace zelkbattle {

class Random {
 public:
  static constexpr uint32_t kStateWords = 624;
  static constexpr uint32_t kDefaultSeed = 5489u;

  // Seeded with 5489; the stored seed stays 0 until setSeed.
  Random() { initWords(kDefaultSeed); }

  // Only the low 32 bits of the seed are used, as the server does.
  void setSeed(unsigned long seed) {
    seed_ = static_cast<uint32_t>(seed);
    initWords(seed_);
  }
  uint32_t getSeed() const { return seed_; }

  // The next raw output.
  uint32_t rand() {
    if (index_ >= kStateWords) regenerate();
    uint32_t y = words_[index_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
  }

  // One draw reduced by a plain remainder (no rejection), n taken as
  // unsigned. n == 0 would divide by zero: it still takes its draw and
  // yields 0, so the draw count stays what the server counts.
  int rand(int n) {
    const uint32_t draw = rand();
    const uint32_t m = static_cast<uint32_t>(n);
    if (m == 0) return 0;
    return static_cast<int>(draw % m);
  }

  // a + rand(|b - a| + 1); bounds are not swapped, so b < a yields
  // a .. 2a - b. The difference, its absolute value and the sum wrap in 32
  // bits as the server's int arithmetic does (the full int range reads as a
  // difference of -1, so a span of 2); they are taken unsigned so the wrap
  // is defined. |INT_MIN| stays 2^31, so the span is never 0.
  int rand(int a, int b) {
    const uint32_t diff = static_cast<uint32_t>(b) - static_cast<uint32_t>(a);
    const uint32_t magnitude = (diff & 0x80000000u) ? 0u - diff : diff;
    return static_cast<int>(static_cast<uint32_t>(a) + rand() % (magnitude + 1u));
  }

  // A chance of p in 100; p <= 0 takes no draw.
  bool roll100(int p) { return p > 0 && rand(1, 100) <= p; }
  // A chance of p in 10000; p <= 0 takes no draw.
  bool roll10K(int p) { return p > 0 && rand(1, 10000) <= p; }

 private:
  void initWords(uint32_t seed) {
    words_[0] = seed;
    for (uint32_t i = 1; i < kStateWords; ++i) {
      words_[i] = 1812433253u * (words_[i - 1] ^ (words_[i - 1] >> 30)) + i;
    }
    index_ = kStateWords;
  }

  void regenerate() {
    for (uint32_t k = 0; k < kStateWords; ++k) {
      const uint32_t y = (words_[k] & 0x80000000u) | (words_[(k + 1) % kStateWords] & 0x7FFFFFFFu);
      words_[k] = words_[(k + 397) % kStateWords] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    }
    index_ = 0;
  }

  uint32_t words_[kStateWords];
  uint32_t index_ = kStateWords;
  uint32_t seed_ = 0;
};

static_assert(std::is_trivially_copyable<Random>::value, "a State copies its generator bytewise");
static_assert(sizeof(Random) == 626 * sizeof(uint32_t), "626 words, nothing else");

}  // namespace zelkbattle
