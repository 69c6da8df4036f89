// The battle generator against the published MT19937 and its reductions.
#include "battle/support/random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace zelkbattle {
namespace {

TEST(RandomTest, DefaultSeedGivesThePublishedSequence) {
  Random r;
  const uint32_t published[] = {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u};
  for (uint32_t v : published) EXPECT_EQ(r.rand(), v);

  Random full;
  std::mt19937 oracle;  // default seed 5489
  uint32_t last = 0;
  for (int i = 0; i < 10000; ++i) {
    last = full.rand();
    ASSERT_EQ(last, static_cast<uint32_t>(oracle())) << "draw " << i;
  }
  EXPECT_EQ(last, 4123659995u);  // the reference generator's check value
}

TEST(RandomTest, SeedsMatchTheReferenceEngine) {
  for (uint32_t seed : {0u, 1u, 123u, 5489u, 0x80000000u, 0xFFFFFFFFu}) {
    Random r;
    r.setSeed(seed);
    EXPECT_EQ(r.getSeed(), seed);
    std::mt19937 oracle(seed);
    for (int i = 0; i < 1500; ++i) {  // past two regenerations of the vector
      ASSERT_EQ(r.rand(), static_cast<uint32_t>(oracle())) << "seed " << seed << " draw " << i;
    }
  }
}

TEST(RandomTest, SeedsUseTheLow32Bits) {
  Random wide;
  wide.setSeed(0x100000007ul);
  Random narrow;
  narrow.setSeed(7);
  EXPECT_EQ(wide.getSeed(), 7u);
  EXPECT_EQ(wide.rand(), narrow.rand());
}

TEST(RandomTest, RangeReductionsAreThePlainRemainder) {
  Random a;
  const int expected100[] = {13, 3, 35, 86, 5};
  for (int v : expected100) EXPECT_EQ(a.rand(1, 100), v);

  Random b;
  const int expected10k[] = {1613, 9303, 6735, 4586, 4205};
  for (int v : expected10k) EXPECT_EQ(b.rand(1, 10000), v);

  // The same reductions over a long run, against the oracle.
  Random c;
  std::mt19937 oracle;
  for (int i = 0; i < 2000; ++i) {
    const uint32_t raw = static_cast<uint32_t>(oracle());
    switch (i % 4) {
      case 0: ASSERT_EQ(c.rand(1, 100), static_cast<int>(raw % 100u) + 1); break;
      case 1: ASSERT_EQ(c.rand(1, 10000), static_cast<int>(raw % 10000u) + 1); break;
      case 2: ASSERT_EQ(c.rand(7), static_cast<int>(raw % 7u)); break;
      default: ASSERT_EQ(c.rand(-50, 50), -50 + static_cast<int>(raw % 101u)); break;
    }
  }
}

// Each case: the call, then how many draws it must take.
TEST(RandomTest, DrawCountsAndEdgeResults) {
  struct Case {
    const char* what;
    int (*call)(Random&);
    int draws;
    int minResult;
    int maxResult;
  };
  const Case cases[] = {
      {"roll100(0)", [](Random& r) { return int(r.roll100(0)); }, 0, 0, 0},
      {"roll100(-5)", [](Random& r) { return int(r.roll100(-5)); }, 0, 0, 0},
      {"roll100(100)", [](Random& r) { return int(r.roll100(100)); }, 1, 1, 1},
      {"roll10K(0)", [](Random& r) { return int(r.roll10K(0)); }, 0, 0, 0},
      {"roll10K(10000)", [](Random& r) { return int(r.roll10K(10000)); }, 1, 1, 1},
      {"roll10K(1000000)", [](Random& r) { return int(r.roll10K(1000000)); }, 1, 1, 1},
      {"rand(1)", [](Random& r) { return r.rand(1); }, 1, 0, 0},
      {"rand(0)", [](Random& r) { return r.rand(0); }, 1, 0, 0},
      {"rand(4,4)", [](Random& r) { return r.rand(4, 4); }, 1, 4, 4},
      {"rand(5,3)", [](Random& r) { return r.rand(5, 3); }, 1, 5, 7},
  };
  for (const Case& c : cases) {
    for (uint32_t seed : {1u, 2u, 3u, 99u, 5489u}) {
      Random r;
      r.setSeed(seed);
      Random reference = r;
      const int result = c.call(r);
      EXPECT_GE(result, c.minResult) << c.what << " seed " << seed;
      EXPECT_LE(result, c.maxResult) << c.what << " seed " << seed;
      for (int i = 0; i < c.draws; ++i) reference.rand();
      EXPECT_EQ(r.rand(), reference.rand()) << c.what << " must take " << c.draws << " draw(s)";
    }
  }
}

TEST(RandomTest, WideRangesWrapInThirtyTwoBits) {
  // b - a and its absolute value wrap as 32-bit ints, as on the server: the
  // full range reads as a difference of -1 (a span of 2), |INT_MIN| stays
  // 2^31, and a span over 2^31 folds back below it.
  struct Case {
    int a, b;
    uint32_t span;
  };
  const Case cases[] = {
      {INT32_MIN, INT32_MAX, 2u},                 // b - a = -1
      {INT32_MAX, INT32_MIN, 2u},                 // b - a = 1; the sum wraps to INT_MIN
      {0, INT32_MIN, 0x80000001u},                // |INT_MIN| = INT_MIN, read unsigned
      {-2000000000, 2000000000, 294967297u},      // 4e9 wraps to -294967296
      {-1, INT32_MAX, 0x80000001u},               // 2^31 wraps to INT_MIN, whose magnitude stays 2^31
      {-1000000000, 1000000000, 2000000001u},     // fits: the plain span
  };
  for (const Case& c : cases) {
    for (uint32_t seed : {5489u, 7u, 123456u}) {
      Random r;
      r.setSeed(seed);
      std::mt19937 oracle(seed);
      const uint32_t raw = static_cast<uint32_t>(oracle());
      EXPECT_EQ(r.rand(c.a, c.b), static_cast<int>(static_cast<uint32_t>(c.a) + raw % c.span))
          << c.a << ".." << c.b << " seed " << seed;
      EXPECT_EQ(r.rand(), static_cast<uint32_t>(oracle())) << "one draw only";
    }
  }
}

TEST(RandomTest, CopiesContinueTheSameSequenceIndependently) {
  Random source;
  source.setSeed(42);
  for (int i = 0; i < 700; ++i) source.rand();  // the copy lands mid-vector
  Random copy = source;
  Random bytes;
  std::memcpy(static_cast<void*>(&bytes), &source, sizeof(Random));
  for (int i = 0; i < 1000; ++i) {
    const uint32_t expected = source.rand();
    ASSERT_EQ(copy.rand(), expected);
    ASSERT_EQ(bytes.rand(), expected);
  }
  // Drawing from the copy leaves the source alone.
  Random again = source;
  copy.rand();
  EXPECT_EQ(source.rand(), again.rand());

  Random restarted;
  restarted.setSeed(42);
  Random fresh;
  fresh.setSeed(42);
  restarted.rand();
  restarted.setSeed(42);
  EXPECT_EQ(restarted.rand(), fresh.rand());
}

}  // namespace
}  // namespace zelkbattle
