/*
 * Runs Lua patterns over a subject by recursive backtracking, charging the work to a budget in one
 * Matcher. The find, match, gmatch and gsub entry points call start once, then try match at
 * successive subject positions with level reset before each try. match guards the depth and hands
 * over to doMatch, whose helpers call match again for the rest of the pattern. A failure is stored
 * by fail, unwinds as null and becomes a Lua error in raiseIfFailed. Null thus means no match or
 * failure, so code about to try an alternative checks error first.
 */
#include "battle/script/bounded_patterns.h"

#include <lua.hpp>

#include <cctype>
#include <cstddef>
#include <cstring>

// Everything between the Lua entry points and the matcher is plain data and
// plain functions: a Lua error (a longjmp) may leave through any frame here.
namespace zelkbattle {
namespace bounded_patterns {
namespace {

constexpr int kMaxCaptures = 32;  // what the standard library allows
// Both markers are negative so that they cannot collide with a real capture length, which is 0 or
// more.
constexpr ptrdiff_t kUnfinished = -1;
constexpr ptrdiff_t kPosition = -2;
constexpr char kTooComplex[] = "pattern too complex";

inline int uc(char c) { return static_cast<unsigned char>(c); }

struct Matcher {
  const char* srcInit;
  const char* srcEnd;
  const char* patEnd;  // the pattern ends at its first zero byte, as in Lua 5.1
  int level;
  int depth;
  long steps;
  // The first failure: every frame then unwinds with no match and the entry
  // point raises it.
  const char* error;
  struct {
    const char* init;
    ptrdiff_t len;
  } capture[kMaxCaptures];
};

// Sets the budget once per Matcher. Callers reset level but not steps between start positions, so
// a search over a long subject shares one allowance.
void start(Matcher& m, const char* s, size_t ls, const char* p) {
  m.srcInit = s;
  m.srcEnd = s + ls;
  m.patEnd = p + std::strlen(p);
  m.level = 0;
  m.depth = 0;
  m.steps = kMaxSteps;
  m.error = nullptr;
}

// Keeps the first message and returns null, so a caller can fail and unwind in one return
// statement.
const char* fail(Matcher& m, const char* why) {
  if (m.error == nullptr) m.error = why;
  return nullptr;
}

// Refuses work once an error is stored, so a frame that goes on after a failure stops at its next
// charge.
bool charge(Matcher& m, long n = 1) {
  if (m.error != nullptr) return false;
  m.steps -= n;
  if (m.steps < 0) {
    fail(m, kTooComplex);
    return false;
  }
  return true;
}

// Past one single-character class: a plain character, '.', %x or a set.
const char* classEnd(Matcher& m, const char* p) {
  // The caller guarantees p < patEnd, so this read is inside the pattern.
  const char c = *p++;
  if (c == '%') {
    if (p >= m.patEnd) return fail(m, "malformed pattern (ends with '%')");
    return p + 1;
  }
  if (c == '[') {
    if (p < m.patEnd && *p == '^') ++p;
    // For "[]]" the first ']' is consumed as a member and the second closes the set. In "[%]]" the
    // '%' carries the ']' with it. The loop condition stays true at patEnd so that the check
    // inside reports the missing bracket.
    do {  // the first character of a set is its own, even a ']'
      if (p >= m.patEnd) return fail(m, "malformed pattern (missing ']')");
      if (*p++ == '%' && p < m.patEnd) ++p;
    } while (p >= m.patEnd || *p != ']');
    return p + 1;
  }
  return p;
}

// c must be an unsigned byte value, as the ctype functions require. The letter's case selects the
// sense: "%d" accepts '7' and "%D" rejects it, while "%." reaches the default and compares
// literally.
bool matchClass(int c, int cl) {
  bool res;
  switch (std::tolower(cl)) {
    case 'a': res = std::isalpha(c) != 0; break;
    case 'c': res = std::iscntrl(c) != 0; break;
    case 'd': res = std::isdigit(c) != 0; break;
    case 'l': res = std::islower(c) != 0; break;
    case 'p': res = std::ispunct(c) != 0; break;
    case 's': res = std::isspace(c) != 0; break;
    case 'u': res = std::isupper(c) != 0; break;
    case 'w': res = std::isalnum(c) != 0; break;
    case 'x': res = std::isxdigit(c) != 0; break;
    case 'z': res = c == 0; break;
    default: return cl == c;  // an escaped non-class character stands for itself
  }
  return std::isupper(cl) ? !res : res;
}

// p at the set's '[', close at its ']'.
bool matchSet(int c, const char* p, const char* close) {
  bool sig = true;
  if (p[1] == '^') {
    sig = false;
    ++p;
  }
  // The increment comes first, stepping over the '[' or the '^'. A '-' makes a range only with a
  // member on both sides: "[a-f]" accepts 'c', but in "[a-]" the '-' is an ordinary member.
  while (++p < close) {
    if (*p == '%') {
      ++p;
      if (matchClass(c, uc(*p))) return sig;
    } else if (p[1] == '-' && p + 2 < close) {
      p += 2;
      if (uc(p[-2]) <= c && c <= uc(*p)) return sig;
    } else if (uc(*p) == c) {
      return sig;
    }
  }
  return !sig;
}

// Tests one subject byte without consuming it. The end of the subject fails even for '.', which is
// what stops the counting loop in maxExpand.
bool singleMatch(const Matcher& m, const char* s, const char* p, const char* ep) {
  if (s >= m.srcEnd) return false;
  const int c = uc(*s);
  switch (*p) {
    case '.': return true;
    case '%': return matchClass(c, uc(p[1]));
    case '[': return matchSet(c, p, ep - 1);
    default: return uc(*p) == c;
  }
}

const char* match(Matcher& m, const char* s, const char* p);

// Greedy repeat: counts as many bytes as fit, then gives them back one at a time until the rest of
// the pattern matches. For "aaab" and "a*ab", i reaches 3, the rest fails there, and it matches at
// i = 2. ep + 1 skips the quantifier itself.
const char* maxExpand(Matcher& m, const char* s, const char* p, const char* ep) {
  ptrdiff_t i = 0;
  while (singleMatch(m, s + i, p, ep)) {
    if (!charge(m)) return nullptr;
    ++i;
  }
  for (; i >= 0; --i) {
    const char* r = match(m, s + i, ep + 1);
    if (r != nullptr || m.error != nullptr) return r;
  }
  return nullptr;
}

// Lazy repeat: tries the rest of the pattern first and takes one more byte only after that fails.
// The call to match does the charging here.
const char* minExpand(Matcher& m, const char* s, const char* p, const char* ep) {
  for (;;) {
    const char* r = match(m, s, ep + 1);
    if (r != nullptr || m.error != nullptr) return r;
    if (!singleMatch(m, s, p, ep)) return nullptr;
    ++s;
  }
}

const char* startCapture(Matcher& m, const char* s, const char* p, ptrdiff_t what) {
  if (m.level >= kMaxCaptures) return fail(m, "too many captures");
  m.capture[m.level].init = s;
  m.capture[m.level].len = what;
  ++m.level;
  const char* r = match(m, s, p);
  // Gives the slot back on backtracking, otherwise the next alternative would number its captures
  // one too high.
  if (r == nullptr) --m.level;
  return r;
}

const char* endCapture(Matcher& m, const char* s, const char* p) {
  // Searches from the top for the innermost open capture: in "((a)b)" the first ')' closes the
  // second capture and the last ')' the first.
  int l = m.level - 1;
  while (l >= 0 && m.capture[l].len != kUnfinished) --l;
  if (l < 0) return fail(m, "invalid pattern capture");
  m.capture[l].len = s - m.capture[l].init;
  const char* r = match(m, s, p);
  // Reopens the capture, since an alternative tried by an outer frame may close it at another
  // position.
  if (r == nullptr) m.capture[l].len = kUnfinished;
  return r;
}

// %bxy at p (p past "%b").
const char* matchBalance(Matcher& m, const char* s, const char* p) {
  if (p + 1 >= m.patEnd) return fail(m, "missing arguments to '%b' in pattern");
  if (s >= m.srcEnd || *s != *p) return nullptr;
  const char open = p[0], close = p[1];
  ptrdiff_t depth = 1;
  while (++s < m.srcEnd) {
    if (!charge(m)) return nullptr;
    // The closing byte is tested before the opening one, so with equal delimiters the second
    // occurrence ends the match. For "(a(b)c)" depth goes 1, 2, 1, 0 and the result is just past
    // the last ')'.
    if (*s == close) {
      if (--depth == 0) return s + 1;
    } else if (*s == open) {
      ++depth;
    }
  }
  return nullptr;
}

// A back-reference %1 .. %9 (d its digit).
const char* matchCapture(Matcher& m, const char* s, char d) {
  const int l = d - '1';
  // "%0" gives l = -1 and is rejected here, as is a reference to a capture that is still open.
  if (l < 0 || l >= m.level || m.capture[l].len == kUnfinished) return fail(m, "invalid capture index");
  const ptrdiff_t len = m.capture[l].len;
  if (len == kPosition) return nullptr;  // a position is no text to repeat
  // Comparing costs in proportion to length: 100 bytes take 1 + 100 / 32 = 4 steps.
  if (!charge(m, 1 + static_cast<long>(len / 32))) return nullptr;
  if (m.srcEnd - s >= len && std::memcmp(m.capture[l].init, s, static_cast<size_t>(len)) == 0) return s + len;
  return nullptr;
}

// Returns the end of the match or null. Items without alternatives advance s and p inside the
// loop, so a long literal pattern uses steps but no depth; captures and quantifiers recurse
// through match.
const char* doMatch(Matcher& m, const char* s, const char* p) {
  for (;;) {
    if (!charge(m)) return nullptr;
    if (p == m.patEnd) return s;
    switch (*p) {
      case '(':
        if (p + 1 < m.patEnd && p[1] == ')') return startCapture(m, s, p + 2, kPosition);
        return startCapture(m, s, p + 1, kUnfinished);
      case ')':
        return endCapture(m, s, p + 1);
      case '$':
        if (p + 1 == m.patEnd) return s == m.srcEnd ? s : nullptr;
        break;  // elsewhere a plain '$'
      case '%':
        // Reading p[1] is valid even when '%' is the last character, because the pattern's zero
        // byte follows it.
        if (p[1] == 'b') {
          s = matchBalance(m, s, p + 2);
          if (s == nullptr) return nullptr;
          p += 4;
          continue;
        }
        if (p[1] == 'f') {
          p += 2;
          if (p >= m.patEnd || *p != '[') return fail(m, "missing '[' after '%f' in pattern");
          const char* ep = classEnd(m, p);
          if (ep == nullptr) return nullptr;
          // Both edges of the subject count as a zero byte, so "%f[%a]" matches before a leading
          // letter: the previous byte 0 is outside the set and the current one inside.
          const int previous = s == m.srcInit ? 0 : uc(s[-1]);
          const int current = s < m.srcEnd ? uc(*s) : 0;
          if (matchSet(previous, p, ep - 1) || !matchSet(current, p, ep - 1)) return nullptr;
          p = ep;
          continue;
        }
        if (std::isdigit(uc(p[1]))) {
          s = matchCapture(m, s, p[1]);
          if (s == nullptr) return nullptr;
          p += 2;
          continue;
        }
        break;
      default:
        break;
    }
    const char* ep = classEnd(m, p);
    if (ep == nullptr) return nullptr;
    const bool hit = singleMatch(m, s, p, ep);
    switch (ep < m.patEnd ? *ep : '\0') {
      case '?': {
        // Taking the item is tried first. Skipping it then continues in this frame, so it needs no
        // recursion.
        if (hit) {
          const char* r = match(m, s + 1, ep + 1);
          if (r != nullptr || m.error != nullptr) return r;
        }
        p = ep + 1;
        continue;
      }
      case '*': return maxExpand(m, s, p, ep);
      // The mandatory first byte is consumed here, which leaves maxExpand to handle zero or more
      // further ones.
      case '+': return hit ? maxExpand(m, s + 1, p, ep) : nullptr;
      case '-': return minExpand(m, s, p, ep);
      default:
        if (!hit) return nullptr;
        ++s;
        p = ep;
        continue;
    }
  }
}

// The one place where depth changes, so it is balanced on every return. With 200 frames active the
// next one fails.
const char* match(Matcher& m, const char* s, const char* p) {
  if (m.depth >= kMaxDepth) return fail(m, kTooComplex);
  ++m.depth;
  const char* r = doMatch(m, s, p);
  --m.depth;
  return r;
}

// Capture i of a match from s to e (the whole match when there are none).
void pushCapture(lua_State* L, const Matcher& m, int i, const char* s, const char* e) {
  if (i >= m.level) {
    // An index past the captures is valid only as 0, which lets "%1" in a replacement stand for
    // the whole match of a pattern without captures.
    if (i != 0) luaL_error(L, "invalid capture index");
    lua_pushlstring(L, s, static_cast<size_t>(e - s));
    return;
  }
  const ptrdiff_t len = m.capture[i].len;
  if (len == kUnfinished) luaL_error(L, "unfinished capture");
  if (len == kPosition) {
    lua_pushinteger(L, m.capture[i].init - m.srcInit + 1);
  } else {
    lua_pushlstring(L, m.capture[i].init, static_cast<size_t>(len));
  }
}

// s null: the captures only (find's extra results).
int pushCaptures(lua_State* L, const Matcher& m, const char* s, const char* e) {
  const int n = (m.level == 0 && s != nullptr) ? 1 : m.level;
  // Up to 32 captures can exceed the stack slots Lua guarantees a C function, so room is reserved
  // before pushing.
  luaL_checkstack(L, n, "too many captures");
  for (int i = 0; i < n; ++i) pushCapture(L, m, i, s, e);
  return n;
}

void raiseIfFailed(lua_State* L, const Matcher& m) {
  // The message goes through "%s" because some messages contain a '%' themselves.
  if (m.error != nullptr) luaL_error(L, "%s", m.error);
}

// Negative positions count from the end: with length 5, -2 becomes 4. The result is still
// one-based and may lie outside the string, so findOrMatch clamps it.
ptrdiff_t relativePosition(lua_Integer pos, size_t len) {
  return pos >= 0 ? static_cast<ptrdiff_t>(pos) : static_cast<ptrdiff_t>(len) + static_cast<ptrdiff_t>(pos) + 1;
}

int findOrMatch(lua_State* L, bool find) {
  size_t ls = 0, lp = 0;
  const char* s = luaL_checklstring(L, 1, &ls);
  const char* p = luaL_checklstring(L, 2, &lp);
  ptrdiff_t init = relativePosition(luaL_optinteger(L, 3, 1), ls) - 1;
  if (init < 0) {
    init = 0;
  } else if (static_cast<size_t>(init) > ls) {
    init = static_cast<ptrdiff_t>(ls);
  }
  // No special character before the pattern's first zero byte: a plain
  // search for all of it, zero bytes included (linear in glibc's memmem).
  if (find && (lua_toboolean(L, 4) || std::strpbrk(p, "^$*+?.([%-") == nullptr)) {
    // An empty needle matches at once: searching "abc" from position 2 gives from = 1 and returns
    // 2 and 1, an end before the start.
    const void* at = lp == 0 ? s + init : memmem(s + init, ls - static_cast<size_t>(init), p, lp);
    if (at != nullptr) {
      const ptrdiff_t from = static_cast<const char*>(at) - s;
      lua_pushinteger(L, from + 1);
      lua_pushinteger(L, from + static_cast<ptrdiff_t>(lp));
      return 2;
    }
    lua_pushnil(L);
    return 1;
  }
  Matcher m;
  start(m, s, ls, p);
  const bool anchor = *p == '^';
  if (anchor) ++p;
  const char* s1 = s + init;
  // The test follows the attempt, so the position at srcEnd is tried too and a pattern that
  // accepts nothing can match there.
  do {
    m.level = 0;
    const char* e = match(m, s1, p);
    raiseIfFailed(L, m);
    if (e != nullptr) {
      if (!find) return pushCaptures(L, m, s1, e);
      // Offsets become one-based with an inclusive end: "l+" in "hello" spans offsets 2 to 4 and
      // returns 3 and 4.
      lua_pushinteger(L, s1 - s + 1);
      lua_pushinteger(L, e - s);
      return pushCaptures(L, m, nullptr, nullptr) + 2;
    }
  } while (s1++ < m.srcEnd && !anchor);
  lua_pushnil(L);
  return 1;
}

int boundedFind(lua_State* L) { return findOrMatch(L, true); }
int boundedMatch(lua_State* L) { return findOrMatch(L, false); }

// The iterator: the subject, the pattern and where the next search starts
// are its upvalues. A '^' is an ordinary character here, as in Lua 5.1.
int gmatchStep(lua_State* L) {
  size_t ls = 0;
  const char* s = lua_tolstring(L, lua_upvalueindex(1), &ls);
  const char* p = lua_tostring(L, lua_upvalueindex(2));
  Matcher m;
  start(m, s, ls, p);
  for (const char* src = s + lua_tointeger(L, lua_upvalueindex(3)); src <= m.srcEnd; ++src) {
    m.level = 0;
    const char* e = match(m, src, p);
    raiseIfFailed(L, m);
    if (e != nullptr) {
      ptrdiff_t next = e - s;
      // Without this step an empty match would be found again at the same place forever.
      if (e == src) ++next;  // an empty match: on by one all the same
      lua_pushinteger(L, next);
      lua_replace(L, lua_upvalueindex(3));
      return pushCaptures(L, m, src, e);
    }
  }
  return 0;
}

int boundedGmatch(lua_State* L) {
  // These checks also turn number arguments into strings in place, so the upvalues gmatchStep
  // reads are strings, and they keep the text alive between steps.
  luaL_checkstring(L, 1);
  luaL_checkstring(L, 2);
  lua_settop(L, 2);
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, &gmatchStep, 3);
  return 1;
}

void addReplacementText(lua_State* L, const Matcher& m, luaL_Buffer* b, const char* s, const char* e) {
  size_t l = 0;
  const char* text = lua_tolstring(L, 3, &l);
  for (size_t i = 0; i < l; ++i) {
    if (text[i] != '%') {
      luaL_addchar(b, text[i]);
      continue;
    }
    ++i;  // at the end this reads the zero byte every Lua string ends with
    if (!std::isdigit(uc(text[i]))) {
      luaL_addchar(b, text[i]);
    } else if (text[i] == '0') {
      luaL_addlstring(b, s, static_cast<size_t>(e - s));
    } else {
      pushCapture(L, m, text[i] - '1', s, e);
      luaL_addvalue(b);
    }
  }
}

// A function gets all captures, a table is indexed by the first one, and text is expanded in
// place. The buffer may keep pieces on the Lua stack, so arguments are addressed by fixed index
// and each path must leave the stack balanced.
void addReplacement(lua_State* L, const Matcher& m, luaL_Buffer* b, const char* s, const char* e) {
  switch (lua_type(L, 3)) {
    case LUA_TFUNCTION: {
      lua_pushvalue(L, 3);
      const int n = pushCaptures(L, m, s, e);
      lua_call(L, n, 1);
      break;
    }
    case LUA_TTABLE:
      pushCapture(L, m, 0, s, e);
      lua_gettable(L, 3);
      break;
    default:
      addReplacementText(L, m, b, s, e);
      return;
  }
  if (!lua_toboolean(L, -1)) {  // nil or false: the match stays as it is
    lua_pop(L, 1);
    lua_pushlstring(L, s, static_cast<size_t>(e - s));
  } else if (!lua_isstring(L, -1)) {
    luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
  }
  luaL_addvalue(b);
}

int boundedGsub(lua_State* L) {
  size_t ls = 0;
  const char* src = luaL_checklstring(L, 1, &ls);
  const char* p = luaL_checkstring(L, 2);
  const int tr = lua_type(L, 3);
  // The default is the largest possible count: an empty match before each byte and one at the end,
  // so 4 for "abc".
  const int maxN = luaL_optint(L, 4, static_cast<int>(ls + 1));
  luaL_argcheck(L, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
                "string/function/table expected");
  const bool anchor = *p == '^';
  if (anchor) ++p;
  Matcher m;
  start(m, src, ls, p);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  int n = 0;
  const char* s = src;
  while (n < maxN) {
    m.level = 0;
    const char* e = match(m, s, p);
    raiseIfFailed(L, m);
    if (e != nullptr) {
      ++n;
      addReplacement(L, m, &b, s, e);
    }
    // A non-empty match moves s past it; otherwise one byte is copied so the loop advances.
    // Replacing "x*" by "-" in "abc" gives "-a-b-c-" with n = 4.
    if (e != nullptr && e > s) {
      s = e;
    } else if (s < m.srcEnd) {
      luaL_addchar(&b, *s++);
    } else {
      break;
    }
    if (anchor) break;
  }
  // Copies what is left when maxN or an anchor ended the loop early.
  luaL_addlstring(&b, s, static_cast<size_t>(m.srcEnd - s));
  luaL_pushresult(&b);
  lua_pushinteger(L, n);
  return 2;
}

// table must be an absolute stack index, because each push moves what a negative index would refer
// to.
void setFunctions(lua_State* L, int table) {
  static const luaL_Reg kFunctions[] = {
      {"find", &boundedFind}, {"match", &boundedMatch}, {"gmatch", &boundedGmatch}, {"gsub", &boundedGsub}};
  for (const luaL_Reg& f : kFunctions) {
    lua_pushcfunction(L, f.func);
    lua_setfield(L, table, f.name);
  }
}

}  // namespace

// Covers the global table and the one behind the string metatable separately; when they are the
// same table the second pass stores the same functions again. The final settop restores the stack
// on every path.
void install(lua_State* L) {
  const int top = lua_gettop(L);
  lua_getglobal(L, "string");
  if (lua_istable(L, -1)) setFunctions(L, lua_gettop(L));
  lua_pushliteral(L, "");
  if (lua_getmetatable(L, -1)) {
    lua_getfield(L, -1, "__index");
    if (lua_istable(L, -1)) setFunctions(L, lua_gettop(L));
  }
  lua_settop(L, top);
}

}  // namespace bounded_patterns
}  // namespace zelkbattle
