// SharedCallback: a callback may replace or destroy its holder while it
// runs, and a copy of the holder shares the callable instead of copying it.
#include "rnet/shared_callback.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace rnet {
namespace {

using Callback = SharedCallback<void(int)>;

// Counts the copies made of it: the holder's copies must make none.
struct Counted {
  int* copies;
  int* calls;
  Counted(int* copies, int* calls) : copies(copies), calls(calls) {}
  Counted(const Counted& o) : copies(o.copies), calls(o.calls) { ++*copies; }
  void operator()(int) const { ++*calls; }
};

TEST(SharedCallback, CopiesShareTheCallableAndEmptyOnesStayEmpty) {
  int copies = 0;
  int calls = 0;
  Callback a(Counted(&copies, &calls));
  const int madeCopies = copies;
  Callback b = a;
  Callback c;
  c = b;
  b(1);
  c(2);
  EXPECT_EQ(copies, madeCopies);
  EXPECT_EQ(calls, 2);

  EXPECT_FALSE(Callback());
  EXPECT_FALSE(Callback(nullptr));
  EXPECT_FALSE(Callback(std::function<void(int)>()));
  c = nullptr;
  EXPECT_FALSE(c);
  EXPECT_THROW(c(3), std::bad_function_call);
}

// Under the address sanitizer, a callable destroyed under itself is a read
// of freed memory at the line after the replacement.
TEST(SharedCallback, TheRunningCallableOutlivesItsReplacementAndItsHolder) {
  auto holder = std::make_unique<Callback>();
  std::string seen;
  const std::string tag = "first";
  *holder = [&, tag](int) {
    *holder = [&](int) { seen += "+second"; };
    seen += tag;  // the capture, read after the holder let go of it
    seen += tag;
  };
  (*holder)(1);
  (*holder)(0);
  EXPECT_EQ(seen, "firstfirst+second");

  *holder = [&, tag](int) {
    holder.reset();
    seen = tag;
  };
  (*holder)(0);
  EXPECT_EQ(holder, nullptr);
  EXPECT_EQ(seen, "first");
}

}  // namespace
}  // namespace rnet
