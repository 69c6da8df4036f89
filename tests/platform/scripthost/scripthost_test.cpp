// The script host layer: binding errors, class chains, user data identity,
// collector ownership, function references and protected calls.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/scripthost/binding_registry.h"
#include "platform/scripthost/function_refs.h"
#include "platform/scripthost/lua_stack.h"
#include "platform/scripthost/module_table.h"
#include "platform/scripthost/script_engine.h"
#include "platform/scripthost/script_error.h"
#include "platform/scripthost/script_handler_mgr.h"
#include "platform/scripthost/value_conversion.h"

namespace {

using scripthost::BindingRegistry;
using scripthost::RegistryClasses;
using scripthost::ScriptError;

struct Base {
  virtual ~Base() = default;
  int value = 0;
  std::string text;
  bool flag = true;
  Base* other = reinterpret_cast<Base*>(1);
};
struct Derived : Base {};
struct Orphan : Base {};  // its Lua base is a type nobody declares
struct Unregistered : Base {};
struct Counted {
  virtual ~Counted() = default;
  void retain() { ++references; }
  void release() { --references; }
  int references = 1;  // the native owner's
};
struct Plain {            // trivially destructible: the default collection may free it
  int x = 0;
};

int g_destroyed = 0;
struct Guard {
  ~Guard() { ++g_destroyed; }
};
int g_collected = 0;

// Member binding with one integer argument: the common generated shape.
int Base_setValue(lua_State* L, ScriptError& err) {
  auto* self = static_cast<Base*>(BindingRegistry::toObject(L, 1));
  if (!scripthost::checkArgCount(L, err, "t.Base:setValue", 1)) return 0;
  int32_t v;
  if (!scripthost::readInt(L, 2, &v)) {
    scripthost::setInvalidArguments(err, "lua_t_Base_setValue");
    return 0;
  }
  self->value = v;
  lua_settop(L, 1);
  return 1;
}

int Base_getValue(lua_State* L, ScriptError& err) {
  auto* self = static_cast<Base*>(BindingRegistry::toObject(L, 1));
  if (!scripthost::checkArgCount(L, err, "t.Base:getValue", 0)) return 0;
  lua_pushnumber(L, self->value);
  return 1;
}

// Three conversions, all attempted, one error.
int Base_setAll(lua_State* L, ScriptError& err) {
  auto* self = static_cast<Base*>(BindingRegistry::toObject(L, 1));
  if (!scripthost::checkArgCount(L, err, "t.Base:setAll", 3)) return 0;
  std::string text;
  bool flag = true;
  Base* other = nullptr;
  bool ok = scripthost::readString(L, 2, &text);
  ok &= scripthost::readBool(L, 3, &flag);
  ok &= BindingRegistry::readObject(L, 4, "t.Base", &other);
  if (!ok) {
    scripthost::setInvalidArguments(err, "lua_t_Base_setAll");
    return 0;
  }
  self->text = text;
  self->flag = flag;
  self->other = other;
  lua_settop(L, 1);
  return 1;
}

// Takes an object of a type that no module declares (an abstract base).
int Base_setMissing(lua_State* L, ScriptError& err) {
  auto* self = static_cast<Base*>(BindingRegistry::toObject(L, 1));
  if (!scripthost::checkArgCount(L, err, "t.Base:setMissing", 1)) return 0;
  if (!BindingRegistry::readObject(L, 2, "t.Missing", &self->other)) {
    scripthost::setInvalidArguments(err, "lua_t_Base_setMissing");
    return 0;
  }
  lua_settop(L, 1);
  return 1;
}

int Base_make(lua_State* L, ScriptError& err) {
  if (!scripthost::checkArgCount(L, err, "t.Base:make", 0, scripthost::ArgCountStyle::Static)) return 0;
  BindingRegistry::pushObject(L, new Derived, "t.Derived");
  BindingRegistry::registerGc(L, -1);
  return 1;
}

// Fails with live C++ objects in its frame: they must be destroyed before the
// Lua error unwinds.
int Base_failWithLocals(lua_State*, ScriptError& err) {
  Guard guard;
  std::string big(1000, 'x');
  err.set("failed after %zu bytes", big.size());
  return 0;
}

int Base_throw(lua_State*, ScriptError&) {
  Guard guard;
  throw std::runtime_error("boom");
}

int collectCounting(lua_State* L) {
  ++g_collected;
  delete static_cast<Base*>(BindingRegistry::toObject(L, 1));
  return 0;
}

const luaL_Reg kBaseMethods[] = {
    {"setValue", scripthost::bind<Base_setValue>},
    {"getValue", scripthost::bind<Base_getValue>},
    {"setAll", scripthost::bind<Base_setAll>},
    {"make", scripthost::bind<Base_make>},
    {"setMissing", scripthost::bind<Base_setMissing>},
    {"failWithLocals", scripthost::bind<Base_failWithLocals>},
    {"throw", scripthost::bind<Base_throw>},
    {nullptr, nullptr},
};

const scripthost::ClassSpec kClasses[] = {
    {"Base", "t.Base", nullptr, collectCounting, kBaseMethods, &typeid(Base)},
    {"Derived", "t.Derived", "t.Base", collectCounting, nullptr, &typeid(Derived)},
    {"Orphan", "t.Orphan", "t.Missing", collectCounting, nullptr, &typeid(Orphan)},
    {"Plain", "t.Plain", nullptr, nullptr, nullptr, &typeid(Plain)},
    {"Other", "t.Other", nullptr, nullptr, nullptr, nullptr},
    {"Counted", "t.Counted", nullptr, nullptr, nullptr, &typeid(Counted)},
};

class ScriptHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_destroyed = 0;
    g_collected = 0;
    stack_.setErrorReporter([this](const char* m) { errors_.push_back(m); });
    BindingRegistry::beginModule(L, nullptr);
    BindingRegistry::module(L, "t");
    BindingRegistry::beginModule(L, "t");
    BindingRegistry::registerClasses(L, kClasses, std::size(kClasses));
    BindingRegistry::endModule(L);
    BindingRegistry::endModule(L);
    ASSERT_EQ(lua_gettop(L), 0);
  }

  // Runs code under the chunk name "t"; returns its error message, "" when it ran.
  std::string run(const std::string& code) {
    errors_.clear();
    if (luaL_loadbuffer(L, code.data(), code.size(), "=t") != 0) {
      std::string m = lua_tostring(L, -1);
      lua_pop(L, 1);
      return "load: " + m;
    }
    if (lua_pcall(L, 0, 0, 0) != 0) {
      std::string m = lua_tostring(L, -1);
      lua_pop(L, 1);
      return m;
    }
    return "";
  }

  void setGlobalObject(const char* name, void* ptr, const char* type) {
    BindingRegistry::pushObject(L, ptr, type);
    lua_setglobal(L, name);
  }

  scripthost::LuaStack stack_;
  lua_State* L = stack_.state();
  std::vector<std::string> errors_;
};

TEST_F(ScriptHostTest, BindingErrorTextsAndConversions) {
  Base base;
  Derived derived;
  Orphan orphan;
  Base other;
  setGlobalObject("obj", &base, "t.Base");
  setGlobalObject("derived", &derived, "t.Derived");
  setGlobalObject("orphan", &orphan, "t.Orphan");
  setGlobalObject("foreign", &other, "t.Other");

  struct Case {
    const char* code;
    const char* error;
  };
  const Case cases[] = {
      {"obj:setValue()", "t:1: t.Base:setValue has wrong number of arguments: 0, was expecting 1 \n"},
      {"obj:setValue(1, 2)", "t:1: t.Base:setValue has wrong number of arguments: 2, was expecting 1 \n"},
      {"t.Base:make(1)", "t:1: t.Base:make has wrong number of arguments: 1, was expecting 0\n "},
      {"obj:setValue({})", "t:1: invalid arguments in function 'lua_t_Base_setValue'"},
      {"obj:setValue('12abc')", "t:1: invalid arguments in function 'lua_t_Base_setValue'"},
      {"obj:setAll({}, 1, foreign)", "t:1: invalid arguments in function 'lua_t_Base_setAll'"},
      {"obj:setAll('a', true, foreign)", "t:1: invalid arguments in function 'lua_t_Base_setAll'"},
      {"obj:setAll('a', 0, nil)", "t:1: invalid arguments in function 'lua_t_Base_setAll'"},
      {"obj:failWithLocals()", "t:1: failed after 1000 bytes"},
      {"obj:throw()", "t:1: native exception: boom"},
      {"assert(obj:setValue('42') == obj and obj:getValue() == 42)", ""},
      {"assert(obj:setValue(-2.9):getValue() == -2)", ""},
      {"derived:setValue(7) assert(derived:getValue() == 7)", ""},  // inherited method
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.code), c.error) << c.code;
  EXPECT_EQ(g_destroyed, 2) << "the failing bodies' locals were destroyed before the error unwound";
  EXPECT_EQ(lua_gettop(L), 0);

  // nil string and boolean, derived and undeclared-base objects, nil object.
  EXPECT_EQ(run("obj:setAll(nil, nil, derived)"), "");
  EXPECT_EQ(base.text, "");
  EXPECT_FALSE(base.flag);
  EXPECT_EQ(base.other, &derived);
  EXPECT_EQ(run("obj:setAll(12, true, derived)"), "");
  EXPECT_EQ(base.text, "12");
  EXPECT_EQ(run("obj:setMissing(orphan)"), "") << "a class with an undeclared base passes as that base";
  EXPECT_EQ(base.other, &orphan);
  EXPECT_EQ(run("obj:setMissing(derived)"), "t:1: invalid arguments in function 'lua_t_Base_setMissing'");
  EXPECT_EQ(run("obj:setAll(nil, true, orphan)"), "t:1: invalid arguments in function 'lua_t_Base_setAll'");
  EXPECT_EQ(run("obj:setAll('a\\0b', true, nil)"), "");
  EXPECT_EQ(base.text, "a") << "strings end at the first zero byte";
  EXPECT_EQ(base.other, nullptr);
}

TEST_F(ScriptHostTest, ClassChainsAndSuperTypes) {
  EXPECT_TRUE(BindingRegistry::isDerived(L, "t.Derived", "t.Base"));
  EXPECT_TRUE(BindingRegistry::isDerived(L, "t.Orphan", "t.Missing"));
  EXPECT_TRUE(BindingRegistry::isDerived(L, "const t.Derived", "t.Base"));
  EXPECT_FALSE(BindingRegistry::isDerived(L, "t.Base", "t.Derived"));
  EXPECT_FALSE(BindingRegistry::isDerived(L, "t.Orphan", "t.Base")) << "an undeclared base links to nothing";

  // The class table is the registry's metatable and the module's field; the
  // undeclared base passes checks but gives no methods.
  EXPECT_EQ(run("local r = debug.getregistry() assert(r['t.Derived'] == t.Derived)"
                "assert(type(r['const t.Derived']) == 'table')"
                "assert(t.Derived.setValue == t.Base.setValue) assert(t.Orphan.setValue == nil)"),
            "");
  Orphan orphan;
  BindingRegistry::pushObject(L, &orphan, "t.Orphan");
  EXPECT_TRUE(BindingRegistry::isUserType(L, -1, "t.Missing"));
  EXPECT_TRUE(BindingRegistry::isUserType(L, -1, "t.Orphan"));
  EXPECT_FALSE(BindingRegistry::isUserType(L, -1, "t.Base"));
  EXPECT_STREQ(BindingRegistry::typeName(L, -1), "t.Orphan");
  lua_pop(L, 1);
  lua_pushnil(L);
  EXPECT_TRUE(BindingRegistry::isUserType(L, -1, "t.Base"));
  EXPECT_FALSE(BindingRegistry::isUserType(L, -1, "t.Base", false));
  lua_pop(L, 1);

  // Both type-name maps were filled by the registration.
  EXPECT_STREQ(scripthost::TypeNameMaps::luaTypeOf(typeid(Derived)), "t.Derived");
  EXPECT_STREQ(scripthost::TypeNameMaps::luaTypeOfClass("Derived"), "t.Derived");
  EXPECT_EQ(scripthost::TypeNameMaps::luaTypeOfNative("*" + std::string(typeid(Derived).name())),
            scripthost::TypeNameMaps::luaTypeOf(typeid(Derived)))
      << "a leading '*' is not part of the key";
}

TEST_F(ScriptHostTest, OneUserDatumPerPointer) {
  Derived d;
  Unregistered u;
  auto sameDatum = [&](void* p1, const char* t1, void* p2, const char* t2) {
    BindingRegistry::pushObject(L, p1, t1);
    BindingRegistry::pushObject(L, p2, t2);
    bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
  };
  EXPECT_TRUE(sameDatum(&d, "t.Derived", &d, "t.Derived"));

  // Pushed first as its base, then as itself: the datum is re-typed.
  Derived d2;
  BindingRegistry::pushObject(L, &d2, "t.Base");
  EXPECT_STREQ(BindingRegistry::typeName(L, -1), "t.Base");
  BindingRegistry::pushObject(L, &d2, "t.Derived");
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  EXPECT_STREQ(BindingRegistry::typeName(L, -2), "t.Derived");
  BindingRegistry::pushObject(L, &d2, "t.Base");  // a base push keeps the derived type
  EXPECT_STREQ(BindingRegistry::typeName(L, -1), "t.Derived");
  BindingRegistry::pushObject(L, &d2, "const t.Derived");  // nor does a const view make it const
  EXPECT_STREQ(BindingRegistry::typeName(L, -1), "t.Derived");
  lua_pop(L, 4);

  // An unrelated type at the same address is another object: fresh datum.
  EXPECT_FALSE(sameDatum(&d, "t.Derived", &d, "t.Other"));

  // Run-time typed pushes pick the most derived registered class.
  Base* asBase = &d;
  BindingRegistry::pushByRuntimeType(L, asBase, "t.Base");
  EXPECT_STREQ(BindingRegistry::typeName(L, -1), "t.Derived");
  Base* unknown = &u;
  BindingRegistry::pushByRuntimeType(L, unknown, "t.Base");
  EXPECT_STREQ(BindingRegistry::typeName(L, -1), "t.Base");
  BindingRegistry::pushByRuntimeType(L, static_cast<Base*>(nullptr), "t.Base");
  EXPECT_TRUE(lua_isnil(L, -1));
  BindingRegistry::pushObject(L, &d, "t.NeverDeclared");
  EXPECT_TRUE(lua_isnil(L, -1)) << "an unknown type pushes nil, not nothing";
  lua_pop(L, 4);

  // forget(): the address no longer names the old datum, which reads as null.
  BindingRegistry::pushObject(L, &d, "t.Derived");
  BindingRegistry::forget(L, &d);
  EXPECT_EQ(BindingRegistry::toObject(L, -1), nullptr);
  BindingRegistry::pushObject(L, &d, "t.Derived");
  EXPECT_FALSE(lua_rawequal(L, -1, -2));
  EXPECT_EQ(BindingRegistry::toObject(L, -1), &d);
  lua_pop(L, 2);
  EXPECT_EQ(lua_gettop(L), 0);
}

// A module finds a datum's class by its Lua type and notes it in the datum;
// the note must never outlive what the datum's metatable says, whether the
// metatable is read from the datum's header or through the API.
TEST_F(ScriptHostTest, ModuleClassesFollowTheDatumsType) {
  const char* const types[] = {"t.Base", "t.Derived", "t.Other"};
  const uint64_t ancestors[] = {1u, 3u, 4u};
  const RegistryClasses module(types, ancestors, 3);
  // Another module over the same types in another order: its own ids.
  const char* const otherTypes[] = {"t.Other", "t.Derived"};
  const uint64_t otherAncestors[] = {1u, 2u};
  const RegistryClasses other(otherTypes, otherAncestors, 2);
  // The debug library's setmetatable, as a script would call it. [-0, +0]
  auto setMetatable = [this](int idx, const char* registryType) {
    lua_pushvalue(L, idx);
    lua_getglobal(L, "debug");
    lua_getfield(L, -1, "setmetatable");
    lua_pushvalue(L, -3);
    if (registryType != nullptr) {
      lua_getfield(L, LUA_REGISTRYINDEX, registryType);
    } else {
      lua_newtable(L);
    }
    ASSERT_EQ(lua_pcall(L, 2, 0, 0), 0);
    lua_pop(L, 2);
  };
  for (const bool headers : {true, false}) {
    SCOPED_TRACE(headers ? "metatables read from the header" : "metatables read through the API");
    // This machine's Lua keeps the layout the header reads expect.
    ASSERT_EQ(BindingRegistry::useDatumHeaders(L, headers), headers);
    Derived d;
    void* object = nullptr;

    BindingRegistry::pushObject(L, &d, "t.Base");
    EXPECT_EQ(module.classAndObject(L, -1, &object), 0);
    EXPECT_EQ(object, &d);
    EXPECT_EQ(module.classOf(L, -1), 0) << "noted";
    BindingRegistry::pushObject(L, &d, "t.Derived");  // re-types the same datum
    lua_pop(L, 1);
    EXPECT_EQ(module.classOf(L, -1), 1) << "a note from before the re-typing";
    // Two modules taking turns on one datum.
    EXPECT_EQ(other.classOf(L, -1), 1);
    EXPECT_EQ(module.classOf(L, -1), 1);
    EXPECT_EQ(other.classOf(L, -1), 1);
    // A script may give the datum another metatable: that type is what counts.
    setMetatable(-1, "t.Other");
    EXPECT_EQ(module.classOf(L, -1), 2);
    EXPECT_EQ(other.classOf(L, -1), 0);
    // Not a module type, not a datum, a datum whose object is gone.
    setMetatable(-1, nullptr);
    EXPECT_EQ(module.classOf(L, -1), -1);
    lua_pop(L, 1);
    lua_pushinteger(L, 7);
    EXPECT_EQ(module.classOf(L, -1), -1);
    lua_pop(L, 1);
    BindingRegistry::pushObject(L, &d, "t.Derived");
    EXPECT_EQ(module.classOf(L, -1), 1);
    BindingRegistry::forget(L, &d);
    EXPECT_EQ(module.classAndObject(L, -1, &object), -1);
    EXPECT_EQ(object, nullptr);
    lua_pop(L, 1);
    EXPECT_EQ(lua_gettop(L), 0);
  }
  BindingRegistry::useDatumHeaders(L, true);
}

TEST_F(ScriptHostTest, CollectorOwnership) {
  // Owned by the collector: the class's collector runs once.
  EXPECT_EQ(run("local o = t.Base:make() assert(scripthost.type(o) == 't.Derived') o = nil "
                "collectgarbage() collectgarbage()"),
            "");
  EXPECT_EQ(g_collected, 1);

  // Borrowed: collecting the datum leaves the object alone, and a later push
  // of the same object works.
  Derived borrowed;
  setGlobalObject("b", &borrowed, "t.Derived");
  EXPECT_EQ(run("b = nil collectgarbage() collectgarbage()"), "");
  EXPECT_EQ(g_collected, 1);
  setGlobalObject("b", &borrowed, "t.Derived");
  EXPECT_EQ(run("b:setValue(5)"), "");
  EXPECT_EQ(borrowed.value, 5);

  // Ownership handed back to native code before collection.
  auto* kept = new Derived;
  BindingRegistry::pushObject(L, kept, "t.Derived");
  BindingRegistry::registerGc(L, -1);
  EXPECT_TRUE(BindingRegistry::isOwned(L, kept));
  EXPECT_TRUE(BindingRegistry::releaseGc(L, kept));
  EXPECT_FALSE(BindingRegistry::releaseGc(L, kept));
  lua_pop(L, 1);
  lua_gc(L, LUA_GCCOLLECT, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(g_collected, 1);
  delete kept;

  // No collector: the default collection frees the storage (ASan checks the
  // pairing with new).
  BindingRegistry::pushObject(L, new Plain, "t.Plain");
  BindingRegistry::registerGc(L, -1);
  lua_pop(L, 1);
  lua_gc(L, LUA_GCCOLLECT, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptHostTest, CountedObjectsAreHeldWhileTheirDatumLives) {
  Counted node;
  BindingRegistry::pushRetained(L, &node, "t.Counted");
  BindingRegistry::pushRetained(L, &node, "t.Counted");
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  EXPECT_EQ(node.references, 2) << "one reference per datum, not per push";
  lua_pop(L, 2);
  lua_gc(L, LUA_GCCOLLECT, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(node.references, 1) << "the collector gave the datum's reference back";
  BindingRegistry::pushRetained(L, &node, "t.Counted");
  EXPECT_EQ(node.references, 2);
  lua_pop(L, 1);
  lua_gc(L, LUA_GCCOLLECT, 0);  // before `node` goes out of scope
  EXPECT_EQ(node.references, 1);
}

TEST_F(ScriptHostTest, FunctionReferencesAndHandlerManager) {
  ASSERT_EQ(run("function f(x) hits = (hits or 0) + x end"), "");
  lua_getglobal(L, "f");
  int r1 = scripthost::FunctionRefs::ref(L, -1);
  int r2 = scripthost::FunctionRefs::ref(L, -1);
  lua_pop(L, 1);
  lua_pushnumber(L, 3);
  EXPECT_EQ(scripthost::FunctionRefs::ref(L, -1), 0) << "a non-function gives 0";
  lua_pop(L, 1);
  EXPECT_GT(r1, 0);
  EXPECT_NE(r1, r2) << "the same function referenced twice gives two numbers";

  stack_.pushInt(2);
  EXPECT_TRUE(stack_.executeFunctionByHandler(r1, 1));
  stack_.pushInt(5);
  EXPECT_TRUE(stack_.executeFunctionByHandler(r2, 1));
  EXPECT_EQ(run("assert(hits == 7)"), "");
  scripthost::FunctionRefs::release(L, r1);
  EXPECT_FALSE(scripthost::FunctionRefs::contains(L, r1));
  stack_.pushInt(100);
  EXPECT_FALSE(stack_.executeFunctionByHandler(r1, 1)) << "a released reference calls nothing";
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_EQ(stack_.errorCount(), 0u);

  // Handlers registered under an object are released with it.
  auto& mgr = scripthost::ScriptHandlerMgr::instance();
  mgr.attach(L);
  int owner = 0;
  mgr.addObjectHandler(&owner, r2, scripthost::HandlerKind::Events);
  mgr.addObjectHandler(&owner, 0, scripthost::HandlerKind::Custom);  // ignored
  EXPECT_EQ(mgr.handlerCount(&owner), 1u);
  EXPECT_EQ(mgr.getObjectHandler(&owner, scripthost::HandlerKind::Events), r2);
  mgr.removeObjectAllHandlers(&owner);
  EXPECT_EQ(mgr.handlerCount(&owner), 0u);
  EXPECT_FALSE(scripthost::FunctionRefs::contains(L, r2));
  mgr.detach();
}

TEST_F(ScriptHostTest, ProtectedCallsUseTheTracebackHandlerAndKeepTheStack) {
  ASSERT_EQ(run("function bad(x) error('bad ' .. x) end function good(a, b) last = a + b return 1, 2 end"), "");
  lua_pushstring(L, "kept below");  // as if a binding were running with its own values

  // Without "__G__TRACKBACK__" the raw message is reported.
  lua_getglobal(L, "bad");
  stack_.pushString("one");
  EXPECT_FALSE(stack_.executeFunction(1));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "t:1: bad one");

  // With it, its result is reported.
  ASSERT_EQ(run("function __G__TRACKBACK__(m) seen = m return 'traced: ' .. m end"), "");
  lua_pushstring(L, "kept below");
  lua_getglobal(L, "bad");
  stack_.pushString("two");
  EXPECT_FALSE(stack_.executeFunction(1));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "traced: t:1: bad two");

  lua_getglobal(L, "good");
  stack_.pushInt(2);
  stack_.pushInt(3);
  EXPECT_TRUE(stack_.executeFunction(2));
  ASSERT_EQ(lua_gettop(L), 2) << "arguments, results and handler are gone; the values below stay";
  EXPECT_STREQ(lua_tostring(L, 1), "kept below");
  lua_settop(L, 0);
  EXPECT_EQ(stack_.errorCount(), 2u);

  lua_getglobal(L, "good");
  stack_.pushInt(1);
  stack_.pushInt(1);
  ASSERT_TRUE(stack_.callFunction(2, 3));
  ASSERT_EQ(lua_gettop(L), 3);
  EXPECT_EQ(lua_tointeger(L, 1), 1);
  EXPECT_TRUE(lua_isnil(L, 3));
  stack_.clean();

  EXPECT_FALSE(stack_.executeString("this is not lua", "=chunk"));
  EXPECT_FALSE(stack_.executeScriptFile("/nonexistent/zelk.lua"));
  EXPECT_EQ(stack_.errorCount(), 4u);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptHostTest, ChunkDecoderRunsBeforeLoading) {
  stack_.setChunkDecoder([](const char* bytes, size_t n, std::string* out) {
    if (n < 4 || std::string(bytes, 4) != "ENC:") return false;
    *out = std::string(bytes + 4, n - 4);
    return true;
  });
  EXPECT_TRUE(stack_.executeString("ENC:decoded = 1"));
  EXPECT_TRUE(stack_.executeString("plain = 2"));
  EXPECT_EQ(run("assert(decoded == 1 and plain == 2)"), "");

  // require goes through the same decoder, along package.path.
  char dir[] = "/tmp/scripthost-test-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string sub = std::string(dir) + "/pkg";
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  std::string file = sub + "/secret.lua";
  FILE* f = std::fopen(file.c_str(), "wb");
  std::fputs("ENC:return { answer = 42 }", f);
  std::fclose(f);
  stack_.addSearchPath(dir);
  EXPECT_EQ(run("assert(require('pkg.secret').answer == 42)"), "");
  std::string missing = run("require('pkg.absent')");
  EXPECT_NE(missing.find("no file '" + sub + "/absent.lua'"), std::string::npos) << missing;
  std::remove(file.c_str());
  rmdir(sub.c_str());
  rmdir(dir);
}

TEST(ScriptHostConversion, NumbersSaturateLikeTheDevice) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double in;
    int32_t asInt;
    uint32_t asUInt;
  };
  const Case cases[] = {
      {2.9, 2, 2},
      {-2.9, -2, 0},
      {1e10, INT32_MAX, UINT32_MAX},
      {-1e10, INT32_MIN, 0},
      {4294967295.0, INT32_MAX, 4294967295u},
      {nan, 0, 0},
      {-0.5, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scripthost::saturateToInt32(c.in), c.asInt) << c.in;
    EXPECT_EQ(scripthost::saturateToUInt32(c.in), c.asUInt) << c.in;
  }
}

// The saturation at and around each limit, where the one-test fast path
// hands over to the slow one: the same values as the plain rule.
TEST(ScriptHostConversion, SaturationAtTheLimits) {
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {0.0, -0.0, 0.999, -0.999, -1.0, -1.0000001, 1.0,
                           2147483646.5, 2147483647.0, 2147483647.5, 2147483648.0, 2147483648.5,
                           -2147483647.5, -2147483648.0, -2147483648.5, -2147483649.0, -2147483649.5,
                           4294967294.5, 4294967295.0, 4294967295.5, 4294967296.0, 4294967296.5,
                           1e300, -1e300, inf, -inf, std::numeric_limits<double>::denorm_min()};
  for (double v : values) {
    const int32_t asInt = v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(v);
    const uint32_t asUInt = v <= 0.0 ? 0u : v >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(v);
    EXPECT_EQ(scripthost::saturateToInt32(v), asInt) << v;
    EXPECT_EQ(scripthost::saturateToUInt32(v), asUInt) << v;
  }
}

// A number reader accepts what lua_isnumber accepts (zeros and numeric
// strings among them) and leaves its output alone on a refusal.
TEST(ScriptHostConversion, NumberReadersAcceptWhatLuaCallsANumber) {
  lua_State* L = luaL_newstate();
  const char* values = "return 0, -0, '0', '0x0', ' 0 ', 0/0, '12', 2.5, '', 'x', '0x', {}, true, nil";
  ASSERT_EQ(luaL_loadstring(L, values), 0);
  ASSERT_EQ(lua_pcall(L, 0, LUA_MULTRET, 0), 0);
  lua_pushlightuserdata(L, nullptr);
  const int n = lua_gettop(L);
  for (int i = 1; i <= n; ++i) {
    const int type = lua_type(L, i);
    const bool number = lua_isnumber(L, i) != 0;
    double d = -7.0;
    int32_t k = -7;
    uint32_t u = 7;
    float f = -7.0f;
    EXPECT_EQ(scripthost::readNumber(L, i, &d), number) << i;
    EXPECT_EQ(scripthost::readInt(L, i, &k), number) << i;
    EXPECT_EQ(scripthost::readUInt(L, i, &u), number) << i;
    EXPECT_EQ(scripthost::readFloat(L, i, &f), number) << i;
    if (number) {
      const double v = lua_tonumber(L, i);
      EXPECT_TRUE(std::isnan(v) ? std::isnan(d) : d == v) << i;
      EXPECT_EQ(k, scripthost::saturateToInt32(v)) << i;
      EXPECT_EQ(u, scripthost::saturateToUInt32(v)) << i;
    } else {
      EXPECT_EQ(d, -7.0) << i;
      EXPECT_EQ(k, -7) << i;
      EXPECT_EQ(u, 7u) << i;
      EXPECT_EQ(f, -7.0f) << i;
    }
    EXPECT_EQ(lua_type(L, i), type) << i << ": no value converted in place";
  }
  lua_close(L);
}

// A list's length is a border of the table, not a count of its entries: a
// sparse table of 30 keys claims 2^29, which is refused before anything is
// reserved or walked; holes inside a short list are passed over.
TEST(ScriptHostConversion, IntListsAreBoundedByTheirClaimedLength) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  struct Case {
    const char* table;
    bool accepted;
    std::vector<int32_t> values;
  } cases[] = {
      {"{1, 2, 3}", true, {1, 2, 3}},
      {"{1, 'x', 3}", true, {1, 3}},
      // Written as one constructor, every key in the hash part: # finds 2^29.
      {"(function() local k = {} for i = 0, 29 do k[#k + 1] = '[' .. 2 ^ i .. ']=1' end"
       " return loadstring('return {' .. table.concat(k, ',') .. '}')() end)()",
       false, {}},
      {"(function() local t = {} for i = 1, 65537 do t[i] = 1 end return t end)()", false, {}},
      {"'not a table'", false, {}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(luaL_dostring(L, (std::string("return ") + c.table).c_str()), 0) << c.table;
    std::vector<int32_t> out;
    EXPECT_EQ(scripthost::readIntList(L, -1, &out), c.accepted) << c.table;
    if (c.accepted) {
      EXPECT_EQ(out, c.values) << c.table;
    }
    lua_settop(L, 0);
  }
  lua_close(L);
}

TEST(ScriptHostEngine, ProcessWideEngineAttachesTheHandlerManager) {
  auto& engine = scripthost::ScriptEngine::instance();
  EXPECT_TRUE(scripthost::ScriptEngine::exists());
  EXPECT_EQ(scripthost::ScriptHandlerMgr::instance().state(), engine.state());
  lua_getglobal(engine.state(), scripthost::kMainModule);
  EXPECT_TRUE(lua_istable(engine.state(), -1)) << "the main module exists from the start";
  lua_pop(engine.state(), 1);
  scripthost::ScriptEngine::destroy();
  EXPECT_FALSE(scripthost::ScriptEngine::exists());
  EXPECT_EQ(scripthost::ScriptHandlerMgr::instance().state(), nullptr);
}

}  // namespace

namespace {

// Native calls into Lua are protected from their first push on: a finalizer
// that raises in a collection step run by a push, or a globals table whose
// __index raises when the message handler is looked up, is a reported
// error, and the call still reaches its function.
TEST_F(ScriptHostTest, ErrorsOnTheWayIntoLuaAreReportedAndTheCallGoesOn) {
  ASSERT_EQ(run("calls = {} function f(x) calls[#calls + 1] = x end "
                "do local p = newproxy(true) getmetatable(p).__gc = function() error('finalizer fault') end end"),
            "");
  lua_getglobal(L, "f");
  const int ref = scripthost::FunctionRefs::ref(L, -1);
  lua_pop(L, 1);

  // The collection a push may run, made certain.
  EXPECT_TRUE(stack_.callByHandler(ref, [](lua_State* S) {
    lua_gc(S, LUA_GCCOLLECT, 0);
    lua_pushliteral(S, "pushed");
    return 1;
  }));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("finalizer fault"), std::string::npos) << errors_[0];
  EXPECT_EQ(lua_gettop(L), 0);

  ASSERT_EQ(run("setmetatable(_G, {__index = function(_, k) error('broken globals: ' .. k, 0) end})"), "");
  EXPECT_TRUE(stack_.callByHandler(ref, [](lua_State* S) {
    lua_pushliteral(S, "again");
    return 1;
  }));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "looking up __G__TRACKBACK__: broken globals: __G__TRACKBACK__");
  EXPECT_TRUE(stack_.executeString("assert(#calls == 2 and calls[1] == 'pushed' and calls[2] == 'again')"));
  EXPECT_EQ(lua_gettop(L), 0);

  // The function's own error keeps its text; an error object that is not
  // a string is named as such.
  ASSERT_EQ(run("setmetatable(_G, nil) function g(kind) if kind == 1 then error({}) else error(42, 0) end end"), "");
  lua_getglobal(L, "g");
  const int g = scripthost::FunctionRefs::ref(L, -1);
  lua_pop(L, 1);
  EXPECT_FALSE(stack_.callByHandler(g, [](lua_State* S) {
    lua_pushinteger(S, 1);
    return 1;
  }));
  EXPECT_FALSE(stack_.callByHandler(g, [](lua_State* S) {
    lua_pushinteger(S, 2);
    return 1;
  }));
  ASSERT_EQ(errors_.size(), 2u);
  EXPECT_EQ(errors_[0], "(error object is not a string)");
  EXPECT_EQ(errors_[1], "42");
}

TEST(ScriptHostDeathTest, AnErrorOutsideAnyProtectionIsLoggedBeforeTheProcessEnds) {
  EXPECT_EXIT(
      {
        scripthost::LuaStack stack;
        lua_pushliteral(stack.state(), "unguarded fault");
        lua_error(stack.state());
      },
      testing::ExitedWithCode(EXIT_FAILURE), "LUA PANIC.*unguarded fault");
}

}  // namespace
