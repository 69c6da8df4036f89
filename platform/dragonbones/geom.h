// Public: the runtime's geometry - points, rectangles, 2D affine matrices,
// transforms (position, skews in radians, scales) and colour transforms.
#pragma once

#include <cmath>

namespace dragonBones {

constexpr float PI = 3.14159265358979323846f;
constexpr float PI_D = PI * 2.0f;
// Degrees to radians as the data files' skews are converted.
constexpr float ANGLE_TO_RADIAN = 0.017453292f;

struct Point {
  float x = 0.0f;
  float y = 0.0f;
  void clear() { x = y = 0.0f; }
};

struct Rectangle {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  void clear() { x = y = width = height = 0.0f; }
};

// | a c tx |
// | b d ty |
struct Matrix {
  float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, tx = 0.0f, ty = 0.0f;

  void identity() { *this = Matrix(); }
  // this = parent * this: a point goes through this matrix, then the parent's.
  void concat(const Matrix& p) {
    // The copy is needed because each result reads fields that earlier lines have already
    // overwritten.
    const Matrix m = *this;
    a = p.a * m.a + p.c * m.b;
    b = p.b * m.a + p.d * m.b;
    c = p.a * m.c + p.c * m.d;
    d = p.b * m.c + p.d * m.d;
    tx = p.a * m.tx + p.c * m.ty + p.tx;
    ty = p.b * m.tx + p.d * m.ty + p.ty;
  }
  void invert() {
    const Matrix m = *this;
    const float det = m.a * m.d - m.b * m.c;
    // A matrix that flattens the plane has no inverse; it becomes the identity, which also avoids
    // dividing by zero.
    if (det == 0.0f) {
      identity();
      return;
    }
    a = m.d / det;
    b = -m.b / det;
    c = -m.c / det;
    d = m.a / det;
    // Uses the a and c just computed, so it must follow them. For scale 2 and tx 10, a becomes 0.5
    // and tx becomes -5.
    tx = -(a * m.tx + c * m.ty);
    ty = -(b * m.tx + d * m.ty);
  }
  Point transformPoint(float x, float y) const { return {a * x + c * y + tx, b * x + d * y + ty}; }
};

struct Transform {
  float x = 0.0f;
  float y = 0.0f;
  float skewX = 0.0f;
  float skewY = 0.0f;
  float scaleX = 1.0f;
  float scaleY = 1.0f;

  // An angle brought into (-PI, PI].
  static float normalizeRadian(float value) {
    // fmod keeps the sign of its input, hence the two cases below. 1.5 PI becomes 2.5 PI, then 0.5
    // PI, then -0.5 PI; -1.5 PI becomes -0.5 PI, then 0.5 PI.
    value = std::fmod(value + PI, PI_D);
    value += value > 0.0f ? -PI : PI;
    return value;
  }

  void identity() { *this = Transform(); }
  Transform& add(const Transform& o) {
    x += o.x;
    y += o.y;
    skewX += o.skewX;
    skewY += o.skewY;
    scaleX *= o.scaleX;
    scaleY *= o.scaleY;
    return *this;
  }
  float getRotation() const { return skewY; }
  void toMatrix(Matrix& m) const {
    // skewY turns the x axis (a, b) and skewX the y axis (c, d); equal skews make a plain
    // rotation.
    m.a = scaleX * std::cos(skewY);
    m.b = scaleX * std::sin(skewY);
    m.c = -scaleY * std::sin(skewX);
    m.d = scaleY * std::cos(skewX);
    m.tx = x;
    m.ty = y;
  }
  void fromMatrix(const Matrix& m) {
    x = m.tx;
    y = m.ty;
    // atan sees only the ratio, so angles stay within a quarter turn either way and a flipped axis
    // shows up as a negative scale.
    skewX = std::atan(-m.c / m.d);
    skewY = std::atan(m.b / m.a);
    // 0 / 0 gives NaN when an axis has collapsed to zero length; angle 0 then yields scale 0.
    if (std::isnan(skewX)) skewX = 0.0f;
    if (std::isnan(skewY)) skewY = 0.0f;
    // Divides by the cosine for small angles and by the sine otherwise, so the divisor stays away
    // from zero. With a 0 and b 2, skewY is PI / 2 and scaleX is 2 / 1.
    scaleY = (skewX > -PI / 4 && skewX < PI / 4) ? m.d / std::cos(skewX) : -m.c / std::sin(skewX);
    scaleX = (skewY > -PI / 4 && skewY < PI / 4) ? m.a / std::cos(skewY) : m.b / std::sin(skewY);
  }
};

struct ColorTransform {
  float alphaMultiplier = 1.0f;
  float redMultiplier = 1.0f;
  float greenMultiplier = 1.0f;
  float blueMultiplier = 1.0f;
  int alphaOffset = 0;
  int redOffset = 0;
  int greenOffset = 0;
  int blueOffset = 0;

  // Offsets are not compared here; Slot::_setColor checks them itself.
  bool sameMultipliers(const ColorTransform& o) const {
    return alphaMultiplier == o.alphaMultiplier && redMultiplier == o.redMultiplier &&
           greenMultiplier == o.greenMultiplier && blueMultiplier == o.blueMultiplier;
  }
};

}  // namespace dragonBones
