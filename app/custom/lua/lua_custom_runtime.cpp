#include "app/custom/lua/lua_custom_runtime.h"

#include "platform/scripthost/type_name_maps.h"

namespace zelkcustom {

void destroyNodePool(lua_State* L) {
  scripthost::BindingRegistry::forget(L, custom::NodePool::getInstance());
  custom::NodePool::destroyInstance();
}

}  // namespace zelkcustom

namespace scripthost {

bool ArgKind<std::vector<float>>::read(lua_State* L, int idx, std::vector<float>* out) {
  if (!lua_istable(L, idx)) return false;
  const int n = static_cast<int>(lua_objlen(L, idx));
  std::vector<float> values;
  values.reserve(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, idx, i);
    double v = 0;
    const bool ok = readNumber(L, -1, &v);
    lua_pop(L, 1);
    if (!ok) return false;
    values.push_back(static_cast<float>(v));
  }
  out->swap(values);
  return true;
}

bool ArgKind<vx::BlendFunc>::read(lua_State* L, int idx, vx::BlendFunc* out) {
  if (!lua_istable(L, idx)) return false;
  int32_t src = 0, dst = 0;
  lua_getfield(L, idx, "src");
  const bool okSrc = readInt(L, -1, &src);
  lua_getfield(L, idx < 0 ? idx - 1 : idx, "dst");
  const bool okDst = readInt(L, -1, &dst);
  lua_pop(L, 2);
  if (!okSrc || !okDst) return false;
  *out = vx::BlendFunc{src, dst};
  return true;
}

void ResultKind<vx::BlendFunc>::push(lua_State* L, const vx::BlendFunc& v) {
  lua_createtable(L, 0, 2);
  lua_pushinteger(L, v.src);
  lua_setfield(L, -2, "src");
  lua_pushinteger(L, v.dst);
  lua_setfield(L, -2, "dst");
}

}  // namespace scripthost

int register_all_custom(lua_State* L) {
  using scripthost::BindingRegistry;
  using zelkcustom::kClasses;
  BindingRegistry::open(L);
  // The layout widget is the base of three classes here; the engine's
  // registrar leaves it out. Declared as a class (so methods are found along
  // the chain), without type-name entries: the engine's own layouts keep
  // their pushes (and the scene loader's collection) as they were.
  BindingRegistry::beginModule(L, nullptr);
  BindingRegistry::module(L, "vxui");
  BindingRegistry::beginModule(L, "vxui");
  BindingRegistry::userType(L, "vxui.Layout");
  BindingRegistry::declareClass(L, "Layout", "vxui.Layout", "vxui.Widget", nullptr);
  BindingRegistry::endModule(L);
  BindingRegistry::endModule(L);

  // Each class's Lua type is also its class name.
  scripthost::registerModule(L, "custom", kClasses, zelkcustom::kClassTableSize, nullptr,
                             scripthost::ClassNames::ByLuaType);
  return 1;
}
