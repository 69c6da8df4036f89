// Public: a scope timer for diagnostics. Prints how long the scope took when
// it ends; wall-clock only, never part of a battle's state.
#pragma once

#include <cstdint>
#include <string>

namespace zelkbattle {

class FuncTime {
 public:
  FuncTime();
  FuncTime(const std::string& label, unsigned long threshold);
  ~FuncTime();

  void begin();
  // Elapsed ms since begin; prints "[FuncTime] run <label> use <n> ms" when
  // at least the threshold has passed. An empty label prints nothing and
  // yields 0.
  int end(const std::string& label);

 private:
  std::string label_;
  int32_t start_ = 0;
  unsigned long threshold_ = 0;
};

}  // namespace zelkbattle
