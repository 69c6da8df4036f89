// Public: how a native binding reports a script error without letting a Lua
// error unwind C++ frames, and without letting a C++ exception cross Lua.
//
// Lua 5.1 raises errors with longjmp. A binding that called luaL_error while
// a std::string or std::vector was alive would skip its destructor. So a
// binding body never raises: it fills a ScriptError and returns. The wrapper
// `bind<Body>` is the lua_CFunction that Lua calls; it runs the body, turns
// any C++ exception into a ScriptError, and only then - with nothing but
// trivially destructible locals left - raises the Lua error.
//
//   int Unit_getSkill(lua_State* L, scripthost::ScriptError& err) {
//     if (!scripthost::checkArgCount(L, err, "battle.Unit:getSkill", 1)) return 0;
//     ...
//   }
//   const luaL_Reg methods[] = {{"getSkill", scripthost::bind<Unit_getSkill>}, {nullptr, nullptr}};
//
// The raised message is the calling script line's position (as luaL_error
// adds it) followed by the text.
#pragma once

#include <cstddef>
#include <exception>

#include <lua.hpp>

// On a helper that every bound call runs (the call wrapper, the receiver
// check, the number readers): inlined into the binding whatever the size of
// its file (a generated file holds hundreds of bindings, past the point where
// the compiler stops inlining on its own and calls an out-of-line copy).
#define SCRIPTHOST_HOT inline __attribute__((always_inline))
// On the functions that only a refused call reaches (they fill the error
// text): kept out of the bindings' straight path.
#define SCRIPTHOST_COLD __attribute__((cold, noinline))

namespace scripthost {

class ScriptError {
 public:
  static constexpr size_t kCapacity = 512;

  ScriptError() = default;
  ScriptError(const ScriptError&) = delete;
  ScriptError& operator=(const ScriptError&) = delete;

  bool failed() const { return failed_; }
  const char* text() const { return failed_ ? text_ : ""; }

  // The first failure wins; later ones are ignored (the first is the cause).
  // Texts longer than the buffer are cut at kCapacity - 1 bytes.
  void set(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  bool failed_ = false;
  char text_[kCapacity];  // left uninitialised until set(): the happy path stays one store
};

// The three texts of a wrong argument count. Member functions and
// constructors put the blank before the line break, class functions after it;
// a few bindings use the text without a line break.
enum class ArgCountStyle { Member, Static, Plain };

// The number of arguments after position 1 (the receiver or the class table).
SCRIPTHOST_HOT int argCount(lua_State* L) { return lua_gettop(L) - 1; }

SCRIPTHOST_COLD void setArgCountError(ScriptError& err, const char* label, int count, int expected,
                                      ArgCountStyle style = ArgCountStyle::Member);
// True when argCount(L) == expected; otherwise fills the count error.
// Inline: it runs on every bound call.
SCRIPTHOST_HOT bool checkArgCount(lua_State* L, ScriptError& err, const char* label, int expected,
                                  ArgCountStyle style = ArgCountStyle::Member) {
  int count = argCount(L);
  if (__builtin_expect(count == expected, 1)) return true;
  setArgCountError(err, label, count, expected, style);
  return false;
}
// "invalid arguments in function '<errorName>'"
SCRIPTHOST_COLD void setInvalidArguments(ScriptError& err, const char* errorName);

// Raises err as a Lua error (never returns). Only call it from a frame whose
// locals are trivially destructible.
[[noreturn]] SCRIPTHOST_COLD void raise(lua_State* L, const ScriptError& err);

using BindingBody = int (*)(lua_State* L, ScriptError& err);

// Rule for bodies: use only the non-raising Lua API for reading arguments
// (lua_is*, lua_to*, the helpers of value_conversion.h) and call back into
// Lua only through protected calls.
// Inlined where it is used, with the body when the body is SCRIPTHOST_HOT (as
// the generated ones are): a bound call is then one function, as a
// hand-written lua_CFunction is; the try block costs nothing until something
// throws.
template <BindingBody Body>
SCRIPTHOST_HOT int bind(lua_State* L) {
  ScriptError err;
  int results = 0;
  try {
    results = Body(L, err);
  } catch (const std::exception& e) {
    err.set("native exception: %s", e.what());
  } catch (...) {
    err.set("native exception");
  }
  if (err.failed()) raise(L, err);
  return results;
}

}  // namespace scripthost
