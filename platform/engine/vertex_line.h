// Public: the engine's polyline-to-strip conversion - a polyline of n points
// becomes a triangle strip of 2n vertices, a stroke wide: vertex 2i lies on
// the left of point i, vertex 2i + 1 on its right (seen along the line).
// Inner corners are mitred (the offset grows as the corner sharpens, up to
// four half-strokes); a point whose neighbours coincide with it keeps the
// side of the last segment that had a direction.
#pragma once

#include <cstddef>

#include "platform/engine/math_types.h"

namespace vx {

// out holds 2 * count points; nothing happens for count < 2.
void vertexLineToPolygon(const Vec2* points, size_t count, float stroke, Vec2* out);

}  // namespace vx
