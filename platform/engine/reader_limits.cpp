/*
 * Keeps one current value for each reader limit, starting from a table of defaults. Rows and
 * atomic slots come from the same macro list, and a ReaderLimit is the index into both, so its
 * numbering must follow the list's order. applyReaderLimits rewrites every slot, which also
 * discards values set earlier through setReaderLimit.
 */
#include "platform/engine/reader_limits.h"

#include <atomic>

#include "platform/engine/configuration.h"
#include "platform/engine/log.h"

namespace vx {
namespace {

struct Row {
  const char* key;
  int64_t value;
};

constexpr Row kRows[] = {
#define ZELK_READER_LIMIT_ROW(id, key, value, what) {key, value},
    ZELK_READER_LIMITS(ZELK_READER_LIMIT_ROW)
#undef ZELK_READER_LIMIT_ROW
};
constexpr size_t kCount = sizeof kRows / sizeof kRows[0];

struct Current {
  // Relaxed access gives whole values but no order between limits, so a reader running during
  // applyReaderLimits may see old and new ones mixed.
  std::atomic<int64_t> values[kCount];
  Current() {
    for (size_t i = 0; i < kCount; ++i) values[i].store(kRows[i].value, std::memory_order_relaxed);
  }
};

Current& current() {
  // Built on first use, so the defaults are in place before any read.
  static Current c;
  return c;
}

}  // namespace

int64_t readerLimit(ReaderLimit limit) {
  return current().values[static_cast<size_t>(limit)].load(std::memory_order_relaxed);
}

int64_t defaultReaderLimit(ReaderLimit limit) { return kRows[static_cast<size_t>(limit)].value; }

const char* readerLimitKey(ReaderLimit limit) { return kRows[static_cast<size_t>(limit)].key; }

void setReaderLimit(ReaderLimit limit, int64_t value) {
  current().values[static_cast<size_t>(limit)].store(value, std::memory_order_relaxed);
}

void applyReaderLimits() {
  const Configuration* config = Configuration::getInstance();
  for (size_t i = 0; i < kCount; ++i) {
    // Starting from the default means a missing, non-integer or non-positive setting restores it,
    // whatever the slot held before.
    int64_t value = kRows[i].value;
    const Value& stored = config->getValue(kRows[i].key);
    if (stored.getType() == Value::Type::INTEGER) {
      // Through double: the store keeps 64-bit integers and has no reader of them.
      const double d = stored.asDouble();
      if (d > 0) {
        // The cap of 1e15 lies below 2^53, so the double is still exact and the cast cannot
        // overflow.
        value = d >= 1e15 ? static_cast<int64_t>(1e15) : static_cast<int64_t>(d);
      } else {
        log("vx: %s must be positive; %lld kept", kRows[i].key, static_cast<long long>(value));
      }
    }
    current().values[i].store(value, std::memory_order_relaxed);
  }
}

}  // namespace vx
