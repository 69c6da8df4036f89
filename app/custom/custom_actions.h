// Public: the custom actions of the module custom - movements that turn the
// moving node to face its way of travel, a randomised shake and a looping
// sound that plays while the action runs.
//
// Heading: after each step the target's rotation becomes
// initAngle - atan2(d.y, d.x) in degrees, d the step's movement (engine
// rotations grow clockwise; initAngle is the rotation that faces +x). A
// step without movement gives atan2(0, 0) = 0: the rotation is initAngle.
//
// Shaker: every time its accumulator (t x 1000 added per update, as the
// game has always done) reaches the interval, the strengths drop by the
// decreases and the target jumps to an offset of random size in one of four
// quadrants; a quadrant never comes twice within three steps. The random
// draws are the C library's 48-bit generator (lrand48), as the shipped game
// drew them; dx's range runs up to the old Y strength, as it always has.
// Stopping puts the target back where it started.
//
// Main thread only, on the engine's action manager.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "platform/engine/action_interval.h"

namespace custom {

// What the four forward-facing actions share.
class ForwardHeading {
 public:
  virtual bool getAutoHeadOn() const { return autoHeadOn_; }
  virtual void setAutoHeadOn(bool on) { autoHeadOn_ = on; }
  virtual float getInitAngle() const { return initAngle_; }
  virtual void setInitAngle(float degrees) { initAngle_ = degrees; }

 protected:
  virtual ~ForwardHeading() = default;
  // Turns the target along its movement since prev, when heading is on.
  void face(vx::Node* target, float prevX, float prevY, float nowX, float nowY) const;

  bool autoHeadOn_ = false;
  float initAngle_ = 0.0f;
};

class MoveByForward : public vx::MoveBy, public ForwardHeading {
 public:
  static MoveByForward* create(float duration, const vx::Vec2& delta, bool autoHeadOn, float initAngle);
  MoveByForward* clone() const override;
  MoveByForward* reverse() const override;
  void update(float t) override;
  const vx::Vec3& getDelta() const { return positionDelta_; }

 protected:
  MoveByForward() = default;
  bool initForward(float duration, const vx::Vec2& delta, bool autoHeadOn, float initAngle);
};

class MoveToForward : public MoveByForward {
 public:
  static MoveToForward* create(float duration, const vx::Vec2& position, bool autoHeadOn, float initAngle);
  MoveToForward* clone() const override;
  void startWithTarget(vx::Node* target) override;

 private:
  MoveToForward() = default;
  vx::Vec3 endPosition_;
};

class BezierByForward : public vx::BezierBy, public ForwardHeading {
 public:
  static BezierByForward* create(float duration, const vx::BezierConfig& config, bool autoHeadOn, float initAngle);
  BezierByForward* clone() const override;
  BezierByForward* reverse() const override;
  void update(float t) override;
  const vx::BezierConfig& getConfig() const { return config_; }

 protected:
  BezierByForward() = default;
  bool initForward(float duration, const vx::BezierConfig& config, bool autoHeadOn, float initAngle);
};

class BezierToForward : public BezierByForward {
 public:
  static BezierToForward* create(float duration, const vx::BezierConfig& config, bool autoHeadOn, float initAngle);
  BezierToForward* clone() const override;
  BezierToForward* reverse() const override;  // null: an absolute path has no undo
  void startWithTarget(vx::Node* target) override;

 private:
  BezierToForward() = default;
  vx::BezierConfig toConfig_;
};

// The sign of a shake offset: 0 (+x, +y), 1 (+x, -y), 2 (-x, -y), 3 (-x, +y).
using ShakerQuadrant = int;

class Shaker : public vx::ActionInterval {
 public:
  static Shaker* create(float duration, float strengthX, float strengthY);
  static Shaker* create(float duration, float strength);
  static Shaker* create(float duration, float strengthX, float strengthY, int interval, float intervalFactor,
                        float decreaseX, float decreaseXFactor, float decreaseY, float decreaseYFactor);

  void startWithTarget(vx::Node* target) override;
  void stop() override;
  void update(float t) override;

  float getStrengthX() const { return strengthX_; }
  float getStrengthY() const { return strengthY_; }
  int getInterval() const { return interval_; }
  ShakerQuadrant getCurrentQuadrant() const { return currentQuadrant_; }
  const vx::Vec2& getOriginalPosition() const { return originalPosition_; }

 private:
  Shaker() = default;
  bool initShaker(float duration, float strengthX, float strengthY, int interval, float intervalFactor,
                  float decreaseX, float decreaseXFactor, float decreaseY, float decreaseYFactor);

  vx::Vec2 originalPosition_;
  float strengthX_ = 0, strengthY_ = 0;
  int interval_ = 0;
  float intervalFactor_ = 1;
  float decreaseX_ = 0, decreaseY_ = 0;
  float decreaseXFactor_ = 1, decreaseYFactor_ = 1;
  float accumulated_ = 0;  // ms-ish: t x 1000 per update
  ShakerQuadrant currentQuadrant_ = 0;
  std::list<ShakerQuadrant> recentQuadrants_;       // oldest first
  std::vector<ShakerQuadrant> availableQuadrants_;  // may be drawn
};

// Plays its sound, looping, from start to stop; "AM.isMuteSound" silences it
// and "AM.SoundVolumeMax" sets its volume (user defaults).
class AudioPlay : public vx::ActionInterval {
 public:
  static AudioPlay* create(float duration, const std::string& soundFile);
  void startWithTarget(vx::Node* target) override;
  void stop() override;
  void update(float) override {}
  int getAudioId() const { return audioId_; }

 private:
  AudioPlay() = default;
  ~AudioPlay() override;
  void stopSound();

  std::string soundFile_;
  int audioId_ = -1;
};

}  // namespace custom
