// Public: event listeners - what a node or the game registers with the
// event dispatcher.
//
// A listener has a priority of one of two kinds: a scene-graph priority,
// bound to a node (the front-most node on screen hears first; the listener
// is paused while its node is not running and goes with the node), or a
// fixed priority (lower numbers first; negative ones before every
// scene-graph listener, positive ones after). A listener whose callbacks are
// empty is skipped.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/event_touch.h"
#include "platform/engine/ref.h"

namespace vx {

class EventListener : public Ref {
 public:
  enum class Type { TOUCH_ONE_BY_ONE, KEYBOARD, CUSTOM };

  Type getType() const { return type_; }
  // Listeners of one id hear the same events: the custom event's name, or
  // the fixed ids of the touch and keyboard kinds.
  const std::string& getListenerID() const { return listenerID_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool isEnabled() const { return enabled_; }

  // The dispatcher's bookkeeping.
  Node* getSceneGraphPriority() const { return node_; }
  int getFixedPriority() const { return fixedPriority_; }
  bool isPaused() const { return paused_; }
  bool isRegistered() const { return registered_; }

 protected:
  EventListener(Type type, std::string listenerID) : type_(type), listenerID_(std::move(listenerID)) {}

 private:
  friend class EventDispatcher;
  Type type_;
  std::string listenerID_;
  bool enabled_ = true;
  bool paused_ = false;
  bool registered_ = false;
  Node* node_ = nullptr;
  int fixedPriority_ = 0;
};

// One touch at a time: a listener claims a touch by answering true to its
// began call and then hears that touch's moves and its end; with swallowing
// on, a claimed touch reaches no listener behind it.
class EventListenerTouchOneByOne : public EventListener {
 public:
  static constexpr const char* LISTENER_ID = "__vx_touch_one_by_one";
  static EventListenerTouchOneByOne* create();

  void setSwallowTouches(bool swallow) { swallowTouches_ = swallow; }
  bool isSwallowTouches() const { return swallowTouches_; }

  std::function<bool(Touch*, Event*)> onTouchBegan;
  std::function<void(Touch*, Event*)> onTouchMoved;
  std::function<void(Touch*, Event*)> onTouchEnded;
  std::function<void(Touch*, Event*)> onTouchCancelled;

 private:
  friend class EventDispatcher;
  EventListenerTouchOneByOne() : EventListener(Type::TOUCH_ONE_BY_ONE, LISTENER_ID) {}
  bool swallowTouches_ = false;
  std::vector<Touch*> claimedTouches_;
};

class EventListenerKeyboard : public EventListener {
 public:
  static constexpr const char* LISTENER_ID = "__vx_keyboard";
  static EventListenerKeyboard* create();

  std::function<void(int keyCode, Event*)> onKeyPressed;
  std::function<void(int keyCode, Event*)> onKeyReleased;

 private:
  EventListenerKeyboard() : EventListener(Type::KEYBOARD, LISTENER_ID) {}
};

class EventListenerCustom : public EventListener {
 public:
  static EventListenerCustom* create(const std::string& eventName, std::function<void(EventCustom*)> callback);

  std::function<void(EventCustom*)> onEvent;

 private:
  explicit EventListenerCustom(const std::string& eventName) : EventListener(Type::CUSTOM, eventName) {}
};

}  // namespace vx
