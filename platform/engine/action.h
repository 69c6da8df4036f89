// Public: actions - changes of a node over time, run by the action manager.
//
// Protocol: the manager calls startWithTarget(node) once, then step(dt)
// every frame (dt seconds of virtual time) until isDone(), then stop(); an
// action removed early is only stopped. An interval action turns its
// elapsed time into the progress t = elapsed / duration, clamped to [0, 1],
// and calls update(t); the first step already counts its dt, so an action of
// duration d run before a frame of d seconds has finished in that frame.
// update(t) must be a function of t and of what startWithTarget recorded,
// which is what lets Sequence, Spawn and Repeat drive their children.
//
// clone() makes a fresh copy with the same settings; reverse() the action
// that undoes it. Actions without either log and answer null.
#pragma once

#include "platform/engine/ref.h"

namespace vx {

class Node;

class Action : public Ref {
 public:
  static constexpr int INVALID_TAG = -1;

  virtual Action* clone() const;
  virtual Action* reverse() const;
  virtual void startWithTarget(Node* target);
  virtual void stop();
  virtual bool isDone() const { return true; }
  virtual void step(float dt);
  virtual void update(float t);

  Node* getTarget() const { return target_; }
  void setTarget(Node* target) { target_ = target; }
  Node* getOriginalTarget() const { return originalTarget_; }
  int getTag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }

 protected:
  Action() = default;

  Node* target_ = nullptr;
  Node* originalTarget_ = nullptr;

 private:
  int tag_ = INVALID_TAG;
};

class FiniteTimeAction : public Action {
 public:
  float getDuration() const { return duration_; }
  void setDuration(float duration) { duration_ = duration; }

 protected:
  FiniteTimeAction() = default;
  float duration_ = 0.0f;
};

class ActionInterval : public FiniteTimeAction {
 public:
  float getElapsed() const { return elapsed_; }
  bool isDone() const override { return elapsed_ >= duration_; }
  void step(float dt) override;
  void startWithTarget(Node* target) override;

 protected:
  ActionInterval() = default;
  // A duration of 0 becomes the smallest positive one, so t still reaches 1.
  bool initWithDuration(float duration);

  float elapsed_ = 0.0f;
};

class ActionInstant : public FiniteTimeAction {
 public:
  bool isDone() const override { return done_; }
  void startWithTarget(Node* target) override;
  // Runs update(1) once.
  void step(float dt) override;

 protected:
  ActionInstant() = default;

 private:
  bool done_ = false;
};

}  // namespace vx
