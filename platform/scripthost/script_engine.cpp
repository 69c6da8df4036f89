#include "platform/scripthost/script_engine.h"

#include "platform/scripthost/script_handler_mgr.h"

namespace scripthost {
namespace {
ScriptEngine* g_engine = nullptr;
}

ScriptEngine::ScriptEngine() : stack_(std::make_unique<LuaStack>()) {
  ScriptHandlerMgr::instance().attach(stack_->state());
}

ScriptEngine::~ScriptEngine() {
  // Objects collected while the state closes find the manager detached and
  // leave the dying registry alone.
  ScriptHandlerMgr::instance().detach();
  stack_.reset();
}

ScriptEngine& ScriptEngine::instance() {
  if (g_engine == nullptr) g_engine = new ScriptEngine();
  return *g_engine;
}

bool ScriptEngine::exists() { return g_engine != nullptr; }

void ScriptEngine::destroy() {
  ScriptEngine* engine = g_engine;
  g_engine = nullptr;
  delete engine;
}

}  // namespace scripthost
