// Public: string.find, string.match, string.gmatch and string.gsub with Lua
// 5.1's pattern semantics and a bound on their work, for the battle script's
// own state.
//
// The standard matcher runs a whole call inside one C function, where the
// instruction budget's count hook never fires: a pattern that backtracks
// exponentially hangs the client, and a long one recurses until the C stack
// overflows. These functions behave as the standard ones do (the same
// results, the same arguments, errors for the same malformed patterns), but
// a call that recurses deeper than kMaxDepth or takes more than kMaxSteps
// steps raises "pattern too complex" instead, which the script's protected
// call reports like any other runtime error.
//
// Deviation kept: a pattern of more than about kMaxDepth items that each
// recurse (quantified single characters, captures) fails with that error
// even where the standard matcher would have found its match.
#pragma once

struct lua_State;

namespace zelkbattle {
namespace bounded_patterns {

// Nested matcher frames: each '?', '*', '+', '-' item and each capture adds
// one. Far past any pattern written by hand, far below the C stack.
constexpr int kMaxDepth = 200;
// The work of one call (one iterator step of gmatch, one whole gsub): a step
// is one matcher frame, one subject byte a quantifier or %b scans, 32 bytes
// a back-reference compares. About a tenth of a second on a phone.
constexpr long kMaxSteps = 5'000'000;

// Replaces the four functions in the state's string table (the one the
// string metatable's __index serves, so s:find(...) is covered too).
void install(lua_State* L);

}  // namespace bounded_patterns
}  // namespace zelkbattle
