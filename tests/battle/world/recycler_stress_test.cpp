// The recyclers as they ship, under AddressSanitizer: kept blocks are
// poisoned, so a block of the wrong size or a use after recycling fails here
// instead of in a Release run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "battle/support/asan_poison.h"
#include "battle/support/object_pool.h"
#include "battle/support/step_allocator.h"

namespace zelkbattle {
namespace {

struct Live {
  unsigned char* block;
  std::size_t bytes;
  unsigned char fill;
};

void fillBlock(const Live& l) { std::memset(l.block, l.fill, l.bytes); }

bool intact(const Live& l) {
  for (std::size_t i = 0; i < l.bytes; ++i) {
    if (l.block[i] != l.fill) return false;
  }
  return true;
}

// Random sizes across every class (and past the largest), blocks written to
// their full size while held and checked before they go back: a block that
// two holders share, or one smaller than its class, is caught by the
// contents or by ASan.
TEST(RecyclerStress, RandomTakesAndGivesKeepEveryBlockToItsHolder) {
  std::mt19937 rng(20261229);
  std::uniform_int_distribution<std::size_t> size(1, BlockRecycler::kLargest + 64);
  std::vector<Live> live;
  for (int op = 0; op < 200000; ++op) {
    if (live.size() < 300 && (live.empty() || rng() % 2 == 0)) {
      const std::size_t bytes = size(rng);
      Live l{static_cast<unsigned char*>(BlockRecycler::take(bytes)), bytes, static_cast<unsigned char>(op)};
      fillBlock(l);
      live.push_back(l);
    } else {
      const std::size_t k = rng() % live.size();
      ASSERT_TRUE(intact(live[k])) << "block of " << live[k].bytes << " bytes changed while held";
      BlockRecycler::give(live[k].block, live[k].bytes);
      live[k] = live.back();
      live.pop_back();
    }
  }
  for (const Live& l : live) {
    ASSERT_TRUE(intact(l));
    BlockRecycler::give(l.block, l.bytes);
  }
  BlockRecycler::trim();
}

// Tables copied from the last State, changed a little and dropped 40
// States later; the sorted-array tables also grow and move their entries
// from one recycled block into the next.
template <class Table>
void copyAndDropLikeAHistory() {
  std::vector<Table> history;
  for (int step = 0; step < 3000; ++step) {
    Table next = history.empty() ? Table() : history.back();
    next[step % 97].push_back(step);
    if (step % 5 == 0) next.erase(next.begin());
    history.push_back(std::move(next));
    if (history.size() > 40) history.erase(history.begin());
  }
  const auto& last = history.back();
  for (const auto& [key, values] : last) {
    for (int v : values) ASSERT_EQ(v % 97, key);
  }
}

TEST(RecyclerStress, StepContainersCopiedAndDroppedLikeAHistory) {
  copyAndDropLikeAHistory<StepMap<int, StepVector<int>>>();
  copyAndDropLikeAHistory<StepFlatMap<int, StepVector<int>>>();
}

struct Pooled {
  int64_t a = 1;
  int64_t b = 2;
  char tail[40] = {};
};

TEST(RecyclerStress, ObjectPoolBlocksAreHandedOutWhole) {
  ObjectAllocator<Pooled> pool;
  std::vector<Pooled*> live;
  std::mt19937 rng(7);
  for (int op = 0; op < 50000; ++op) {
    if (live.size() < 500 && (live.empty() || rng() % 3 != 0)) {
      Pooled* p = pool.create();
      std::memset(p->tail, 0x5A, sizeof p->tail);
      live.push_back(p);
    } else {
      const std::size_t k = rng() % live.size();
      ASSERT_EQ(live[k]->a + live[k]->b, 3);
      ASSERT_EQ(live[k]->tail[39], 0x5A);
      pool.destroy(live[k]);
      live[k] = live.back();
      live.pop_back();
    }
  }
  for (Pooled* p : live) pool.destroy(p);
}

// The checks below need the poisoning itself: they are the proof that the
// stress tests above would see a fault.
class RecyclerPoisoning : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kAsanPoisons) GTEST_SKIP() << "needs AddressSanitizer";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

TEST_F(RecyclerPoisoning, AUseAfterRecyclingIsReported) {
  EXPECT_DEATH(
      {
        auto* block = static_cast<volatile unsigned char*>(BlockRecycler::take(40));
        BlockRecycler::give(const_cast<unsigned char*>(block), 40);
        block[20] = 1;
      },
      "use-after-poison");
}

TEST_F(RecyclerPoisoning, AStaleWriteOverTheLinkIsCaughtByTheNextTakes) {
  EXPECT_DEATH(
      {
        void* block = BlockRecycler::take(40);
        BlockRecycler::give(block, 40);
        std::memset(block, 0x11, sizeof(void*));  // the one word a kept block leaves open
        BlockRecycler::take(40);
        BlockRecycler::take(40);
      },
      "");
}

TEST_F(RecyclerPoisoning, BytesPastTheSizeAskedForStayPoisoned) {
  void* kept = BlockRecycler::take(48);
  BlockRecycler::give(kept, 48);
  auto* block = static_cast<unsigned char*>(BlockRecycler::take(33));
  ASSERT_EQ(static_cast<void*>(block), kept);  // the same 48-byte class
  EXPECT_FALSE(asanIsPoisoned(block + 32));
  EXPECT_TRUE(asanIsPoisoned(block + 40));
  BlockRecycler::give(block, 33);
  EXPECT_TRUE(asanIsPoisoned(block + 8));
  BlockRecycler::trim();
}

TEST_F(RecyclerPoisoning, ABlockSmallerThanItsClassAborts) {
  EXPECT_DEATH(
      {
        void* small = ::operator new(20);  // what a size not rounded up would take
        BlockRecycler::giveTo(small, 32, true);
        BlockRecycler::takeFrom(32, true);
      },
      "reused for 32 bytes");
}

TEST_F(RecyclerPoisoning, APooledBlockIsPoisonedWhileThePoolKeepsIt) {
  ObjectAllocator<Pooled> pool;
  pool.reserve();
  EXPECT_TRUE(asanIsPoisoned(pool.peekFront()));  // never handed out yet
  Pooled* p = pool.create();
  EXPECT_FALSE(asanIsPoisoned(p));
  EXPECT_FALSE(asanIsPoisoned(reinterpret_cast<char*>(p) + sizeof(Pooled) - 1));
  pool.destroy(p);
  EXPECT_TRUE(asanIsPoisoned(p));
  EXPECT_TRUE(asanIsPoisoned(&p->tail[39]));
}

}  // namespace
}  // namespace zelkbattle
