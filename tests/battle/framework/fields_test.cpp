// fields::assign, the assignment the copy of every State uses: runs of plain
// members moved as blocks, the rest assigned one by one, the result what the
// compiler's assignment gives for every mix of empty and filled members.
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "battle/framework/fields.h"
#include "battle/support/step_allocator.h"

namespace zelkbattle {
namespace {

using TestList = StepVector<int32_t>;
using TestMap = StepFlatMap<int32_t, int32_t>;
using TestNodes = std::list<int32_t>;  // of non-standard layout

// Plain runs of mixed widths with padding between them, broken up by
// containers of each kind.
#define TEST_FIELDS(X)                  \
  X(bool, flag, false)                  \
  X(int64_t, wide, 0)                   \
  X(int32_t, count, 0)                  \
  X(TestList, list, )                   \
  X(int8_t, small, 0)                   \
  X(const int*, borrowed, nullptr)      \
  X(std::string, name, )                \
  X(TestMap, map, )                     \
  X(TestNodes, nodes, )                 \
  X(Cow<TestList>, shared, )            \
  X(int16_t, last, 0)

struct TestFields {
  ZELK_FIELDS(TEST_FIELDS)
};

TestFields filled(int32_t seed) {
  TestFields t;
  t.forEachField([&seed](const char*, auto& v) { fields::fillValue(v, seed); });
  return t;
}

std::string dumpOf(const TestFields& t) {
  std::string out;
  t.forEachField([&out](const char* name, const auto& v) {
    out += name;
    out += '=';
    fields::dumpValue(out, v);
    out += ' ';
  });
  return out;
}

TEST(FieldsTest, AssignGivesTheCompilersAssignmentForEveryMixOfEmptyAndFilled) {
  struct Case {
    const char* what;
    bool sourceFilled, targetFilled;
  };
  for (const Case& c : {Case{"filled over filled", true, true}, Case{"filled over empty", true, false},
                        Case{"empty over filled", false, true}, Case{"empty over empty", false, false}}) {
    SCOPED_TRACE(c.what);
    const TestFields source = c.sourceFilled ? filled(1) : TestFields{};
    TestFields expected = c.targetFilled ? filled(100) : TestFields{};
    TestFields got = expected;
    expected = source;
    fields::assign(got, source);
    EXPECT_EQ(dumpOf(got), dumpOf(expected));
    EXPECT_EQ(fields::digestOf(got), fields::digestOf(source));
  }
  // The neighbouring plain members move as one block each.
  EXPECT_EQ(fields::FieldSpans<TestFields>::kCount, 3u);
}

TEST(FieldsTest, AssignToItselfChangesNothing) {
  TestFields t = filled(7);
  const std::string before = dumpOf(t);
  fields::assign(t, t);
  EXPECT_EQ(dumpOf(t), before);
}

}  // namespace
}  // namespace zelkbattle
