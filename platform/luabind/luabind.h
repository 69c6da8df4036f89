// Public: a small binding library for exposing C++ classes to Lua 5.1.
//
// A class is a metatable stored in the registry under its name (the global
// of that name is a read-only view of it, see below); its methods are
// entries of that metatable, so registering a name a
// second time replaces the earlier method. Objects reach Lua as full
// userdata holding a pointer; a pushed pointer is borrowed (collection does
// nothing), an adopted one is deleted when Lua collects it.
//
// Free functions become globals (`def`), numbers become global values
// (`set`), and C++ calls named global Lua functions in protected mode
// (`call`), reading the result as a value or as a `table`.
//
// Error boundary: a bound call never lets a C++ exception cross into Lua;
// a bad `self` or an exception becomes a Lua error raised after every C++
// object of the call has been destroyed. Arguments of the wrong type read as
// 0, false or "" (Lua 5.1's own conversions). A number read as an integer is
// truncated toward zero and clamped to the integer's range (NaN reads 0), so
// no value a script hands over converts undefined. Lua errors never unwind
// C++ frames: `call` and `dobuffer` enter Lua only through lua_pcall, and
// report a missing function or a runtime error through the global "_ALERT"
// (standard error when the state has none).
//
// Values lent to a call: a registered object handed to `call` as a pointer
// argument is the script's for that call only. Afterwards its datum reads as
// no object (a method on it raises), until the same pointer is handed over
// again; a script that kept it cannot reach an object the caller has since
// destroyed (a stack local, a recycled block).
//
// Host code: the bound calls, and everything `call` does but run the script,
// count as host code (inHostCode). A state whose allocator refuses memory to
// the script (a memory cap) must not refuse it there: outside the script's
// protected call a refusal would end the process, inside a binding it would
// unwind C++ frames.
//
// A class's global is a view of its metatable (methods read through, nothing
// is written, the metatable's own "__" keys are hidden), and getmetatable on
// an object answers false: what the receiver checks trust stays out of the
// script's reach.
//
// Stack effects are noted per function as [-pops, +pushes].
#pragma once

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace luabind {

namespace detail {

struct Box {
  void* ptr;
  void (*deleter)(void*);  // null for a borrowed pointer
};

// The registered name of T's class; null until class_add<T>.
template <class T>
struct ClassName {
  static const char*& name() {
    static const char* n = nullptr;
    return n;
  }
};

// [-0, +0] The object at idx when it is an instance of the class `name` or
// of a class derived from it; null otherwise.
void* toInstance(lua_State* L, int idx, const char* name);
// [-0, +0] Raises "<what>" as a Lua error; never returns.
[[noreturn]] void raise(lua_State* L, const char* what);
// [-0, +1] Pushes a new box with the class metatable `name` (when known).
void pushBox(lua_State* L, void* ptr, void (*deleter)(void*), const char* name);
// [-nup, +0] Stores f as a closure over the nup values on top of the stack
// under `method` in the metatable `name`.
void setMethod(lua_State* L, const char* name, const char* method, lua_CFunction f, int nup);

template <class T, class = void>
struct Arg;

// The depth of host code running (see the header comment).
int& hostDepth();
struct HostCode {
  HostCode() { ++hostDepth(); }
  ~HostCode() { --hostDepth(); }
  HostCode(const HostCode&) = delete;
  HostCode& operator=(const HostCode&) = delete;
};

// [-0, +0] The datum of the borrowed pointer ptr of class `name`, if Lua
// holds one, reads as no object from now on.
void endLoan(lua_State* L, void* ptr, const char* name);
template <class T, class = void>
struct Loan {
  static void end(lua_State*, const T&) {}
};
template <class T>
struct Loan<T*, std::enable_if_t<std::is_class<T>::value>> {
  static void end(lua_State* L, T* p) {
    endLoan(L, const_cast<void*>(static_cast<const void*>(p)), ClassName<std::remove_cv_t<T>>::name());
  }
};

// A Lua number as the integer T: truncated toward zero, clamped to T's
// range, NaN as 0. (A plain cast of NaN or of an out-of-range double is
// undefined behaviour.)
template <class T>
T toIntegral(lua_Number n) {
  if (std::isnan(n)) return T(0);
  // T holds [-2^digits, 2^digits) when signed and [0, 2^digits) otherwise;
  // both bounds are exact doubles.
  const lua_Number upper = std::ldexp(1.0, std::numeric_limits<T>::digits);
  if (n >= upper) return std::numeric_limits<T>::max();
  if (std::is_signed<T>::value ? n <= -upper : n <= 0) return std::numeric_limits<T>::min();
  return static_cast<T>(n);
}

template <class T>
struct Arg<T, std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value>> {
  static T get(lua_State* L, int i) { return toIntegral<T>(lua_tonumber(L, i)); }
  static void push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
};
template <class T>
struct Arg<T, std::enable_if_t<std::is_enum<T>::value>> {
  using U = std::underlying_type_t<T>;
  static T get(lua_State* L, int i) { return static_cast<T>(toIntegral<U>(lua_tonumber(L, i))); }
  static void push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(static_cast<U>(v))); }
};
template <>
struct Arg<bool> {
  static bool get(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
  static void push(lua_State* L, bool v) { lua_pushboolean(L, v ? 1 : 0); }
};
template <class T>
struct Arg<T, std::enable_if_t<std::is_floating_point<T>::value>> {
  static T get(lua_State* L, int i) { return static_cast<T>(lua_tonumber(L, i)); }
  static void push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
};
template <>
struct Arg<std::string> {
  static std::string get(lua_State* L, int i) {
    size_t n = 0;
    const char* s = lua_tolstring(L, i, &n);
    return s != nullptr ? std::string(s, n) : std::string();
  }
  static void push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
};
template <>
struct Arg<const char*> {
  static const char* get(lua_State* L, int i) {
    const char* s = lua_tostring(L, i);
    return s != nullptr ? s : "";
  }
  static void push(lua_State* L, const char* v) { lua_pushstring(L, v != nullptr ? v : ""); }
};
// A list of numbers becomes the array 1..n.
template <class T>
struct Arg<std::vector<T>> {
  static void push(lua_State* L, const std::vector<T>& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    for (size_t k = 0; k < v.size(); ++k) {
      Arg<T>::push(L, v[k]);
      lua_rawseti(L, -2, static_cast<int>(k + 1));
    }
  }
};
// Pointers to registered classes travel as borrowed objects.
template <class T>
struct Arg<T*, std::enable_if_t<std::is_class<T>::value>> {
  static T* get(lua_State* L, int i) {
    const char* name = ClassName<std::remove_cv_t<T>>::name();
    return name != nullptr ? static_cast<T*>(toInstance(L, i, name)) : nullptr;
  }
  static void push(lua_State* L, T* v) {
    if (v == nullptr) {
      lua_pushnil(L);
    } else {
      pushBox(L, const_cast<void*>(static_cast<const void*>(v)), nullptr,
              ClassName<std::remove_cv_t<T>>::name());
    }
  }
};

template <class T>
using Plain = std::remove_cv_t<std::remove_reference_t<T>>;

template <class Self, class M, class R, class... A, size_t... I>
int invoke(lua_State* L, Self* self, M m, std::index_sequence<I...>) {
  if constexpr (std::is_void<R>::value) {
    (self->*m)(Arg<Plain<A>>::get(L, static_cast<int>(I) + 2)...);
    return 0;
  } else {
    Arg<Plain<R>>::push(L, (self->*m)(Arg<Plain<A>>::get(L, static_cast<int>(I) + 2)...));
    return 1;
  }
}

// The bound call: self check, arguments, call, result. Any failure is
// raised only after this frame's C++ objects are gone.
template <class Self, class M, class R, class... A>
int method(lua_State* L) {
  char error[256];
  error[0] = '\0';
  int results = 0;
  {
    HostCode host;
    M m;
    std::memcpy(&m, lua_touserdata(L, lua_upvalueindex(1)), sizeof(M));
    Self* self = static_cast<Self*>(toInstance(L, 1, ClassName<Self>::name()));
    if (self == nullptr) {
      std::snprintf(error, sizeof(error), "%s method called without a %s object", ClassName<Self>::name(),
                    ClassName<Self>::name());
    } else {
      try {
        results = invoke<Self, M, R, A...>(L, self, m, std::index_sequence_for<A...>{});
      } catch (const std::exception& e) {
        std::snprintf(error, sizeof(error), "%s", e.what());
      } catch (...) {
        std::snprintf(error, sizeof(error), "unknown C++ exception");
      }
    }
  }
  if (error[0] != '\0') raise(L, error);
  return results;
}

template <class Self, class M>
void bind(lua_State* L, const char* method_name, M m, lua_CFunction f) {
  void* slot = lua_newuserdata(L, sizeof(M));
  std::memcpy(slot, &m, sizeof(M));
  setMethod(L, ClassName<Self>::name(), method_name, f, 1);
}

}  // namespace detail

// [-0, +0] Creates the class `name`: a registry metatable with index,
// new-index, collection and equality handlers, and the global `name`, a
// read-only view of its methods. Registering the same class again keeps its
// methods.
void class_add_named(lua_State* L, const char* name, const char* parent);

template <class T>
void class_add(lua_State* L, const char* name) {
  detail::ClassName<T>::name() = name;
  class_add_named(L, name, nullptr);
}

// T's methods also answer for instances of D.
template <class D, class T>
void class_inh(lua_State* L, const char* name) {
  detail::ClassName<D>::name() = name;
  class_add_named(L, name, detail::ClassName<T>::name());
}

// [-0, +0] Binds a member function (of T or of a base of T) under `name`.
template <class T, class C, class R, class... A>
void class_def(lua_State* L, const char* name, R (C::*m)(A...)) {
  using M = R (C::*)(A...);
  detail::bind<T, M>(L, name, m, &detail::method<T, M, R, A...>);
}
template <class T, class C, class R, class... A>
void class_def(lua_State* L, const char* name, R (C::*m)(A...) const) {
  using M = R (C::*)(A...) const;
  detail::bind<T, M>(L, name, m, &detail::method<T, M, R, A...>);
}

// [-0, +0] Binds a plain C function under `name` in T's class.
template <class T>
void class_def_raw(lua_State* L, const char* name, lua_CFunction f) {
  detail::setMethod(L, detail::ClassName<T>::name(), name, f, 0);
}

// [-0, +1] Pushes a borrowed pointer (nil for null): Lua never frees it.
template <class T>
void push(lua_State* L, T* object) {
  detail::Arg<T*>::push(L, object);
}

// [-0, +1] Hands a heap object to Lua; collected objects are deleted.
template <class T>
void adopt(lua_State* L, T* object) {
  if (object == nullptr) {
    lua_pushnil(L);
    return;
  }
  detail::pushBox(L, object, [](void* p) { delete static_cast<T*>(p); }, detail::ClassName<T>::name());
}

// [-0, +0] The instance of T at idx, or null.
template <class T>
T* get(lua_State* L, int idx) {
  return detail::Arg<T*>::get(L, idx);
}

// [-0, +0] Prepares the library in a state. Classes and globals are created
// on demand, so there is nothing to prepare yet; callers still make this
// their first call so that the library may add state of its own later.
void init(lua_State* L);

// A Lua table held from C++ through a registry reference, so it outlives
// the stack slot it came from. An empty handle (no table) reads 0 / "" /
// nil and ignores writes. Copies share the one Lua table.
class table {
 public:
  table() = default;
  // A new empty table in L.
  explicit table(lua_State* L);
  // [-0, +0] The table at idx; an empty handle when the value is no table.
  table(lua_State* L, int idx);
  table(const table& other);
  table& operator=(const table& other);
  ~table();

  bool valid() const { return L_ != nullptr; }
  lua_State* state() const { return L_; }
  // The length operator's answer (lua_objlen); 0 for an empty handle.
  int size() const;
  // [-0, +1] The table, or nil for an empty handle.
  void push() const;

  template <class T>
  T get(int index) const;
  template <class T>
  T get(const char* key) const;
  template <class T>
  void set(int index, const T& value);
  template <class T>
  void set(const char* key, const T& value);

 private:
  void reset();
  lua_State* L_ = nullptr;
  int ref_ = LUA_NOREF;
};

namespace detail {

template <>
struct Arg<table> {
  static table get(lua_State* L, int i) { return table(L, i); }
  static void push(lua_State* L, const table& t) {
    if (t.valid() && t.state() == L) {
      t.push();
    } else {
      lua_pushnil(L);
    }
  }
};

// [-0, +0] Reports text through the global "_ALERT" (standard error when
// the state has none, or when _ALERT itself fails).
void alert(lua_State* L, const char* text);

// [-0, +1] Pushes the message handler `call` runs its functions under: it
// appends the Lua traceback to the error text.
void pushMessageHandler(lua_State* L);

// [-0, +1 or +0] Pushes the global function `name` and answers true; when
// the global is no function, pushes nothing, reports it and answers false.
bool pushGlobalFunction(lua_State* L, const char* name);

// [-(nargs + 1), +nresults or +1] lua_pcall as the script's own work: host
// code does not count inside it. The status of lua_pcall.
int scriptCall(lua_State* L, int nargs, int nresults, int handler);
// [-(nargs + 1), +1] scriptCall with the handler at `handler`; on failure
// the error is reported and nil stands in for the result.
void protectedCall(lua_State* L, int nargs, int handler);

template <class R, class... A, size_t... I>
int invokeFree(lua_State* L, R (*f)(A...), std::index_sequence<I...>) {
  if constexpr (std::is_void<R>::value) {
    f(Arg<Plain<A>>::get(L, static_cast<int>(I) + 1)...);
    return 0;
  } else {
    Arg<Plain<R>>::push(L, f(Arg<Plain<A>>::get(L, static_cast<int>(I) + 1)...));
    return 1;
  }
}

// A bound free function, under the same error boundary as a method.
template <class R, class... A>
int freeFunction(lua_State* L) {
  char error[256];
  error[0] = '\0';
  int results = 0;
  {
    HostCode host;
    using F = R (*)(A...);
    F f;
    std::memcpy(&f, lua_touserdata(L, lua_upvalueindex(1)), sizeof(F));
    try {
      results = invokeFree(L, f, std::index_sequence_for<A...>{});
    } catch (const std::exception& e) {
      std::snprintf(error, sizeof(error), "%s", e.what());
    } catch (...) {
      std::snprintf(error, sizeof(error), "unknown C++ exception");
    }
  }
  if (error[0] != '\0') raise(L, error);
  return results;
}

}  // namespace detail

template <class T>
T table::get(int index) const {
  if (L_ == nullptr) return T{};
  push();
  lua_rawgeti(L_, -1, index);
  T v = detail::Arg<T>::get(L_, -1);
  lua_pop(L_, 2);
  return v;
}

template <class T>
T table::get(const char* key) const {
  if (L_ == nullptr) return T{};
  push();
  lua_getfield(L_, -1, key);
  T v = detail::Arg<T>::get(L_, -1);
  lua_pop(L_, 2);
  return v;
}

template <class T>
void table::set(int index, const T& value) {
  if (L_ == nullptr) return;
  push();
  detail::Arg<detail::Plain<T>>::push(L_, value);
  lua_rawseti(L_, -2, index);
  lua_pop(L_, 1);
}

template <class T>
void table::set(const char* key, const T& value) {
  if (L_ == nullptr) return;
  push();
  lua_pushstring(L_, key);
  detail::Arg<detail::Plain<T>>::push(L_, value);
  lua_rawset(L_, -3);
  lua_pop(L_, 1);
}

// [-0, +0] Binds the free function f as the global `name`.
template <class R, class... A>
void def(lua_State* L, const char* name, R (*f)(A...)) {
  using F = R (*)(A...);
  void* slot = lua_newuserdata(L, sizeof(F));
  std::memcpy(slot, &f, sizeof(F));
  lua_pushcclosure(L, &detail::freeFunction<R, A...>, 1);
  lua_setglobal(L, name);
}

// [-0, +0] Sets the global `name` to value.
template <class T>
void set(lua_State* L, const char* name, const T& value) {
  detail::Arg<detail::Plain<T>>::push(L, value);
  lua_setglobal(L, name);
}

// [-0, +0] The global `name` read as T.
template <class T>
T global(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  T v = detail::Arg<T>::get(L, -1);
  lua_pop(L, 1);
  return v;
}

// [-0, +0] Calls the global function `name` with args and reads its one
// result as R. A missing function or a runtime error is reported through
// "_ALERT" and the result reads as nil would (0, "", an empty table).
template <class R = void, class... A>
R call(lua_State* L, const char* name, const A&... args) {
  detail::HostCode host;  // all but the script's own run (protectedCall)
  const int top = lua_gettop(L);
  detail::pushMessageHandler(L);
  if (detail::pushGlobalFunction(L, name)) {
    (detail::Arg<detail::Plain<A>>::push(L, args), ...);
    detail::protectedCall(L, static_cast<int>(sizeof...(A)), top + 1);
  } else {
    lua_pushnil(L);
  }
  (detail::Loan<detail::Plain<A>>::end(L, args), ...);
  if constexpr (std::is_void<R>::value) {
    lua_settop(L, top);
  } else {
    R result = detail::Arg<R>::get(L, -1);
    lua_settop(L, top);
    return result;
  }
}

// Whether host code runs (see the header comment): a bound call, or `call`
// outside the script's own run.
inline bool inHostCode() { return detail::hostDepth() > 0; }

// [-0, +0] Runs a chunk in protected mode. False when it does not compile
// or raises; the error text goes to *error, or through "_ALERT" when error
// is null.
bool dobuffer(lua_State* L, const char* data, size_t size, const char* chunkName, std::string* error = nullptr);
bool dostring(lua_State* L, const char* code, std::string* error = nullptr);

}  // namespace luabind
