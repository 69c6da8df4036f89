// Public: the named-event publisher used by the driver, every world state
// and every state machine.
//
// Handlers of one name run in subscription order. Registration numbers are
// never reused within an Emitter, so a handle from an earlier subscription
// can never remove a later one. Not thread-safe: the battle thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "battle/framework/emit_param.h"
#include "battle/support/step_allocator.h"

namespace zelkbattle {

class Emitter;

struct SeqFunc {
  using Handler = std::function<void(const EmitParam&)>;
  int32_t seq = 0;
  Handler func;
};

// The handle of one subscription. Dropping it does not unsubscribe.
class EmitOnResult {
 public:
  EmitOnResult() = default;
  EmitOnResult(const std::string& name, const SeqFunc& func, Emitter* emitter)
      : name_(name), func_(func), emitter_(emitter) {}
  virtual ~EmitOnResult() = default;

  // Removes the subscription once; later calls do nothing.
  void off();

  const std::string& name() const { return name_; }
  int32_t seq() const { return func_.seq; }
  Emitter* emitter() const { return emitter_; }

 private:
  std::string name_;
  SeqFunc func_;
  Emitter* emitter_ = nullptr;
};

class Emitter {
 public:
  Emitter() = default;
  Emitter(const Emitter&) = delete;
  Emitter& operator=(const Emitter&) = delete;
  virtual ~Emitter() = default;

  // An empty handler is logged and not filed (its number is still used up);
  // the handle it gets removes nothing.
  EmitOnResult on(const std::string& name, const SeqFunc::Handler& handler);
  // Handlers removed by an earlier handler of the same emit are skipped (and
  // logged); handlers added during the emit wait for the next one.
  void emit(const std::string& name, const EmitParam& param);
  void offFunc(const std::string& name, const SeqFunc& func);
  void off();
  void off(const std::string& name);

  size_t handlerCount(const std::string& name) const;
  int32_t lastSeq() const { return lastSeq_; }

 private:
  // Subscriptions come and go within one step (a listener around one tick):
  // their nodes are recycled memory.
  StepMap<std::string, StepMap<int32_t, SeqFunc>> handlers_;
  int32_t lastSeq_ = 0;
};

}  // namespace zelkbattle
