// Public: the UI helper's process-wide hooks, and the script call-stack text.
//
// Four hooks let the shell reach into the engine's widgets without changing
// each widget: a delegate that localises the texts of editor-made scene
// files, a handler of the named events of timeline frames, a handler of
// widget presses (0 when a press begins on a widget, 2 when it ends on it),
// and a default TrueType font file. All start empty; setting one also points
// the engine's matching call site (the scene-file loader's text filter and
// default font, the timeline's frame events, the widgets' press observer)
// at it, so the engine calls them from then on.
//
// installUIHooks (the script host start) installs the first three for Lua:
// every press and frame event reaches the Lua globals
// "globalTouchEventHandler" (widget, type) and "globalFrameEventHandler"
// (name), looked up at each event, so scripts may define, replace or remove
// them at any time; "@string/<key>" texts resolve through L10N.
//
// getLuaStackString(level): ">>LuaStack:\n", then a line per frame from that
// level outwards: "[level] source:line -- name [kind]\n", the name
// "<unknown>" when Lua knows none and the kind "Lua", "C", "main" or "tail".
// It is empty while the script host has no Lua state. The Java side asks for
// it (crash reports) through the helper's native "getLuaStackString" (I),
// which registerLuaStackNative installs.
//
// Main thread only.
#pragma once

#include <functional>
#include <string>

#include <lua.hpp>

namespace vx::ui {
class Widget;
}

class UIHooks {
 public:
  using LStringDelegate = std::function<std::string(const std::string&)>;
  using FrameEventHandler = std::function<void(const std::string&)>;
  using TouchHandler = std::function<void(vx::ui::Widget*, int)>;

  static void setGetLStringDelegate(LStringDelegate delegate);
  // The delegate's text when one is set, else text unchanged.
  static std::string getLString(const std::string& text);
  static void setFrameEventHandler(FrameEventHandler handler);
  static void dispatchGlobalFrameEvent(const std::string& name);
  static void setGlobalTouchEvent(TouchHandler handler);
  static void dispatchGlobalTouchEvent(vx::ui::Widget* widget, int type);
  // Kept only when the file layer finds the file; otherwise the previous path stays.
  static void setDefaultTTFFile(const std::string& path);
  static const std::string& getDefaultTTFFile();

  // Points the engine's call sites at the hooks again (after the
  // scene-file loader was recreated, say).
  static void attachToEngine();
  // Empties every hook (tests).
  static void reset();
};

// The Lua type widgets are pushed as to "globalTouchEventHandler".
inline constexpr const char* kWidgetLuaType = "vx.Widget";

// The three Lua-facing hooks, in their order: touches, frame events, strings.
void installUIHooks();

// The call-stack text of L from level on; of the script host's state below.
std::string luaStackText(lua_State* L, int level);
std::string getLuaStackString(int level);
void registerLuaStackNative();
