/*
 * Defines the shared constants and the matrix arithmetic. Elements are addressed as column * 4 +
 * row, which puts the translation in m[12], m[13] and m[14]. The operations return new values and
 * leave their operands unchanged.
 */
#include "platform/engine/math_types.h"

#include <cmath>

namespace vx {

const Vec2 Vec2::ZERO{0.0f, 0.0f};
const Vec2 Vec2::ANCHOR_MIDDLE{0.5f, 0.5f};
const Size Size::ZERO{0.0f, 0.0f};
const Rect Rect::ZERO{0.0f, 0.0f, 0.0f, 0.0f};
const Color3B Color3B::WHITE{255, 255, 255};
const Color3B Color3B::BLACK{0, 0, 0};
const Mat4 Mat4::IDENTITY{};

float Vec2::length() const { return std::sqrt(x * x + y * y); }

// The right operand acts first: translation(10, 0) * scale(2, 2) takes the point (3, 0) to (6, 0),
// then to (16, 0).
Mat4 Mat4::operator*(const Mat4& o) const {
  Mat4 r;
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += m[k * 4 + row] * o.m[c * 4 + k];
      r.m[c * 4 + row] = s;
    }
  }
  return r;
}

Vec2 Mat4::transformPoint(const Vec2& p) const {
  return {m[0] * p.x + m[4] * p.y + m[12], m[1] * p.x + m[5] * p.y + m[13]};
}

Vec3 Mat4::transformPoint(const Vec3& p) const {
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

Mat4 Mat4::getInversed() const {
  // The 3x3 linear part by its adjugate, then the translation through it.
  const float a = m[0], b = m[4], c = m[8];
  const float d = m[1], e = m[5], f = m[9];
  const float g = m[2], h = m[6], i = m[10];
  const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const float det = a * A + b * B + c * C;
  // Only a determinant of exactly 0 ends here, as for scale(0, 1); a tiny one is still inverted.
  if (det == 0.0f) return IDENTITY;
  const float inv = 1.0f / det;
  Mat4 r;
  r.m[0] = A * inv;
  r.m[4] = -(b * i - c * h) * inv;
  r.m[8] = (b * f - c * e) * inv;
  r.m[1] = B * inv;
  r.m[5] = (a * i - c * g) * inv;
  r.m[9] = -(a * f - c * d) * inv;
  r.m[2] = C * inv;
  r.m[6] = -(a * h - b * g) * inv;
  r.m[10] = (a * e - b * d) * inv;
  const float tx = m[12], ty = m[13], tz = m[14];
  // Uses the inverted linear part just stored, so it must follow those lines. For scale 2 and
  // translation 10 it gives -0.5 * 10 = -5, and 16 maps back to 8 - 5 = 3.
  r.m[12] = -(r.m[0] * tx + r.m[4] * ty + r.m[8] * tz);
  r.m[13] = -(r.m[1] * tx + r.m[5] * ty + r.m[9] * tz);
  r.m[14] = -(r.m[2] * tx + r.m[6] * ty + r.m[10] * tz);
  return r;
}

// Compares exactly, so a matrix that is off by a rounding error is not the identity.
bool Mat4::isIdentity() const {
  for (int k = 0; k < 16; ++k) {
    if (m[k] != IDENTITY.m[k]) return false;
  }
  return true;
}

Mat4 Mat4::translation(float x, float y, float z) {
  Mat4 r;
  r.m[12] = x;
  r.m[13] = y;
  r.m[14] = z;
  return r;
}

Mat4 Mat4::scale(float sx, float sy, float sz) {
  Mat4 r;
  r.m[0] = sx;
  r.m[5] = sy;
  r.m[10] = sz;
  return r;
}

}  // namespace vx
