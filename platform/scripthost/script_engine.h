// Public: the process-wide script engine - owner of the one Lua stack that
// the engine's callbacks (sockets, schedulers, widgets) call into.
//
// Created on first use; destroy() closes the state (tests, process end). The
// script-handler manager is attached to the state while it lives.
#pragma once

#include <memory>

#include "platform/scripthost/lua_stack.h"

namespace scripthost {

class ScriptEngine {
 public:
  static ScriptEngine& instance();
  static bool exists();
  static void destroy();

  LuaStack& stack() { return *stack_; }
  lua_State* state() { return stack_->state(); }

 private:
  ScriptEngine();
  ~ScriptEngine();

  std::unique_ptr<LuaStack> stack_;
};

}  // namespace scripthost
