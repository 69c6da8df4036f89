#include "app/custom/dragonbones/lua/lua_db_runtime.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "platform/scripthost/type_name_maps.h"

namespace zelkdb {
namespace {

// Deleters of the objects the collector owns, by address: the class's own
// destructor, whatever Lua type the datum shows by then.
std::unordered_map<void*, void (*)(void*)>& ownedObjects() {
  static std::unordered_map<void*, void (*)(void*)> map;
  return map;
}

// The collector of every class: only objects made by `new` (and not handed
// over) are deleted; the registry calls it for owned data alone.
int collect(lua_State* L) {
  void* p = scripthost::BindingRegistry::toObject(L, 1);
  auto& owned = ownedObjects();
  auto it = owned.find(p);
  if (it == owned.end()) return 0;
  void (*deleter)(void*) = it->second;
  owned.erase(it);
  deleter(p);
  return 0;
}

// The Lua state the module was registered in: runtime objects given back to
// their pools are forgotten there (their values read as gone).
lua_State* g_state = nullptr;

void objectReturned(dragonBones::BaseObject* object) {
  if (g_state != nullptr) scripthost::BindingRegistry::forget(g_state, object);
}

// __gc of a sentinel in the registry: the Lua state is closing.
int stateClosing(lua_State* L) {
  if (L == g_state) {
    g_state = nullptr;
    dragonBones::BaseObject::returnHook = nullptr;
  }
  return 0;
}

void watchState(lua_State* L) {
  if (g_state == L) return;
  g_state = L;
  dragonBones::BaseObject::returnHook = &objectReturned;
  lua_newuserdata(L, 1);
  lua_newtable(L);
  lua_pushcfunction(L, stateClosing);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_setfield(L, LUA_REGISTRYINDEX, "zelk.db.host");
}

}  // namespace

bool readSize(lua_State* L, int idx, size_t* out) {
  double v;
  if (!scripthost::readNumber(L, idx, &v)) return false;
  if (std::isnan(v) || v <= 0.0) {
    *out = 0;
  } else if (v >= 18446744073709551615.0) {
    *out = SIZE_MAX;
  } else {
    *out = static_cast<size_t>(v);
  }
  return true;
}

void pushOwnedRaw(lua_State* L, void* p, int cls, void (*deleter)(void*)) {
  scripthost::BindingRegistry::pushObject(L, p, kLuaTypes[cls]);
  if (p == nullptr) return;
  ownedObjects()[p] = deleter;
  scripthost::BindingRegistry::registerGc(L, -1);
}

void handOver(lua_State* L, int idx) {
  void* p = scripthost::BindingRegistry::toObject(L, idx);
  if (p == nullptr || ownedObjects().erase(p) == 0) return;
  scripthost::BindingRegistry::releaseGc(L, p);
}

void releaseFactory(lua_State* L) {
  if (!dragonBones::VxFactory::hasInstance()) return;
  scripthost::BindingRegistry::forget(L, dragonBones::VxFactory::getInstance());
  dragonBones::VxFactory::releaseInstance();
}

}  // namespace zelkdb

int register_all_dragonbones(lua_State* L) {
  using scripthost::BindingRegistry;
  using zelkdb::kClasses;
  BindingRegistry::open(L);
  zelkdb::watchState(L);
  scripthost::registerModule(L, "db", kClasses, zelkdb::kClassTableSize, zelkdb::collect,
                             scripthost::ClassNames::ByField);
  // The animation states that the play calls give: a type without a class
  // (scripts hold them and hand them back), not a field of the module.
  BindingRegistry::userType(L, "db.AnimationState");
  scripthost::TypeNameMaps::setNative(typeid(dragonBones::AnimationState), "db.AnimationState");
  return 1;
}
