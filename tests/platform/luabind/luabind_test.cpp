// The binding library: method lookup through class metatables, borrowed and
// adopted objects, inheritance, and the error boundary.
#include "platform/luabind/luabind.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

int g_alive = 0;

class Counter {
 public:
  Counter() { ++g_alive; }
  virtual ~Counter() { --g_alive; }
  int get() const { return value_; }
  void add(int n) { value_ += n; }
  std::string greet(const std::string& who) const { return "hello " + who; }
  std::vector<int> upTo(int n) const {
    std::vector<int> v;
    for (int i = 1; i <= n; ++i) v.push_back(i);
    return v;
  }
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
    Guard g;
    throw std::runtime_error(text);
  }
};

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
  void TearDown() override { lua_close(L); }

  std::string run(const char* chunk) {
    if (luaL_dostring(L, chunk) == 0) return "";
    std::string e = lua_tostring(L, -1);
    lua_pop(L, 1);
    return e;
  }
  std::string global(const char* name) {
    lua_getglobal(L, name);
    const char* s = lua_tostring(L, -1);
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
  ASSERT_EQ(run("s:add(5); t = s:twice(); v = s:get()"), "");
  EXPECT_EQ(global("t"), "10");
  EXPECT_EQ(global("v"), "5");
  EXPECT_NE(run("b:twice()"), "");  // a Counter has no twice
  EXPECT_NE(run("s.twice(b)"), "");  // and is no Special as self
}

TEST_F(LuabindTest, WrongSelfAndExceptionsBecomeLuaErrors) {
  Counter c;
  Other o;
  luabind::push(L, &c);
  lua_setglobal(L, "c");
  luabind::push(L, &o);
  lua_setglobal(L, "o");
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
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(g_alive, alive + 1);  // still ours
  }
  luabind::adopt(L, new Counter());
  lua_setglobal(L, "owned");
  EXPECT_EQ(g_alive, alive + 1);
  ASSERT_EQ(run("owned:add(1); owned = nil"), "");
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(g_alive, alive);
  luabind::push<Counter>(L, nullptr);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
}

TEST_F(LuabindTest, RegistrationReplacesAndClassesAreGlobals) {
  Counter c;
  c.add(3);
  luabind::push(L, &c);
  lua_setglobal(L, "c");
  luabind::class_def<Counter>(L, "get", &Counter::odd);  // a later entry replaces
  ASSERT_EQ(run("v = c:get(); isclass = type(Counter) == 'table'"), "");
  EXPECT_EQ(global("v"), "true");
  EXPECT_EQ(global("isclass"), "true");
  EXPECT_NE(run("c.x = 1"), "");  // no fields to assign
  luabind::class_add<Counter>(L, "Counter");  // again: methods kept
  ASSERT_EQ(run("w = c:greet('x')"), "");
  EXPECT_EQ(global("w"), "hello x");
}

}  // namespace
