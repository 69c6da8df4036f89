// The counts of the shared blocks: each held slot is its own, slots given
// back are handed out again (the counts in use stay packed), and a slot
// given back on another thread stays valid memory there.
#include "battle/support/count_table.h"

#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "battle/framework/fields.h"
#include "battle/support/cow.h"
#include "battle/support/step_allocator.h"

namespace zelkbattle {
namespace {

TEST(CountTableTest, HeldSlotsAreDistinctAndGivenOnesComeBack) {
  std::vector<CountTable::Count*> held;
  std::set<CountTable::Count*> distinct;
  // More than one chunk's worth.
  for (size_t i = 0; i < CountTable::kChunk * 2 + 3; ++i) {
    held.push_back(CountTable::take());
    EXPECT_EQ(*held.back(), 1);
    *held.back() = static_cast<CountTable::Count>(i + 10);
    distinct.insert(held.back());
  }
  EXPECT_EQ(distinct.size(), held.size());
  for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(*held[i], static_cast<CountTable::Count>(i + 10));
  CountTable::Count* last = held.back();
  CountTable::give(last);
  held.pop_back();
  EXPECT_EQ(CountTable::take(), last) << "the slot given back last is handed out first";
  held.push_back(last);
  for (CountTable::Count* c : held) CountTable::give(c);
}

TEST(CountTableTest, ABlockSharedAcrossThreadsIsFreedByItsLastHolder) {
  // A holder made on one thread and dropped on another gives its count to
  // that thread's slots; both threads go on taking slots afterwards.
  auto shared = std::make_unique<Cow<std::vector<int>>>(std::vector<int>{1, 2, 3});
  Cow<std::vector<int>> mine = *shared;
  std::thread other([&] {
    Cow<std::vector<int>> theirs = *shared;
    shared.reset();
    EXPECT_EQ(theirs.useCount(), 2);
    theirs.write().push_back(4);  // now its own block
    EXPECT_EQ(mine.useCount(), 1);
    Cow<std::vector<int>> more(std::vector<int>{5});
    EXPECT_EQ(more.useCount(), 1);
  });
  other.join();
  EXPECT_EQ(mine.read(), (std::vector<int>{1, 2, 3}));
  Cow<std::vector<int>> again = mine;
  EXPECT_EQ(mine.useCount(), 2);
}

TEST(CowListTest, CopiesShareTheListAndDigestLikeThePlainList) {
  CowList<int> a;
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(fields::digestOf(a), fields::digestOf(StepVector<int>()));
  const std::vector<int> values{7, 8, 9};
  a.assign(values.begin(), values.end());
  CowList<int> b = a;
  EXPECT_EQ(&a.list(), &b.list()) << "a copy shares the list";
  EXPECT_EQ(fields::digestOf(a), fields::digestOf(StepVector<int>(values.begin(), values.end())));

  b.push_back(10);
  EXPECT_NE(&a.list(), &b.list());
  EXPECT_EQ(std::vector<int>(a.begin(), a.end()), values) << "the writer copies, the others keep theirs";
  EXPECT_EQ(b.size(), 4u);
  EXPECT_EQ(b[3], 10);

  b.append(a.begin(), a.end());
  EXPECT_EQ(std::vector<int>(b.begin(), b.end()), (std::vector<int>{7, 8, 9, 10, 7, 8, 9}));
  CowList<int> c = b;
  c.append(c.begin(), c.end());  // from its own list, shared with b
  EXPECT_EQ(c.size(), 14u);
  EXPECT_EQ(b.size(), 7u);
  c.append(c.begin(), c.begin() + 2);  // from its own list, its alone now
  EXPECT_EQ(c.size(), 16u);
  EXPECT_EQ(c[14], 7);
  EXPECT_EQ(c[15], 8);
  a.assign(values.end(), values.end());
  EXPECT_TRUE(a.empty());
}

}  // namespace
}  // namespace zelkbattle
