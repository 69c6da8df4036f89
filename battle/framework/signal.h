// Public: the driver's signals and the event classes they carry.
//
// A Signal calls its native handlers at once, in registration order, with an
// event that lives only for the call. Signals belong to the driver and do
// not roll back: a rewind is itself announced on one of them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "battle/framework/emit_param.h"

namespace zelkbattle {

class Command;
class StateSync;

// Dispatched after a unit handled a command, and by the end check for an
// interrupt command (result 1). The command is valid during the call only.
class EvtProcessedCmdParam : public EmitParam {
 public:
  EvtProcessedCmdParam(int time, const Command* command, int result)
      : EmitParam(EVT_SIGNAL), time(time), command(command), result(result) {}
  int getTime() const { return time; }
  const Command* getCommand() const { return command; }
  int getResult() const { return result; }
  int32_t time;
  const Command* command;
  int32_t result;
};

// The time rewound to.
class EvtRewindedParam : public EmitParam {
 public:
  explicit EvtRewindedParam(int time) : EmitParam(EVT_SIGNAL), time(time) {}
  int getTime() const { return time; }
  int32_t time;
};

// The time the coming steps will reach.
class EvtFastForwardParam : public EmitParam {
 public:
  explicit EvtFastForwardParam(int time) : EmitParam(EVT_SIGNAL), time(time) {}
  int getTime() const { return time; }
  int32_t time;
};

// The snapshot is valid during the call only.
class EvtSyncStateParam : public EmitParam {
 public:
  EvtSyncStateParam(bool flag, StateSync* sync) : EmitParam(EVT_SIGNAL), flag(flag), sync(sync) {}
  bool getFlag() const { return flag; }
  StateSync* getSync() const { return sync; }
  bool flag;
  StateSync* sync;
};

class Signal {
 public:
  using Handler = std::function<void(const EmitParam&)>;

  Signal() = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  virtual ~Signal() = default;

  // Appends a copy; a handler without a target is ignored.
  void add(const Handler& handler);
  // The same as add; the scripting interface wraps a script function in a
  // handler that unpacks the matching event class.
  void addProcessedCmd(const Handler& handler) { add(handler); }
  void addRewinded(const Handler& handler) { add(handler); }
  void addFastForward(const Handler& handler) { add(handler); }

  // References of script functions wrapped into handlers, listed for the
  // scripts; the Signal never calls or releases them itself (the wrapping
  // handler lets its function go when the Signal drops it). 0 is ignored.
  void addScriptHandler(int ref);
  const std::vector<int32_t>& getScriptHandlers() const { return scriptHandlers_; }

  // Calls a copy of the handler list: handlers added during the dispatch
  // are first called by the next one.
  void dispatch(const EmitParam& param);

  size_t handlerCount() const { return handlers_.size(); }

  void release() { delete this; }
  static void release(Signal* s) {
    if (s != nullptr) s->release();
  }

 private:
  std::vector<Handler> handlers_;
  std::vector<int32_t> scriptHandlers_;
};

}  // namespace zelkbattle
