/*
 * Runs actions on nodes by keeping one heap-allocated element per target, which holds its actions
 * and paused flag and is reachable through both an ordered list and a hash map. update walks the
 * list by index and steps the actions; removals made meanwhile only null their slots, and compact
 * afterwards drops the nulls and deletes emptied elements. Outside an update the removal methods
 * compact at once. Both containers must hold the same elements, and compact is the one place that
 * deletes them.
 */
#include "platform/engine/action_manager.h"

#include <algorithm>

#include "platform/engine/action.h"

namespace vx {

ActionManager::~ActionManager() { removeAllActions(); }

ActionManager::Element* ActionManager::find(const Node* target) const {
  auto it = byTarget_.find(target);
  return it == byTarget_.end() ? nullptr : it->second;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
  if (action == nullptr || target == nullptr) return;
  Element* element = find(target);
  if (element == nullptr) {
    element = new Element();
    element->target = target;
    // Taken only when the target gets its element; a later call for a target that already has one
    // leaves its paused state unchanged.
    element->paused = paused;
    elements_.push_back(element);
    byTarget_[target] = element;
  }
  action->retain();
  element->actions.push_back(action);
  action->startWithTarget(target);
}

void ActionManager::detach(Element* element, size_t index) {
  Action* action = element->actions[index];
  if (action == nullptr) return;
  // update is walking this list by index: erasing slot 1 now would move the action of slot 2 into
  // it, and the walk would skip that action.
  if (updating_) {
    element->actions[index] = nullptr;
    needsCompact_ = true;
  } else {
    element->actions.erase(element->actions.begin() + static_cast<std::ptrdiff_t>(index));
  }
  action->release();
}

void ActionManager::removeAction(Action* action) {
  if (action == nullptr) return;
  Element* element = find(action->getOriginalTarget());
  if (element == nullptr) return;
  auto& list = element->actions;
  auto it = std::find(list.begin(), list.end(), action);
  if (it != list.end()) detach(element, static_cast<size_t>(it - list.begin()));
  if (!updating_) compact();
}

void ActionManager::removeActionByTag(int tag, const Node* target) {
  Element* element = find(target);
  if (element == nullptr) return;
  for (size_t i = 0; i < element->actions.size(); ++i) {
    Action* a = element->actions[i];
    if (a != nullptr && a->getTag() == tag) {
      detach(element, i);
      break;
    }
  }
  if (!updating_) compact();
}

void ActionManager::removeAllActionsFromTarget(const Node* target) {
  Element* element = find(target);
  if (element == nullptr) return;
  // Backwards, because outside an update each detach erases its slot: with three actions the
  // indexes 2, 1, 0 all stay valid.
  for (size_t i = element->actions.size(); i-- > 0;) detach(element, i);
  if (!updating_) compact();
}

void ActionManager::removeAllActions() {
  // A copy, since compact erases from elements_ and deletes elements while this loop runs.
  std::vector<Element*> elements = elements_;
  for (Element* e : elements) removeAllActionsFromTarget(e->target);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
  Element* element = find(target);
  if (element == nullptr) return nullptr;
  for (Action* a : element->actions) {
    if (a != nullptr && a->getTag() == tag) return a;
  }
  return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
  Element* element = find(target);
  if (element == nullptr) return 0;
  return static_cast<size_t>(std::count_if(element->actions.begin(), element->actions.end(),
                                           [](const Action* a) { return a != nullptr; }));
}

size_t ActionManager::getNumberOfRunningActions() const {
  size_t n = 0;
  for (const Element* e : elements_) n += getNumberOfRunningActionsInTarget(e->target);
  return n;
}

void ActionManager::pauseTarget(const Node* target) {
  // The flag lives in the element, so pausing a target without actions has no effect, and the flag
  // is forgotten once compact deletes the element.
  if (Element* e = find(target)) e->paused = true;
}

void ActionManager::resumeTarget(const Node* target) {
  if (Element* e = find(target)) e->paused = false;
}

void ActionManager::compact() {
  needsCompact_ = false;
  for (size_t i = 0; i < elements_.size();) {
    Element* e = elements_[i];
    e->actions.erase(std::remove(e->actions.begin(), e->actions.end(), nullptr), e->actions.end());
    if (e->actions.empty()) {
      byTarget_.erase(e->target);
      // The next element moves into slot i, so i advances only when an element is kept.
      elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(i));
      delete e;
    } else {
      ++i;
    }
  }
}

void ActionManager::update(float dt) {
  updating_ = true;
  // Elements and actions that arrive during the update lie past these counts.
  const size_t elementCount = elements_.size();
  for (size_t i = 0; i < elementCount; ++i) {
    Element* e = elements_[i];
    if (e->paused) continue;
    const size_t actionCount = e->actions.size();
    for (size_t k = 0; k < actionCount; ++k) {
      Action* a = e->actions[k];
      if (a == nullptr) continue;
      a->retain();  // a step may remove the action (a call-back stopping its node)
      a->step(dt);
      // The slot is read again by index: the step may have nulled it, in which case detach has
      // already released the action, or an added action may have reallocated the vector.
      if (e->actions[k] == a && a->isDone()) {
        a->stop();
        detach(e, k);
      }
      a->release();
      if (e->paused) break;  // the target was paused by one of its actions
    }
  }
  updating_ = false;
  if (needsCompact_ || elements_.size() != elementCount) compact();
}

}  // namespace vx
