// The unit description record shared by a unit's copies: every copy sees the
// one record, and it lives exactly as long as its last holder (ASan reports
// a leak or a use after free).
#include "battle/support/shared_record.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace zelkbattle {
namespace {

TEST(SharedRecordTest, CopiesShareOneRecordThatTheLastHolderFrees) {
  SharedRecord<std::string> empty;
  EXPECT_FALSE(empty);
  EXPECT_EQ(empty.get(), nullptr);
  EXPECT_EQ(empty.useCount(), 0);

  SharedRecord<std::string> first = SharedRecord<std::string>::make("desc");
  const std::string* record = first.get();
  {
    SharedRecord<std::string> copy = first;
    SharedRecord<std::string> assigned;
    assigned = copy;
    EXPECT_EQ(copy.get(), record);
    EXPECT_EQ(assigned.get(), record);
    EXPECT_EQ(first.useCount(), 3);
    assigned = assigned;  // self-assignment keeps the count
    EXPECT_EQ(first.useCount(), 3);
  }
  EXPECT_EQ(first.useCount(), 1);

  SharedRecord<std::string> moved = std::move(first);
  EXPECT_FALSE(first);
  EXPECT_EQ(moved.get(), record);
  EXPECT_EQ(moved.useCount(), 1);
  EXPECT_EQ(*moved, "desc");

  // Replacing the last holder's record frees the old one.
  moved = SharedRecord<std::string>::make("other");
  EXPECT_EQ(*moved, "other");
  EXPECT_EQ(moved.useCount(), 1);
}

}  // namespace
}  // namespace zelkbattle
