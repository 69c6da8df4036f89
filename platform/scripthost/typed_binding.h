// Public: bindings that the compiler writes from a function's signature.
//
// Most bound functions have one shape (Part of the binding conventions):
// read the receiver, check the count, convert each argument by its kind,
// call, push the result by its kind - or return the receiver when there is
// none. `method<&C::f>` and `function<&f>` are that shape for any member or
// free function whose argument and result types have a kind below, so a
// table of bindings is a table of function pointers and a signature that
// does not fit fails to compile.
//
//   const scripthost::MethodSpec kUnitMethods[] = {
//     {"hp", scripthost::method<&Unit::hp>, "battle.Unit:hp", "lua_battle_Unit_hp"},
//     {"getSkill", scripthost::method<&Unit::getSkill>, "battle.Unit:getSkill", "lua_battle_Unit_getSkill"},
//     {nullptr, nullptr, nullptr, nullptr}};
//   BindingRegistry::beginClass(L, "battle.Unit");
//   scripthost::registerMethods(L, kUnitMethods);
//   BindingRegistry::endClass(L);
//
// The label and error name are only read when an error is raised (they ride
// along as an upvalue), so they cost the happy path nothing.
//
// Argument kinds: integral and enumeration types (integer; unsigned types
// read as unsigned), bool, float, double, std::string (by value or const&),
// const char* (all bytes), std::vector<int32_t>, and T* / const T* of a
// registered class (Lua type from the native-type-name map; derived types
// and nil accepted). Result kinds: the same, with pointers pushed under the
// object's run-time type (the declared class's type as default), nil for null.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "platform/scripthost/binding_registry.h"
#include "platform/scripthost/script_error.h"
#include "platform/scripthost/type_name_maps.h"
#include "platform/scripthost/value_conversion.h"

namespace scripthost {

struct MethodSpec {
  const char* name;       // Lua name in the class table; nullptr ends a table
  lua_CFunction fn;
  const char* label;      // "battle.Unit:getSkill", for the count error
  const char* errorName;  // "lua_battle_Unit_getSkill", for the argument error
};

// current[name] = fn for each entry, with the entry as the closure's upvalue. [-0, +0]
void registerMethods(lua_State* L, const MethodSpec* methods);

// The spec of the running typed binding (error paths only); a binding
// registered without its spec names itself "?".
inline const MethodSpec* runningSpec(lua_State* L) {
  static const MethodSpec kUnnamed = {"?", nullptr, "?", "?"};
  const void* spec = lua_touserdata(L, lua_upvalueindex(1));
  return spec != nullptr ? static_cast<const MethodSpec*>(spec) : &kUnnamed;
}

// The Lua type of a registered native class, looked up once it exists.
template <class T>
const char* luaTypeOf() {
  static const char* cached = nullptr;
  if (cached == nullptr) cached = TypeNameMaps::luaTypeOf(typeid(T));
  return cached;
}

template <class T, class = void>
struct ArgKind;  // no kind for this type: the binding does not compile

template <class T>
struct ArgKind<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  using Storage = T;
  static bool read(lua_State* L, int idx, T* out) {
    if constexpr (std::is_unsigned_v<T>) {
      uint32_t v;
      if (!readUInt(L, idx, &v)) return false;
      *out = static_cast<T>(v);
    } else {
      int32_t v;
      if (!readInt(L, idx, &v)) return false;
      *out = static_cast<T>(v);
    }
    return true;
  }
  static T pass(T v) { return v; }
};

template <class T>
struct ArgKind<T, std::enable_if_t<std::is_enum_v<T>>> {  // values are not range-checked
  using Storage = T;
  static bool read(lua_State* L, int idx, T* out) {
    int32_t v;
    if (!readInt(L, idx, &v)) return false;
    *out = static_cast<T>(v);
    return true;
  }
  static T pass(T v) { return v; }
};

template <>
struct ArgKind<bool> {
  using Storage = bool;
  static bool read(lua_State* L, int idx, bool* out) { return readBool(L, idx, out); }
  static bool pass(bool v) { return v; }
};

template <class T>
struct ArgKind<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  using Storage = T;
  static bool read(lua_State* L, int idx, T* out) {
    double v;
    if (!readNumber(L, idx, &v)) return false;
    *out = static_cast<T>(v);
    return true;
  }
  static T pass(T v) { return v; }
};

template <>
struct ArgKind<std::string> {
  using Storage = std::string;
  static bool read(lua_State* L, int idx, std::string* out) { return readString(L, idx, out); }
  static const std::string& pass(const std::string& v) { return v; }
};

template <>
struct ArgKind<const char*> {
  using Storage = const char*;
  static bool read(lua_State* L, int idx, const char** out) { return readBytes(L, idx, out); }
  static const char* pass(const char* v) { return v; }
};

template <>
struct ArgKind<std::vector<int32_t>> {
  using Storage = std::vector<int32_t>;
  static bool read(lua_State* L, int idx, std::vector<int32_t>* out) { return readIntList(L, idx, out); }
  static const std::vector<int32_t>& pass(const std::vector<int32_t>& v) { return v; }
};

template <>
struct ArgKind<std::vector<std::string>> {
  using Storage = std::vector<std::string>;
  static bool read(lua_State* L, int idx, std::vector<std::string>* out) { return readStringList(L, idx, out); }
  static const std::vector<std::string>& pass(const std::vector<std::string>& v) { return v; }
};

template <class T>
struct ArgKind<T*, std::enable_if_t<std::is_class_v<T>>> {
  using Storage = T*;
  static bool read(lua_State* L, int idx, T** out) {
    const char* type = luaTypeOf<std::remove_const_t<T>>();
    if (type == nullptr) return false;
    void* p;
    if (!BindingRegistry::readObject(L, idx, type, &p)) return false;
    *out = static_cast<T*>(p);
    return true;
  }
  static T* pass(T* v) { return v; }
};

template <class T, class = void>
struct ResultKind;

template <class T>
struct ResultKind<T, std::enable_if_t<(std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_enum_v<T> ||
                                      std::is_floating_point_v<T>>> {
  static void push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
};

template <>
struct ResultKind<bool> {
  static void push(lua_State* L, bool v) { lua_pushboolean(L, v); }
};

template <>
struct ResultKind<std::string> {
  static void push(lua_State* L, const std::string& v) { pushString(L, v); }
};

template <>
struct ResultKind<const char*> {
  static void push(lua_State* L, const char* v) { pushText(L, v); }
};

template <>
struct ResultKind<std::vector<int32_t>> {
  static void push(lua_State* L, const std::vector<int32_t>& v) { pushIntArray(L, v); }
};

template <class T>
struct ResultKind<T*, std::enable_if_t<std::is_class_v<T>>> {
  static void push(lua_State* L, T* v) {
    using Plain = std::remove_const_t<T>;
    const char* type = luaTypeOf<Plain>();
    if (v == nullptr || type == nullptr) {
      lua_pushnil(L);
      return;
    }
    BindingRegistry::pushByRuntimeType(L, const_cast<Plain*>(v), type);
  }
};

namespace detail {

template <class T>
using Decay = std::remove_cv_t<std::remove_reference_t<T>>;

template <class F>
struct Signature;
template <class C, class R, class... A>
struct Signature<R (C::*)(A...)> {
  using Class = C;
  using Result = R;
  using Args = std::tuple<Decay<A>...>;
  static constexpr bool kMember = true;
};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const> : Signature<R (C::*)(A...)> {};
template <class R, class... A>
struct Signature<R (*)(A...)> {
  using Class = void;
  using Result = R;
  using Args = std::tuple<Decay<A>...>;
  static constexpr bool kMember = false;
};

// The receiver at 1 as a T: a non-null datum of T's Lua type or of a class
// derived from it. A class without a Lua type of its own (a member declared
// in a base that is not bound) is only checked for a non-null datum.
template <class T>
bool readReceiver(lua_State* L, void** out) {
  const char* type = luaTypeOf<std::remove_const_t<T>>();
  *out = type != nullptr ? BindingRegistry::toObjectOfType(L, 1, type) : BindingRegistry::toObject(L, 1);
  return *out != nullptr;
}

template <class Args, size_t... I>
bool readAll(lua_State* L, std::tuple<typename ArgKind<std::tuple_element_t<I, Args>>::Storage...>& values,
             std::index_sequence<I...>) {
  (void)L;  // unused for functions without arguments
  (void)values;
  bool ok = true;
  // Every conversion is attempted, even after one failed.
  ((ok &= ArgKind<std::tuple_element_t<I, Args>>::read(L, static_cast<int>(I) + 2, &std::get<I>(values))), ...);
  return ok;
}

template <auto Fn, class Receiver, size_t... I>
int invoke(lua_State* L, ScriptError& err, std::index_sequence<I...> seq) {
  using Sig = Signature<decltype(Fn)>;
  using Args = typename Sig::Args;
  using R = typename Sig::Result;
  constexpr int kCount = static_cast<int>(sizeof...(I));
  using Pushed = std::conditional_t<std::is_void_v<Receiver>, typename Sig::Class, Receiver>;
  // Step order of the shape: receiver, count, every conversion, call, result.
  // A member's receiver must be a live datum of its class or a derived one:
  // a script that calls it with '.', on nil or on an object of another class
  // would otherwise run the member on null or on an unrelated object.
  void* self = nullptr;
  if constexpr (Sig::kMember) {
    if (!readReceiver<Pushed>(L, &self)) {
      setInvalidArguments(err, runningSpec(L)->errorName);
      return 0;
    }
  }
  const int count = argCount(L);
  if (__builtin_expect(count != kCount, 0)) {  // the spec is fetched on error paths only
    setArgCountError(err, runningSpec(L)->label, count, kCount,
                     Sig::kMember ? ArgCountStyle::Member : ArgCountStyle::Static);
    return 0;
  }
  std::tuple<typename ArgKind<std::tuple_element_t<I, Args>>::Storage...> values;
  if (!readAll<Args>(L, values, seq)) {
    setInvalidArguments(err, runningSpec(L)->errorName);
    return 0;
  }
  auto call = [&]() -> decltype(auto) {
    if constexpr (Sig::kMember) {
      // Cast to the class the datum was pushed as, then let the language
      // convert to the member's class (right for any base, not only the first).
      auto* receiver = static_cast<Pushed*>(self);
      return (receiver->*Fn)(ArgKind<std::tuple_element_t<I, Args>>::pass(std::get<I>(values))...);
    } else {
      (void)self;
      return Fn(ArgKind<std::tuple_element_t<I, Args>>::pass(std::get<I>(values))...);
    }
  };
  if constexpr (std::is_void_v<R>) {
    call();
    lua_settop(L, 1);  // no result: the receiver (or class table) comes back
  } else {
    ResultKind<Decay<R>>::push(L, call());
  }
  return 1;
}

template <auto Fn, class Receiver>
int body(lua_State* L, ScriptError& err) {
  using Args = typename Signature<decltype(Fn)>::Args;
  return invoke<Fn, Receiver>(L, err, std::make_index_sequence<std::tuple_size_v<Args>>{});
}

}  // namespace detail

// A member function bound as a method (receiver at 1, arguments from 2).
// Receiver: the class the receiver's datum carries when the member is
// inherited (method<&Entity::hp, Unit> for a unit's datum).
template <auto Fn, class Receiver = void>
int method(lua_State* L) {
  static_assert(detail::Signature<decltype(Fn)>::kMember, "method<> takes a pointer to a member function");
  return bind<detail::body<Fn, Receiver>>(L);
}

// A free or static function bound as a class function (class table at 1,
// ignored; arguments from 2; the class-function count text).
template <auto Fn>
int function(lua_State* L) {
  static_assert(!detail::Signature<decltype(Fn)>::kMember, "function<> takes a pointer to a free function");
  return bind<detail::body<Fn, void>>(L);
}

}  // namespace scripthost
