// Public: the vertex and blend types that nodes hand to the renderer.
#pragma once

#include <cstdint>

#include "platform/engine/math_types.h"

namespace vx {

struct Tex2F {
  float u = 0.0f;
  float v = 0.0f;
  bool operator==(const Tex2F& o) const { return u == o.u && v == o.v; }
};

// One vertex: position, colour, texture coordinates (24 bytes, GL's
// interleaved layout).
struct V3F_C4B_T2F {
  Vec3 vertices;
  Color4B colors;
  Tex2F texCoords;
};

// The four corners of a quad; drawn as the triangles (tl, bl, tr) and
// (tr, bl, br).
struct V3F_C4B_T2F_Quad {
  V3F_C4B_T2F tl;
  V3F_C4B_T2F bl;
  V3F_C4B_T2F tr;
  V3F_C4B_T2F br;
};

struct BlendFunc {
  int src;
  int dst;
  bool operator==(const BlendFunc& o) const { return src == o.src && dst == o.dst; }
  bool operator!=(const BlendFunc& o) const { return !(*this == o); }

  static const BlendFunc DISABLE;               // one, zero
  static const BlendFunc ALPHA_PREMULTIPLIED;   // one, one minus source alpha
  static const BlendFunc ALPHA_NON_PREMULTIPLIED;  // source alpha, one minus source alpha
  static const BlendFunc ADDITIVE;              // source alpha, one
};

// A borrowed triangle mesh: vertices and 16-bit indices, three per triangle.
struct Triangles {
  const V3F_C4B_T2F* verts = nullptr;
  const uint16_t* indices = nullptr;
  int vertCount = 0;
  int indexCount = 0;
};

}  // namespace vx
