/*
 * Exposes the engine's classes to Lua scripts. Each class has a table of method rows, kClasses
 * joins those tables to class names and bases, and register_all_vx walks kClasses to build the
 * script module. Most rows bind a native method directly; handlers written by hand cover optional
 * arguments, tables and script callbacks. Such a handler returns the number of values it leaves on
 * the Lua stack, or fills err and returns 0. Script functions live in shared LuaFunction objects
 * captured by native closures, which ask alive() before they touch the Lua state.
 */
#include "platform/engine/lua/lua_engine.h"

#include <string>
#include <vector>

#include "platform/engine/action_instant.h"
#include "platform/engine/action_interval.h"
#include "platform/engine/application.h"
#include "platform/engine/audio_engine.h"
#include "platform/engine/director.h"
#include "platform/engine/event_dispatcher.h"
#include "platform/engine/cs_loader.h"
#include "platform/engine/file_utils.h"
#include "platform/engine/label.h"
#include "platform/engine/sprite.h"
#include "platform/engine/sprite_frame_cache.h"
#include "platform/engine/texture2d.h"
#include "platform/engine/texture_cache.h"
#include "platform/engine/lua/lua_engine_conversions.h"
#include "platform/engine/node.h"
#include "platform/engine/scene.h"
#include "platform/engine/user_default.h"
#include "platform/scripthost/value_conversion.h"

// This list holds Ref and the classes that kClasses places below vx.Ref. Classes with an empty
// base, such as Director or FileUtils, are not in it. A new class derived from Ref needs a line
// here as well as a row in kClasses.
VX_LUA_RETAINED(vx::Ref)
VX_LUA_RETAINED(vx::Node)
VX_LUA_RETAINED(vx::Scene)
VX_LUA_RETAINED(vx::Layer)
VX_LUA_RETAINED(vx::TransitionScene)
VX_LUA_RETAINED(vx::TransitionFade)
VX_LUA_RETAINED(vx::Action)
VX_LUA_RETAINED(vx::FiniteTimeAction)
VX_LUA_RETAINED(vx::ActionInterval)
VX_LUA_RETAINED(vx::ActionInstant)
VX_LUA_RETAINED(vx::MoveBy)
VX_LUA_RETAINED(vx::MoveTo)
VX_LUA_RETAINED(vx::BezierBy)
VX_LUA_RETAINED(vx::BezierTo)
VX_LUA_RETAINED(vx::RotateBy)
VX_LUA_RETAINED(vx::RotateTo)
VX_LUA_RETAINED(vx::ScaleTo)
VX_LUA_RETAINED(vx::ScaleBy)
VX_LUA_RETAINED(vx::FadeTo)
VX_LUA_RETAINED(vx::FadeIn)
VX_LUA_RETAINED(vx::FadeOut)
VX_LUA_RETAINED(vx::DelayTime)
VX_LUA_RETAINED(vx::Sequence)
VX_LUA_RETAINED(vx::Spawn)
VX_LUA_RETAINED(vx::Repeat)
VX_LUA_RETAINED(vx::RepeatForever)
VX_LUA_RETAINED(vx::CallFunc)
VX_LUA_RETAINED(vx::Event)
VX_LUA_RETAINED(vx::EventCustom)
VX_LUA_RETAINED(vx::EventKeyboard)
VX_LUA_RETAINED(vx::EventTouch)
VX_LUA_RETAINED(vx::Touch)
VX_LUA_RETAINED(vx::EventListener)
VX_LUA_RETAINED(vx::EventListenerTouchOneByOne)
VX_LUA_RETAINED(vx::EventListenerKeyboard)
VX_LUA_RETAINED(vx::EventListenerCustom)
VX_LUA_RETAINED(vx::Sprite)
VX_LUA_RETAINED(vx::Label)
VX_LUA_RETAINED(vx::Texture2D)

namespace {

using scripthost::BindingRegistry;
using scripthost::ScriptError;
using vx::lua::LuaFunction;

// One table entry per binding; the label and error name follow the module's
// convention ("vx.Node:setTag", "lua_vx_Node_setTag").
#define VX_M(Class, name) {#name, scripthost::method<&vx::Class::name>, "vx." #Class ":" #name, "lua_vx_" #Class "_" #name}
// For overloaded members: the cast to Sig picks one overload, since the bare address would be
// ambiguous as a template argument. Commas inside the parentheses of Sig, as in (vx::Node*, bool),
// do not split the macro arguments.
#define VX_MS(Class, name, Sig) \
  {#name, scripthost::method<static_cast<Sig>(&vx::Class::name)>, "vx." #Class ":" #name, "lua_vx_" #Class "_" #name}
// For static members. Scripts still call them with a colon, as in vx.Scene:create(), so the class
// itself takes stack index 1 and the arguments begin at 2.
#define VX_F(Class, name) {#name, scripthost::function<&vx::Class::name>, "vx." #Class ":" #name, "lua_vx_" #Class "_" #name}
#define VX_FS(Class, name, Sig) \
  {#name, scripthost::function<static_cast<Sig>(&vx::Class::name)>, "vx." #Class ":" #name, "lua_vx_" #Class "_" #name}
// For a handler written in this file, where body takes (lua_State*, ScriptError&). The row keeps
// the same label and error name pattern as the generated ones.
#define VX_H(Class, name, body) {#name, scripthost::bind<body>, "vx." #Class ":" #name, "lua_vx_" #Class "_" #name}
// The tables are handed over as bare pointers without a length, so this row of nulls has to stay
// last in each of them.
#define VX_END {nullptr, nullptr, nullptr, nullptr}

// The table row of the call in progress. Error texts come from it, which lets one handler serve
// several rows, such as Node_schedule for both schedule and scheduleOnce, and still report the
// right name.
const scripthost::MethodSpec* binding(lua_State* L) { return scripthost::runningSpec(L); }

// Reads the object a method was called on from index 1. A null object is refused too, so after
// true the caller may dereference *out. On false err is already filled and the caller just returns
// 0.
template <class T>
bool self(lua_State* L, ScriptError& err, T** out) {
  if (!BindingRegistry::readObject(L, 1, scripthost::luaTypeOf<T>(), out) || *out == nullptr) {
    scripthost::setInvalidArguments(err, binding(L)->errorName);
    return false;
  }
  return true;
}

// Checks the argument count against low to high, both included. The count leaves out index 1, so
// node:setScale(2) counts as 1. The error is given low as the expected number: for a range of 1 to
// 3 and five arguments it gets 5 and 1.
bool countIn(lua_State* L, ScriptError& err, int low, int high, scripthost::ArgCountStyle style) {
  const int n = scripthost::argCount(L);
  if (n >= low && n <= high) return true;
  scripthost::setArgCountError(err, binding(L)->label, n, low, style);
  return false;
}

// -- Node ------------------------------------------------------------------

// node:setPosition(x, y) or node:setPosition(point) -> node
int Node_setPosition(lua_State* L, ScriptError& err) {
  vx::Node* node;
  if (!self(L, err, &node) || !countIn(L, err, 1, 2, scripthost::ArgCountStyle::Member)) return 0;
  vx::Vec2 p;
  double x, y;
  // Two arguments must both be numbers and one must be a point. With two arguments of which one is
  // no number, the first test fails and the count of 2 then fails the second, so the call ends as
  // an error.
  if (scripthost::argCount(L) == 2 && scripthost::readNumber(L, 2, &x) && scripthost::readNumber(L, 3, &y)) {
    p = vx::Vec2(static_cast<float>(x), static_cast<float>(y));
  } else if (scripthost::argCount(L) != 1 || !vx::lua::readVec2(L, 2, &p)) {
    scripthost::setInvalidArguments(err, binding(L)->errorName);
    return 0;
  }
  node->setPosition(p);
  // Cuts the stack down to the node itself, so returning 1 hands the node back and scripts can
  // chain calls. The other handlers that return their object end the same way.
  lua_settop(L, 1);
  return 1;
}

// node:setScale(s) or node:setScale(sx, sy) -> node
int Node_setScale(lua_State* L, ScriptError& err) {
  vx::Node* node;
  if (!self(L, err, &node) || !countIn(L, err, 1, 2, scripthost::ArgCountStyle::Member)) return 0;
  double sx, sy;
  if (!scripthost::readNumber(L, 2, &sx)) {
    scripthost::setInvalidArguments(err, binding(L)->errorName);
    return 0;
  }
  // One number scales both axes: setScale(2) gives (2, 2), while setScale(2, 3) overwrites sy and
  // gives (2, 3).
  sy = sx;
  if (scripthost::argCount(L) == 2 && !scripthost::readNumber(L, 3, &sy)) {
    scripthost::setInvalidArguments(err, binding(L)->errorName);
    return 0;
  }
  node->setScale(static_cast<float>(sx), static_cast<float>(sy));
  lua_settop(L, 1);
  return 1;
}

// node:addChild(child [, z [, tag | name]]) -> node
int Node_addChild(lua_State* L, ScriptError& err) {
  vx::Node* node;
  if (!self(L, err, &node) || !countIn(L, err, 1, 3, scripthost::ArgCountStyle::Member)) return 0;
  vx::Node* child = nullptr;
  int32_t z = 0;
  // n does not count the node, so argument k sits at stack index k + 1: the child at 2, z at 3,
  // and the tag or name at 4.
  const int n = scripthost::argCount(L);
  if (!BindingRegistry::readObject(L, 2, "vx.Node", &child) || child == nullptr ||
      (n >= 2 && !scripthost::readInt(L, 3, &z))) {
    scripthost::setInvalidArguments(err, binding(L)->errorName);
    return 0;
  }
  // Calls addChild with exactly what the script gave, so a missing z or tag is left to the
  // engine's shorter overloads. The fourth slot is tested with lua_type because lua_isstring also
  // accepts numbers, and a tag of 7 would then become the name "7".
  if (n < 2) {
    node->addChild(child);
  } else if (n == 2) {
    node->addChild(child, z);
  } else if (lua_type(L, 4) == LUA_TSTRING) {
    node->addChild(child, z, std::string(lua_tostring(L, 4)));
  } else {
    int32_t tag;
    // The tag is read before the child is added, so a bad value leaves the node tree unchanged.
    if (!scripthost::readInt(L, 4, &tag)) {
      scripthost::setInvalidArguments(err, binding(L)->errorName);
      return 0;
    }
    node->addChild(child, z, static_cast<int>(tag));
  }
  lua_settop(L, 1);
  return 1;
}

// node:removeFromParent([cleanup]) -> node
int Node_removeFromParent(lua_State* L, ScriptError& err) {
  vx::Node* node;
  if (!self(L, err, &node) || !countIn(L, err, 0, 1, scripthost::ArgCountStyle::Member)) return 0;
  // Cleanup is on unless the script passes a boolean to change it; an argument that cannot be read
  // as one is an error and the node stays where it is.
  bool cleanup = true;
  if (scripthost::argCount(L) == 1 && !scripthost::readBool(L, 2, &cleanup)) {
    scripthost::setInvalidArguments(err, binding(L)->errorName);
    return 0;
  }
  node->removeFromParentAndCleanup(cleanup);
  lua_settop(L, 1);
  return 1;
}

// node:getChildren() -> array of nodes in draw order
int Node_getChildren(lua_State* L, ScriptError& err) {
  vx::Node* node;
  if (!self(L, err, &node) || !scripthost::checkArgCount(L, err, binding(L)->label, 0)) return 0;
  // Sorting comes before the list is read, since the order of the returned array is the order of
  // this list.
  node->sortAllChildren();
  const auto& children = node->getChildren();
  lua_createtable(L, static_cast<int>(children.size()), 0);
  for (size_t i = 0; i < children.size(); ++i) {
    // Each push puts the child above the result table, which is then at -2; lua_rawseti pops the
    // child again. Lua arrays start at 1, so children[0] goes to index 1. A node without children
    // gives an empty table, not nil.
    vx::lua::pushRef(L, children[i]);
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  return 1;
}

// Wraps a script function as a timer callback. The closure shares ownership of fn, so the function
// stays held as long as the schedule keeps the closure. Once alive() is false a tick does nothing,
// and the state is not touched.
std::function<void(float)> luaTick(const std::shared_ptr<LuaFunction>& fn) {
  return [fn](float dt) {
    if (!fn->alive()) return;
    lua_pushnumber(fn->state(), dt);
    fn->call(1);
  };
}

// node:schedule(fn, interval, key) / node:scheduleOnce(fn, delay, key) -> node
template <bool kOnce>
int Node_schedule(lua_State* L, ScriptError& err) {
  vx::Node* node;
  if (!self(L, err, &node) || !scripthost::checkArgCount(L, err, binding(L)->label, 3)) return 0;
  auto fn = LuaFunction::at(L, 2);
  double seconds;
  std::string key;
  if (fn == nullptr || !scripthost::readNumber(L, 3, &seconds) || !scripthost::readString(L, 4, &key)) {
    scripthost::setInvalidArguments(err, binding(L)->errorName);
    return 0;
  }
  if (kOnce) {
    node->scheduleOnce(luaTick(fn), static_cast<float>(seconds), key);
  } else {
    node->schedule(luaTick(fn), static_cast<float>(seconds), key);
  }
  lua_settop(L, 1);
  return 1;
}

// node:scheduleUpdate(fn): fn(dt) every frame -> node
int Node_scheduleUpdate(lua_State* L, ScriptError& err) {
  vx::Node* node;
  if (!self(L, err, &node) || !scripthost::checkArgCount(L, err, binding(L)->label, 1)) return 0;
  auto fn = LuaFunction::at(L, 2);
  if (fn == nullptr) {
    scripthost::setInvalidArguments(err, binding(L)->errorName);
    return 0;
  }
  // Uses the ordinary keyed schedule with interval 0. The key is fixed, so each scheduleUpdate
  // call on a node goes under the same name, and scripts should not use "__update" as a key of
  // their own.
  node->schedule(luaTick(fn), 0.0f, "__update");
  lua_settop(L, 1);
  return 1;
}

// node:convertToNodeSpace(point) / convertToWorldSpace(point) -> point
template <bool kToWorld>
int Node_convert(lua_State* L, ScriptError& err) {
  vx::Node* node;
  if (!self(L, err, &node) || !scripthost::checkArgCount(L, err, binding(L)->label, 1)) return 0;
  vx::Vec2 p;
  if (!vx::lua::readVec2(L, 2, &p)) {
    scripthost::setInvalidArguments(err, binding(L)->errorName);
    return 0;
  }
  // kToWorld selects the direction at compile time; a point goes in and a new point comes out, and
  // the script's own argument is not changed.
  vx::lua::pushVec2(L, kToWorld ? node->convertToWorldSpace(p) : node->convertToNodeSpace(p));
  return 1;
}

int Node_getBoundingBox(lua_State* L, ScriptError& err) {
  vx::Node* node;
  if (!self(L, err, &node) || !scripthost::checkArgCount(L, err, binding(L)->label, 0)) return 0;
  vx::lua::pushRect(L, node->getBoundingBox());
  return 1;
}

// Method rows for vx.Node. Classes that name vx.Node as their base in kClasses list just their own
// additions, so a method meant for nodes in general belongs here. Handlers written by hand stand
// where a call takes optional arguments, a script function or an array.
const scripthost::MethodSpec kNodeMethods[] = {
    VX_FS(Node, create, vx::Node* (*)()),
    VX_H(Node, setPosition, Node_setPosition),
    VX_M(Node, getPosition),
    VX_M(Node, getPositionX),
    VX_M(Node, getPositionY),
    VX_M(Node, setPositionX),
    VX_M(Node, setPositionY),
    VX_M(Node, setAnchorPoint),
    VX_M(Node, getAnchorPoint),
    VX_M(Node, setContentSize),
    VX_M(Node, getContentSize),
    VX_M(Node, setRotation),
    VX_M(Node, getRotation),
    VX_H(Node, setScale, Node_setScale),
    VX_M(Node, getScale),
    VX_M(Node, setScaleX),
    VX_M(Node, setScaleY),
    VX_M(Node, getScaleX),
    VX_M(Node, getScaleY),
    VX_M(Node, setSkewX),
    VX_M(Node, setSkewY),
    VX_M(Node, getSkewX),
    VX_M(Node, getSkewY),
    VX_M(Node, setVisible),
    VX_M(Node, isVisible),
    VX_M(Node, setOpacity),
    VX_M(Node, getOpacity),
    VX_M(Node, getDisplayedOpacity),
    VX_M(Node, setColor),
    VX_M(Node, getColor),
    VX_M(Node, setCascadeOpacityEnabled),
    VX_M(Node, setCascadeColorEnabled),
    VX_H(Node, addChild, Node_addChild),
    VX_MS(Node, removeChild, void (vx::Node::*)(vx::Node*, bool)),
    VX_M(Node, removeAllChildren),
    VX_H(Node, removeFromParent, Node_removeFromParent),
    VX_M(Node, getChildByTag),
    VX_M(Node, getChildByName),
    VX_H(Node, getChildren, Node_getChildren),
    VX_M(Node, getChildrenCount),
    VX_M(Node, getParent),
    VX_M(Node, setLocalZOrder),
    VX_M(Node, getLocalZOrder),
    VX_M(Node, setTag),
    VX_M(Node, getTag),
    VX_M(Node, setName),
    VX_M(Node, getName),
    VX_M(Node, isRunning),
    VX_M(Node, getScene),
    VX_M(Node, runAction),
    VX_M(Node, stopAction),
    VX_M(Node, stopAllActions),
    VX_M(Node, stopActionByTag),
    VX_M(Node, getActionByTag),
    VX_M(Node, getNumberOfRunningActions),
    VX_H(Node, schedule, Node_schedule<false>),
    VX_H(Node, scheduleOnce, Node_schedule<true>),
    VX_H(Node, scheduleUpdate, Node_scheduleUpdate),
    VX_M(Node, unschedule),
    VX_M(Node, unscheduleAllCallbacks),
    VX_M(Node, isScheduled),
    VX_M(Node, pause),
    VX_M(Node, resume),
    VX_H(Node, convertToNodeSpace, Node_convert<false>),
    VX_H(Node, convertToWorldSpace, Node_convert<true>),
    VX_H(Node, getBoundingBox, Node_getBoundingBox),
    VX_END};

const scripthost::MethodSpec kSceneMethods[] = {VX_F(Scene, create), VX_END};
const scripthost::MethodSpec kLayerMethods[] = {VX_F(Layer, create), VX_M(Layer, setKeyboardEnabled),
                                               VX_M(Layer, isKeyboardEnabled), VX_END};
// There is no create row, so scripts make a transition through a concrete class such as
// TransitionFade and use these getters on it.
const scripthost::MethodSpec kTransitionSceneMethods[] = {VX_M(TransitionScene, getInScene),
                                                         VX_M(TransitionScene, getDuration), VX_END};

// vx.TransitionFade:create(duration, scene) -> transition or nil
vx::TransitionFade* createFade(float duration, vx::Scene* scene) { return vx::TransitionFade::create(duration, scene); }
// The row is written out because createFade is a free function, which the macros cannot name as a
// class member. Its labels follow the same pattern by hand. The wrapper also fixes the argument
// list at a duration and a scene.
const scripthost::MethodSpec kTransitionFadeMethods[] = {
    {"create", scripthost::function<&createFade>, "vx.TransitionFade:create", "lua_vx_TransitionFade_create"},
    VX_END};

// -- Director ----------------------------------------------------------------

// director:queueTouch(phase, id, x, y) -> director (dispatched in the next frame)
int Director_queueTouch(lua_State* L, ScriptError& err) {
  vx::Director* director;
  if (!self(L, err, &director) || !scripthost::checkArgCount(L, err, binding(L)->label, 4)) return 0;
  int32_t phase, id;
  double x, y;
  // The phase is checked to be 0 to 3 before it is cast to the enum, since a cast would let a
  // number such as 4 through. These are the values that register_all_vx publishes as
  // vx.TouchPhase.
  if (!scripthost::readInt(L, 2, &phase) || phase < 0 || phase > 3 || !scripthost::readInt(L, 3, &id) ||
      !scripthost::readNumber(L, 4, &x) || !scripthost::readNumber(L, 5, &y)) {
    scripthost::setInvalidArguments(err, binding(L)->errorName);
    return 0;
  }
  director->queueTouch(static_cast<vx::EventTouch::EventCode>(phase), id,
                       vx::Vec2(static_cast<float>(x), static_cast<float>(y)));
  lua_settop(L, 1);
  return 1;
}

// Scripts get the object from getInstance and call the rest on it. Director::end is published as
// endToLua because end is a reserved word in Lua, so director:end() would not parse.
const scripthost::MethodSpec kDirectorMethods[] = {
    VX_F(Director, getInstance),
    VX_M(Director, runWithScene),
    VX_M(Director, replaceScene),
    VX_M(Director, pushScene),
    VX_M(Director, popScene),
    {"endToLua", scripthost::method<&vx::Director::end>, "vx.Director:endToLua", "lua_vx_Director_endToLua"},
    VX_M(Director, isEnded),
    VX_M(Director, getRunningScene),
    VX_M(Director, getEventDispatcher),
    VX_M(Director, getVisibleSize),
    VX_M(Director, getWinSize),
    VX_M(Director, getDeltaTime),
    VX_M(Director, getTotalTime),
    VX_M(Director, getTotalFrames),
    VX_M(Director, pause),
    VX_M(Director, resume),
    VX_M(Director, isPaused),
    VX_M(Director, drawPause),
    VX_M(Director, drawResume),
    VX_M(Director, isDrawPaused),
    VX_H(Director, queueTouch, Director_queueTouch),
    VX_END};

// -- actions -----------------------------------------------------------------

const scripthost::MethodSpec kActionMethods[] = {
    VX_M(Action, clone), VX_M(Action, reverse), VX_M(Action, isDone), VX_M(Action, getTarget),
    VX_M(Action, getOriginalTarget), VX_M(Action, getTag), VX_M(Action, setTag), VX_END};
const scripthost::MethodSpec kFiniteTimeActionMethods[] = {VX_M(FiniteTimeAction, getDuration),
                                                          VX_M(FiniteTimeAction, setDuration), VX_END};
const scripthost::MethodSpec kActionIntervalMethods[] = {VX_M(ActionInterval, getElapsed), VX_END};

// MoveBy and MoveTo name the exact signature of create, so scripts pass a duration and a point.
// The rows below that use VX_F need no cast, as their create can be named without one.
const scripthost::MethodSpec kMoveByMethods[] = {VX_FS(MoveBy, create, vx::MoveBy* (*)(float, const vx::Vec2&)), VX_END};
const scripthost::MethodSpec kMoveToMethods[] = {VX_FS(MoveTo, create, vx::MoveTo* (*)(float, const vx::Vec2&)), VX_END};
const scripthost::MethodSpec kRotateByMethods[] = {VX_F(RotateBy, create), VX_END};
const scripthost::MethodSpec kRotateToMethods[] = {VX_F(RotateTo, create), VX_END};
const scripthost::MethodSpec kFadeToMethods[] = {VX_F(FadeTo, create), VX_END};
const scripthost::MethodSpec kFadeInMethods[] = {VX_F(FadeIn, create), VX_END};
const scripthost::MethodSpec kFadeOutMethods[] = {VX_F(FadeOut, create), VX_END};
const scripthost::MethodSpec kDelayTimeMethods[] = {VX_F(DelayTime, create), VX_END};
const scripthost::MethodSpec kRepeatMethods[] = {VX_F(Repeat, create), VX_END};
const scripthost::MethodSpec kRepeatForeverMethods[] = {VX_F(RepeatForever, create), VX_END};

// vx.ScaleTo:create(d, s [, sy]) / vx.ScaleBy:create(d, s [, sy]) -> action
template <class T>
int Scale_create(lua_State* L, ScriptError& err) {
  // A static call: index 1 holds the class, so nothing is read with self and the duration is at
  // index 2. The Static style tells the count error which kind of call it was.
  if (!countIn(L, err, 2, 3, scripthost::ArgCountStyle::Static)) return 0;
  double d, sx, sy;
  if (!scripthost::readNumber(L, 2, &d) || !scripthost::readNumber(L, 3, &sx)) {
    scripthost::setInvalidArguments(err, binding(L)->errorName);
    return 0;
  }
  // Without a third argument both axes use the same scale: create(1, 2) passes (1, 2, 2) on, and
  // create(1, 2, 3) passes (1, 2, 3).
  sy = sx;
  if (scripthost::argCount(L) == 3 && !scripthost::readNumber(L, 4, &sy)) {
    scripthost::setInvalidArguments(err, binding(L)->errorName);
    return 0;
  }
  vx::lua::pushRef(L, T::create(static_cast<float>(d), static_cast<float>(sx), static_cast<float>(sy)));
  return 1;
}
const scripthost::MethodSpec kScaleToMethods[] = {VX_H(ScaleTo, create, Scale_create<vx::ScaleTo>), VX_END};
const scripthost::MethodSpec kScaleByMethods[] = {VX_H(ScaleBy, create, Scale_create<vx::ScaleBy>), VX_END};

// vx.BezierBy:create(d, {c1, c2, end}) / vx.BezierTo:create(...) -> action
template <class T>
int Bezier_create(lua_State* L, ScriptError& err) {
  if (!scripthost::checkArgCount(L, err, binding(L)->label, 2, scripthost::ArgCountStyle::Static)) return 0;
  double d = 0;
  vx::BezierConfig config;
  bool ok = scripthost::readNumber(L, 2, &d) && lua_istable(L, 3);
  // The targets stand in the order of the script's table: both control points first, then the end
  // position.
  vx::Vec2* points[3] = {&config.controlPoint_1, &config.controlPoint_2, &config.endPosition};
  // Reads the three points by position and stops at the first that fails. For i = 2, entry 3 of
  // the table goes into endPosition. The pop runs even when a read fails, so index -1 is right on
  // each pass and the stack stays level.
  for (int i = 0; ok && i < 3; ++i) {
    lua_rawgeti(L, 3, i + 1);
    ok = vx::lua::readVec2(L, -1, points[i]);
    lua_pop(L, 1);
  }
  if (!ok) {
    scripthost::setInvalidArguments(err, binding(L)->errorName);
    return 0;
  }
  vx::lua::pushRef(L, T::create(static_cast<float>(d), config));
  return 1;
}
const scripthost::MethodSpec kBezierByMethods[] = {VX_H(BezierBy, create, Bezier_create<vx::BezierBy>), VX_END};
const scripthost::MethodSpec kBezierToMethods[] = {VX_H(BezierTo, create, Bezier_create<vx::BezierTo>), VX_END};

// vx.Sequence:create(a, b, ...) or create({a, b, ...}) -> action or nil
template <class T>
int List_create(lua_State* L, ScriptError& err) {
  // Collects the actions before creating anything, so one bad entry fails the whole call and no
  // partial list is built. With no arguments or an empty table, T::create gets an empty vector.
  std::vector<vx::FiniteTimeAction*> actions;
  // The table form applies just when a single argument is a table; otherwise the arguments
  // themselves are the list.
  const bool table = scripthost::argCount(L) == 1 && lua_istable(L, 2);
  const int count = table ? static_cast<int>(lua_objlen(L, 2)) : scripthost::argCount(L);
  for (int i = 1; i <= count; ++i) {
    if (table) lua_rawgeti(L, 2, i);
    vx::FiniteTimeAction* a = nullptr;
    // In the table form the entry was just pushed and is at -1. In the plain form argument i is at
    // i + 1, because index 1 holds the class: for create(a, b), i = 2 reads index 3. Null entries
    // are refused.
    const bool ok = BindingRegistry::readObject(L, table ? -1 : i + 1, "vx.FiniteTimeAction", &a) && a != nullptr;
    // Popped before ok is examined, so the error path leaves no entry on the stack. The table
    // still refers to the entry.
    if (table) lua_pop(L, 1);
    if (!ok) {
      scripthost::setInvalidArguments(err, binding(L)->errorName);
      return 0;
    }
    actions.push_back(a);
  }
  vx::lua::pushRef(L, T::create(actions));
  return 1;
}
const scripthost::MethodSpec kSequenceMethods[] = {VX_H(Sequence, create, List_create<vx::Sequence>), VX_END};
const scripthost::MethodSpec kSpawnMethods[] = {VX_H(Spawn, create, List_create<vx::Spawn>), VX_END};

// vx.CallFunc:create(fn) -> action; fn() runs once when the action is reached
int CallFunc_create(lua_State* L, ScriptError& err) {
  if (!scripthost::checkArgCount(L, err, binding(L)->label, 1, scripthost::ArgCountStyle::Static)) return 0;
  auto fn = LuaFunction::at(L, 2);
  if (fn == nullptr) {
    scripthost::setInvalidArguments(err, binding(L)->errorName);
    return 0;
  }
  // The action owns a share of the script function through the closure. If the function is no
  // longer alive when the action is reached, the step passes without a call.
  vx::lua::pushRef(L, vx::CallFunc::create([fn] {
    if (fn->alive()) fn->call(0);
  }));
  return 1;
}
const scripthost::MethodSpec kCallFuncMethods[] = {VX_H(CallFunc, create, CallFunc_create), VX_END};

// -- events ------------------------------------------------------------------

enum HandlerKind { kTouchBegan = 0, kTouchMoved, kTouchEnded, kTouchCancelled, kKeyPressed, kKeyReleased };

const scripthost::MethodSpec kEventMethods[] = {VX_M(Event, stopPropagation), VX_M(Event, isStopped),
                                               VX_M(Event, getCurrentTarget), VX_END};
const scripthost::MethodSpec kEventCustomMethods[] = {VX_M(EventCustom, getEventName), VX_M(EventCustom, getUserStr),
                                                     VX_END};
const scripthost::MethodSpec kEventKeyboardMethods[] = {VX_M(EventKeyboard, getKeyCode), VX_M(EventKeyboard, isPressed),
                                                       VX_END};
const scripthost::MethodSpec kTouchMethods[] = {VX_M(Touch, getId), VX_M(Touch, getLocation),
                                               VX_M(Touch, getPreviousLocation), VX_M(Touch, getStartLocation),
                                               VX_M(Touch, getDelta), VX_END};
const scripthost::MethodSpec kEventListenerMethods[] = {VX_M(EventListener, setEnabled), VX_M(EventListener, isEnabled),
                                                       VX_END};

// Pushes (touch, event) and calls fn.
bool callTouch(const std::shared_ptr<LuaFunction>& fn, vx::Touch* touch, vx::Event* event, bool wantResult) {
  if (!fn->alive()) return false;
  vx::lua::pushRef(fn->state(), touch);
  vx::lua::pushRef(fn->state(), event);
  return fn->call(2, wantResult);
}

// listener:registerScriptHandler(fn, vx.Handler.X) -> listener
int TouchListener_registerScriptHandler(lua_State* L, ScriptError& err) {
  vx::EventListenerTouchOneByOne* l;
  if (!self(L, err, &l) || !scripthost::checkArgCount(L, err, binding(L)->label, 2)) return 0;
  auto fn = LuaFunction::at(L, 2);
  int32_t kind;
  // Relies on the four touch kinds being consecutive in HandlerKind, from 0 to 3. A keyboard kind,
  // 4 or 5, is refused here, so a wrong constant shows up as an error when the handler is
  // registered.
  if (fn == nullptr || !scripthost::readInt(L, 3, &kind) || kind < kTouchBegan || kind > kTouchCancelled) {
    scripthost::setInvalidArguments(err, binding(L)->errorName);
    return 0;
  }
  // Shared by moved, ended and cancelled, whose results are dropped. Began gets its own closure
  // because its return value decides whether the listener claims the touch.
  auto call = [fn](vx::Touch* t, vx::Event* e) { callTouch(fn, t, e, false); };
  // Each case assigns the listener's member, so registering a second function for the same kind
  // replaces the first. The range check above leaves cancelled as the one value that reaches
  // default.
  switch (kind) {
    case kTouchBegan: l->onTouchBegan = [fn](vx::Touch* t, vx::Event* e) { return callTouch(fn, t, e, true); }; break;
    case kTouchMoved: l->onTouchMoved = call; break;
    case kTouchEnded: l->onTouchEnded = call; break;
    default: l->onTouchCancelled = call; break;
  }
  lua_settop(L, 1);
  return 1;
}

const scripthost::MethodSpec kTouchListenerMethods[] = {
    VX_F(EventListenerTouchOneByOne, create), VX_M(EventListenerTouchOneByOne, setSwallowTouches),
    VX_M(EventListenerTouchOneByOne, isSwallowTouches),
    VX_H(EventListenerTouchOneByOne, registerScriptHandler, TouchListener_registerScriptHandler), VX_END};

// The keyboard counterpart of the touch version: it accepts just the pressed and released kinds,
// and a touch kind is an error.
int KeyboardListener_registerScriptHandler(lua_State* L, ScriptError& err) {
  vx::EventListenerKeyboard* l;
  if (!self(L, err, &l) || !scripthost::checkArgCount(L, err, binding(L)->label, 2)) return 0;
  auto fn = LuaFunction::at(L, 2);
  int32_t kind;
  if (fn == nullptr || !scripthost::readInt(L, 3, &kind) || (kind != kKeyPressed && kind != kKeyReleased)) {
    scripthost::setInvalidArguments(err, binding(L)->errorName);
    return 0;
  }
  // The script function receives (key, event), with the key as a plain number that can be compared
  // with vx.KeyCode. One closure fits both members, and kind decides which of them it is assigned
  // to.
  auto call = [fn](int key, vx::Event* e) {
    if (!fn->alive()) return;
    lua_pushinteger(fn->state(), key);
    vx::lua::pushRef(fn->state(), e);
    fn->call(2);
  };
  (kind == kKeyPressed ? l->onKeyPressed : l->onKeyReleased) = call;
  lua_settop(L, 1);
  return 1;
}

const scripthost::MethodSpec kKeyboardListenerMethods[] = {
    VX_F(EventListenerKeyboard, create),
    VX_H(EventListenerKeyboard, registerScriptHandler, KeyboardListener_registerScriptHandler), VX_END};

// vx.EventListenerCustom:create(name, fn) -> listener; fn(event)
int CustomListener_create(lua_State* L, ScriptError& err) {
  if (!scripthost::checkArgCount(L, err, binding(L)->label, 2, scripthost::ArgCountStyle::Static)) return 0;
  std::string name;
  // The function is at index 3, after the class and the name. It is fetched before the name is
  // checked; if the name turns out to be bad, the shared pointer is simply dropped on return.
  auto fn = LuaFunction::at(L, 3);
  if (!scripthost::readString(L, 2, &name) || fn == nullptr) {
    scripthost::setInvalidArguments(err, binding(L)->errorName);
    return 0;
  }
  // The listener keeps its own share of fn, so the script need not hold on to the function after
  // this call.
  vx::lua::pushRef(L, vx::EventListenerCustom::create(name, [fn](vx::EventCustom* e) {
    if (!fn->alive()) return;
    vx::lua::pushRef(fn->state(), e);
    fn->call(1);
  }));
  return 1;
}
const scripthost::MethodSpec kCustomListenerMethods[] = {VX_H(EventListenerCustom, create, CustomListener_create),
                                                        VX_END};

// dispatcher:dispatchCustomEvent(name [, userStr]) -> dispatcher
int Dispatcher_dispatchCustomEvent(lua_State* L, ScriptError& err) {
  vx::EventDispatcher* d;
  if (!self(L, err, &d) || !countIn(L, err, 1, 2, scripthost::ArgCountStyle::Member)) return 0;
  // user stays empty when the script leaves out the second argument, so the event then carries an
  // empty string.
  std::string name, user;
  if (!scripthost::readString(L, 2, &name) || (scripthost::argCount(L) == 2 && !scripthost::readString(L, 3, &user))) {
    scripthost::setInvalidArguments(err, binding(L)->errorName);
    return 0;
  }
  // The new event starts with one reference, owned here. It is held across dispatchEvent and
  // released after it, so the event cannot disappear while listeners run. userStr is set before
  // the dispatch so that they can see it.
  auto* event = new vx::EventCustom(name);
  event->userStr = user;
  d->dispatchEvent(event);
  event->release();
  lua_settop(L, 1);
  return 1;
}

const scripthost::MethodSpec kDispatcherMethods[] = {
    VX_M(EventDispatcher, addEventListenerWithSceneGraphPriority),
    VX_M(EventDispatcher, addEventListenerWithFixedPriority),
    VX_M(EventDispatcher, removeEventListener),
    VX_M(EventDispatcher, removeCustomEventListeners),
    VX_M(EventDispatcher, setEnabled),
    VX_M(EventDispatcher, isEnabled),
    VX_H(EventDispatcher, dispatchCustomEvent, Dispatcher_dispatchCustomEvent),
    VX_END};

// -- services ----------------------------------------------------------------

// files:getStringFromFile(name) -> text | nil
// The scripts' whole-file read: protected resources come back decrypted (the
// file layer's decryption hook); an empty or missing file gives nil.
int FileUtils_getStringFromFile(lua_State* L, ScriptError& err) {
  vx::FileUtils* files;
  std::string name;
  if (!self(L, err, &files) || !scripthost::checkArgCount(L, err, binding(L)->label, 1)) return 0;
  if (!scripthost::readString(L, 2, &name)) {
    scripthost::setInvalidArguments(err, binding(L)->errorName);
    return 0;
  }
  const vx::Data data = files->getDecryptedDataFromFile(name);
  // A null result becomes nil instead of raising a script error, so scripts have to test the value
  // before they use it as a string.
  if (data.isNull()) {
    lua_pushnil(L);
  } else {
    // The length is passed explicitly, so zero bytes inside the file survive. Lua makes its own
    // copy, which is why data may go away when the handler returns.
    lua_pushlstring(L, reinterpret_cast<const char*>(data.getBytes()), data.getSize());
  }
  return 1;
}

const scripthost::MethodSpec kFileUtilsMethods[] = {
    VX_F(FileUtils, getInstance),
    VX_M(FileUtils, fullPathForFilename),
    VX_M(FileUtils, isFileExist),
    VX_M(FileUtils, isDirectoryExist),
    VX_M(FileUtils, createDirectory),
    VX_M(FileUtils, removeDirectory),
    VX_M(FileUtils, removeFile),
    VX_H(FileUtils, getStringFromFile, FileUtils_getStringFromFile),
    VX_M(FileUtils, writeStringToFile),
    VX_M(FileUtils, getWritablePath),
    VX_M(FileUtils, addSearchPath),
    VX_M(FileUtils, purgeCachedEntries),
    VX_END};

const scripthost::MethodSpec kUserDefaultMethods[] = {
    VX_F(UserDefault, getInstance),     VX_M(UserDefault, getBoolForKey),    VX_M(UserDefault, getIntegerForKey),
    VX_M(UserDefault, getFloatForKey),  VX_M(UserDefault, getDoubleForKey),  VX_M(UserDefault, getStringForKey),
    VX_M(UserDefault, setBoolForKey),   VX_M(UserDefault, setIntegerForKey), VX_M(UserDefault, setFloatForKey),
    VX_M(UserDefault, setDoubleForKey), VX_M(UserDefault, setStringForKey),  VX_M(UserDefault, deleteValueForKey),
    VX_M(UserDefault, flush),           VX_END};

const scripthost::MethodSpec kApplicationMethods[] = {
    VX_F(Application, getInstance),       VX_M(Application, getTargetPlatform), VX_M(Application, getCurrentLanguage),
    VX_M(Application, getCurrentLanguageCode), VX_M(Application, getVersion), VX_M(Application, getPackageName),
    VX_M(Application, openURL),           VX_END};

// Written by hand because the native call returns an enum, which is turned into an integer for the
// script. Like the other audio rows it is called on the class, so no object is read and the
// sound's id is at index 2.
int Audio_getState(lua_State* L, ScriptError& err) {
  if (!scripthost::checkArgCount(L, err, binding(L)->label, 1, scripthost::ArgCountStyle::Static)) return 0;
  int32_t id;
  if (!scripthost::readInt(L, 2, &id)) {
    scripthost::setInvalidArguments(err, binding(L)->errorName);
    return 0;
  }
  lua_pushinteger(L, static_cast<int>(vx::AudioEngine::getState(id)));
  return 1;
}

const scripthost::MethodSpec kAudioEngineMethods[] = {
    VX_F(AudioEngine, play2d),   VX_F(AudioEngine, stop),      VX_F(AudioEngine, stopAll),
    VX_F(AudioEngine, pauseAll), VX_F(AudioEngine, resumeAll), VX_F(AudioEngine, setVolume),
    VX_F(AudioEngine, getVolume), VX_H(AudioEngine, getState, Audio_getState), VX_END};

// -- graphics: sprites, textures, sheets, labels, scene files ----------------------

// vx.Sprite:create([file]) -> sprite or nil
vx::Sprite* createSprite(const std::string& file) { return file.empty() ? vx::Sprite::create() : vx::Sprite::create(file); }
vx::Sprite* createSpriteWithFrameName(const std::string& name) { return vx::Sprite::createWithSpriteFrameName(name); }
// The two create rows go through the free functions above, with createSprite turning an empty file
// name into the call without arguments. The casts on setSpriteFrame and setTexture select the
// string overloads, so scripts pass names there, not frame or texture objects.
const scripthost::MethodSpec kSpriteMethods[] = {
    {"create", scripthost::function<&createSprite>, "vx.Sprite:create", "lua_vx_Sprite_create"},
    {"createWithSpriteFrameName", scripthost::function<&createSpriteWithFrameName>,
     "vx.Sprite:createWithSpriteFrameName", "lua_vx_Sprite_createWithSpriteFrameName"},
    VX_MS(Sprite, setSpriteFrame, void (vx::Sprite::*)(const std::string&)),
    VX_MS(Sprite, setTexture, void (vx::Sprite::*)(const std::string&)),
    VX_M(Sprite, getTexture),
    VX_M(Sprite, setFlippedX),
    VX_M(Sprite, setFlippedY),
    VX_M(Sprite, isFlippedX),
    VX_M(Sprite, isFlippedY),
    VX_END};

const scripthost::MethodSpec kTexture2DMethods[] = {VX_M(Texture2D, getPixelsWide), VX_M(Texture2D, getPixelsHigh),
                                                    VX_M(Texture2D, getBitsPerPixelForFormat),
                                                    VX_M(Texture2D, getFilePath), VX_END};

const scripthost::MethodSpec kTextureCacheMethods[] = {
    VX_F(TextureCache, getInstance),
    VX_MS(TextureCache, addImage, vx::Texture2D* (vx::TextureCache::*)(const std::string&)),
    VX_M(TextureCache, removeTextureForKey),
    VX_M(TextureCache, removeUnusedTextures),
    VX_M(TextureCache, removeAllTextures),
    VX_M(TextureCache, getCachedTextureInfo),
    VX_END};

const scripthost::MethodSpec kSpriteFrameCacheMethods[] = {
    VX_F(SpriteFrameCache, getInstance),
    VX_MS(SpriteFrameCache, addSpriteFramesWithFile, void (vx::SpriteFrameCache::*)(const std::string&)),
    VX_M(SpriteFrameCache, isSpriteFramesWithFileLoaded),
    VX_M(SpriteFrameCache, removeSpriteFrameByName),
    VX_M(SpriteFrameCache, removeSpriteFramesFromFile),
    VX_M(SpriteFrameCache, removeUnusedSpriteFrames),
    VX_M(SpriteFrameCache, removeSpriteFrames),
    VX_END};

// vx.Label:createWithTTF(text, fontFile, size) / createWithSystemFont(text, font, size) -> label or nil
vx::Label* createLabelTTF(const std::string& text, const std::string& font, float size) {
  return vx::Label::createWithTTF(text, font, size);
}
// A function pointer carries no default arguments, so this wrapper and the one above settle which
// three values a script passes, whatever else the native function may accept.
vx::Label* createLabelSystem(const std::string& text, const std::string& font, float size) {
  return vx::Label::createWithSystemFont(text, font, size);
}
const scripthost::MethodSpec kLabelMethods[] = {
    {"createWithTTF", scripthost::function<&createLabelTTF>, "vx.Label:createWithTTF", "lua_vx_Label_createWithTTF"},
    {"createWithSystemFont", scripthost::function<&createLabelSystem>, "vx.Label:createWithSystemFont",
     "lua_vx_Label_createWithSystemFont"},
    VX_M(Label, setString),
    VX_M(Label, getString),
    VX_M(Label, getStringNumLines),
    VX_M(Label, setMaxLineWidth),
    VX_END};

vx::Node* createSceneNode(const std::string& file) { return vx::CSLoader::createNode(file); }
const scripthost::MethodSpec kCSLoaderMethods[] = {
    {"createNode", scripthost::function<&createSceneNode>, "vx.CSLoader:createNode", "lua_vx_CSLoader_createNode"},
    VX_END};

// One script class: field is its name inside the module and luaType the full name that other rows
// use as their base. An empty base means no parent. methods may be null for a class that adds
// none, and native ties the entry to the C++ type.
struct ClassEntry {
  const char* field;
  const char* luaType;
  const char* base;
  const scripthost::MethodSpec* methods;
  const std::type_info* native;
};

// Builds both script names and the typeid from the same token, so they cannot drift apart. The
// base is still a hand-written string and has to match the luaType of another row exactly.
#define VX_CLASS(Class, Base, methods) {#Class, "vx." #Class, Base, methods, &typeid(vx::Class)}

// Rows are registered from top to bottom, and each base stands above the classes that name it;
// keep that order when adding one. MoveTo, for example, reaches vx.Ref through MoveBy,
// ActionInterval, FiniteTimeAction and Action.
const ClassEntry kClasses[] = {
    VX_CLASS(Ref, "", nullptr),
    VX_CLASS(Node, "vx.Ref", kNodeMethods),
    VX_CLASS(Scene, "vx.Node", kSceneMethods),
    VX_CLASS(Layer, "vx.Node", kLayerMethods),
    VX_CLASS(TransitionScene, "vx.Scene", kTransitionSceneMethods),
    VX_CLASS(TransitionFade, "vx.TransitionScene", kTransitionFadeMethods),
    VX_CLASS(Director, "", kDirectorMethods),
    VX_CLASS(Action, "vx.Ref", kActionMethods),
    VX_CLASS(FiniteTimeAction, "vx.Action", kFiniteTimeActionMethods),
    VX_CLASS(ActionInterval, "vx.FiniteTimeAction", kActionIntervalMethods),
    VX_CLASS(ActionInstant, "vx.FiniteTimeAction", nullptr),
    VX_CLASS(MoveBy, "vx.ActionInterval", kMoveByMethods),
    VX_CLASS(MoveTo, "vx.MoveBy", kMoveToMethods),
    VX_CLASS(BezierBy, "vx.ActionInterval", kBezierByMethods),
    VX_CLASS(BezierTo, "vx.BezierBy", kBezierToMethods),
    VX_CLASS(RotateBy, "vx.ActionInterval", kRotateByMethods),
    VX_CLASS(RotateTo, "vx.ActionInterval", kRotateToMethods),
    VX_CLASS(ScaleTo, "vx.ActionInterval", kScaleToMethods),
    VX_CLASS(ScaleBy, "vx.ScaleTo", kScaleByMethods),
    VX_CLASS(FadeTo, "vx.ActionInterval", kFadeToMethods),
    VX_CLASS(FadeIn, "vx.FadeTo", kFadeInMethods),
    VX_CLASS(FadeOut, "vx.FadeTo", kFadeOutMethods),
    VX_CLASS(DelayTime, "vx.ActionInterval", kDelayTimeMethods),
    VX_CLASS(Sequence, "vx.ActionInterval", kSequenceMethods),
    VX_CLASS(Spawn, "vx.ActionInterval", kSpawnMethods),
    VX_CLASS(Repeat, "vx.ActionInterval", kRepeatMethods),
    VX_CLASS(RepeatForever, "vx.ActionInterval", kRepeatForeverMethods),
    VX_CLASS(CallFunc, "vx.ActionInstant", kCallFuncMethods),
    VX_CLASS(Event, "vx.Ref", kEventMethods),
    VX_CLASS(EventCustom, "vx.Event", kEventCustomMethods),
    VX_CLASS(EventKeyboard, "vx.Event", kEventKeyboardMethods),
    VX_CLASS(EventTouch, "vx.Event", nullptr),
    VX_CLASS(Touch, "vx.Ref", kTouchMethods),
    VX_CLASS(EventListener, "vx.Ref", kEventListenerMethods),
    VX_CLASS(EventListenerTouchOneByOne, "vx.EventListener", kTouchListenerMethods),
    VX_CLASS(EventListenerKeyboard, "vx.EventListener", kKeyboardListenerMethods),
    VX_CLASS(EventListenerCustom, "vx.EventListener", kCustomListenerMethods),
    VX_CLASS(EventDispatcher, "", kDispatcherMethods),
    VX_CLASS(FileUtils, "", kFileUtilsMethods),
    VX_CLASS(UserDefault, "", kUserDefaultMethods),
    VX_CLASS(Application, "", kApplicationMethods),
    VX_CLASS(AudioEngine, "", kAudioEngineMethods),
    VX_CLASS(Sprite, "vx.Node", kSpriteMethods),
    VX_CLASS(Texture2D, "vx.Ref", kTexture2DMethods),
    VX_CLASS(TextureCache, "", kTextureCacheMethods),
    VX_CLASS(SpriteFrameCache, "", kSpriteFrameCacheMethods),
    VX_CLASS(Label, "vx.Node", kLabelMethods),
    VX_CLASS(CSLoader, "", kCSLoaderMethods),
};

// Expects the target table on top of the stack. The push moves it to -2, and lua_setfield pops the
// value, so the table is on top again for the next call.
void setInt(lua_State* L, const char* name, int value) {
  lua_pushinteger(L, value);
  lua_setfield(L, -2, name);
}

}  // namespace

// Builds the module in nested steps: open the registry, enter the outer level, create the main
// module and enter it. Classes and constant tables are added while it is open, then the two
// endModule calls undo the two beginModule calls.
int register_all_vx(lua_State* L) {
  BindingRegistry::open(L);
  BindingRegistry::beginModule(L, nullptr);
  BindingRegistry::module(L, scripthost::kMainModule);
  BindingRegistry::beginModule(L, scripthost::kMainModule);
  for (const ClassEntry& c : kClasses) {
    scripthost::ClassSpec classSpec{c.field, c.luaType, c.base, nullptr, nullptr, c.native};
    BindingRegistry::registerClass(L, classSpec);
    // A class without methods of its own, such as ActionInstant, is still registered above,
    // because CallFunc names it as its base.
    if (c.methods != nullptr) {
      BindingRegistry::beginClass(L, c.luaType);
      scripthost::registerMethods(L, c.methods);
      BindingRegistry::endClass(L);
    }
  }
  // The new table lies on top of the module table. After the values are set, lua_setfield finds
  // the module at -2, stores the table there and pops it. This needs the module to be open still.
  lua_newtable(L);
  // Plain numbers that Director_queueTouch accepts as its phase and casts to
  // EventTouch::EventCode, so they must stay equal to that enum and within the range checked
  // there.
  setInt(L, "BEGAN", 0);
  setInt(L, "MOVED", 1);
  setInt(L, "ENDED", 2);
  setInt(L, "CANCELLED", 3);
  lua_setfield(L, -2, "TouchPhase");
  lua_newtable(L);
  // Taken from HandlerKind itself, so the numbers scripts pass to registerScriptHandler agree with
  // the checks made there.
  setInt(L, "EVENT_TOUCH_BEGAN", kTouchBegan);
  setInt(L, "EVENT_TOUCH_MOVED", kTouchMoved);
  setInt(L, "EVENT_TOUCH_ENDED", kTouchEnded);
  setInt(L, "EVENT_TOUCH_CANCELLED", kTouchCancelled);
  setInt(L, "EVENT_KEYBOARD_PRESSED", kKeyPressed);
  setInt(L, "EVENT_KEYBOARD_RELEASED", kKeyReleased);
  lua_setfield(L, -2, "Handler");
  lua_newtable(L);
  // This is the one key given a name here; other keys reach a handler as bare numbers.
  setInt(L, "KEY_BACK", vx::EventKeyboard::KEY_BACK);
  lua_setfield(L, -2, "KeyCode");
  BindingRegistry::endModule(L);
  BindingRegistry::endModule(L);
  // Comes last, when both modules are closed and every class in kClasses has been registered.
  register_vx_engine_additions(L);
  return 1;
}
