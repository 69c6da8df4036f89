// Public: the engine's value types - points, sizes, rectangles, 4x4
// matrices and colours.
//
// Coordinates are in points with y up (GL convention). Angles handed to
// nodes are degrees, clockwise positive. Mat4 is column-major, applied to
// column vectors (p' = M * p), as GL expects.
#pragma once

#include <cstdint>

namespace vx {

// A pair of floats, zero by default, used for positions as well as offsets.
struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

  Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
  Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
  Vec2 operator-() const { return {-x, -y}; }
  Vec2 operator*(float s) const { return {x * s, y * s}; }
  Vec2& operator+=(const Vec2& o) { x += o.x; y += o.y; return *this; }
  Vec2& operator-=(const Vec2& o) { x -= o.x; y -= o.y; return *this; }
  // Exact comparison without a tolerance: values that differ by rounding are unequal, and a NaN
  // component makes a vector unequal even to itself.
  bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
  bool operator!=(const Vec2& o) const { return !(*this == o); }
  float length() const;
  float distance(const Vec2& o) const { return (*this - o).length(); }

  static const Vec2 ZERO;
  static const Vec2 ANCHOR_MIDDLE;
};

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
  bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct Size {
  float width = 0.0f;
  float height = 0.0f;

  constexpr Size() = default;
  constexpr Size(float w, float h) : width(w), height(h) {}
  bool operator==(const Size& o) const { return width == o.width && height == o.height; }
  bool operator!=(const Size& o) const { return !(*this == o); }

  static const Size ZERO;
};

// An origin corner plus an extent. Nothing normalises a negative extent: Rect(10, 0, -4, 5) has a
// getMaxX() of 6, below its getMinX() of 10, and so contains no point.
struct Rect {
  Vec2 origin;
  Size size;

  constexpr Rect() = default;
  constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
  float getMinX() const { return origin.x; }
  float getMaxX() const { return origin.x + size.width; }
  float getMinY() const { return origin.y; }
  float getMaxY() const { return origin.y + size.height; }
  // Edges included.
  bool containsPoint(const Vec2& p) const {
    // Neighbouring rectangles both claim their common edge: (10, 5) lies in Rect(0, 0, 10, 10) and
    // in Rect(10, 0, 10, 10).
    return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
  }
  bool operator==(const Rect& o) const { return origin == o.origin && size == o.size; }

  static const Rect ZERO;
};

// Opaque colour in 8-bit channels, white by default. Having no constructors, it is filled by
// braces in the order r, g, b.
struct Color3B {
  uint8_t r = 255;
  uint8_t g = 255;
  uint8_t b = 255;
  bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }

  static const Color3B WHITE;
  static const Color3B BLACK;
};

struct Color4B {
  uint8_t r = 255;
  uint8_t g = 255;
  uint8_t b = 255;
  uint8_t a = 255;
  bool operator==(const Color4B& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// Float channels, where the default of 1.0 in each is opaque white. Values outside 0 to 1 are
// stored as given.
struct Color4F {
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float a = 1.0f;
};

// A default-constructed matrix is the identity, which lets translation() and scale() write only
// the three entries that differ.
struct Mat4 {
  // m[column * 4 + row]
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static const Mat4 IDENTITY;

  // Not commutative: in A * B, B is applied to the point first.
  Mat4 operator*(const Mat4& o) const;
  Vec2 transformPoint(const Vec2& p) const;  // z = 0, w = 1
  Vec3 transformPoint(const Vec3& p) const;
  // Inverse of an affine matrix (last row 0 0 0 1); the identity when singular.
  Mat4 getInversed() const;
  bool isIdentity() const;

  static Mat4 translation(float x, float y, float z = 0.0f);
  // sz defaults to 1 so that a 2D scale keeps its z axis; a 0 there would make the matrix
  // singular, and getInversed() would return the identity.
  static Mat4 scale(float sx, float sy, float sz = 1.0f);
};

}  // namespace vx
