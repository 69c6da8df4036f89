/*
 * Keeps a binding's first failure as formatted text in a fixed buffer, so that it can be raised as
 * a Lua error after the body has returned.
 */
#include "platform/scripthost/script_error.h"

#include <cstdarg>
#include <cstdio>

namespace scripthost {

void ScriptError::set(const char* format, ...) {
  if (failed_) return;
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text_, kCapacity, format, args);
  va_end(args);
  // A failed format still counts as a failure, only with empty text.
  if (n < 0) text_[0] = '\0';
  failed_ = true;
}

void setArgCountError(ScriptError& err, const char* label, int count, int expected, ArgCountStyle style) {
  // count excludes position 1: obj:f(1, 2) puts three values on the stack and reports 2.
  switch (style) {
    case ArgCountStyle::Member:
      err.set("%s has wrong number of arguments: %d, was expecting %d \n", label, count, expected);
      break;
    case ArgCountStyle::Static:
      err.set("%s has wrong number of arguments: %d, was expecting %d\n ", label, count, expected);
      break;
    case ArgCountStyle::Plain:
      err.set("%s has wrong number of arguments: %d, was expecting %d", label, count, expected);
      break;
  }
}

void setInvalidArguments(ScriptError& err, const char* errorName) {
  err.set("invalid arguments in function '%s'", errorName);
}

void raise(lua_State* L, const ScriptError& err) {
  // Passing the text through %s keeps percent signs in it from being read as a format.
  luaL_error(L, "%s", err.text());
  // luaL_error does not return; this keeps [[noreturn]] honest for the compiler.
  __builtin_unreachable();
}

}  // namespace scripthost
