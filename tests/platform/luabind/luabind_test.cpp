// The binding library: method lookup through class metatables, borrowed and
// adopted objects, inheritance, the error boundary, free functions and
// globals, protected calls of named Lua functions with their reports, and
// tables held from C++.
#include "platform/luabind/luabind.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Number of Counter objects now alive, with Special included through its base constructor. Tests
// compare it with a value taken at their own start rather than with zero.
int g_alive = 0;

// Its methods cover the conversions under test: integers, strings, a vector, a bool, an object
// pointer, a null pointer and a thrown exception.
class Counter {
 public:
  Counter() { ++g_alive; }
  virtual ~Counter() { --g_alive; }
  int get() const { return value_; }
  void add(int n) { value_ += n; }
  std::string greet(const std::string& who) const { return "hello " + who; }
  // The vector reaches Lua as a table indexed from 1: upTo(3) gives {1, 2, 3}, so both #t and t[3]
  // are 3.
  std::vector<int> upTo(int n) const {
    std::vector<int> v;
    for (int i = 1; i <= n; ++i) v.push_back(i);
    return v;
  }
  // Compared with 0 rather than 1, because the remainder of a negative odd number is -1 in C++.
  bool odd() const { return value_ % 2 != 0; }
  void fail(int) { throw std::runtime_error("counter failed"); }
  Counter* self() { return this; }
  Counter* none() { return nullptr; }

 private:
  int value_ = 0;
};

class Special : public Counter {
 public:
  int twice() const { return 2 * get(); }
};

// Has no relation to Counter, so the tests can offer it as a receiver that must be refused.
class Other {
 public:
  int id() const { return 5; }
};

// Counts destructions of C++ objects alive while a bound call fails.
int g_guards = 0;
struct Guard {
  ~Guard() { ++g_guards; }
};
class Thrower {
 public:
  void run(const std::string& text) {
    // Alive when the exception leaves, so its destructor counts only if the C++ stack is really
    // unwound. A Lua error that jumped straight out of this frame could skip it.
    Guard g;
    throw std::runtime_error(text);
  }
};

// Every test gets its own Lua state with the same classes registered, so changes to globals or
// methods end with the test. Each class is added before its methods, and Counter before Special,
// which names it as its parent.
class LuabindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
    luabind::class_add<Counter>(L, "Counter");
    luabind::class_def<Counter>(L, "get", &Counter::get);
    luabind::class_def<Counter>(L, "add", &Counter::add);
    luabind::class_def<Counter>(L, "greet", &Counter::greet);
    luabind::class_def<Counter>(L, "upTo", &Counter::upTo);
    luabind::class_def<Counter>(L, "odd", &Counter::odd);
    luabind::class_def<Counter>(L, "fail", &Counter::fail);
    luabind::class_def<Counter>(L, "self", &Counter::self);
    luabind::class_def<Counter>(L, "none", &Counter::none);
    luabind::class_inh<Special, Counter>(L, "Special");
    luabind::class_def<Special>(L, "twice", &Special::twice);
    luabind::class_add<Other>(L, "Other");
    luabind::class_def<Other>(L, "id", &Other::id);
    luabind::class_add<Thrower>(L, "Thrower");
    luabind::class_def<Thrower>(L, "run", &Thrower::run);
  }
  // Runs after the test body, so tables held in a test's local variables have been released by the
  // time the state closes. Closing also finalizes adopted objects that Lua still holds.
  void TearDown() override { lua_close(L); }

  // Returns an empty string on success and the error message otherwise, so one comparison covers
  // both. The message is copied before the pop, after which Lua may collect it, and the stack is
  // left as it was. Chunks must raise errors that convert to a string.
  std::string run(const char* chunk) {
    if (luaL_dostring(L, chunk) == 0) return "";
    std::string e = lua_tostring(L, -1);
    lua_pop(L, 1);
    return e;
  }
  std::string global(const char* name) {
    lua_getglobal(L, name);
    const char* s = lua_tostring(L, -1);
    // Numbers come back as text, so 7 reads as "7", and booleans are spelled out. Anything else,
    // tables and functions included, reads as "nil".
    std::string v = s != nullptr ? s : (lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false") : "nil");
    lua_pop(L, 1);
    return v;
  }

  lua_State* L = nullptr;
};

TEST_F(LuabindTest, MethodsConvertArgumentsAndResults) {
  Counter c;
  luabind::push(L, &c);
  lua_setglobal(L, "c");
  ASSERT_EQ(run("c:add(4); c:add(3); n = c:get(); g = c:greet('lua'); t = c:upTo(3); "
                "len = #t; last = t[3]; odd = c:odd(); same = (c:self() == c); nothing = c:none()"),
            "");
  EXPECT_EQ(c.get(), 7);
  EXPECT_EQ(global("n"), "7");
  EXPECT_EQ(global("g"), "hello lua");
  EXPECT_EQ(global("len"), "3");
  EXPECT_EQ(global("last"), "3");
  EXPECT_EQ(global("odd"), "true");
  EXPECT_EQ(global("same"), "true");
  EXPECT_EQ(global("nothing"), "nil");
  lua_getglobal(L, "c");
  EXPECT_EQ(luabind::get<Counter>(L, -1), &c);
  // Asking for the wrong class yields null instead of a pointer cast to an unrelated type.
  EXPECT_EQ(luabind::get<Other>(L, -1), nullptr);
  lua_pop(L, 1);
}

TEST_F(LuabindTest, DerivedClassesReachBaseMethodsNotTheOtherWay) {
  Special s;
  Counter base;
  luabind::push(L, &s);
  lua_setglobal(L, "s");
  luabind::push(L, &base);
  lua_setglobal(L, "b");
  // twice is found on Special and get on its parent, both on the same object: add(5) gives 5 and
  // then 10.
  ASSERT_EQ(run("s:add(5); t = s:twice(); v = s:get()"), "");
  EXPECT_EQ(global("t"), "10");
  EXPECT_EQ(global("v"), "5");
  EXPECT_NE(run("b:twice()"), "");  // a Counter has no twice
  // Here the method is found, since it is looked up on s. The refusal has to come from the check
  // of the receiver, not from a failed lookup as in the line before.
  EXPECT_NE(run("s.twice(b)"), "");  // and is no Special as self
}

TEST_F(LuabindTest, WrongSelfAndExceptionsBecomeLuaErrors) {
  Counter c;
  Other o;
  luabind::push(L, &c);
  lua_setglobal(L, "c");
  luabind::push(L, &o);
  lua_setglobal(L, "o");
  // Three bad receivers: an object of another class, a plain table, and no argument at all.
  EXPECT_NE(run("c.get(o)"), "");
  EXPECT_NE(run("c.get({})"), "");
  EXPECT_NE(run("c.get()"), "");
  const std::string failed = run("c:fail(1)");
  EXPECT_NE(failed.find("counter failed"), std::string::npos) << failed;
  // The error is caught by pcall inside the script, too.
  ASSERT_EQ(run("ok = pcall(function() c:fail(2) end)"), "");
  EXPECT_EQ(global("ok"), "false");

  Thrower t;
  luabind::push(L, &t);
  lua_setglobal(L, "t");
  // The counter is global to the process, so it is reset before the one call it measures.
  g_guards = 0;
  const std::string e = run("t:run('boom')");
  EXPECT_NE(e.find("boom"), std::string::npos) << e;
  EXPECT_EQ(g_guards, 1);  // C++ frames unwound before the Lua error
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuabindTest, BorrowedStayAdoptedAreCollected) {
  const int alive = g_alive;
  {
    Counter borrowed;
    luabind::push(L, &borrowed);
    lua_setglobal(L, "borrowed");
    ASSERT_EQ(run("borrowed = nil"), "");
    // The box is unreachable by now, so a full collection can take it. The count staying one above
    // the baseline shows that only the box went, not the C++ object.
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(g_alive, alive + 1);  // still ours
  }
  // Ownership passes to Lua, so the test never deletes this object. Clearing the global and
  // collecting destroys it and brings the count back to the baseline.
  luabind::adopt(L, new Counter());
  lua_setglobal(L, "owned");
  EXPECT_EQ(g_alive, alive + 1);
  ASSERT_EQ(run("owned:add(1); owned = nil"), "");
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(g_alive, alive);
  // The class has to be spelled out because nullptr gives the template nothing to deduce it from.
  // A null pointer becomes nil, not an empty object.
  luabind::push<Counter>(L, nullptr);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
}

TEST_F(LuabindTest, RegistrationReplacesAndClassesAreGlobals) {
  Counter c;
  c.add(3);
  luabind::push(L, &c);
  lua_setglobal(L, "c");
  // The object was pushed before this change and still sees it, because methods are looked up
  // through the class: with a value of 3, get now answers true.
  luabind::class_def<Counter>(L, "get", &Counter::odd);  // a later entry replaces
  ASSERT_EQ(run("v = c:get(); isclass = type(Counter) == 'table'"), "");
  EXPECT_EQ(global("v"), "true");
  EXPECT_EQ(global("isclass"), "true");
  EXPECT_NE(run("c.x = 1"), "");  // no fields to assign
  luabind::class_add<Counter>(L, "Counter");  // again: methods kept
  ASSERT_EQ(run("w = c:greet('x')"), "");
  EXPECT_EQ(global("w"), "hello x");
}

int g_sum = 0;
int addTwo(int a, int b) { return a + b; }
void remember(int v) { g_sum += v; }
std::string shout(const char* text) { return std::string(text) + "!"; }
int throwing(int) { throw std::runtime_error("free function failed"); }

// Messages that reach the Lua global _ALERT once a test binds collectAlert to that name. The
// vector outlives each test, so tests clear it before use.
std::vector<std::string> g_alerts;
void collectAlert(const char* text) { g_alerts.push_back(text); }

TEST_F(LuabindTest, FreeFunctionsAndGlobals) {
  luabind::init(L);
  luabind::def(L, "addTwo", &addTwo);
  luabind::def(L, "remember", &remember);
  luabind::def(L, "shout", &shout);
  luabind::def(L, "throwing", &throwing);
  luabind::set(L, "Answer", 42);
  g_sum = 0;
  ASSERT_EQ(run("a = addTwo(2, 3); remember(4); remember(5); s = shout('hi'); k = Answer"), "");
  EXPECT_EQ(global("a"), "5");
  EXPECT_EQ(g_sum, 9);
  EXPECT_EQ(global("s"), "hi!");
  EXPECT_EQ(luabind::global<int>(L, "k"), 42);
  const std::string e = run("throwing(1)");
  EXPECT_NE(e.find("free function failed"), std::string::npos) << e;
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuabindTest, NumbersReadAsIntegersAreTruncatedAndClamped) {
  struct Case {
    const char* value;
    int expected;
  };
  // Each value is a Lua expression. Fractions are cut towards zero, NaN gives 0, and values out of
  // range stop at the nearest limit. A numeric string converts, while other text and nil give 0.
  // The lowest int is written as a subtraction because its positive counterpart does not fit an
  // int.
  for (const Case& c : {Case{"12.9", 12}, Case{"-12.9", -12}, Case{"0/0", 0}, Case{"1e300", 2147483647},
                        Case{"-1e300", -2147483647 - 1}, Case{"math.huge", 2147483647}, Case{"'17'", 17},
                        Case{"'text'", 0}, Case{"nil", 0}, Case{"2147483647.5", 2147483647}}) {
    SCOPED_TRACE(c.value);
    ASSERT_EQ(run((std::string("v = ") + c.value).c_str()), "");
    EXPECT_EQ(luabind::global<int>(L, "v"), c.expected);
  }
  ASSERT_EQ(run("v = 1e300"), "");
  EXPECT_EQ(luabind::global<long long>(L, "v"), 9223372036854775807LL);
  EXPECT_EQ(luabind::global<unsigned>(L, "v"), 4294967295u);
  ASSERT_EQ(run("v = -3"), "");
  // A negative number stops at 0 for an unsigned type instead of wrapping round to a huge value.
  EXPECT_EQ(luabind::global<unsigned>(L, "v"), 0u);
}

TEST_F(LuabindTest, CallsReportMissingFunctionsAndErrorsThroughAlert) {
  luabind::def(L, "_ALERT", &collectAlert);
  g_alerts.clear();
  Counter c;
  c.add(6);
  ASSERT_EQ(run("function twice(counter, n) return counter:get() * n end "
                "function fails(x) error('failed with ' .. x) end "
                "function pair() return { 4, 5, n = 'x' } end "
                "notAFunction = 3"),
            "");
  EXPECT_EQ(luabind::call<int>(L, "twice", &c, 7), 42);
  EXPECT_TRUE(g_alerts.empty());

  // A failed call returns the result type's empty value, 0 for int, and the error itself is seen
  // only in the alert.
  EXPECT_EQ(luabind::call<int>(L, "fails", 9), 0);
  ASSERT_EQ(g_alerts.size(), 1u);
  EXPECT_NE(g_alerts[0].find("failed with 9"), std::string::npos) << g_alerts[0];
  EXPECT_NE(g_alerts[0].find("traceback"), std::string::npos) << g_alerts[0];

  EXPECT_EQ(luabind::call<int>(L, "missing", 1), 0);
  EXPECT_EQ(luabind::call<int>(L, "notAFunction"), 0);
  // The missing function and the global that is no function add one alert each, taking the count
  // from 1 to 3.
  ASSERT_EQ(g_alerts.size(), 3u);
  EXPECT_EQ(g_alerts[1], "attempt to call global 'missing' (not a function)");

  const luabind::table t = luabind::call<luabind::table>(L, "pair");
  EXPECT_TRUE(t.valid());
  // The size covers the array part only: 4 and 5 count, the key n does not.
  EXPECT_EQ(t.size(), 2);
  EXPECT_EQ(t.get<int>(2), 5);
  EXPECT_EQ(t.get<std::string>("n"), "x");
  // The call itself succeeds and returns 6. A result of the wrong type gives an invalid table
  // without an alert, which is why the final count of 4 includes only the failing call after it.
  EXPECT_FALSE(luabind::call<luabind::table>(L, "twice", &c, 1).valid()) << "a number is no table";
  luabind::call(L, "fails", 1);  // no result wanted
  EXPECT_EQ(g_alerts.size(), 4u);
  EXPECT_EQ(lua_gettop(L), 0);
}

// What the receiver checks trust is out of a script's reach: a class's
// global reads its methods but neither its metatable's own keys nor any
// write, and getmetatable of an object is false (a script could otherwise
// make Other derive from Counter, or give a class a Lua finalizer).
TEST_F(LuabindTest, ClassGlobalsAreReadOnlyViewsOfTheirMethods) {
  Counter c;
  Other o;
  luabind::push(L, &c);
  lua_setglobal(L, "c");
  luabind::push(L, &o);
  lua_setglobal(L, "o");
  ASSERT_EQ(run("assert(getmetatable(c) == false and getmetatable(Counter) == false) "
                "assert(Counter.get ~= nil and Counter.__gc == nil and Counter.__parent == nil) "
                "assert(Counter.__boxes == nil and Counter[1] == nil)"),
            "");
  EXPECT_NE(run("Other.__parent = Counter"), "");
  EXPECT_NE(run("Counter.get = print"), "");
  // rawset bypasses the metamethods that refuse writes, but it reaches only the table the script
  // can see. The next line shows that the receiver check does not consult it.
  ASSERT_EQ(run("rawset(Other, '__parent', Counter) rawset(Counter, '__gc', error)"), "");  // the view's own fields
  EXPECT_NE(run("Counter.get(o)"), "") << "an Other is still no Counter";
  ASSERT_EQ(run("c:add(2) v = Counter.get(c)"), "");
  EXPECT_EQ(global("v"), "2");
}

// An object handed to `call` is the script's for that call: kept, it reads
// as no object afterwards, and the same pointer handed over again makes the
// same value an object again.
TEST_F(LuabindTest, APointerLentToACallEndsWithTheCall) {
  luabind::def(L, "_ALERT", &collectAlert);
  g_alerts.clear();
  // keep stores its argument in a global, so the script still holds the value after the object
  // behind it is gone.
  ASSERT_EQ(run("function keep(x) kept = x return x:get() end "
                "function use() return kept:get() end"),
            "");
  {
    Counter scratch;
    scratch.add(3);
    EXPECT_EQ(luabind::call<int>(L, "keep", &scratch), 3);
  }
  // scratch has been destroyed by now. The kept value no longer leads to it, so the call ends in
  // an alert and 0 instead of reading a dead object.
  EXPECT_EQ(luabind::call<int>(L, "use"), 0);
  ASSERT_EQ(g_alerts.size(), 1u);
  EXPECT_NE(g_alerts[0].find("without a Counter object"), std::string::npos) << g_alerts[0];
  Counter c;
  c.add(5);
  EXPECT_EQ(luabind::call<int>(L, "keep", &c), 5);
  ASSERT_EQ(run("assert(kept ~= nil)"), "");
  // The push finds the value already kept by the script, so held and kept are equal, and being
  // pushed keeps it usable after the lending call has ended.
  luabind::push(L, &c);  // a push of its own (not lent): the value stays good
  lua_setglobal(L, "held");
  ASSERT_EQ(run("assert(held == kept and held:get() == 5)"), "");
}

TEST_F(LuabindTest, TablesOutliveTheirStackSlotAndPassBackAsArguments) {
  luabind::table t(L);
  t.set(1, 10);
  t.set(2, 20);
  t.set("name", std::string("rows"));
  EXPECT_EQ(lua_gettop(L), 0);
  // Nothing on the Lua stack refers to the table now, so it survives a full collection only
  // through the reference held by t.
  lua_gc(L, LUA_GCCOLLECT, 0);
  const luabind::table copy = t;  // the same Lua table
  // Set through t after the copy was made, yet copy.size() is 3, because both refer to one table.
  t.set(3, 30);
  EXPECT_EQ(copy.size(), 3);
  // Addition binds tighter than concatenation, so this is (10 + 20 + 30) .. "rows", which gives
  // "60rows".
  ASSERT_EQ(run("function sum(rows) return rows[1] + rows[2] + rows[3] .. rows.name end"), "");
  EXPECT_EQ(luabind::call<std::string>(L, "sum", copy), "60rows");
  // A default-made table has no Lua state behind it. Reads on it give empty values and leave the
  // stack alone.
  const luabind::table none;
  EXPECT_EQ(none.size(), 0);
  EXPECT_EQ(none.get<int>(1), 0);
  EXPECT_FALSE(none.get<luabind::table>(1).valid());
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuabindTest, ChunksRunProtectedAndSayWhyTheyFailed) {
  std::string error;
  EXPECT_TRUE(luabind::dostring(L, "ran = true", &error));
  EXPECT_EQ(global("ran"), "true");
  const char code[] = "x = (";
  // The size leaves out the literal's terminating zero. The leading @ tells Lua that the chunk
  // name is a file name, so the message begins with broken.lua:1: and not with the source text.
  EXPECT_FALSE(luabind::dobuffer(L, code, sizeof(code) - 1, "@broken.lua", &error));
  EXPECT_NE(error.find("broken.lua:1:"), std::string::npos) << error;
  EXPECT_FALSE(luabind::dostring(L, "error('at the top')", &error));
  EXPECT_NE(error.find("at the top"), std::string::npos) << error;
  luabind::def(L, "_ALERT", &collectAlert);
  g_alerts.clear();
  // With no string to receive the message, it goes to _ALERT instead.
  EXPECT_FALSE(luabind::dostring(L, "error('reported')"));
  ASSERT_EQ(g_alerts.size(), 1u);
  EXPECT_NE(g_alerts[0].find("reported"), std::string::npos);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuabindTest, ABorrowedPointerReusesItsLiveBoxPerClass) {
  Special s;
  luabind::push(L, &s);
  luabind::push(L, &s);
  EXPECT_TRUE(lua_rawequal(L, -1, -2)) << "the same box while it lives";
  luabind::push<Counter>(L, &s);
  EXPECT_FALSE(lua_rawequal(L, -1, -2)) << "another class, another box";
  ASSERT_EQ(luabind::get<Counter>(L, -1), &s);
  // Boxes still on the stack would count as reachable, so they are dropped before the collection
  // below.
  lua_settop(L, 0);
  // The cache holds no box alive: collected boxes are made anew.
  const int alive = g_alive;
  lua_gc(L, LUA_GCCOLLECT, 0);
  luabind::push(L, &s);
  lua_setglobal(L, "s");
  ASSERT_EQ(run("s:add(2); v = s:twice()"), "");
  EXPECT_EQ(global("v"), "4");
  // Adopted objects always get a box of their own.
  Counter* owned = new Counter();
  luabind::adopt(L, owned);
  // Pushing an adopted pointer makes a second, borrowed box. Only the adopting box owns the
  // object, so collecting both destroys it once and the count returns to its baseline.
  luabind::push(L, owned);
  EXPECT_FALSE(lua_rawequal(L, -1, -2));
  lua_settop(L, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(g_alive, alive);
}

}  // namespace
