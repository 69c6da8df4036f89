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

TEST(RandomTest, WideRangesSpanInSixtyFourBits) {
  // |b - a| + 1 does not fit a 32-bit int here; taken in 64 bits the span
  // of the full range is 2^32, so every draw is a value of it (a 32-bit
  // wrap-around would read the difference as -1 and reduce by 2).
  Random r;
  std::mt19937 oracle;
  const uint32_t raw = static_cast<uint32_t>(oracle());
  const int v = r.rand(INT32_MIN, INT32_MAX);
  EXPECT_EQ(v, static_cast<int>(static_cast<uint32_t>(INT32_MIN) + raw));

  Random s;
  const uint32_t raw2 = static_cast<uint32_t>(std::mt19937()());
  // b - a = -2^31: the span is 2^31 + 1.
  EXPECT_EQ(s.rand(0, INT32_MIN), static_cast<int>(raw2 % 0x80000001u));

  // -2e9 .. 2e9 spans 4e9 + 1 values; the sum wraps back into the range.
  Random t;
  const uint32_t raw3 = static_cast<uint32_t>(std::mt19937()());
  const int w = t.rand(-2000000000, 2000000000);
  EXPECT_EQ(w, static_cast<int>(static_cast<uint32_t>(-2000000000) +
                                static_cast<uint32_t>(raw3 % 4000000001u)));
  EXPECT_GE(w, -2000000000);
  EXPECT_LE(w, 2000000000);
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
