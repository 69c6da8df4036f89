#include "battle/support/step_allocator.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace zelkbattle {
namespace {

TEST(BlockRecycler, HandsBackTheLastFreedBlockOfTheSameSizeClass) {
  void* a = BlockRecycler::takeFrom(40, true);
  void* b = BlockRecycler::takeFrom(40, true);
  BlockRecycler::giveTo(a, 40, true);
  BlockRecycler::giveTo(b, 40, true);
  // 33..48 bytes share a class; the last block given is the first taken.
  EXPECT_EQ(BlockRecycler::takeFrom(48, true), b);
  EXPECT_EQ(BlockRecycler::takeFrom(33, true), a);
  // Another class does not see those blocks.
  void* c = BlockRecycler::takeFrom(64, true);
  EXPECT_NE(c, a);
  EXPECT_NE(c, b);
  for (void* p : {a, b, c}) BlockRecycler::giveTo(p, 40, false);
  BlockRecycler::trim();
}

TEST(BlockRecycler, LargeAndEmptyRequestsBypassTheLists) {
  const std::size_t large = BlockRecycler::kLargest + 1;
  void* big = BlockRecycler::takeFrom(large, true);
  BlockRecycler::giveTo(big, large, true);  // freed at once, not kept
  void* small = BlockRecycler::takeFrom(BlockRecycler::kLargest, true);
  EXPECT_NE(small, nullptr);
  BlockRecycler::giveTo(small, BlockRecycler::kLargest, true);
  EXPECT_EQ(BlockRecycler::takeFrom(BlockRecycler::kLargest, true), small);
  BlockRecycler::giveTo(small, BlockRecycler::kLargest, false);
  BlockRecycler::giveTo(nullptr, 16, true);
  BlockRecycler::trim();
}

TEST(StepContainers, CopyAndOrderLikeTheStandardOnes) {
  StepMap<int, int> m;
  std::map<int, int> reference;
  for (int i = 0; i < 200; ++i) {
    const int key = (i * 7919) % 211 - 100;
    m[key] = i;
    reference[key] = i;
  }
  for (int round = 0; round < 3; ++round) {
    StepMap<int, int> copy = m;
    ASSERT_EQ(copy.size(), reference.size());
    auto it = reference.begin();
    for (const auto& [key, value] : copy) {
      EXPECT_EQ(key, it->first);
      EXPECT_EQ(value, it->second);
      ++it;
    }
  }
  StepVector<int> v(1000, 3);
  StepVector<int> w = v;
  w.push_back(4);
  EXPECT_EQ(v.size() + 1, w.size());
  StepList<int> l{1, 2, 3};
  EXPECT_EQ(l.back(), 3);
}

// An assignment gives the source's elements whatever the target held
// before: an empty one, a shorter or a longer one, or one of the same length
// (taken in place) with other values.
TEST(StepContainers, AssignmentTakesTheSourceOverEveryLength) {
  const std::vector<std::vector<int>> lengths = {{}, {7}, {1, 2, 3}, {9, 8, 7}, {4, 5, 6, 7, 8}};
  for (const auto& from : lengths) {
    for (const auto& to : lengths) {
      StepVector<int> source(from.begin(), from.end());
      StepVector<int> target(to.begin(), to.end());
      target = source;
      EXPECT_EQ(std::vector<int>(target.begin(), target.end()), from) << to.size() << " <- " << from.size();
      StepFlatMap<int, int> sourceMap;
      StepFlatMap<int, int> targetMap;
      for (size_t i = 0; i < from.size(); ++i) sourceMap[static_cast<int>(i)] = from[i];
      for (size_t i = 0; i < to.size(); ++i) targetMap[static_cast<int>(i) + 1] = to[i];
      targetMap = sourceMap;
      EXPECT_TRUE(targetMap == sourceMap) << to.size() << " <- " << from.size();
    }
  }
  StepVector<int> self{1, 2, 3};
  const StepVector<int>& alias = self;
  self = alias;
  EXPECT_EQ(self.size(), 3u);
}

}  // namespace
}  // namespace zelkbattle
