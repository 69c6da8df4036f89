// Public: instant actions - done in their first step.
#pragma once

#include <functional>

#include "platform/engine/action.h"

namespace vx {

// Calls the function once, in the step that reaches it.
class CallFunc : public ActionInstant {
 public:
  static CallFunc* create(std::function<void()> fn);
  CallFunc* clone() const override;
  CallFunc* reverse() const override;
  void update(float t) override;

 private:
  CallFunc() = default;
  std::function<void()> fn_;
};

}  // namespace vx
