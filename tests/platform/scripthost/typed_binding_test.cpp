// Bindings written by the compiler from signatures: the shape, its error
// texts, argument and result kinds, inherited members.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/scripthost/lua_stack.h"
#include "platform/scripthost/typed_binding.h"

namespace {

using scripthost::BindingRegistry;

// Runs short Lua chunks against C++ objects published as Lua globals and compares each chunk's
// error text with an expected string, where an empty string means success. The structs form a
// small class tree whose member functions are listed in two method tables. The fixture's SetUp
// registers the classes and those tables under module k, then pushes its own mob, boss and entity.
// The single test runs its chunks in order on those same objects, so later chunks see what earlier
// ones set, and the C++ fields are read directly at the end.
enum class Mode { Idle = 0, Run = 3 };

struct Named {  // a second base, so Mob's Entity part does not start at its address
  virtual ~Named() = default;
  std::string label = "named";
};

struct Entity {
  virtual ~Entity() = default;
  int hp() const { return hp_; }
  void setHp(int v) { hp_ = v; }
  int hp_ = 10;
};

// Converting a Mob* to Entity* moves the address past the Named part. A binding that used the
// stored pointer unconverted would read hp_ from the wrong bytes.
struct Mob : Named, Entity {
  std::string name() const { return name_; }
  void rename(const std::string& n) { name_ = n; }
  Mob* target() const { return target_; }
  void setTarget(Mob* t) { target_ = t; }
  std::vector<int32_t> ids() const { return ids_; }
  void setIds(const std::vector<int32_t>& ids) { ids_ = ids; }
  // One parameter each of bool, unsigned, float and enum, so a single Lua call exercises four
  // argument conversions.
  void configure(bool on, unsigned count, float scale, Mode mode) {
    on_ = on;
    count_ = count;
    scale_ = scale;
    mode_ = mode;
  }
  const char* title() const { return title_; }
  std::string name_;
  Mob* target_ = nullptr;
  std::vector<int32_t> ids_;
  // The starting values differ from what the last case passes to configure (true against false, 7
  // against 0), so the final checks can't pass on defaults.
  bool on_ = true;
  unsigned count_ = 7;
  float scale_ = 0;
  Mode mode_ = Mode::Idle;
  // Nothing sets this, so title() returns a null pointer, which Lua must see as nil.
  const char* title_ = nullptr;
};

// Adds no members and gets no method table: its methods must be found through its parent, and only
// its typeid tells it from a Mob.
struct Boss : Mob {};

// A free function, yet scripts call it as k.Mob:twice(21). The class table fills the self slot and
// isn't counted, so k.Mob:twice() reports 0 arguments, not 1.
int twice(int v) { return 2 * v; }

// Columns: the Lua name, the binding, the name shown in the argument-count error, and the name
// shown in the invalid-arguments error. A row of nulls ends the table.
const scripthost::MethodSpec kEntityMethods[] = {
    {"hp", scripthost::method<&Entity::hp>, "k.Entity:hp", "lua_k_Entity_hp"},
    {"setHp", scripthost::method<&Entity::setHp>, "k.Entity:setHp", "lua_k_Entity_setHp"},
    {nullptr, nullptr, nullptr, nullptr},
};

// &Mob::hp would still have the type of an Entity member, so the receiver class has to be given as
// a second template argument. Mob's own members carry it already.
const scripthost::MethodSpec kMobMethods[] = {
    // Inherited from a base that is not at offset 0: bound with the receiver class.
    {"hp", scripthost::method<&Entity::hp, Mob>, "k.Mob:hp", "lua_k_Mob_hp"},
    {"setHp", scripthost::method<&Entity::setHp, Mob>, "k.Mob:setHp", "lua_k_Mob_setHp"},
    {"name", scripthost::method<&Mob::name>, "k.Mob:name", "lua_k_Mob_name"},
    {"rename", scripthost::method<&Mob::rename>, "k.Mob:rename", "lua_k_Mob_rename"},
    {"target", scripthost::method<&Mob::target>, "k.Mob:target", "lua_k_Mob_target"},
    {"setTarget", scripthost::method<&Mob::setTarget>, "k.Mob:setTarget", "lua_k_Mob_setTarget"},
    {"ids", scripthost::method<&Mob::ids>, "k.Mob:ids", "lua_k_Mob_ids"},
    {"setIds", scripthost::method<&Mob::setIds>, "k.Mob:setIds", "lua_k_Mob_setIds"},
    {"configure", scripthost::method<&Mob::configure>, "k.Mob:configure", "lua_k_Mob_configure"},
    {"title", scripthost::method<&Mob::title>, "k.Mob:title", "lua_k_Mob_title"},
    {"twice", scripthost::function<&twice>, "k.Mob:twice", "lua_k_Mob_twice"},
    {nullptr, nullptr, nullptr, nullptr},
};

class TypedBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The third string names the parent class, which stands in an earlier row.
    const scripthost::ClassSpec classes[] = {
        {"Entity", "k.Entity", nullptr, nullptr, nullptr, &typeid(Entity)},
        {"Mob", "k.Mob", "k.Entity", nullptr, nullptr, &typeid(Mob)},
        {"Boss", "k.Boss", "k.Mob", nullptr, nullptr, &typeid(Boss)},
    };
    // Begin and end calls must pair up: two modules are opened, the outer one without a name, and
    // each class is closed before the next one opens.
    BindingRegistry::beginModule(L, nullptr);
    BindingRegistry::module(L, "k");
    BindingRegistry::beginModule(L, "k");
    BindingRegistry::registerClasses(L, classes, std::size(classes));
    BindingRegistry::beginClass(L, "k.Entity");
    scripthost::registerMethods(L, kEntityMethods);
    BindingRegistry::endClass(L);
    BindingRegistry::beginClass(L, "k.Mob");
    scripthost::registerMethods(L, kMobMethods);
    BindingRegistry::endClass(L);
    BindingRegistry::endModule(L);
    BindingRegistry::endModule(L);
    // Lua is given the address of a fixture member, so scripts and the C++ checks work on the same
    // object. lua_setglobal pops the pushed value again.
    BindingRegistry::pushObject(L, &mob, "k.Mob");
    lua_setglobal(L, "mob");
    BindingRegistry::pushObject(L, &boss, "k.Boss");
    lua_setglobal(L, "boss");
    BindingRegistry::pushObject(L, &entity, "k.Entity");
    lua_setglobal(L, "entity");
  }

  // Returns the error message of a chunk that fails to load or run, or "" on success. The chunk
  // name "=t" makes Lua start its messages with "t:1:". The message is copied before the pop, so
  // the stack is left as it was found.
  std::string run(const std::string& code) {
    if (luaL_loadbuffer(L, code.data(), code.size(), "=t") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
      std::string m = lua_tostring(L, -1);
      lua_pop(L, 1);
      return m;
    }
    return "";
  }

  scripthost::LuaStack stack_;
  // Must stay below stack_: members are initialised in declaration order, and this one reads
  // stack_.
  lua_State* L = stack_.state();
  Mob mob;
  Boss boss;
  Entity entity;
};

TEST_F(TypedBindingTest, ShapeErrorsAndKinds) {
  struct Case {
    const char* code;
    const char* error;
  };
  // The refused calls come first and must leave the objects unchanged. The later rows also fix
  // conversions: a setter returns its receiver, so calls chain; a nil string becomes empty; a
  // string ends at its first zero byte; and {3, 'x', 4} loses the non-number and arrives as 3, 4.
  const Case cases[] = {
      {"mob:setHp()", "t:1: k.Mob:setHp has wrong number of arguments: 0, was expecting 1 \n"},
      {"mob:name(1)", "t:1: k.Mob:name has wrong number of arguments: 1, was expecting 0 \n"},
      {"k.Mob:twice()", "t:1: k.Mob:twice has wrong number of arguments: 0, was expecting 1\n "},
      {"mob:setHp('x')", "t:1: invalid arguments in function 'lua_k_Mob_setHp'"},
      {"mob:configure(1, 2, 3, 0)", "t:1: invalid arguments in function 'lua_k_Mob_configure'"},
      {"mob:setTarget(5)", "t:1: invalid arguments in function 'lua_k_Mob_setTarget'"},
      {"mob:setTarget(entity)", "t:1: invalid arguments in function 'lua_k_Mob_setTarget'"},  // a base is not a Mob
      {"mob:setIds('no')", "t:1: invalid arguments in function 'lua_k_Mob_setIds'"},
      // A member's receiver: missing, called with '.', or of another class
      // (a base of the member's class is not one) is refused before the call.
      {"k.Mob.setHp(nil, 3)", "t:1: invalid arguments in function 'lua_k_Mob_setHp'"},
      {"k.Mob.name()", "t:1: invalid arguments in function 'lua_k_Mob_name'"},
      {"mob.setHp(7)", "t:1: invalid arguments in function 'lua_k_Mob_setHp'"},
      {"k.Mob.rename(entity, 'x')", "t:1: invalid arguments in function 'lua_k_Mob_rename'"},
      {"k.Mob.name(io.stdout)", "t:1: invalid arguments in function 'lua_k_Mob_name'"},
      // A receiver that passed once is checked again once its metatable changes.
      {"local mt = debug.getmetatable(mob) mob:hp() debug.setmetatable(mob, debug.getmetatable(entity)) "
       "local ok = pcall(k.Mob.setHp, mob, 1) debug.setmetatable(mob, mt) assert(not ok)",
       ""},
      {"assert(mob:setHp('42') == mob and mob:hp() == 42)", ""},
      {"assert(boss:setHp(5):hp() == 5)", ""},  // inherited through k.Mob
      {"assert(k.Mob:twice(21) == 42)", ""},
      {"assert(mob:rename(nil):name() == '')", ""},
      {"assert(mob:rename('a\\0b'):name() == 'a')", ""},
      {"assert(mob:title() == nil)", ""},
      {"assert(mob:target() == nil) mob:setTarget(boss) assert(mob:target() == boss)", ""},
      {"assert(scripthost.type(mob:target()) == 'k.Boss')", ""},  // pushed under its run-time type
      {"mob:setTarget(nil) assert(mob:target() == nil)", ""},
      {"local t = mob:setIds({3, 'x', 4}):ids() assert(#t == 2 and t[1] == 3 and t[2] == 4)", ""},
      {"mob:configure(nil, -5, 0.5, 3)", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.code), c.error) << c.code;
  // Left by setHp('42'), the last accepted write to mob; boss keeps its own 5.
  EXPECT_EQ(mob.hp_, 42);
  EXPECT_EQ(boss.hp_, 5);
  EXPECT_FALSE(mob.on_);
  EXPECT_EQ(mob.count_, 0u) << "a negative number read as unsigned gives 0";
  EXPECT_FLOAT_EQ(mob.scale_, 0.5f);
  EXPECT_EQ(mob.mode_, Mode::Run);
  EXPECT_EQ(mob.target_, nullptr);
  // Height 0 shows that neither SetUp nor any chunk left a value on the stack.
  EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace
