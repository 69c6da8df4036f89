#include "platform/engine/vertex_line.h"

#include <algorithm>
#include <cmath>

namespace vx {

namespace {

// The unit normal (left side) of a segment; false for a segment of no length.
bool normalOf(const Vec2& a, const Vec2& b, Vec2* out) {
  const Vec2 d = b - a;
  const float len = d.length();
  if (!(len > 0.0f)) return false;
  *out = Vec2(-d.y / len, d.x / len);
  return true;
}

}  // namespace

void vertexLineToPolygon(const Vec2* points, size_t count, float stroke, Vec2* out) {
  if (count < 2) return;
  const float half = stroke * 0.5f;
  Vec2 last(0.0f, 1.0f);  // the side of a line that never moves
  for (size_t i = 0; i < count; ++i) {
    Vec2 in, outN;
    const bool hasIn = i > 0 && normalOf(points[i - 1], points[i], &in);
    const bool hasOut = i + 1 < count && normalOf(points[i], points[i + 1], &outN);
    Vec2 side = last;
    float scale = 1.0f;
    if (hasIn && hasOut) {
      const Vec2 sum = in + outN;
      const float len = sum.length();
      if (len > 1e-6f) {
        side = sum * (1.0f / len);
        const float cosHalf = side.x * in.x + side.y * in.y;
        scale = std::min(4.0f, 1.0f / std::max(cosHalf, 0.25f));
      } else {
        side = in;  // the line turns back on itself
      }
    } else if (hasIn) {
      side = in;
    } else if (hasOut) {
      side = outN;
    }
    last = side;
    out[2 * i] = points[i] + side * (half * scale);
    out[2 * i + 1] = points[i] - side * (half * scale);
  }
}

}  // namespace vx
