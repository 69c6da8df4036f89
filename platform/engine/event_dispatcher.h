// Public: the event dispatcher - one per director.
//
// Delivery order for one event: fixed priorities below 0 (ascending), then
// scene-graph listeners from the front-most node to the back-most (reverse
// of the order in which the running scene is drawn), then fixed priorities
// above 0 (ascending); within one priority, the order of registration.
// Listeners added while an event is being delivered first hear the next
// event; listeners removed meanwhile hear nothing more.
//
// Main thread only.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/event_listener.h"
#include "platform/engine/event_touch.h"

namespace vx {

class Node;

class EventDispatcher {
 public:
  EventDispatcher() = default;
  ~EventDispatcher();
  EventDispatcher(const EventDispatcher&) = delete;
  EventDispatcher& operator=(const EventDispatcher&) = delete;

  // The dispatcher retains the listener until it is removed.
  void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
  // A fixed priority of 0 is taken as 1 (0 marks scene-graph listeners).
  void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
  // A custom listener at fixed priority 1; returns it.
  EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                              std::function<void(EventCustom*)> callback);
  void removeEventListener(EventListener* listener);
  void removeEventListenersForTarget(Node* node);
  void removeCustomEventListeners(const std::string& eventName);
  void removeAllEventListeners();
  void pauseEventListenersForTarget(Node* node);
  void resumeEventListenersForTarget(Node* node);

  void dispatchEvent(Event* event);
  // A custom event of that name with the pointer as user data.
  void dispatchCustomEvent(const std::string& eventName, void* userData = nullptr);

  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool isEnabled() const { return enabled_; }
  // Registered listeners, over all ids.
  size_t getListenerCount() const;
  bool hasEventListener(const std::string& listenerID) const;

 private:
  void addListener(EventListener* listener);
  // The listeners of an id in delivery order, retained (release with releaseAll).
  std::vector<EventListener*> orderedListeners(const std::string& listenerID);
  void dispatchTouchEvent(EventTouch* event);
  static void releaseAll(std::vector<EventListener*>& listeners);

  std::unordered_map<std::string, std::vector<EventListener*>> listeners_;
  bool enabled_ = true;
};

}  // namespace vx
