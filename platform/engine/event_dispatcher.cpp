/*
 * Keeps listeners in one list per listener ID and calls them when an event arrives. A custom event
 * uses its name as the ID, while keyboard and touch events each use a fixed one. Every dispatch
 * works on a sorted copy of the list whose entries are retained, so handlers may add or remove
 * listeners meanwhile; an added one waits for the next dispatch of its ID. Negative fixed
 * priorities come first, then scene-graph listeners from front to back, then positive priorities.
 */
#include "platform/engine/event_dispatcher.h"

#include <algorithm>

#include "platform/engine/director.h"
#include "platform/engine/node.h"
#include "platform/engine/scene.h"

namespace vx {
namespace {

// Draw order of the running scene's nodes, the same walk as Node::visit.
void collectDrawOrder(Node* node, std::unordered_map<const Node*, size_t>& order) {
  // Sorting puts negative z-orders first, which lets one index split the children around their
  // parent. With children at -1 and 0, the first child gets 0, the node 1 and the second child 2.
  node->sortAllChildren();
  const auto& children = node->getChildren();
  size_t i = 0;
  for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) collectDrawOrder(children[i], order);
  order.emplace(node, order.size());
  for (; i < children.size(); ++i) collectDrawOrder(children[i], order);
}

}  // namespace

// The new listener belongs to the autorelease pool; the reference taken in addListener() is what
// keeps it past the next drain.
EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
  return autoreleased(new EventListenerTouchOneByOne());
}

EventListenerKeyboard* EventListenerKeyboard::create() { return autoreleased(new EventListenerKeyboard()); }

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 std::function<void(EventCustom*)> callback) {
  auto* listener = new EventListenerCustom(eventName);
  listener->onEvent = std::move(callback);
  return autoreleased(listener);
}

EventDispatcher::~EventDispatcher() { removeAllEventListeners(); }

// Expects a listener that is not yet registered; both callers check this, so a listener sits in
// one list at most once.
void EventDispatcher::addListener(EventListener* listener) {
  listener->retain();
  listener->registered_ = true;
  listeners_[listener->listenerID_].push_back(listener);
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
  if (listener == nullptr || node == nullptr || listener->registered_) return;
  listener->node_ = node;
  // Priority 0 marks a scene-graph listener, and orderedListeners() sorts on that mark.
  listener->fixedPriority_ = 0;
  // A listener on a node that is not running stays silent until resumeEventListenersForTarget() is
  // called for the node.
  listener->paused_ = !node->isRunning();
  addListener(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority) {
  if (listener == nullptr || listener->registered_) return;
  listener->node_ = nullptr;
  // Since 0 is reserved for scene-graph listeners, a fixed priority of 0 is stored as 1.
  listener->fixedPriority_ = fixedPriority == 0 ? 1 : fixedPriority;
  listener->paused_ = false;
  addListener(listener);
}

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& eventName,
                                                             std::function<void(EventCustom*)> callback) {
  EventListenerCustom* listener = EventListenerCustom::create(eventName, std::move(callback));
  addEventListenerWithFixedPriority(listener, 1);
  return listener;
}

// Null or unregistered listeners are ignored, so removing twice is harmless. Clearing the flag
// also tells a dispatch under way to pass over this listener, apart from touches it has already
// claimed.
void EventDispatcher::removeEventListener(EventListener* listener) {
  if (listener == nullptr || !listener->registered_) return;
  auto it = listeners_.find(listener->listenerID_);
  if (it == listeners_.end()) return;
  auto& list = it->second;
  auto pos = std::find(list.begin(), list.end(), listener);
  if (pos == list.end()) return;
  list.erase(pos);
  listener->registered_ = false;
  listener->node_ = nullptr;
  // Comes last because it may drop the final reference and delete the listener.
  listener->release();
}

void EventDispatcher::removeEventListenersForTarget(Node* node) {
  // Matches are collected first, because removal erases from the very lists being walked.
  std::vector<EventListener*> found;
  for (auto& [id, list] : listeners_) {
    for (EventListener* l : list) {
      if (l->node_ == node) found.push_back(l);
    }
  }
  for (EventListener* l : found) removeEventListener(l);
}

void EventDispatcher::removeCustomEventListeners(const std::string& eventName) {
  auto it = listeners_.find(eventName);
  if (it == listeners_.end()) return;
  // A copy is walked, since each removal shortens the original.
  std::vector<EventListener*> list = it->second;
  for (EventListener* l : list) removeEventListener(l);
}

void EventDispatcher::removeAllEventListeners() {
  std::vector<EventListener*> all;
  for (auto& [id, list] : listeners_) all.insert(all.end(), list.begin(), list.end());
  for (EventListener* l : all) removeEventListener(l);
  // Removal leaves empty lists behind under their IDs; this drops those too.
  listeners_.clear();
}

// Looks through every list, because one node may have listeners for several IDs. Only the flag
// changes, so their places are kept.
void EventDispatcher::pauseEventListenersForTarget(Node* node) {
  for (auto& [id, list] : listeners_) {
    for (EventListener* l : list) {
      if (l->node_ == node) l->paused_ = true;
    }
  }
}

void EventDispatcher::resumeEventListenersForTarget(Node* node) {
  for (auto& [id, list] : listeners_) {
    for (EventListener* l : list) {
      if (l->node_ == node) l->paused_ = false;
    }
  }
}

size_t EventDispatcher::getListenerCount() const {
  size_t n = 0;
  for (const auto& [id, list] : listeners_) n += list.size();
  return n;
}

bool EventDispatcher::hasEventListener(const std::string& listenerID) const {
  auto it = listeners_.find(listenerID);
  // An ID whose listeners have all been removed still has an entry, so finding it is not enough.
  return it != listeners_.end() && !it->second.empty();
}

// Returns the listeners in calling order, each retained once; the caller has to hand the result to
// releaseAll().
std::vector<EventListener*> EventDispatcher::orderedListeners(const std::string& listenerID) {
  std::vector<EventListener*> result;
  auto it = listeners_.find(listenerID);
  if (it == listeners_.end()) return result;
  std::vector<EventListener*> below, graph, above;
  for (EventListener* l : it->second) {
    if (l->fixedPriority_ < 0) {
      below.push_back(l);
    } else if (l->fixedPriority_ == 0) {
      graph.push_back(l);
    } else {
      above.push_back(l);
    }
  }
  // Lower numbers are called first, so -5 runs before -1. The stable sort keeps equal priorities
  // in the order they were added.
  auto byPriority = [](const EventListener* a, const EventListener* b) { return a->fixedPriority_ < b->fixedPriority_; };
  std::stable_sort(below.begin(), below.end(), byPriority);
  std::stable_sort(above.begin(), above.end(), byPriority);
  if (!graph.empty()) {
    // The walk covers the whole running scene, so it is made only when there is a scene-graph
    // listener to place.
    std::unordered_map<const Node*, size_t> order;
    if (Director::exists() && Director::getInstance()->getRunningScene() != nullptr) {
      collectDrawOrder(Director::getInstance()->getRunningScene(), order);
    }
    // Nodes outside the running scene are paused anyway; they sort last.
    auto rank = [&order](const EventListener* l) {
      // Adding 1 keeps 0 free for nodes that the walk did not reach.
      auto found = order.find(l->node_);
      return found == order.end() ? 0 : found->second + 1;
    };
    // Higher ranks go first, so what is drawn last, on top, hears the event first: ranks 1, 3 and
    // 0 are called as 3, 1, 0.
    std::stable_sort(graph.begin(), graph.end(),
                     [&rank](const EventListener* a, const EventListener* b) { return rank(a) > rank(b); });
  }
  result.reserve(below.size() + graph.size() + above.size());
  result.insert(result.end(), below.begin(), below.end());
  result.insert(result.end(), graph.begin(), graph.end());
  result.insert(result.end(), above.begin(), above.end());
  for (EventListener* l : result) l->retain();
  return result;
}

void EventDispatcher::releaseAll(std::vector<EventListener*>& listeners) {
  for (EventListener* l : listeners) l->release();
  listeners.clear();
}

void EventDispatcher::dispatchEvent(Event* event) {
  if (!enabled_ || event == nullptr) return;
  // Holds the event through the dispatch, even if a handler releases it.
  event->retain();
  if (event->getType() == Event::Type::TOUCH) {
    dispatchTouchEvent(static_cast<EventTouch*>(event));
    event->release();
    return;
  }
  const std::string* id = nullptr;
  static const std::string kKeyboard = EventListenerKeyboard::LISTENER_ID;
  if (event->getType() == Event::Type::KEYBOARD) {
    id = &kKeyboard;
  } else {
    id = &static_cast<EventCustom*>(event)->getEventName();
  }
  std::vector<EventListener*> listeners = orderedListeners(*id);
  for (EventListener* l : listeners) {
    if (event->isStopped()) break;
    // The flags are read just before each call, so a listener removed, paused or disabled by an
    // earlier handler is skipped although it is in the copy.
    if (!l->registered_ || l->paused_ || !l->enabled_) continue;
    event->setCurrentTarget(l->node_);
    if (l->getType() == EventListener::Type::KEYBOARD) {
      auto* k = static_cast<EventListenerKeyboard*>(l);
      auto* e = static_cast<EventKeyboard*>(event);
      auto& handler = e->isPressed() ? k->onKeyPressed : k->onKeyReleased;
      if (handler) handler(e->getKeyCode(), event);
    } else if (l->getType() == EventListener::Type::CUSTOM) {
      auto* c = static_cast<EventListenerCustom*>(l);
      if (c->onEvent) c->onEvent(static_cast<EventCustom*>(event));
    }
  }
  // The target is meaningful only during a call, so a script that keeps the event finds null.
  event->setCurrentTarget(nullptr);
  releaseAll(listeners);
  event->release();
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* userData) {
  // The dispatcher creates this event itself, so it also releases the creation reference after the
  // dispatch.
  auto* event = new EventCustom(eventName);
  event->setUserData(userData);
  dispatchEvent(event);
  event->release();
}

// A press is offered to listeners in order, and those that accept it claim the touch. Moves and
// ends then reach only the listeners that claimed it.
void EventDispatcher::dispatchTouchEvent(EventTouch* event) {
  std::vector<EventListener*> listeners = orderedListeners(EventListenerTouchOneByOne::LISTENER_ID);
  const EventTouch::EventCode code = event->getEventCode();
  for (Touch* touch : event->getTouches()) {
    for (EventListener* l : listeners) {
      if (event->isStopped()) break;
      auto* t = static_cast<EventListenerTouchOneByOne*>(l);
      auto& claimed = t->claimedTouches_;
      auto mine = std::find(claimed.begin(), claimed.end(), touch);
      bool handled = false;
      if (code == EventTouch::EventCode::BEGAN) {
        if (!l->registered_ || l->paused_ || !l->enabled_ || !t->onTouchBegan) continue;
        event->setCurrentTarget(l->node_);
        // Returning true claims the touch, unless the handler removed its own listener in the same
        // call.
        if (t->onTouchBegan(touch, event) && l->registered_) {
          claimed.push_back(touch);
          handled = true;
        }
      } else if (mine != claimed.end()) {
        // A claimed touch still ends at its listener, even one paused since.
        handled = true;
        event->setCurrentTarget(l->node_);
        if (code == EventTouch::EventCode::MOVED) {
          if (t->onTouchMoved && l->enabled_) t->onTouchMoved(touch, event);
        } else {
          // The claim is dropped before the handler runs, which also means the iterator is not
          // used after outside code could have changed the list. A disabled listener loses its
          // claim without being called.
          claimed.erase(mine);
          auto& handler = code == EventTouch::EventCode::ENDED ? t->onTouchEnded : t->onTouchCancelled;
          if (handler && l->enabled_) handler(touch, event);
        }
      }
      // A swallowing listener hides the touch from those after it, but only if it claimed the
      // touch; one that declines a press lets it through.
      if (handled && t->swallowTouches_) break;
    }
  }
  event->setCurrentTarget(nullptr);
  releaseAll(listeners);
}

}  // namespace vx
