// What a seeded fuzz test takes from the environment: the seed to replay,
// the set of seeds of a test that runs several, and the iterations.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/fuzz.h"

namespace {

TEST(FuzzEnvironmentTest, TheSeedsAndIterationsComeFromTheEnvironmentOrTheTestsDefaults) {
  struct Case {
    const char* seed;        // ZELK_FUZZ_SEED, null: unset
    const char* seeds;       // ZELK_FUZZ_SEEDS
    const char* iterations;  // ZELK_FUZZ_ITERATIONS
    uint32_t one;            // fuzzSeed(77)
    std::vector<uint32_t> set;  // fuzzSeeds(3)
    int runs;                // fuzzIterations(500)
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, 77, {1, 2, 3}, 500},
      {"9", nullptr, nullptr, 9, {9}, 500},
      {"9", "5", "40", 9, {9}, 40},  // a replay runs the one seed
      {"0", nullptr, nullptr, 0, {0}, 500},
      {"4294967295", nullptr, nullptr, 4294967295u, {4294967295u}, 500},
      {nullptr, "5", nullptr, 77, {1, 2, 3, 4, 5}, 500},
      {nullptr, "0", "0", 77, {}, 0},
  };
  const auto set = [](const char* name, const char* value) {
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.seed ? c.seed : "-") + " / " + (c.seeds ? c.seeds : "-") + " / " +
                 (c.iterations ? c.iterations : "-"));
    set("ZELK_FUZZ_SEED", c.seed);
    set("ZELK_FUZZ_SEEDS", c.seeds);
    set("ZELK_FUZZ_ITERATIONS", c.iterations);
    EXPECT_EQ(zelktest::fuzzSeed(77), c.one);
    EXPECT_EQ(zelktest::fuzzSeeds(3), c.set);
    EXPECT_EQ(zelktest::fuzzIterations(500), c.runs);
  }
  for (const char* name : {"ZELK_FUZZ_SEED", "ZELK_FUZZ_SEEDS", "ZELK_FUZZ_ITERATIONS"}) unsetenv(name);
}

}  // namespace
