// Public: the interval actions - movements, rotations, scales, fades,
// delays and the combinators Sequence, Spawn, Repeat and RepeatForever.
//
// Update rules, with t the progress in [0, 1] and "start" what the target
// had at startWithTarget:
//   MoveBy      position = start + delta * t, in 3D. Moves stack: a change of
//               the target's position made by someone else between two
//               updates shifts the start by the same amount, so two moves on
//               one node add up. previousPosition is where the last update
//               put the target.
//   MoveTo      MoveBy with delta = end - position at start.
//   BezierBy    position = start + B(t), B the cubic bezier from (0, 0)
//               through controlPoint_1 and controlPoint_2 to endPosition
//               (all relative to the start); stacks like MoveBy, in 2D.
//   BezierTo    BezierBy with the absolute points made relative at start.
//   RotateBy    rotation = start + delta * t.
//   RotateTo    rotation = start + diff * t, diff the shorter way round
//               (start taken modulo 360, diff in [-180, 180]).
//   ScaleBy/To  scale = start + (end - start) * t per axis (ScaleBy: end =
//               start * factor).
//   FadeTo      opacity = start + (end - start) * t, truncated; FadeIn ends
//               at 255, FadeOut at 0.
//   DelayTime   nothing.
//   Sequence    the children one after the other, each for its duration.
//   Spawn       the children together; the Spawn lasts as its longest.
//   Repeat      the child n times in a row; RepeatForever until stopped.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "platform/engine/action.h"
#include "platform/engine/math_types.h"

namespace vx {

class MoveBy : public ActionInterval {
 public:
  static MoveBy* create(float duration, const Vec2& delta);
  static MoveBy* create(float duration, const Vec3& delta);
  MoveBy* clone() const override;
  MoveBy* reverse() const override;
  void startWithTarget(Node* target) override;
  void update(float t) override;

 protected:
  MoveBy() = default;
  bool initWithDuration(float duration, const Vec3& delta);

  Vec3 positionDelta_;
  Vec3 startPosition_;
  Vec3 previousPosition_;
};

class MoveTo : public MoveBy {
 public:
  static MoveTo* create(float duration, const Vec2& position);
  static MoveTo* create(float duration, const Vec3& position);
  MoveTo* clone() const override;
  MoveTo* reverse() const override;  // null: an absolute move has no undo
  void startWithTarget(Node* target) override;

 protected:
  MoveTo() = default;
  bool initWithDuration(float duration, const Vec3& position);

  Vec3 endPosition_;
};

struct BezierConfig {
  Vec2 endPosition;
  Vec2 controlPoint_1;
  Vec2 controlPoint_2;
};

class BezierBy : public ActionInterval {
 public:
  static BezierBy* create(float duration, const BezierConfig& config);
  BezierBy* clone() const override;
  BezierBy* reverse() const override;
  void startWithTarget(Node* target) override;
  void update(float t) override;

 protected:
  BezierBy() = default;
  bool initWithDuration(float duration, const BezierConfig& config);

  BezierConfig config_;
  Vec2 startPosition_;
  Vec2 previousPosition_;
};

class BezierTo : public BezierBy {
 public:
  static BezierTo* create(float duration, const BezierConfig& config);
  BezierTo* clone() const override;
  BezierTo* reverse() const override;  // null
  void startWithTarget(Node* target) override;

 protected:
  BezierTo() = default;
  bool initWithDuration(float duration, const BezierConfig& config);

  BezierConfig toConfig_;
};

class RotateBy : public ActionInterval {
 public:
  static RotateBy* create(float duration, float deltaAngle);
  RotateBy* clone() const override;
  RotateBy* reverse() const override;
  void startWithTarget(Node* target) override;
  void update(float t) override;

 private:
  float delta_ = 0.0f;
  float start_ = 0.0f;
};

class RotateTo : public ActionInterval {
 public:
  static RotateTo* create(float duration, float dstAngle);
  RotateTo* clone() const override;
  void startWithTarget(Node* target) override;
  void update(float t) override;

 private:
  float dst_ = 0.0f;
  float start_ = 0.0f;
  float diff_ = 0.0f;
};

class ScaleTo : public ActionInterval {
 public:
  static ScaleTo* create(float duration, float scale) { return create(duration, scale, scale); }
  static ScaleTo* create(float duration, float sx, float sy);
  ScaleTo* clone() const override;
  void startWithTarget(Node* target) override;
  void update(float t) override;

 protected:
  ScaleTo() = default;
  float endX_ = 1.0f, endY_ = 1.0f;
  float startX_ = 1.0f, startY_ = 1.0f;
  float deltaX_ = 0.0f, deltaY_ = 0.0f;
};

class ScaleBy : public ScaleTo {
 public:
  static ScaleBy* create(float duration, float scale) { return create(duration, scale, scale); }
  static ScaleBy* create(float duration, float sx, float sy);
  ScaleBy* clone() const override;
  ScaleBy* reverse() const override;
  void startWithTarget(Node* target) override;

 private:
  ScaleBy() = default;
};

class FadeTo : public ActionInterval {
 public:
  static FadeTo* create(float duration, uint8_t opacity);
  FadeTo* clone() const override;
  void startWithTarget(Node* target) override;
  void update(float t) override;

 protected:
  FadeTo() = default;
  uint8_t to_ = 0;
  uint8_t from_ = 0;
};

class FadeIn : public FadeTo {
 public:
  static FadeIn* create(float duration);
  FadeIn* clone() const override;
};

class FadeOut : public FadeTo {
 public:
  static FadeOut* create(float duration);
  FadeOut* clone() const override;
};

class DelayTime : public ActionInterval {
 public:
  static DelayTime* create(float duration);
  DelayTime* clone() const override;
  DelayTime* reverse() const override;
  void update(float) override {}
};

class Sequence : public ActionInterval {
 public:
  // Null entries are skipped; an empty list gives null.
  static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
  static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
  Sequence* clone() const override;
  Sequence* reverse() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;

 private:
  Sequence() = default;
  ~Sequence() override;
  bool initWithActions(const std::vector<FiniteTimeAction*>& actions);

  std::vector<FiniteTimeAction*> actions_;  // retained
  std::vector<float> starts_;
  size_t current_ = 0;
  bool currentStarted_ = false;
};

class Spawn : public ActionInterval {
 public:
  static Spawn* create(std::initializer_list<FiniteTimeAction*> actions);
  static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
  Spawn* clone() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;

 private:
  Spawn() = default;
  ~Spawn() override;
  bool initWithActions(const std::vector<FiniteTimeAction*>& actions);

  std::vector<FiniteTimeAction*> actions_;  // retained
  std::vector<bool> finished_;
};

class Repeat : public ActionInterval {
 public:
  static Repeat* create(FiniteTimeAction* action, unsigned times);
  Repeat* clone() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;
  bool isDone() const override { return done_ >= times_; }

 private:
  Repeat() = default;
  ~Repeat() override;

  FiniteTimeAction* inner_ = nullptr;  // retained
  unsigned times_ = 0;
  unsigned done_ = 0;
};

class RepeatForever : public ActionInterval {
 public:
  static RepeatForever* create(ActionInterval* action);
  RepeatForever* clone() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void step(float dt) override;
  bool isDone() const override { return false; }

 private:
  RepeatForever() = default;
  ~RepeatForever() override;

  ActionInterval* inner_ = nullptr;  // retained
};

}  // namespace vx
