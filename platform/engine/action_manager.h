// Public: the action manager - owner of every running action.
//
// Actions are stepped once per frame, target by target in the order the
// targets got their first action, and per target in the order the actions
// were added. An action added while the manager steps waits for the next
// frame; one removed meanwhile is not stepped again. The manager retains
// each action until it is done or removed; targets are not retained (a node
// removes its actions when it is cleaned up or destroyed).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace vx {

class Action;
class Node;

class ActionManager {
 public:
  ActionManager() = default;
  ~ActionManager();
  ActionManager(const ActionManager&) = delete;
  ActionManager& operator=(const ActionManager&) = delete;

  // Starts the action on the target; a paused one waits for resumeTarget.
  void addAction(Action* action, Node* target, bool paused);
  void removeAction(Action* action);
  void removeActionByTag(int tag, const Node* target);
  void removeAllActionsFromTarget(const Node* target);
  void removeAllActions();
  Action* getActionByTag(int tag, const Node* target) const;
  size_t getNumberOfRunningActionsInTarget(const Node* target) const;
  size_t getNumberOfRunningActions() const;
  void pauseTarget(const Node* target);
  void resumeTarget(const Node* target);

  void update(float dt);

 private:
  struct Element {
    Node* target = nullptr;
    std::vector<Action*> actions;  // null: removed during the running update
    bool paused = false;
  };
  Element* find(const Node* target) const;
  void detach(Element* element, size_t index);
  void compact();

  std::vector<Element*> elements_;  // in order of arrival
  std::unordered_map<const Node*, Element*> byTarget_;
  bool updating_ = false;
  bool needsCompact_ = false;
};

}  // namespace vx
