// Test support: seeded mutation of reader inputs, under a watchdog.
//
// A fuzz case takes a corpus (shipped fixtures and hostile generators),
// mutates it for a bounded number of iterations from one seed, and hands
// each input to the reader. The seed and iteration of a failure are
// printed: by the test's trace for a failed expectation, by the sanitizers'
// death callback for a crash or undefined behaviour, and by the watchdog
// when one input takes longer than its time bound or the process grows past
// its memory bound (the watchdog then aborts: a hang must not hang CI).
//
// ZELK_FUZZ_SEED and ZELK_FUZZ_ITERATIONS in the environment replay a seed
// or run longer; a test that runs a set of seeds takes ZELK_FUZZ_SEED as
// the one seed to run and ZELK_FUZZ_SEEDS as the size of the set.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

// The header is there in every build, the callback only with a sanitizer's
// run-time linked in (the test build's address sanitizer).
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define ZELK_FUZZ_DEATH_CALLBACK 1
#endif

namespace zelktest {

using Bytes = std::vector<unsigned char>;

inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

inline uint32_t fuzzSeed(uint32_t fallback) {
  const char* s = std::getenv("ZELK_FUZZ_SEED");
  return s != nullptr ? static_cast<uint32_t>(std::strtoul(s, nullptr, 10)) : fallback;
}

// The seeds of a test that runs a set of them: ZELK_FUZZ_SEED alone when it
// is set, else 1 to ZELK_FUZZ_SEEDS, else 1 to defaultCount.
inline std::vector<uint32_t> fuzzSeeds(int defaultCount) {
  if (std::getenv("ZELK_FUZZ_SEED") != nullptr) return {fuzzSeed(0)};
  const char* many = std::getenv("ZELK_FUZZ_SEEDS");
  const int count = many != nullptr ? std::atoi(many) : defaultCount;
  std::vector<uint32_t> seeds;
  for (int s = 1; s <= count; ++s) seeds.push_back(static_cast<uint32_t>(s));
  return seeds;
}

inline int fuzzIterations(int fallback) {
  const char* s = std::getenv("ZELK_FUZZ_ITERATIONS");
  return s != nullptr ? std::atoi(s) : fallback;
}

// One mutation of the input: bytes changed, cut, repeated, inserted or
// set to the ends of their range (where counts and sizes live).
inline Bytes mutate(const Bytes& in, std::mt19937& rng) {
  Bytes b = in;
  const int steps = 1 + static_cast<int>(rng() % 4);
  for (int s = 0; s < steps; ++s) {
    const size_t n = b.size();
    const size_t at = n == 0 ? 0 : rng() % n;
    switch (rng() % 7) {
      case 0:
        if (n != 0) b[at] = static_cast<unsigned char>(rng());
        break;
      case 1:
        if (n != 0) b[at] ^= static_cast<unsigned char>(1u << (rng() % 8));
        break;
      case 2:
        if (n != 0) b[at] = (rng() & 1) != 0 ? 0xff : 0x00;
        break;
      case 3:
        b.resize(at);  // truncated
        break;
      case 4: {  // a range repeated in place
        if (n == 0) break;
        const size_t len = 1 + rng() % std::min<size_t>(64, n - at);
        const Bytes piece(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + len));
        const int times = 1 + static_cast<int>(rng() % 8);
        for (int t = 0; t < times; ++t) b.insert(b.begin() + static_cast<long>(at), piece.begin(), piece.end());
        break;
      }
      case 5:
        b.insert(b.begin() + static_cast<long>(at), static_cast<unsigned char>(rng()));
        break;
      default:
        if (n > 1) b.erase(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(std::min(n, at + 1 + rng() % 16)));
        break;
    }
  }
  return b;
}

// The watchdog of one fuzz case.
class FuzzGuard {
 public:
  FuzzGuard(const char* name, uint32_t seed, int64_t maxRssBytes = int64_t(1536) << 20, int maxSecondsPerInput = 30)
      : maxRss_(maxRssBytes), maxSeconds_(maxSecondsPerInput) {
    std::snprintf(current(), kLabel, "%s seed %u", name, seed);
#ifdef ZELK_FUZZ_DEATH_CALLBACK
    __sanitizer_set_death_callback(&FuzzGuard::onDeath);
#endif
    watchdog_ = std::thread([this] { watch(); });
  }
  ~FuzzGuard() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    watchdog_.join();
#ifdef ZELK_FUZZ_DEATH_CALLBACK
    __sanitizer_set_death_callback(nullptr);
#endif
  }
  FuzzGuard(const FuzzGuard&) = delete;
  FuzzGuard& operator=(const FuzzGuard&) = delete;

  // Marks the start of one input; the text goes with every failure report.
  void input(int iteration) {
    char* label = current();
    const char* iter = std::strstr(label, " iteration ");
    const size_t keep = iter != nullptr ? static_cast<size_t>(iter - label) : std::strlen(label);
    std::snprintf(label + keep, kLabel - keep, " iteration %d", iteration);
    started_.store(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  static const char* label() { return current(); }

 private:
  static constexpr size_t kLabel = 160;
  static char* current() {
    static char text[kLabel] = "";
    return text;
  }
  static void onDeath() { std::fprintf(stderr, "fuzz: failed at %s\n", current()); }
  static int64_t rssBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE);
  }
  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; })) {
      const auto began = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(started_.load()));
      const bool slow = started_.load() != 0 && std::chrono::steady_clock::now() - began > std::chrono::seconds(maxSeconds_);
      const int64_t rss = rssBytes();
      if (slow || rss > maxRss_) {
        std::fprintf(stderr, "fuzz: %s at %s (resident %lld MB)\n", slow ? "an input runs too long" : "memory past the bound",
                     current(), static_cast<long long>(rss >> 20));
        std::fflush(stderr);
        std::abort();
      }
    }
  }

  int64_t maxRss_;
  int maxSeconds_;
  std::atomic<int64_t> started_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread watchdog_;
};

// Runs read over `iterations` mutations of the corpus (each input once as
// it is first), with the guard and the seed in every failure's trace.
template <class Read>
void fuzzCorpus(const char* name, uint32_t defaultSeed, int defaultIterations, const std::vector<Bytes>& corpus,
                Read read) {
  const uint32_t seed = fuzzSeed(defaultSeed);
  const int iterations = fuzzIterations(defaultIterations);
  FuzzGuard guard(name, seed);
  std::mt19937 rng(seed);
  int i = 0;
  for (const Bytes& original : corpus) {
    guard.input(i);
    SCOPED_TRACE(FuzzGuard::label());
    read(original);
    ++i;
  }
  for (int n = 0; n < iterations && !corpus.empty(); ++n, ++i) {
    const Bytes input = mutate(corpus[rng() % corpus.size()], rng);
    guard.input(i);
    SCOPED_TRACE(FuzzGuard::label());
    read(input);
  }
}

}  // namespace zelktest
