// The hand-written bindings of the module custom: the bindings that take
// Lua functions or point tables, the ones with forms the generator does not
// write, the module functions and the configuration store's class.
#include <string>

#include "app/custom/custom_utils.h"
#include "app/custom/lua/lua_custom_runtime.h"
#include "platform/engine/configuration.h"
#include "platform/engine/texture2d.h"
#include "platform/scripthost/function_refs.h"
#include "platform/scripthost/script_engine.h"
#include "platform/scripthost/script_handler_mgr.h"
#include "platform/scripthost/type_name_maps.h"

VX_LUA_RETAINED(vx::Texture2D)

namespace zelkcustom {

using scripthost::ArgCountStyle;
using scripthost::BindingRegistry;
using scripthost::ScriptError;

namespace {

// Calls the referenced function of the engine's Lua state L with what push
// pushes; nothing when that state has gone.
template <class Push>
void callBack(lua_State* L, int ref, const Push& push) {
  // The callbacks stored below keep L and ref and may fire after the engine has gone or has moved
  // to another state. A ref has meaning only in the state that made it, so both tests come before
  // it is used, and exists() must be asked before instance().
  if (!scripthost::ScriptEngine::exists() || scripthost::ScriptEngine::instance().state() != L) return;
  // push must return how many values it left on the stack, as the call takes that many arguments:
  // three for the picker, two for the capture, one for the blur node.
  scripthost::ScriptEngine::instance().stack().callByHandler(ref, push);
}

// setStartPos / setEndPos: x, y or one point. [-0, +1] the link
template <void (custom::LinkEffect::*Set)(float, float)>
int LinkEffect_setPos(lua_State* L, ScriptError& err, const char* label, const char* errorName) {
  // The receiver sits in slot 1. Every failure from here on returns 0 with the link untouched,
  // because the setter runs only after all arguments have been read.
  auto* link = receiver<custom::LinkEffect>(L, err, C_LinkEffect, label);
  if (link == nullptr) return 0;
  // argCount leaves the receiver out, so a count of 2 means numbers in slots 2 and 3, and a count
  // of 1 means a point in slot 2.
  const int count = scripthost::argCount(L);
  if (count != 1 && count != 2) {
    scripthost::setArgCountError(err, label, count, 1, ArgCountStyle::Member);
    return 0;
  }
  vx::Vec2 p;
  double x = 0, y = 0;
  // The count alone picks the form: link:setStartPos(3, 4) takes the two-number branch and leaves
  // p to be filled in afterwards, while a single argument has to read as a point.
  if (count == 2 ? !(scripthost::readNumber(L, 2, &x) && scripthost::readNumber(L, 3, &y))
                 : !vx::lua::readVec2(L, 2, &p)) {
    scripthost::setInvalidArguments(err, errorName);
    return 0;
  }
  if (count == 2) p = vx::Vec2(static_cast<float>(x), static_cast<float>(y));
  (link->*Set)(p.x, p.y);
  // Cutting the stack back to slot 1 drops the arguments and leaves the link as the one result, so
  // calls can be chained, as in link:setStartPos(0, 0):setEndPos(5, 6).
  lua_settop(L, 1);
  return 1;
}

// The setter is a template argument, so both ends share one set of checks and differ only in the
// setter called and the names used in error texts.
int LinkEffect_setStartPos(lua_State* L, ScriptError& err) {
  return LinkEffect_setPos<&custom::LinkEffect::setStartPos>(L, err, "LinkEffect:setStartPos",
                                                            "lua_custom_LinkEffect_setStartPos");
}
int LinkEffect_setEndPos(lua_State* L, ScriptError& err) {
  return LinkEffect_setPos<&custom::LinkEffect::setEndPos>(L, err, "LinkEffect:setEndPos",
                                                          "lua_custom_LinkEffect_setEndPos");
}

// UrlIconWidget:setLuaScriptCallback(fn) -> widget; a value that is no
// function stores 0 (none).
int UrlIconWidget_setLuaScriptCallback(lua_State* L, ScriptError& err) {
  const char* label = "UrlIconWidget:setLuaScriptCallback";
  auto* widget = receiver<custom::UrlIconWidget>(L, err, C_UrlIconWidget, label);
  if (widget == nullptr || !scripthost::checkArgCount(L, err, label, 1)) return 0;
  const int ref = scripthost::FunctionRefs::ref(L, 2);
  // Only a negative ref is an argument error. Zero passes on purpose and reaches the widget, which
  // is how a script clears its callback.
  if (ref < 0) {
    scripthost::setInvalidArguments(err, "lua_custom_UrlIconWidget_setLuaScriptCallback");
    return 0;
  }
  widget->cancelLuaScriptCallback();  // an earlier function is let go, not leaked
  widget->setLuaScriptCallback(ref);
  lua_settop(L, 1);
  return 1;
}

// NodePool:getInstance() -> the pool, a plain user datum. [-0, +1]
int NodePool_getInstance(lua_State* L, ScriptError& err) {
  // The pool is a singleton that no datum owns. It is made on the first request, and
  // destroyNodePool makes Lua's datum forget the pointer before the pool is deleted, so that order
  // has to stay.
  if (!scripthost::checkArgCount(L, err, "NodePool:getInstance", 0, ArgCountStyle::Static)) return 0;
  BindingRegistry::pushByRuntimeType(L, custom::NodePool::getInstance(), "NodePool");
  return 1;
}

// pool:put(node, key) or pool:put(node) -> pool
int NodePool_put(lua_State* L, ScriptError& err) {
  const char* label = "NodePool:put";
  auto* pool = receiver<custom::NodePool>(L, err, C_NodePool, label);
  if (pool == nullptr) return 0;
  const int count = scripthost::argCount(L);
  if (count != 1 && count != 2) {
    scripthost::setArgCountError(err, label, count, 1, ArgCountStyle::Member);
    return 0;
  }
  vx::Node* node = nullptr;
  std::string key;
  // The key is read only in the two-argument form. Both reads finish before the pool is touched,
  // so a bad key never leaves a node queued.
  if (!readExternal(L, 2, &node) || (count == 2 && !scripthost::readString(L, 3, &key))) {
    scripthost::setInvalidArguments(err, "lua_custom_NodePool_put");
    return 0;
  }
  if (count == 2) {
    pool->put(node, key);
  } else {
    // Without a key the node is filed under its run-time type name, so a script gets it back only
    // by asking for that name.
    pool->put(node);
  }
  lua_settop(L, 1);
  return 1;
}

// BezierByForward:create(d, {c1, c2, end, ...}, autoHeadOn, initAngle) ->
// action; no result for a duration or table that does not read.
template <class T, int Cls>
int Bezier_create(lua_State* L, ScriptError& err, const char* label, const char* errorName) {
  // The call is static: slot 1 holds the class, and the four arguments are in slots 2 to 5.
  if (!scripthost::checkArgCount(L, err, label, 4, ArgCountStyle::Static)) return 0;
  double duration = 0;
  // A bad duration or a short table ends the call with no result and no error, so the script sees
  // nil when it assigns the result. A table of two points stops here; in one of five, only the
  // first three are used.
  if (!scripthost::readNumber(L, 2, &duration) || !lua_istable(L, 3) || lua_objlen(L, 3) < 3) return 0;
  vx::Vec2 points[3];
  for (int i = 0; i < 3; ++i) {
    lua_rawgeti(L, 3, i + 1);
    const bool ok = vx::lua::readVec2(L, -1, &points[i]);
    // The entry is popped before ok is tested, so the stack is level on the failing path as well
    // as on the next turn of the loop.
    lua_pop(L, 1);
    if (!ok) return 0;
  }
  bool head = false;
  double angle = 0;
  // Unlike the duration and the points, a wrong flag or angle is reported as an error. The points
  // are checked first, so when both are wrong the call just returns nothing.
  if (!scripthost::readBool(L, 4, &head) || !scripthost::readNumber(L, 5, &angle)) {
    scripthost::setInvalidArguments(err, errorName);
    return 0;
  }
  vx::BezierConfig config;
  config.controlPoint_1 = points[0];
  config.controlPoint_2 = points[1];
  config.endPosition = points[2];
  // The narrowing to float happens here, after all values were read as doubles. Cls supplies the
  // Lua type used when no more derived class is registered, and a null action is pushed as nil.
  pushObject(L, T::create(static_cast<float>(duration), config, head, static_cast<float>(angle)), Cls);
  return 1;
}
int BezierByForward_create(lua_State* L, ScriptError& err) {
  return Bezier_create<custom::BezierByForward, C_BezierByForward>(L, err, "BezierByForward:create", "lua_custom_BezierByForward_create");
}
int BezierToForward_create(lua_State* L, ScriptError& err) {
  return Bezier_create<custom::BezierToForward, C_BezierToForward>(L, err, "BezierToForward:create", "lua_custom_BezierToForward_create");
}

// shader:setBlendFunc(src, dst): two integers; nothing comes back.
int ShaderNode_setBlendFunc(lua_State* L, ScriptError& err) {
  auto* node = receiver<custom::ShaderNode>(L, err, C_ShaderNode, "ShaderNode:setBlendFunc");
  if (node == nullptr) return 0;
  const int count = scripthost::argCount(L);
  if (count != 2) {
    err.set("'setBlendFunc' has wrong number of arguments: %d, was expecting %d\n", count, 2);
    return 0;
  }
  int32_t src = 0, dst = 0;
  // Values that do not read as integers leave the node's blend function as it was, without an
  // error; only a wrong count is reported.
  if (scripthost::readInt(L, 2, &src) && scripthost::readInt(L, 3, &dst)) node->setBlendFunc(vx::BlendFunc{src, dst});
  return 0;
}

// picker:addEventListener(fn): fn(picker, eventType, pickedIndex) after each snap.
int PickerView_addEventListener(lua_State* L, ScriptError& err) {
  auto* picker = receiver<custom::PickerView>(L, err, C_PickerView, "vxui.PickerView:addEventListener");
  if (picker == nullptr) return 0;
  const int count = scripthost::argCount(L);
  if (count != 1) {
    err.set("'addEventListener' function of PickerView has wrong number of arguments: %d, was expecting %d\n", count,
            1);
    return 0;
  }
  const int ref = scripthost::FunctionRefs::ref(L, 2);
  // Zero means the argument was no function. The call then ends quietly and an earlier listener
  // stays in place, whereas UrlIconWidget:setLuaScriptCallback treats the same value as a request
  // to clear.
  if (ref == 0) return 0;
  // The ref is registered under the picker, whose destructor removes all of its handlers. The
  // lambda below therefore holds only the number and has nothing to release.
  scripthost::ScriptHandlerMgr::instance().addObjectHandler(picker, ref, scripthost::HandlerKind::Custom);
  // PickerView::adjustToItem makes this call after it has stored the new index. It passes 0 as the
  // type and a zero-based index, so the first item arrives in Lua as 0, not 1.
  picker->addEventListener([L, ref](vx::Ref* sender, int type, int index) {
    callBack(L, ref, [sender, type, index](lua_State* S) {
      BindingRegistry::pushRetained(S, sender, "vx.Ref");
      lua_pushinteger(S, type);
      lua_pushinteger(S, index);
      return 3;
    });
  });
  return 0;
}

// blur:setEventCallback(fn): fn(true) before the capture, fn(false) after it.
int BlurBackgroudNode_setEventCallback(lua_State* L, ScriptError& err) {
  auto* node = receiver<custom::BlurBackgroudNode>(L, err, C_BlurBackgroudNode, "BlurBackgroudNode:setEventCallback");
  if (node == nullptr) return 0;
  const int count = scripthost::argCount(L);
  if (count != 1) {
    err.set("'setEventCallback' function of BlurBackgroudNode has wrong number of arguments: %d, was expecting %d\n",
            count, 1);
    return 0;
  }
  const int ref = scripthost::FunctionRefs::ref(L, 2);
  // As with the picker, a value that is no function changes nothing and raises no error.
  if (ref == 0) return 0;
  // The manager files the ref under the node, so it can be dropped together with the node's other
  // handlers.
  scripthost::ScriptHandlerMgr::instance().addObjectHandler(node, ref, scripthost::HandlerKind::Custom);
  node->setEventCallback([L, ref](bool before) {
    callBack(L, ref, [before](lua_State* S) {
      lua_pushboolean(S, before ? 1 : 0);
      return 1;
    });
  });
  return 0;
}

// custom.captureScreen(fn): fn(success, texture) once, when the frame renders.
int captureScreen(lua_State* L, ScriptError& err) {
  // This is a module function called with a dot, so there is no receiver and the function is in
  // slot 1. It is tested before a ref is made, so a failed call leaves no ref behind.
  if (!lua_isfunction(L, 1)) {
    scripthost::setInvalidArguments(err, "lua_custom_captureScreen");
    return 0;
  }
  // No object owns this ref, so it is not given to the handler manager; the callback releases it
  // itself after its single call.
  const int ref = scripthost::FunctionRefs::ref(L, 1);
  custom::captureScreenToTexture([L, ref](bool ok, vx::Texture2D* texture) {
    callBack(L, ref, [ok, texture](lua_State* S) {
      lua_pushboolean(S, ok ? 1 : 0);
      vx::lua::pushRef(S, texture);
      return 2;
    });
    // The state is tested again because the script function that has just run may have ended or
    // replaced the engine. Releasing the ref in a different state could drop an unrelated
    // function.
    if (scripthost::ScriptEngine::exists() && scripthost::ScriptEngine::instance().state() == L) {
      scripthost::FunctionRefs::release(L, ref);
    }
  });
  return 0;
}

// custom.toluafixRemoveFunctionByRefid(ref): lets the script handler go.
int toluafixRemoveFunctionByRefid(lua_State* L, ScriptError&) {
  // The ref is taken from slot 1, since module functions have no receiver.
  scripthost::ScriptHandlerMgr::instance().removeHandlerByRef(scripthost::toInt32(L, 1));
  return 0;
}

// -- the configuration store (vx.Configuration) ---------------------------------

void pushValue(lua_State* L, const vx::Value& v) {
  // Each branch leaves exactly one value on the stack, and the recursive calls below rely on that
  // to find their table at -2.
  switch (v.getType()) {
    case vx::Value::Type::NONE:
      lua_pushnil(L);
      break;
    case vx::Value::Type::BOOLEAN:
      lua_pushboolean(L, v.asBool() ? 1 : 0);
      break;
    case vx::Value::Type::INTEGER:
      lua_pushinteger(L, v.asInt());
      break;
    case vx::Value::Type::DOUBLE:
      lua_pushnumber(L, v.asDouble());
      break;
    case vx::Value::Type::STRING:
      lua_pushstring(L, v.asString().c_str());
      break;
    case vx::Value::Type::VECTOR: {
      const vx::ValueVector& items = v.asValueVector();
      lua_createtable(L, static_cast<int>(items.size()), 0);
      int i = 0;
      for (const vx::Value& item : items) {
        pushValue(L, item);
        // lua_rawseti pops the value, so the table is on top again for the next item. The index is
        // raised before use to give Lua's counting from 1: items 7 and 8 become t[1] = 7 and t[2]
        // = 8.
        lua_rawseti(L, -2, ++i);
      }
      break;
    }
    case vx::Value::Type::MAP: {
      lua_newtable(L);
      for (const auto& [key, item] : v.asValueMap()) {
        pushValue(L, item);
        // An entry of type NONE sets nil, so its key is simply absent from the Lua table.
        lua_setfield(L, -2, key.c_str());
      }
      break;
    }
  }
}

int Configuration_getInstance(lua_State* L, ScriptError& err) {
  if (!scripthost::checkArgCount(L, err, "vx.Configuration:getInstance", 0, ArgCountStyle::Static)) return 0;
  BindingRegistry::pushObject(L, vx::Configuration::getInstance(), "vx.Configuration");
  return 1;
}

int Configuration_getValue(lua_State* L, ScriptError& err) {
  vx::Configuration* store = nullptr;
  if (!BindingRegistry::readObject(L, 1, "vx.Configuration", &store) || store == nullptr ||
      !scripthost::checkArgCount(L, err, "vx.Configuration:getValue", 1)) {
    // An arity error has already filled err and must keep its own text; this general message is
    // for a receiver that did not read or was null.
    if (!err.failed()) scripthost::setInvalidArguments(err, "lua_custom_Configuration_getValue");
    return 0;
  }
  std::string key;
  scripthost::readString(L, 2, &key);  // not checked: anything else reads as ""
  const vx::Value& v = store->getValue(key, vx::Value::Null);
  // A missing key gives no result at all, not an explicit nil. An assignment still sees nil, but a
  // call such as select('#', store:getValue(k)) counts 0.
  if (v.isNull()) return 0;
  pushValue(L, v);
  return 1;
}

int Configuration_setValue(lua_State* L, ScriptError& err) {
  vx::Configuration* store = nullptr;
  if (!BindingRegistry::readObject(L, 1, "vx.Configuration", &store) || store == nullptr ||
      !scripthost::checkArgCount(L, err, "vx.Configuration:setValue", 2)) {
    if (!err.failed()) scripthost::setInvalidArguments(err, "lua_custom_Configuration_setValue");
    return 0;
  }
  std::string key, value;
  scripthost::readString(L, 2, &key);  // not checked
  scripthost::readString(L, 3, &value);
  // The value is always built from a string, so tables and numbers are never stored as such from
  // Lua, even though pushValue can return them for entries that have those types.
  store->setValue(key, vx::Value(value));
  return 0;
}

// A method set into a class's table found in the registry under its Lua type.
void addMethod(lua_State* L, const char* luaType, const char* name, lua_CFunction fn) {
  // The class must already be registered, because its table is looked up by Lua type. If it is not
  // there, nothing is set and no error is raised. The final pop removes whatever the lookup
  // pushed, table or nil.
  lua_getfield(L, LUA_REGISTRYINDEX, luaType);
  if (lua_istable(L, -1)) {
    lua_pushcfunction(L, fn);
    lua_setfield(L, -2, name);
  }
  lua_pop(L, 1);
}

}  // namespace

// These wrappers have external linkage, unlike the functions they bind, and
// register_all_custom_manual does not install them. bind turns the form with a ScriptError into a
// plain lua_CFunction; the bound functions report by returning, so their std::string locals are
// destroyed normally.
int lua_custom_LinkEffect_setStartPos(lua_State* L) { return scripthost::bind<LinkEffect_setStartPos>(L); }
int lua_custom_LinkEffect_setEndPos(lua_State* L) { return scripthost::bind<LinkEffect_setEndPos>(L); }
int lua_custom_UrlIconWidget_setLuaScriptCallback(lua_State* L) {
  return scripthost::bind<UrlIconWidget_setLuaScriptCallback>(L);
}
int lua_custom_NodePool_getInstance(lua_State* L) { return scripthost::bind<NodePool_getInstance>(L); }
int lua_custom_NodePool_put(lua_State* L) { return scripthost::bind<NodePool_put>(L); }

}  // namespace zelkcustom

int register_all_custom_manual(lua_State* L) {
  using namespace zelkcustom;
  using scripthost::bind;
  BindingRegistry::open(L);
  // The null name opens the global level and "custom" is nested in it. Each beginModule needs its
  // own endModule, innermost first.
  BindingRegistry::beginModule(L, nullptr);
  BindingRegistry::module(L, "custom");
  BindingRegistry::beginModule(L, "custom");
  BindingRegistry::function(L, "captureScreen", bind<captureScreen>);
  BindingRegistry::function(L, "toluafixRemoveFunctionByRefid", bind<toluafixRemoveFunctionByRefid>);
  BindingRegistry::endModule(L);
  BindingRegistry::endModule(L);

  // register_all_custom has to run before this point, since it registers the module's classes and
  // addMethod skips a class whose table it cannot find.
  addMethod(L, "vxui.PickerView", "addEventListener", bind<PickerView_addEventListener>);
  addMethod(L, "BezierByForward", "create", bind<BezierByForward_create>);
  addMethod(L, "BezierToForward", "create", bind<BezierToForward_create>);
  addMethod(L, "ShaderNode", "setBlendFunc", bind<ShaderNode_setBlendFunc>);
  addMethod(L, "BlurBackgroudNode", "setEventCallback", bind<BlurBackgroudNode_setEventCallback>);

  // Both type names are made known before declareClass links Configuration to its base vx.Ref.
  BindingRegistry::userType(L, "vx.Ref");
  BindingRegistry::userType(L, "vx.Configuration");
  BindingRegistry::beginModule(L, nullptr);
  BindingRegistry::module(L, scripthost::kMainModule);
  BindingRegistry::beginModule(L, scripthost::kMainModule);
  BindingRegistry::declareClass(L, "Configuration", "vx.Configuration", "vx.Ref", nullptr);
  // Functions added from here to endClass go into the class, not the main module around it.
  BindingRegistry::beginClass(L, "vx.Configuration");
  BindingRegistry::function(L, "getInstance", bind<Configuration_getInstance>);
  BindingRegistry::function(L, "getValue", bind<Configuration_getValue>);
  BindingRegistry::function(L, "setValue", bind<Configuration_setValue>);
  BindingRegistry::endClass(L);
  BindingRegistry::endModule(L);
  BindingRegistry::endModule(L);
  return 1;
}
