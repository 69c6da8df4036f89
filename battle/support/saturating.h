// Internal: 32-bit arithmetic on values that come from the server.
//
// Descriptions and commands may carry any int32. Wherever two such values
// (or a value and a time) are added, subtracted or multiplied, the result is
// computed in 64 bits and brought back to int32 by saturation: for every
// result that fits, the answer is the plain one, bit for bit; one that does
// not fit keeps its sign and its order against every int32, which is what
// the comparisons at the call sites need. No site wraps around and none is
// undefined behaviour.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace zelkbattle {
namespace sat {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

constexpr int32_t clamp(int64_t v) {
  return v > kMax ? kMax : v < kMin ? kMin : static_cast<int32_t>(v);
}
constexpr int32_t clamp(uint64_t v) { return v > static_cast<uint64_t>(kMax) ? kMax : static_cast<int32_t>(v); }

constexpr int32_t add(int32_t a, int32_t b) { return clamp(static_cast<int64_t>(a) + b); }
constexpr int32_t sub(int32_t a, int32_t b) { return clamp(static_cast<int64_t>(a) - b); }
constexpr int32_t mul(int32_t a, int32_t b) { return clamp(static_cast<int64_t>(a) * b); }

// |a - b| and |a + b|, exact: both fit in 64 bits.
constexpr int64_t distance(int32_t a, int32_t b) {
  const int64_t d = static_cast<int64_t>(a) - b;
  return d < 0 ? -d : d;
}
constexpr int64_t sumMagnitude(int32_t a, int32_t b) {
  const int64_t s = static_cast<int64_t>(a) + b;
  return s < 0 ? -s : s;
}

// Truncation toward zero, as a cast does, but defined for every input:
// out-of-range values saturate, NaN gives 0.
inline int32_t truncate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return kMax;
  if (v <= -2147483648.0) return kMin;
  return static_cast<int32_t>(v);
}

}  // namespace sat
}  // namespace zelkbattle
