#include "battle/support/scratch_list.h"

#include <gtest/gtest.h>

namespace zelkbattle {
namespace {

// A nested lease (a damage reached from inside another damage) must get a
// list of its own: sharing one would let the inner call overwrite the outer
// call's victims while it still walks them.
TEST(ScratchListTest, NestedLeasesGetTheirOwnListsAndStorageIsKept) {
  const int* outerStorage = nullptr;
  {
    ScratchList<int> outer;
    outer->assign({1, 2, 3});
    outerStorage = outer->data();
    {
      ScratchList<int> inner;
      EXPECT_TRUE(inner->empty());
      EXPECT_NE(&*inner, &*outer);
      inner->assign(100, 7);
    }
    EXPECT_EQ(*outer, (std::vector<int>{1, 2, 3}));
  }
  // The next lease at the same depth is the outer list again: empty, with
  // its storage still there (no allocation once warm).
  ScratchList<int> again;
  EXPECT_TRUE(again->empty());
  EXPECT_GE(again->capacity(), 3u);
  again->push_back(9);
  EXPECT_EQ(again->data(), outerStorage);
}

}  // namespace
}  // namespace zelkbattle
