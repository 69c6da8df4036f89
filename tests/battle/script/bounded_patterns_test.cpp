// The battle script's pattern functions: the same answers as the standard
// Lua 5.1 library (run side by side in a state of its own, on seeded
// subjects and patterns small enough that the standard matcher stays fast),
// and a Lua error, soon, where the standard one hangs or overflows the C
// stack.
//
// A failing run names its seed: ZELK_FUZZ_SEED=<seed> runs that one alone,
// ZELK_FUZZ_SEEDS=<n> runs n seeds from 1, ZELK_FUZZ_ITERATIONS the cases
// of each.
#include "battle/script/bounded_patterns.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "tests/support/fuzz.h"

namespace zelkbattle {
namespace {

// Both states run the calls through these: every result with its type, or
// "error" (the texts of the two libraries' errors may differ).
const char* const kHarness = R"(
local function pack(...) return { n = select('#', ...), ... } end
local function show(r, from)
  local out = { tostring(r.n - from + 1) }
  for i = from, r.n do out[#out + 1] = type(r[i]) .. ':' .. tostring(r[i]) end
  return table.concat(out, '|')
end
function call(name, ...)
  local r = pack(pcall(string[name], ...))
  if not r[1] then return 'error' end
  return show(r, 2)
end
function iterate(s, p)
  local ok, it = pcall(string.gmatch, s, p)
  if not ok then return 'error' end
  local out = {}
  for k = 1, 40 do
    local r = pack(pcall(it))
    if not r[1] then out[#out + 1] = 'error' break end
    out[#out + 1] = show(r, 2)
    if r.n < 2 or r[2] == nil then break end
  end
  return table.concat(out, ' / ')
end
T = { a = 'X', ab = 7, [''] = 'E', b = false, ['1'] = {}, [1] = 'one', [3] = 3.5 }
F = function(...)
  local a, n = ..., select('#', ...)
  if type(a) == 'number' then return a * 2 end
  if a == 'b' then return {} end
  if #a % 3 == 0 then return nil elseif #a % 3 == 1 then return a:upper() .. n else return false end
end
)";

lua_State* harnessState(bool bounded) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (bounded) bounded_patterns::install(L);
  EXPECT_EQ(luaL_dostring(L, kHarness), 0);
  return L;
}

struct Case {
  const char* fn;
  std::string s, p;
  int extra;  // how many of the optional arguments below are passed
  std::string a3kind;  // "int", "float", "str", "bool", "table", "func" or "nil"
  double a3num;
  std::string a3str;
  std::string a4kind;
  double a4num;
};

void pushArg(lua_State* L, const std::string& kind, double num, const std::string& str) {
  if (kind == "int" || kind == "float") {
    lua_pushnumber(L, num);
  } else if (kind == "str") {
    lua_pushlstring(L, str.data(), str.size());
  } else if (kind == "bool") {
    lua_pushboolean(L, num != 0);
  } else if (kind == "table") {
    lua_getglobal(L, "T");
  } else if (kind == "func") {
    lua_getglobal(L, "F");
  } else {
    lua_pushnil(L);
  }
}

std::string run(lua_State* L, const Case& c) {
  const bool gmatch = std::string(c.fn) == "gmatch";
  lua_getglobal(L, gmatch ? "iterate" : "call");
  int n = 0;
  if (!gmatch) {
    lua_pushstring(L, c.fn);
    ++n;
  }
  lua_pushlstring(L, c.s.data(), c.s.size());
  lua_pushlstring(L, c.p.data(), c.p.size());
  n += 2;
  if (c.extra >= 1) {
    pushArg(L, c.a3kind, c.a3num, c.a3str);
    ++n;
  }
  if (c.extra >= 2) {
    pushArg(L, c.a4kind, c.a4num, "");
    ++n;
  }
  if (lua_pcall(L, n, 1, 0) != 0) {
    std::string e = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    return "harness failed: " + e;
  }
  size_t len = 0;
  const char* r = lua_tolstring(L, -1, &len);
  std::string out(r ? r : "?", r ? len : 1);
  lua_pop(L, 1);
  return out;
}

template <class T, size_t N>
const T& pick(std::mt19937& rng, const T (&items)[N]) {
  return items[rng() % N];
}

std::string subjectOf(std::mt19937& rng) {
  static const char kChars[] = {'a', 'a', 'b', 'b', 'A', '1', '2', ' ', '(', ')', '.', ']', '%', '-', '^',
                                '$', '_', '\0', '\t', '\xe9', 'z'};
  std::string s;
  for (int n = static_cast<int>(rng() % 13); n > 0; --n) s += pick(rng, kChars);
  return s;
}

// Items of a pattern: single characters that may take a quantifier, and the
// rest. A few are malformed, and some only malformed where they end up
// (a ')' with no '(' before it, a back-reference to no capture).
std::string patternOf(std::mt19937& rng) {
  static const char* const kSingles[] = {
      "a", "b", "A", "1", " ", ".", "%a", "%d", "%s", "%w", "%p", "%l", "%u", "%x", "%c", "%z", "%A", "%D",
      "%S", "%W", "%P", "%L", "%U", "%X", "%C", "%Z", "%.", "%%", "%]", "%q", "%(", "[ab]", "[^a]", "[a-c]",
      "[%d_]", "[]a]", "[^]a]", "[a-]", "[-a]", "[%a-z]", "[b-a]", "[%]]", "[%w%s]", "[^%p]", "-", "^", "$", "]",
      "\xe9", "[\xe0-\xf0]"};
  static const char* const kOthers[] = {"(", "(", ")", ")", "()", "%b()", "%bab", "%baa", "%f[%w]", "%f[%W]",
                                        "%f[a]", "%f[^%z]", "%1", "%2", "%0", "%9", "$", "[", "[^", "%", "%b",
                                        "%ba", "%f", "%fa", "[a", "<zero>", "^", "%g"};
  static const char* const kQuantifiers[] = {"", "", "", "?", "*", "+", "-"};
  if (rng() % 8 == 0) {  // raw bytes from the special characters
    static const char kRaw[] = "ab%[]()^$.*+?-1fz";
    std::string p;
    for (int n = static_cast<int>(rng() % 9); n > 0; --n) p += kRaw[rng() % (sizeof(kRaw) - 1)];
    return p;
  }
  std::string p = rng() % 4 == 0 ? "^" : "";
  int quantified = 0;
  for (int n = static_cast<int>(rng() % 7); n > 0; --n) {
    if (rng() % 3 == 0) {
      const char* o = pick(rng, kOthers);
      p += std::string(o) == "<zero>" ? std::string("a\0.", 3) : std::string(o);
    } else {
      p += pick(rng, kSingles);
      const std::string q = pick(rng, kQuantifiers);
      if (!q.empty() && quantified < 4) {
        p += q;
        ++quantified;
      }
    }
  }
  if (rng() % 6 == 0) p += "$";
  return p;
}

Case caseOf(std::mt19937& rng) {
  static const char* const kFns[] = {"find", "match", "gmatch", "gsub"};
  static const char* const kReplacements[] = {"", "x", "%0", "%1", "<%1|%2>", "%%", "%", "a%", "%x%9", "[%0%0]",
                                              "%3"};
  Case c;
  c.fn = pick(rng, kFns);
  c.s = subjectOf(rng);
  c.p = patternOf(rng);
  c.extra = static_cast<int>(rng() % 3);
  c.a3num = static_cast<int>(rng() % 31) - 15;
  c.a4num = static_cast<int>(rng() % 7) - 2;
  const std::string fn = c.fn;
  if (fn == "gsub") {
    c.extra = 1 + static_cast<int>(rng() % 2);
    switch (rng() % 7) {
      case 0: c.a3kind = "table"; break;
      case 1: c.a3kind = "func"; break;
      case 2: c.a3kind = "int"; c.a3num = 42; break;
      case 3: c.a3kind = "bool"; break;  // no replacement at all: an error
      default: c.a3kind = "str"; c.a3str = pick(rng, kReplacements); break;
    }
    c.a4kind = rng() % 5 == 0 ? "float" : "int";
    if (c.a4kind == "float") c.a4num += 0.5;
  } else if (fn == "gmatch") {
    c.extra = 0;  // no more arguments in Lua 5.1
  } else {
    switch (rng() % 6) {
      case 0: c.a3kind = "nil"; break;
      case 1: c.a3kind = "float"; c.a3num += 0.7; break;
      case 2: c.a3kind = "str"; c.a3str = std::to_string(static_cast<int>(c.a3num)); break;
      default: c.a3kind = "int"; break;
    }
    static const char* const kPlain[] = {"nil", "bool", "bool", "int"};
    c.a4kind = pick(rng, kPlain);
    c.a4num = rng() % 2;
  }
  return c;
}

std::string describe(const Case& c) {
  std::string out = std::string(c.fn) + "(";
  auto quoted = [](const std::string& t) {
    std::string q = "\"";
    for (unsigned char ch : t) {
      if (ch < 32 || ch >= 127 || ch == '"' || ch == '\\') {
        q += "\\" + std::to_string(ch);
      } else {
        q += static_cast<char>(ch);
      }
    }
    return q + "\"";
  };
  out += quoted(c.s) + ", " + quoted(c.p);
  if (c.extra >= 1) out += ", " + c.a3kind + ":" + (c.a3kind == "str" ? quoted(c.a3str) : std::to_string(c.a3num));
  if (c.extra >= 2) out += ", " + c.a4kind + ":" + std::to_string(c.a4num);
  return out + ")";
}

// The corners of the manual, compared before the random cases.
const Case kCorners[] = {
    {"find", "abc", "", 2, "int", 10, "", "nil", 0},        // an empty pattern past the end
    {"find", "abc", "b", 2, "int", -2, "", "nil", 0},       // init from the end
    {"find", "abc", "b", 2, "int", -100, "", "nil", 0},     // before the start: from 1
    {"find", "a.c", ".", 2, "int", 1, "", "bool", 1},       // plain
    {"match", "  key = val", "^%s*(%w+)%s*=%s*(%w+)$", 0, "", 0, "", "", 0},
    {"match", "f(a(b)c)d", "%b()", 0, "", 0, "", "", 0},
    {"match", "THE (quick) fox", "%f[%a]%a+", 0, "", 0, "", "", 0},
    {"match", "hello", "()ll()", 0, "", 0, "", "", 0},       // position captures
    {"match", "abab", "(ab)%1", 0, "", 0, "", "", 0},       // a back-reference
    {"match", "abc", "(a", 0, "", 0, "", "", 0},            // unfinished capture: an error
    {"gmatch", "^a^a", "^a", 0, "", 0, "", "", 0},          // '^' is a plain character in gmatch
    {"gmatch", "abc", "%a*", 0, "", 0, "", "", 0},          // an empty match at the end
    {"gsub", "abc", "%w*", 1, "str", 0, "-", "", 0},
    {"gsub", "hello world", "o", 2, "str", 0, "0", "int", 1},  // max n
    {"gsub", "abc", "^.", 1, "str", 0, "[%0]", "", 0},
    {"gsub", "abc", "(b)", 1, "str", 0, "%2", "", 0},       // no such capture: an error
    {"gsub", "abc", "b", 1, "str", 0, "x%", "", 0},         // a '%' ending the replacement
    {"gsub", "a b", "%w", 1, "table", 0, "", "", 0},
    {"gsub", "a bb ccc", "%w+", 1, "func", 0, "", "", 0},
};

TEST(BoundedPatterns, SeededCallsAnswerAsTheStandardLibraryDoes) {
  {
    lua_State* standard = harnessState(false);
    lua_State* bounded = harnessState(true);
    for (const Case& c : kCorners) EXPECT_EQ(run(bounded, c), run(standard, c)) << describe(c);
    lua_close(standard);
    lua_close(bounded);
  }
  int cases = 0, matched = 0, errors = 0;
  for (uint32_t seed : zelktest::fuzzSeeds(8)) {
    zelktest::FuzzGuard guard("bounded patterns", seed);
    std::mt19937 rng(seed);
    lua_State* standard = harnessState(false);
    lua_State* bounded = harnessState(true);
    const int iterations = zelktest::fuzzIterations(6000);
    for (int i = 0; i < iterations; ++i) {
      guard.input(i);
      const Case c = caseOf(rng);
      const std::string want = run(standard, c);
      const std::string got = run(bounded, c);
      ASSERT_EQ(got, want) << zelktest::FuzzGuard::label() << ": " << describe(c);
      ++cases;
      if (want == "error") {
        ++errors;
      } else if (want.find("nil") == std::string::npos && want != "0") {
        ++matched;
      }
    }
    lua_close(standard);
    lua_close(bounded);
  }
  // The generator must reach both sides of the library, not errors alone.
  EXPECT_GT(matched, cases / 4);
  EXPECT_GT(errors, cases / 50);
  std::printf("bounded patterns: %d cases, %d with a result, %d errors on both sides\n", cases, matched, errors);
}

// The calls the standard library hangs on or overflows the C stack with,
// and ones it only scans for long: each a Lua error here, soon.
TEST(BoundedPatterns, HostilePatternsEndInALuaErrorSoon) {
  const char* const kHostile[] = {
      "return string.match(('a'):rep(2e5), ('a?'):rep(2e5))",
      "return string.find(('a'):rep(40), ('a?'):rep(40) .. ('a'):rep(40))",
      "return (('a'):rep(40)):match(('a?'):rep(40) .. ('a'):rep(40))",
      "return string.gsub(('a'):rep(40), ('a?'):rep(40) .. ('a'):rep(40), 'x')",
      "for x in string.gmatch(('a'):rep(40), ('a?'):rep(40) .. ('a'):rep(40)) do end",
      "return string.find(('a'):rep(30), ('(a*)'):rep(30) .. 'b')",
      "return string.match('x', ('('):rep(1e5) .. 'x' .. (')'):rep(1e5))",
      "return string.match(('a'):rep(1e4), ('(a?'):rep(31) .. ('a?'):rep(500) .. (')'):rep(31))",
      "return string.find(('('):rep(2e5), '%b()')",
      "return string.gsub(('('):rep(2e5), '%b()', '')",
      "for x in (('('):rep(2e5)):gmatch('%b()') do end",
      "return string.find(('a'):rep(3e4), '(.-)%1%1b')",
      "return string.gsub(('a'):rep(2e4), '.-b', '')",
  };
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  bounded_patterns::install(L);
  for (const char* code : kHostile) {
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(luaL_loadstring(L, code), 0) << code;
    EXPECT_NE(lua_pcall(L, 0, LUA_MULTRET, 0), 0) << code;
    const std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    EXPECT_TRUE(error.find("pattern too complex") != std::string::npos ||
                error.find("too many captures") != std::string::npos)
        << code << ": " << error;
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5)) << code;
    lua_settop(L, 0);
  }
  // The same state answers ordinary calls after them.
  ASSERT_EQ(luaL_dostring(L, "return ('key=value'):match('(%w+)=(%w+)')"), 0);
  EXPECT_STREQ(lua_tostring(L, 1), "key");
  EXPECT_STREQ(lua_tostring(L, 2), "value");
  lua_close(L);
}

}  // namespace
}  // namespace zelkbattle
