// Public: touches and touch events.
//
// A Touch lives from the press to the release of one finger: its id, its
// start, previous and current locations (GL coordinates, points).
#pragma once

#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/math_types.h"

namespace vx {

class Touch : public Ref {
 public:
  Touch() = default;
  int getId() const { return id_; }
  Vec2 getLocation() const { return point_; }
  Vec2 getPreviousLocation() const { return prevPoint_; }
  Vec2 getStartLocation() const { return startPoint_; }
  // Movement since the previous location.
  Vec2 getDelta() const { return point_ - prevPoint_; }

  // The input side: a new touch starts at its first point.
  void setTouchInfo(int id, const Vec2& point) {
    if (!started_) {
      startPoint_ = prevPoint_ = point;
      started_ = true;
    } else {
      prevPoint_ = point_;
    }
    id_ = id;
    point_ = point;
  }

 private:
  int id_ = 0;
  bool started_ = false;
  Vec2 point_;
  Vec2 prevPoint_;
  Vec2 startPoint_;
};

class EventTouch : public Event {
 public:
  enum class EventCode { BEGAN, MOVED, ENDED, CANCELLED };

  EventTouch(EventCode code, std::vector<Touch*> touches)
      : Event(Type::TOUCH), code_(code), touches_(std::move(touches)) {}
  EventCode getEventCode() const { return code_; }
  const std::vector<Touch*>& getTouches() const { return touches_; }

 private:
  EventCode code_;
  std::vector<Touch*> touches_;  // borrowed from the director's input
};

}  // namespace vx
