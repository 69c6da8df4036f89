#include "battle/support/flat_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "battle/support/step_allocator.h"

namespace zelkbattle {
namespace {

// The same key order as the unit's buff-tag cache: caster first, then tag.
struct CasterTag {
  int32_t tag = 0;
  int32_t caster = 0;
  bool operator<(const CasterTag& o) const { return caster != o.caster ? caster < o.caster : tag < o.tag; }
  bool operator==(const CasterTag& o) const { return tag == o.tag && caster == o.caster; }
};

template <class Flat, class Std>
void expectSameEntries(const Flat& flat, const Std& ref) {
  ASSERT_EQ(flat.size(), ref.size());
  EXPECT_EQ(flat.empty(), ref.empty());
  auto a = flat.begin();
  for (auto b = ref.begin(); b != ref.end(); ++a, ++b) {
    EXPECT_TRUE(a->first == b->first);
    EXPECT_EQ(a->second, b->second);
  }
}

// A long run of mixed operations on both maps, with keys drawn so that
// inserts hit existing keys, the front, the middle and the end.
TEST(FlatMap, AnswersEveryOperationAsStdMapDoes) {
  StepFlatMap<int, int> flat;
  std::map<int, int> ref;
  uint32_t word = 12345;
  auto next = [&word](uint32_t bound) {
    word = word * 1103515245u + 12345u;
    return static_cast<int>((word >> 8) % bound);
  };
  for (int step = 0; step < 20000; ++step) {
    const int key = next(64) - 8;
    const int value = next(1000);
    switch (next(9)) {
      case 0: flat[key] = value; ref[key] = value; break;
      case 1: EXPECT_EQ(flat.emplace(key, value).second, ref.emplace(key, value).second); break;
      case 2: EXPECT_EQ(flat.insert({key, value}).second, ref.insert({key, value}).second); break;
      case 3: EXPECT_EQ(flat.erase(key), ref.erase(key)); break;
      case 4: {
        auto f = flat.find(key);
        auto r = ref.find(key);
        ASSERT_EQ(f == flat.end(), r == ref.end());
        if (r != ref.end()) {
          EXPECT_EQ(f->second, r->second);
          // Erasing by position hands back the next entry, as std::map does.
          auto fn = flat.erase(f);
          auto rn = ref.erase(r);
          ASSERT_EQ(fn == flat.end(), rn == ref.end());
          if (rn != ref.end()) {
            EXPECT_EQ(fn->first, rn->first);
          }
        }
        break;
      }
      case 5: {
        auto f = flat.lower_bound(key);
        auto r = ref.lower_bound(key);
        ASSERT_EQ(f == flat.end(), r == ref.end());
        if (r != ref.end()) {
          EXPECT_EQ(f->first, r->first);
        }
        auto fu = flat.upper_bound(key);
        auto ru = ref.upper_bound(key);
        ASSERT_EQ(fu == flat.end(), ru == ref.end());
        if (ru != ref.end()) {
          EXPECT_EQ(fu->first, ru->first);
        }
        break;
      }
      case 6: {
        // A hint at the end (the copy's pattern) or anywhere else.
        auto fh = next(2) == 0 ? flat.end() : flat.lower_bound(next(64) - 8);
        auto f = flat.emplace_hint(fh, key, value);
        auto r = ref.emplace_hint(ref.end(), key, value);
        EXPECT_EQ(f->first, r->first);
        EXPECT_EQ(f->second, r->second);
        break;
      }
      case 7: EXPECT_EQ(flat.count(key), ref.count(key)); break;
      case 8:
        if (next(50) == 0) {
          flat.clear();
          ref.clear();
        }
        break;
    }
    if (step % 97 == 0) expectSameEntries(flat, ref);
  }
  expectSameEntries(flat, ref);
}

TEST(FlatMap, KeepsTheOrderOfItsComparatorAndExistingEntries) {
  FlatMap<CasterTag, int> cache;
  cache.emplace(CasterTag{5, 2}, 1);
  cache.emplace(CasterTag{9, 0}, 1);
  cache.emplace(CasterTag{1, 2}, 1);
  EXPECT_FALSE(cache.emplace(CasterTag{9, 0}, 7).second);  // kept, not replaced
  EXPECT_EQ(cache.at(CasterTag{9, 0}), 1);
  std::vector<CasterTag> order;
  for (const auto& [key, value] : cache) order.push_back(key);
  EXPECT_EQ(order, (std::vector<CasterTag>{{9, 0}, {1, 2}, {5, 2}}));
  EXPECT_EQ(cache.count(CasterTag{1, 0}), 0u);
  EXPECT_THROW(cache.at(CasterTag{1, 0}), std::out_of_range);

  FlatMap<int, int> m;
  EXPECT_EQ(m[4], 0);  // operator[] inserts a default value
  EXPECT_EQ(m.size(), 1u);
  auto placed = m.try_emplace(4, 9);
  EXPECT_FALSE(placed.second);
  EXPECT_EQ(placed.first->second, 0);
  m.insert_or_assign(4, 9);
  EXPECT_EQ(m.at(4), 9);
}

TEST(FlatMap, ErasesWhileWalkingAndCopiesIndependently) {
  StepFlatMap<int, int> m{{1, 10}, {2, 20}, {3, 30}, {4, 40}};
  for (auto it = m.begin(); it != m.end();) {
    if (it->first % 2 == 0) {
      it = m.erase(it);
    } else {
      ++it;
    }
  }
  EXPECT_EQ(m, (StepFlatMap<int, int>{{1, 10}, {3, 30}}));
  StepFlatMap<int, int> copy = m;
  copy[3] = 99;
  copy.erase(1);
  EXPECT_EQ(m.at(3), 30);
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(copy.size(), 1u);
  EXPECT_TRUE(copy != m);
  EXPECT_TRUE(m < copy);
}

// A copy of a table is one block of its entries from the step recycler: a
// warm copy takes the block the previous copy gave back.
TEST(FlatMap, ACopyIsOneRecycledBlock) {
  StepFlatMap<int, int> source;
  for (int k = 0; k < 8; ++k) source[k] = k;
  const void* block = nullptr;
  {
    StepFlatMap<int, int> first = source;
    EXPECT_EQ(first.capacity(), source.size());
    block = &*first.begin();
  }
  StepFlatMap<int, int> second = source;
  EXPECT_EQ(static_cast<const void*>(&*second.begin()), block);
}

}  // namespace
}  // namespace zelkbattle
