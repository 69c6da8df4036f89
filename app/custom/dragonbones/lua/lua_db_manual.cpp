// The hand-written bindings of the Lua module `db`: the functions that take
// Lua functions, return several values or accept several object types.
#include <memory>
#include <string>

#include "app/custom/dragonbones/lua/lua_db_runtime.h"
#include "platform/engine/lua/lua_engine_conversions.h"
#include "platform/scripthost/function_refs.h"
#include "platform/scripthost/script_engine.h"
#include "platform/scripthost/script_handler_mgr.h"

namespace zelkdb {

// The generated play binding (gotoAndPlay is the same function).
int lua_dragonbones_Animation_play(lua_State* L);

namespace {

using dragonBones::VxArmatureDisplay;
using scripthost::ArgCountStyle;
using scripthost::ScriptError;

// The text at idx, or "" for anything that is no string or number.
std::string textAt(lua_State* L, int idx) {
  std::string s;
  if (!scripthost::readString(L, idx, &s)) s.clear();
  return s;
}

// display:registerEventHandler(fn) [-0, +0]: fn(type, name) for the five
// main events; registering again releases the previous function.
int registerEventHandler(lua_State* L, ScriptError& err) {
  auto* self = receiver<VxArmatureDisplay>(L, err, C_VxArmatureDisplay, "db.VxArmatureDisplay:registerEventHandler");
  if (self == nullptr) return 0;
  if (!scripthost::checkArgCount(L, err, "db.VxArmatureDisplay:addEvent", 1)) return 0;
  auto& handlers = scripthost::ScriptHandlerMgr::instance();
  handlers.removeObjectHandler(self, scripthost::HandlerKind::Events);
  const int ref = scripthost::FunctionRefs::ref(L, 2);
  handlers.addObjectHandler(self, ref, scripthost::HandlerKind::Events);
  // A released reference names no function: earlier subscriptions call nothing.
  self->addEvent([ref](dragonBones::EventObject* event) {
    if (!scripthost::ScriptEngine::exists()) return;
    scripthost::ScriptEngine::instance().stack().callByHandler(ref, [event](lua_State* S) {
      lua_pushstring(S, event->type.c_str());
      lua_pushstring(S, event->name.c_str());
      return 2;
    });
  });
  return 0;
}

// display:getBonePosition(name) / getBoneWorldPosition(name) -> x, y [-0, +2]
template <bool kWorld>
int bonePosition(lua_State* L, ScriptError& err) {
  const char* label = kWorld ? "db.VxArmatureDisplay:getBoneWorldPosition" : "db.VxArmatureDisplay:getBonePosition";
  auto* self = receiver<VxArmatureDisplay>(L, err, C_VxArmatureDisplay, label);
  if (self == nullptr) return 0;
  if (!scripthost::checkArgCount(L, err, label, 1)) return 0;
  std::string name;
  if (!scripthost::readString(L, 2, &name)) {
    scripthost::setInvalidArguments(err, kWorld ? "lua_dragonbones_VxArmatureDisplay_getBoneWorldPosition"
                                                : "lua_dragonbones_VxArmatureDisplay_getBonePosition");
    return 0;
  }
  const vx::Vec2 p = kWorld ? self->getBoneWorldPosition(name) : self->getBonePosition(name);
  lua_pushnumber(L, p.x);
  lua_pushnumber(L, p.y);
  return 2;
}

// display:setSlotArmature(slotName, armature | display | nil) -> self [-0, +1]
int setSlotArmature(lua_State* L, ScriptError& err) {
  auto* self = receiver<VxArmatureDisplay>(L, err, C_VxArmatureDisplay, "db.VxArmatureDisplay:setSlotArmature");
  if (self == nullptr) return 0;
  if (!scripthost::checkArgCount(L, err, "db.VxArmatureDisplay:setSlotArmature", 2)) return 0;
  const std::string slotName = textAt(L, 2);
  dragonBones::Armature* armature = nullptr;
  VxArmatureDisplay* display = nullptr;
  if (readObject(L, 3, C_Armature, &armature, err)) {
    self->setSlotArmature(slotName, armature);
  } else if (readObject(L, 3, C_VxArmatureDisplay, &display, err)) {
    self->setSlotArmature(slotName, display);
  } else {
    self->setSlotArmature(slotName, static_cast<dragonBones::Armature*>(nullptr));  // anything else empties it
  }
  lua_settop(L, 1);
  return 1;
}

// display:setSlotDisplayIndex(slotName, index) -> self [-0, +1]
int setSlotDisplayIndex(lua_State* L, ScriptError& err) {
  auto* self = receiver<VxArmatureDisplay>(L, err, C_VxArmatureDisplay, "db.VxArmatureDisplay:setSlotDisplayIndex");
  if (self == nullptr) return 0;
  if (!scripthost::checkArgCount(L, err, "db.VxArmatureDisplay:setSlotDisplayIndex", 2)) return 0;
  self->setSlotDisplayIndex(textAt(L, 2), scripthost::toInt32(L, 3));
  lua_settop(L, 1);
  return 1;
}

// factory:loadDragonBonesAsync(skeleton, atlas [, dataName [, atlasName [, fn]]])
// -> self [-0, +1]; fn(true) runs on the main thread when the load is done,
// and its reference is released after it ran.
int loadDragonBonesAsync(lua_State* L, ScriptError& err) {
  auto* self = receiver<dragonBones::VxFactory>(L, err, C_VxFactory, "db.VxFactory:loadDragonBonesAsync");
  if (self == nullptr) return 0;
  const int count = scripthost::argCount(L);
  if (count < 2 || count > 5) {
    scripthost::setArgCountError(err, "db.VxFactory:loadDragonBonesAsync", count, 2, ArgCountStyle::Member);
    return 0;
  }
  std::string texts[4];
  bool ok = true;
  for (int i = 0; i < count && i < 4; ++i) ok &= scripthost::readString(L, i + 2, &texts[i]);
  if (!ok) {
    scripthost::setInvalidArguments(err, "lua_dragonbones_VxFactory_loadDragonBonesAsync");
    return 0;
  }
  std::function<void(bool)> done;
  if (count == 5) {
    std::shared_ptr<vx::lua::LuaFunction> handler = vx::lua::LuaFunction::at(L, 6);
    if (handler != nullptr) {
      done = [handler](bool loaded) mutable {
        if (handler->alive()) {
          lua_pushboolean(handler->state(), loaded ? 1 : 0);
          handler->call(1);
        }
        handler.reset();  // the one call is made: the reference goes
      };
    }
  }
  self->loadDragonBonesAsync(texts[0], texts[1], texts[2], texts[3], std::move(done));
  lua_settop(L, 1);
  return 1;
}

// Sets the functions into the class's method table when it is there.
void addTo(lua_State* L, const char* luaType, const luaL_Reg* functions) {
  lua_getfield(L, LUA_REGISTRYINDEX, luaType);
  if (lua_istable(L, -1)) {
    for (const luaL_Reg* f = functions; f->name != nullptr; ++f) {
      lua_pushcfunction(L, f->func);
      lua_setfield(L, -2, f->name);
    }
  }
  lua_pop(L, 1);
}

const luaL_Reg kDisplayFunctions[] = {
    {"registerEventHandler", scripthost::bind<registerEventHandler>},
    {"getBonePosition", scripthost::bind<bonePosition<false>>},
    {"getBoneWorldPosition", scripthost::bind<bonePosition<true>>},
    {"setSlotArmature", scripthost::bind<setSlotArmature>},
    {"setSlotDisplayIndex", scripthost::bind<setSlotDisplayIndex>},
    {nullptr, nullptr},
};
const luaL_Reg kAnimationFunctions[] = {
    {"gotoAndPlay", lua_dragonbones_Animation_play},
    {nullptr, nullptr},
};
const luaL_Reg kFactoryFunctions[] = {
    {"loadDragonBonesAsync", scripthost::bind<loadDragonBonesAsync>},
    {nullptr, nullptr},
};

}  // namespace
}  // namespace zelkdb

int register_all_dragonbones_manual(lua_State* L) {
  zelkdb::addTo(L, "db.VxArmatureDisplay", zelkdb::kDisplayFunctions);
  zelkdb::addTo(L, "db.Animation", zelkdb::kAnimationFunctions);
  zelkdb::addTo(L, "db.VxFactory", zelkdb::kFactoryFunctions);
  return 1;
}
