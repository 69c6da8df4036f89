// Public: integer arithmetic on values read from files, without overflow.
//
// Layouts, skeletons, GIFs and tables carry any number their format can
// hold. Where such a value is cast to an integer, or two of them are added,
// the result saturates at the limits of the target type instead of being
// undefined: a value that fits gives the plain answer, one that does not
// keeps its sign and its order, and NaN reads as 0.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace vx {
namespace sat {

template <class Int>
constexpr Int clampTo(int64_t v) {
  return v > static_cast<int64_t>(std::numeric_limits<Int>::max())   ? std::numeric_limits<Int>::max()
         : v < static_cast<int64_t>(std::numeric_limits<Int>::min()) ? std::numeric_limits<Int>::min()
                                                                     : static_cast<Int>(v);
}

constexpr int32_t add(int32_t a, int32_t b) { return clampTo<int32_t>(static_cast<int64_t>(a) + b); }
constexpr int32_t sub(int32_t a, int32_t b) { return clampTo<int32_t>(static_cast<int64_t>(a) - b); }
constexpr int32_t mul(int32_t a, int32_t b) { return clampTo<int32_t>(static_cast<int64_t>(a) * b); }

// Truncation toward zero as a cast does it, defined for every double.
template <class Int = int32_t>
inline Int truncate(double v) {
  static_assert(sizeof(Int) <= 4, "64-bit targets do not fit the range test below exactly");
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
  if (v <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
  return static_cast<Int>(v);
}

// A double narrowed to float: out-of-range values give the largest finite
// float of their sign (the cast itself is undefined there), NaN stays NaN.
inline float toFloat(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::max();
  if (v < -kMax) return -std::numeric_limits<float>::max();
  return static_cast<float>(v);
}

}  // namespace sat
}  // namespace vx
