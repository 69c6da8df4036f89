/*
 * Routes engine callbacks for texts, fonts, frame events and presses to replaceable handlers, and
 * formats Lua call stacks. The engine is given fixed static functions, which read one shared set
 * of hooks at each call. For scripts, the installed handlers look up a Lua global and call it
 * through the script host; without a script engine those events are dropped.
 */
#include "app/ui_hooks.h"

#include <utility>

#include "app/l10n.h"
#include "platform/device/engine_java.h"
#include "platform/device/java_vm.h"
#include "platform/engine/action_timeline.h"
#include "platform/engine/cs_loader.h"
#include "platform/engine/file_utils.h"
#include "platform/engine/ui_widget.h"
#include "platform/scripthost/binding_registry.h"
#include "platform/scripthost/function_refs.h"
#include "platform/scripthost/script_engine.h"

namespace {

// All hooks sit in one object, so that reset can empty them with a single assignment.
struct Hooks {
  UIHooks::LStringDelegate lstring;
  UIHooks::FrameEventHandler frameEvent;
  UIHooks::TouchHandler touch;
  std::string defaultTTF;
};

Hooks& hooks() {
  static Hooks h;
  return h;
}

// Calls the Lua global `name` when it is a function, with the arguments
// push(L) pushes, inside the script host's protected call (the pushes may
// allocate). Anything else under that name is left alone.
template <class Push>
void callLuaGlobal(const char* name, const Push& push) {
  if (!scripthost::ScriptEngine::exists()) return;
  scripthost::LuaStack& stack = scripthost::ScriptEngine::instance().stack();
  lua_State* L = stack.state();
  if (L == nullptr) return;
  lua_getglobal(L, name);
  // The value is popped on this path too, so the Lua stack keeps its height when no handler is
  // defined.
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  // The reference keeps the function alive after the pop, even if the script redefines the global
  // during its own call. It is released once the call has returned, so repeated events do not pile
  // up references.
  const int ref = scripthost::FunctionRefs::ref(L, -1);
  lua_pop(L, 1);
  stack.callByHandler(ref, push);
  scripthost::FunctionRefs::release(L, ref);
}

}  // namespace

void UIHooks::setGetLStringDelegate(LStringDelegate delegate) {
  hooks().lstring = std::move(delegate);
  attachToEngine();
}

std::string UIHooks::getLString(const std::string& text) { return hooks().lstring ? hooks().lstring(text) : text; }

void UIHooks::setFrameEventHandler(FrameEventHandler handler) {
  hooks().frameEvent = std::move(handler);
  attachToEngine();
}

void UIHooks::dispatchGlobalFrameEvent(const std::string& name) {
  if (hooks().frameEvent) hooks().frameEvent(name);
}

void UIHooks::setGlobalTouchEvent(TouchHandler handler) {
  hooks().touch = std::move(handler);
  attachToEngine();
}

void UIHooks::dispatchGlobalTouchEvent(vx::ui::Widget* widget, int type) {
  if (hooks().touch) hooks().touch(widget, type);
}

void UIHooks::setDefaultTTFFile(const std::string& path) {
  if (vx::FileUtils::getInstance()->isFileExist(path)) hooks().defaultTTF = path;
  attachToEngine();
}

const std::string& UIHooks::getDefaultTTFFile() { return hooks().defaultTTF; }

void UIHooks::attachToEngine() {
  vx::CSLoader* loader = vx::CSLoader::getInstance();
  // These entry points look at the current hook when called, so replacing or emptying a hook takes
  // effect without attaching again.
  loader->setTextFilter(&UIHooks::getLString);
  loader->setDefaultFontProvider([] { return UIHooks::getDefaultTTFFile(); });
  // The timeline skips frames without an event name before it calls.
  vx::timeline::ActionTimeline::setGlobalFrameEventObserver(&UIHooks::dispatchGlobalFrameEvent);
  vx::ui::Helper::setTouchObserver(&UIHooks::dispatchGlobalTouchEvent);
}

// The engine's call sites stay attached: texts then pass through unchanged, events do nothing and
// the default font path is empty.
void UIHooks::reset() { hooks() = Hooks(); }

void installUIHooks() {
  UIHooks::setGlobalTouchEvent([](vx::ui::Widget* widget, int type) {
    callLuaGlobal("globalTouchEventHandler", [widget, type](lua_State* L) {
      scripthost::BindingRegistry::pushRetained(L, widget, kWidgetLuaType);
      lua_pushinteger(L, type);
      // The count tells the host how many arguments were pushed, and the push order is the order
      // the Lua function receives them in.
      return 2;
    });
  });
  UIHooks::setFrameEventHandler([](const std::string& name) {
    // Capturing the name by reference is enough, because the push runs before callLuaGlobal
    // returns.
    callLuaGlobal("globalFrameEventHandler", [&name](lua_State* L) {
      lua_pushlstring(L, name.data(), name.size());
      return 1;
    });
  });
  UIHooks::setGetLStringDelegate(&resolveStringReference);
}

std::string luaStackText(lua_State* L, int level) {
  // A null state gives an empty string without the heading, which tells it apart from a state with
  // no frames at that level.
  if (L == nullptr) return std::string();
  std::string text = ">>LuaStack:\n";
  lua_Debug ar;
  // lua_getstack returns 0 past the outermost frame, which ends the loop. With three active
  // frames, level 1 lists frames 1 and 2; a negative level lists none and leaves the heading
  // alone.
  for (int n = level; n >= 0 && lua_getstack(L, n, &ar) != 0; ++n) {
    // The letters choose the fields filled in: n the name, S the source and kind, l the current
    // line. A C function has no line and shows -1, as in "[0] [C]:-1 -- print [C]".
    lua_getinfo(L, "nSl", &ar);
    text += "[" + std::to_string(n) + "] " + ar.short_src + ":" + std::to_string(ar.currentline) + " -- " +
            (ar.name != nullptr ? ar.name : "<unknown>") + " [" + ar.what + "]\n";
  }
  return text;
}

std::string getLuaStackString(int level) {
  if (!scripthost::ScriptEngine::exists()) return std::string();
  return luaStackText(scripthost::ScriptEngine::instance().state(), level);
}

void registerLuaStackNative() {
  device::JavaVM::instance().registerNative(
      device::kHelperClass, "getLuaStackString", "(I)Ljava/lang/String;", [](const std::vector<device::JValue>& args) {
        return device::JValue::string(device::toJavaString(getLuaStackString(args[0].asInt())));
      });
}
