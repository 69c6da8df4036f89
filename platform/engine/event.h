// Public: the events that the event dispatcher delivers - custom events
// (a name, an optional native pointer and a user string), keyboard events
// and, in event_touch.h, touch events.
//
// Events are reference counted so that a script may keep the one it was
// handed; the dispatcher's callers create them with new and release them
// after dispatching.
#pragma once

#include <string>

#include "platform/engine/ref.h"

namespace vx {

class Node;

class Event : public Ref {
 public:
  enum class Type { TOUCH, KEYBOARD, CUSTOM };

  Type getType() const { return type_; }
  // A listener may stop the event: later listeners do not see it.
  void stopPropagation() { stopped_ = true; }
  bool isStopped() const { return stopped_; }
  // The node of the scene-graph listener being called, else null.
  Node* getCurrentTarget() const { return currentTarget_; }
  void setCurrentTarget(Node* target) { currentTarget_ = target; }

 protected:
  explicit Event(Type type) : type_(type) {}

 private:
  Type type_;
  bool stopped_ = false;
  Node* currentTarget_ = nullptr;
};

class EventCustom : public Event {
 public:
  explicit EventCustom(const std::string& eventName) : Event(Type::CUSTOM), eventName_(eventName) {}

  const std::string& getEventName() const { return eventName_; }
  void setUserData(void* data) { userData_ = data; }
  void* getUserData() const { return userData_; }
  // Free text carried with the event, empty unless the poster sets it.
  std::string userStr;
  const std::string& getUserStr() const { return userStr; }

 private:
  std::string eventName_;
  void* userData_ = nullptr;
};

class EventKeyboard : public Event {
 public:
  // The Android back key, also the desktop's escape key.
  static constexpr int KEY_BACK = 6;

  EventKeyboard(int keyCode, bool pressed) : Event(Type::KEYBOARD), keyCode_(keyCode), pressed_(pressed) {}
  int getKeyCode() const { return keyCode_; }
  bool isPressed() const { return pressed_; }

 private:
  int keyCode_;
  bool pressed_;
};

}  // namespace vx
