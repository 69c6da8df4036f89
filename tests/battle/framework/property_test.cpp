// Property: the attribute list against the schema, the sums of modifier
// blocks, the small queries, copies, and the script class "Property".
#include "battle/framework/property.h"

#include <gtest/gtest.h>

#include <google/protobuf/unknown_field_set.h>
#include <lua.hpp>

#include <set>
#include <string>
#include <vector>

#include "tests/battle/log_capture.h"
#include "platform/luabind/luabind.h"

namespace zelkbattle {
namespace {

using google::protobuf::FieldDescriptor;

// Checks the attribute list against the protobuf schema, then the C++ operations on Property, then
// its Lua class. The list taken from property_fields.h gives each attribute's name and whether
// PropAdd sums it, and the broader tests loop over it. Small helpers fill and read attributes by
// protobuf reflection, for a Property by way of its message form. The copy tests turn on
// attributes living in a block that copies share until one writes, with current values and tables
// beside it. The Lua tests run chunks on a borrowed Property and read results back from globals.
struct ListedField {
  const char* name;
  bool summed;
};

// The header is included inside the initializer, with both macros defined to yield one entry each,
// so the vector has the header's order. It is built on the first call, and the reference stays
// valid for later ones.
const std::vector<ListedField>& listedFields() {
  static const std::vector<ListedField> fields = {
#define ZELK_PROP_SUM(name) {#name, true},
#define ZELK_PROP_KEEP(name) {#name, false},
#include "battle/framework/property_fields.h"
#undef ZELK_PROP_SUM
#undef ZELK_PROP_KEEP
  };
  return fields;
}

// Sets every attribute i (schema order) to base + i * step.
void fillAll(battle2::CommProp& p, int base, int step) {
  const auto* d = battle2::CommProp::descriptor();
  const auto* r = p.GetReflection();
  // SetInt32 accepts int32 fields only, which the schema test checks for each attribute. With base
  // 10 and step 1, bahp at index 1 becomes 11, the number the copy tests expect.
  for (int i = 0; i < d->field_count(); ++i) r->SetInt32(&p, d->field(i), base + i * step);
}

// Gives the message's own set, not a copy, so a test can plant or clear fields the schema does not
// define.
google::protobuf::UnknownFieldSet& unknown(battle2::CommProp& p) {
  return *p.GetReflection()->MutableUnknownFields(&p);
}

// The name must be one of the schema's: FindFieldByName returns null for others, and the read
// needs a real descriptor.
int32_t field(const battle2::CommProp& p, const std::string& name) {
  const auto* f = battle2::CommProp::descriptor()->FindFieldByName(name);
  return p.GetReflection()->GetInt32(p, f);
}

// A Property's attributes are plain values: filled and read through their
// message form.
void fillAll(Property& p, int base, int step) {
  battle2::CommProp m;
  fillAll(m, base, step);
  p.setAttributes(m);
}

int32_t field(const Property& p, const std::string& name) { return field(p.attributeMessage(), name); }

// Puts the whole attribute block into one string, so a single comparison covers every attribute;
// the current values and tables are not part of it.
std::string encoded(const Property& p) { return p.attributeMessage().SerializeAsString(); }

TEST(PropertyFieldsTest, ListFollowsTheSchemaInOrder) {
  const auto* d = battle2::CommProp::descriptor();
  const auto& listed = listedFields();
  // Both counts are asserted before the loop, which indexes the list by schema position and would
  // run past its end if the list were shorter. A new attribute needs the schema, the header and
  // these numbers changed together.
  ASSERT_EQ(d->field_count(), 247);
  ASSERT_EQ(listed.size(), 247u);
  std::set<std::string> kept;
  for (int i = 0; i < d->field_count(); ++i) {
    EXPECT_EQ(listed[i].name, d->field(i)->name()) << "position " << i;
    EXPECT_EQ(d->field(i)->cpp_type(), FieldDescriptor::CPPTYPE_INT32) << d->field(i)->name();
    if (!listed[i].summed) kept.insert(listed[i].name);
  }
  EXPECT_EQ(kept, (std::set<std::string>{"level", "power", "movespeed", "expadd", "goldadd", "luckbase", "luckadd"}));
}

TEST(PropAddTest, SumsEveryAttributeButTheSevenKept) {
  battle2::CommProp a, b, out;
  fillAll(a, 1, 3);
  fillAll(b, 100000, 7);
  // The sum at index i is 100001 + 10 * i, different for each attribute, so adding a neighbour's
  // value is caught. Filling out with -5 tells a kept attribute from one that was reset to 0.
  fillAll(out, -5, 0);
  PropAdd(a, b, out);
  for (const ListedField& f : listedFields()) {
    const int32_t expected = f.summed ? field(a, f.name) + field(b, f.name) : -5;
    EXPECT_EQ(field(out, f.name), expected) << f.name;
  }
}

TEST(PropAddTest, AliasedOutputAndWrapAround) {
  // out is a: each attribute is read from both before it is written.
  battle2::CommProp a, b;
  a.set_level(5);
  b.set_level(7);
  a.set_bahp(100);
  b.set_bahp(20);
  a.set_power(3);
  b.set_power(1000);
  // The sum must wrap: 2147483647 + 1 gives the smallest int32, and the smallest plus -1 gives the
  // largest. Signed overflow is undefined in C++, so a plain int addition cannot promise this.
  a.set_hpmax(2147483647);
  b.set_hpmax(1);
  // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
  // would not be an int expression.
  a.set_custom9(-2147483647 - 1);
  b.set_custom9(-1);
  PropAdd(a, b, a);
  EXPECT_EQ(a.level(), 5);
  EXPECT_EQ(a.bahp(), 120);
  EXPECT_EQ(a.power(), 3);
  EXPECT_EQ(a.hpmax(), -2147483647 - 1);
  EXPECT_EQ(a.custom9(), 2147483647);

  // out is b, and a Property is a block too.
  Property pa, pb;
  pa.set_atad(10);
  pb.set_atad(5);
  pb.set_movespeed(9);
  PropAdd(pa, pb, pb);
  EXPECT_EQ(pb.atad(), 15);
  // Kept attributes are those of the output, here pb itself, so its 9 survives.
  EXPECT_EQ(pb.movespeed(), 9);
}

TEST(PropAddTest, UnknownFieldsAreLeftAlone) {
  battle2::CommProp a, b, out;
  unknown(out).AddVarint(9999, 42);
  unknown(a).AddVarint(9998, 1);
  PropAdd(a, b, out);
  // The 9998 in a is not carried over and the 9999 in out is not cleared. The count is asserted
  // first because the next line reads entry 0.
  ASSERT_EQ(unknown(out).field_count(), 1);
  EXPECT_EQ(unknown(out).field(0).number(), 9999);
}

TEST(CurrentPropAddTest, AddsTheFiveCurrentValuesOnly) {
  Property a, b, out;
  a.setCurHp(2147483647);
  b.setCurHp(1);
  a.setCurMp(1);
  b.setCurMp(2);
  a.setCurRage(3);
  b.setCurRage(4);
  a.setCurEnergy(5);
  b.setCurEnergy(6);
  a.setCurComboPoint(7);
  b.setCurComboPoint(8);
  // Shield and soul are filled in the inputs to show that they are not summed: out keeps 11 and
  // 12, where a sum would give 300 and 50.
  a.setCurShield(100);
  b.setCurShield(200);
  a.soul = 50;
  out.setCurShield(11);
  out.soul = 12;
  out.set_hp(13);
  CurrentPropAdd(a, b, out);
  EXPECT_EQ(out.curHp(), -2147483647 - 1);
  EXPECT_EQ(out.curMp(), 3);
  EXPECT_EQ(out.curRage(), 7);
  EXPECT_EQ(out.curEnergy(), 11);
  EXPECT_EQ(out.curComboPoint(), 15);
  EXPECT_EQ(out.curShield(), 11);
  EXPECT_EQ(out.soul, 12);
  EXPECT_EQ(out.hp(), 13);
}

TEST(PropertyTest, SmallQueries) {
  struct HpCase {
    int cur, max, expected;
  };
  // The result is cur * 10000 / max, cut to a whole number: 1 of 3 gives 3333. A maximum of 0
  // gives 0 instead of a division. For 2000000000 of 2100000000 the product is 20000000000000, so
  // it needs more than 32 bits on the way to 9523.
  for (const HpCase& k : {HpCase{0, 0, 0}, HpCase{500, 0, 0}, HpCase{1, 3, 3333}, HpCase{700, 700, 10000},
                          HpCase{2000000000, 2100000000, 9523}, HpCase{0, 10, 0}}) {
    Property p;
    p.setCurHp(k.cur);
    p.set_hpmax(k.max);
    EXPECT_EQ(p.hpPercent10K(), k.expected) << k.cur << "/" << k.max;
  }

  // Only face 0 means direction -1; other numbers, negative ones included, mean 1.
  for (const std::pair<int, int>& k : {std::pair<int, int>{0, -1}, {1, 1}, {-3, 1}, {7, 1}}) {
    Property p;
    p.face_ = k.first;
    p.initFace_ = k.first;
    EXPECT_EQ(p.curDir(), k.second) << k.first;
    EXPECT_EQ(p.initDir(), k.second) << k.first;
  }

  // Each of the three values becomes 10000 minus the argument, with no cap: -500 gives 10500.
  for (const std::pair<int, int>& k : {std::pair<int, int>{2000, 8000}, {0, 10000}, {-500, 10500}}) {
    Property p;
    p.refreshByFloatLv(k.first);
    EXPECT_EQ(p.attackfloat(), k.second);
    EXPECT_EQ(p.hpfloat(), k.second);
    EXPECT_EQ(p.healfloat(), k.second);
  }
}

TEST(PropertyTest, TableQueriesReadWithoutInserting) {
  Property p;
  // Skill 3 has an entry whose value is 0, so it does not count as cooling down.
  p.skillCDs = {{2, 1}, {3, 0}, {5, 100}};
  EXPECT_EQ(p.getSkillsInCD(), (std::vector<int>{2, 5}));
  p.buffLayers[BuffLayerIndex(7, 300)] = 4;
  EXPECT_EQ(p.getBuffLayer(7, 300), 4);
  // The two parts of the key are ordered: 7 with 300 is another entry than 300 with 7.
  EXPECT_EQ(p.getBuffLayer(300, 7), 0);
  p.buffIdToType = {{9, BuffType_Negative}, {4, BuffType_Positive}, {6, BuffType_Positive}};
  EXPECT_EQ(p.getPositiveBuffUids(), (std::vector<int>{4, 6}));
  EXPECT_EQ(p.getNegativeBuffUids(), (std::vector<int>{9}));

  // Adds up the sizes of the six tables before the misses below. A lookup through a map's
  // operator[] would insert the missing key and raise the sum.
  const size_t sizes = p.buffLayers.size() + p.buffTypes.size() + p.realCPCost.size() + p.skillCDs.size() +
                       p.buffIgniteIntervalLeftCounts.size() + p.buffIgniteLayerCounts.size();
  EXPECT_EQ(p.getBuffType(1), 0);
  EXPECT_EQ(p.getRealCPCost(1), 0);
  EXPECT_EQ(p.getBuffIgniteIntervalLeftCount(1, 2), 0);
  EXPECT_EQ(p.getBuffIgniteLayerCount(1, 2), 0);
  EXPECT_EQ(p.getSkillCD(77), 0);
  EXPECT_EQ(p.buffLayers.size() + p.buffTypes.size() + p.realCPCost.size() + p.skillCDs.size() +
                p.buffIgniteIntervalLeftCounts.size() + p.buffIgniteLayerCounts.size(),
            sizes);
  p.setSkillCD(77, 30);
  EXPECT_EQ(p.getSkillCD(77), 30);
}

TEST(PropertyTest, CopiesAreDeepAndCopyCurrentIsNarrow) {
  Property src;
  fillAll(src, 10, 1);
  src.setCurHp(90);
  src.setCurShield(40);
  src.setPos(123);
  src.soul = 8;
  src.skillCDs[1] = 500;
  src.buffLayers[BuffLayerIndex(1, 2)] = 3;

  Property copy(src);
  Property assigned;
  // An entry the source lacks: it must be gone after the assignment, which replaces the table and
  // does not merge into it.
  assigned.skillCDs[99] = 1;
  assigned = src;
  for (Property* p : {&copy, &assigned}) {
    EXPECT_EQ(p->bahp(), src.bahp());
    EXPECT_EQ(encoded(*p), encoded(src));
    EXPECT_EQ(p->curShield(), 40);
    EXPECT_EQ(p->skillCDs, src.skillCDs);
  }
  // Changed after the copies were made; the copy's 500 shows that its table is its own.
  src.skillCDs[1] = 0;
  EXPECT_EQ(copy.skillCDs[1], 500);
  assigned = assigned;  // self-assignment changes nothing
  EXPECT_EQ(assigned.bahp(), 11);
  EXPECT_EQ(assigned.buffLayers.size(), 1u);

  Property* cloned = src.clone();
  EXPECT_EQ(cloned->pos(), 123);
  // clone hands over a new object that the caller has to release.
  Property::release(cloned);
  Property::release(nullptr);

  Property narrow;
  // Takes current values such as hit points and soul, but leaves the shield, the position, the
  // tables and the attributes at what the target had.
  narrow.copyCurrentProperty(src);
  EXPECT_EQ(narrow.curHp(), 90);
  EXPECT_EQ(narrow.soul, 8);
  EXPECT_EQ(narrow.curShield(), 0);
  EXPECT_EQ(narrow.pos(), 0);
  EXPECT_TRUE(narrow.skillCDs.empty());
  EXPECT_EQ(narrow.bahp(), 0);
}

// The copies of a Property (a unit's in each State of the history) read
// one attribute block until one of them writes an attribute: the writer
// takes a block of its own, and the others still read what they read.
TEST(PropertyTest, CopiesShareTheAttributesUntilOneWrites) {
  Property src;
  fillAll(src, 10, 1);
  Property copy(src);
  Property assigned;
  assigned = src;
  EXPECT_TRUE(copy.sharesAttributesWith(src));
  EXPECT_TRUE(assigned.sharesAttributesWith(src));

  copy.set_bahp(copy.bahp());  // the value already there: nothing written
  EXPECT_TRUE(copy.sharesAttributesWith(src));
  copy.set_bahp(-1);
  EXPECT_FALSE(copy.sharesAttributesWith(src));
  EXPECT_EQ(copy.bahp(), -1);
  EXPECT_EQ(src.bahp(), 11);
  EXPECT_EQ(assigned.bahp(), 11);

  // Many attributes at once, into a Property that shares its block.
  PropAdd(assigned, src, assigned);
  // The output starts out sharing its block with both inputs. It must part from src before the sum
  // 11 + 11 is stored, or src would read 22 as well.
  EXPECT_EQ(assigned.bahp(), 22);
  EXPECT_EQ(src.bahp(), 11);
  Property cleared(src);
  cleared.clearAttributes();
  EXPECT_EQ(cleared.bahp(), 0);
  Property taken(copy);
  // taken first shares with copy, then moves to the block of src. The old block is left rather
  // than overwritten, so copy still reads -1 below.
  taken.setAttributes(src);
  EXPECT_TRUE(taken.sharesAttributesWith(src));
  EXPECT_EQ(encoded(taken), encoded(src));
  EXPECT_EQ(copy.bahp(), -1);

  // One that has never written an attribute reads 0 everywhere and shares
  // with no other.
  const Property blank;
  EXPECT_EQ(blank.hpmax(), 0);
  EXPECT_EQ(encoded(blank), encoded(Property()));
  // Equal contents are not enough: the query asks for a common block, and two blank properties
  // have none to share.
  EXPECT_FALSE(blank.sharesAttributesWith(Property()));
}

TEST(PropertyTest, AssignmentAndSetAttributesTakeEveryAttribute) {
  Property src;
  fillAll(src, 1000, 3);
  src.setCurHp(77);
  src.skillCDs[4] = 40;

  // Over a block holding other values everywhere: each attribute is written.
  Property assigned;
  fillAll(assigned, -5, -7);
  assigned.buffTypes[1] = 1;
  assigned = src;
  EXPECT_EQ(encoded(assigned), encoded(src));
  EXPECT_EQ(fields::digestOf(assigned), fields::digestOf(src));

  // A description's block with fields this schema does not know: the known
  // attributes arrive, the unknown ones stay behind, the values beside the
  // attributes are untouched.
  battle2::CommProp desc;
  fillAll(desc, 20, 11);
  unknown(desc).AddVarint(5000, 3);
  Property unit;
  unit.setCurHp(55);
  unit.skillCDs[9] = 90;
  unit.setAttributes(desc);
  EXPECT_FALSE(unit.hasUnknownAttributes());
  // The expected bytes come from a copy with the unknown set cleared, because protobuf writes
  // unknown fields out again and field 5000 would make the strings differ.
  battle2::CommProp known(desc);
  unknown(known).Clear();
  EXPECT_EQ(encoded(unit), known.SerializeAsString());
  EXPECT_EQ(unit.curHp(), 55);
  EXPECT_EQ(unit.skillCDs.at(9), 90);

  // Over a block that held other attributes: the copy is exact.
  Property stale;
  fillAll(stale, -3, 5);
  stale = unit;
  EXPECT_FALSE(stale.hasUnknownAttributes());
  EXPECT_EQ(fields::digestOf(stale), fields::digestOf(unit));
}

// Stands in for the rules' derivation: a lower maximum and the clamp.
void deriveLowerMax(Property* p) {
  p->set_hpmax(800);
  // Lowers 1000 to 800, which makes the order inside calculate visible: hp shows whether it was
  // taken before or after this clamp.
  if (p->curHp() > p->hpmax()) p->setCurHp(p->hpmax());
}

TEST(PropertyTest, CalculateSnapshotsBeforeTheDerivationClamps) {
  LogCapture log("property_calculate");
  // The derivation hook outlives this test, so the previous one is put back at the end. The checks
  // in between are EXPECTs; a failing ASSERT would return early and leave the test's function
  // installed.
  const PropertyDerivation saved = propertyDerivation();
  setPropertyDerivation(&deriveLowerMax);
  Property p;
  p.setEntityId(31);
  p.setCurHp(1000);
  p.setCurMp(5);
  p.setCurRage(6);
  p.setCurEnergy(7);
  p.setCurComboPoint(8);
  p.calculate();
  EXPECT_EQ(p.curHp(), 800);
  EXPECT_EQ(p.hpmax(), 800);
  // The five current values go into hp, mp, rp, ep and cp before the derivation runs, so hp holds
  // 1000 although curHp has already dropped to 800.
  EXPECT_EQ(p.hp(), 1000);
  EXPECT_EQ(p.mp(), 5);
  EXPECT_EQ(p.rp(), 6);
  EXPECT_EQ(p.ep(), 7);
  EXPECT_EQ(p.cp(), 8);
  EXPECT_EQ(log.count("[Debug] 0 Unit(31) Property::calculate curHp=800 hpMax=800 hp=1000"), 1);
  setPropertyDerivation(saved);
}

// Gives each test a fresh Lua state with the class registered, so globals set by one test's chunks
// cannot reach another.
class PropertyLuaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
    Property::regist2lua(L);
  }
  void TearDown() override { lua_close(L); }

  // Runs chunk with the Property as the global p; returns the error text
  // (empty on success).
  std::string run(Property* p, const std::string& chunk) {
    luabind::push(L, p);
    lua_setglobal(L, "p");
    if (luaL_dostring(L, chunk.c_str()) != 0) {
      // Copied before the pop, since Lua guarantees the text only while its value is on the stack.
      std::string e = lua_tostring(L, -1);
      lua_pop(L, 1);
      return e;
    }
    return "";
  }
  double number(const char* global) {
    lua_getglobal(L, global);
    // Anything that is not a number reads as 0, unset globals and booleans included. This is why
    // the chunks turn booleans into 1 or 0 themselves.
    const double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
  }

  lua_State* L = nullptr;
};

TEST_F(PropertyLuaTest, CurrentValueGettersReplaceTheAttributeGetters) {
  Property p;
  p.setCurHp(77);
  p.set_hp(11);
  p.setCurShield(33);
  p.set_shield(3);
  // In Lua hp() and shield() read the current values, while set_hp and set_shield write the
  // attributes. So c is still 77 after set_hp(5), and the 5 shows only in the C++ getter.
  ASSERT_EQ(run(&p, "a = p:hp(); b = p:shield(); p:set_hp(5); p:set_shield(6); c = p:hp()"), "");
  EXPECT_EQ(number("a"), 77);
  EXPECT_EQ(number("b"), 33);
  EXPECT_EQ(number("c"), 77);
  EXPECT_EQ(p.hp(), 5);
  EXPECT_EQ(p.shield(), 6);
  EXPECT_EQ(p.curHp(), 77);

  ASSERT_EQ(run(&p, "p:setCurHp(5); p:setCurMp(6); p:setCurRage(7); p:setCurEnergy(8); p:setCurComboPoint(9)"), "");
  EXPECT_EQ(p.curHp(), 5);
  EXPECT_EQ(p.hp(), 5);
  EXPECT_EQ(p.curMp(), 6);
  EXPECT_EQ(p.curRage(), 7);
  EXPECT_EQ(p.curEnergy(), 8);
  EXPECT_EQ(p.curComboPoint(), 9);
}

TEST_F(PropertyLuaTest, EveryOtherAttributeReadsAndWritesThroughItsName) {
  // For these six names only the getter check is skipped, since their Lua getters give current
  // values. Their setters are still tested with the rest.
  const std::set<std::string> replaced = {"hp", "mp", "rp", "ep", "cp", "shield"};
  Property p;
  // Gives every attribute its own value from 1000 upwards, so a getter bound to the wrong name is
  // noticed and the -42 below can only come from a setter.
  fillAll(p, 1000, 1);
  for (const ListedField& f : listedFields()) {
    const std::string name = f.name;
    if (replaced.count(name) == 0) {
      ASSERT_EQ(run(&p, "v = p:" + name + "()"), "") << name;
      EXPECT_EQ(number("v"), field(p, name)) << name;
    }
    ASSERT_EQ(run(&p, "p:set_" + name + "(-42)"), "") << name;
    EXPECT_EQ(field(p, name), -42) << name;
  }
}

TEST_F(PropertyLuaTest, MethodsAndTables) {
  Property p;
  p.setEntityId(12);
  p.masterType = 3;
  p.monster = true;
  // Face 0 must arrive as direction -1 and initial face 1 as 1, so the two getters cannot be mixed
  // up unnoticed.
  p.face_ = 0;
  p.initFace_ = 1;
  p.setPos(640);
  p.soul = 4;
  p.skillCDs = {{2, 1}, {3, 0}, {5, 100}};
  p.buffIdToType = {{9, BuffType_Negative}, {4, BuffType_Positive}};
  p.buffLayers[BuffLayerIndex(7, 300)] = 2;
  p.realCPCost[55] = 3;
  ASSERT_EQ(run(&p, R"(
    id = p:getEntityId(); mt = p:getMasterType(); pos = p:pos(); dir = p:dir(); idir = p:initdir()
    soul = p:soul(); layer = p:getBuffLayer(7, 300); swapped = p:getBuffLayer(300, 7)
    cp = p:getRealCPCost(55)
    mon = p:isMonster() and 1 or 0
    cd = p:getSkillsInCD(); cdn = #cd; cd1 = cd[1]; cd2 = cd[2]
    pos1 = p:getPositiveBuffUids()[1]; neg1 = p:getNegativeBuffUids()[1]
  )"), "");
  EXPECT_EQ(number("id"), 12);
  EXPECT_EQ(number("mt"), 3);
  EXPECT_EQ(number("pos"), 640);
  EXPECT_EQ(number("dir"), -1);
  EXPECT_EQ(number("idir"), 1);
  EXPECT_EQ(number("soul"), 4);
  EXPECT_EQ(number("layer"), 2);
  EXPECT_EQ(number("swapped"), 0);
  EXPECT_EQ(number("cp"), 3);
  EXPECT_EQ(number("mon"), 1);
  // The C++ vector arrives as a Lua table counted from 1: cd[1] is skill 2 and cd[2] is skill 5,
  // with the 0 entry of skill 3 left out.
  EXPECT_EQ(number("cdn"), 2);
  EXPECT_EQ(number("cd1"), 2);
  EXPECT_EQ(number("cd2"), 5);
  EXPECT_EQ(number("pos1"), 4);
  EXPECT_EQ(number("neg1"), 9);
}

TEST_F(PropertyLuaTest, MisuseIsALuaErrorNotACrash) {
  Property p;
  EXPECT_NE(run(&p, "p.hp(nil)"), "");      // no self
  EXPECT_NE(run(&p, "p.hp(42)"), "");       // a number is no Property
  EXPECT_NE(run(&p, "p.foo = 1"), "");      // no fields to assign
  EXPECT_NE(run(&p, "p:nosuchmethod()"), "");
  EXPECT_EQ(run(&p, "p:set_bahp('x')"), "");  // a non-number reads as 0
  EXPECT_EQ(p.bahp(), 0);
  // The class is a global and a second registration keeps it working.
  Property::regist2lua(L);
  p.setCurHp(3);
  ASSERT_EQ(run(&p, "a = p:hp(); same = (p == p) and 1 or 0; isclass = (Property ~= nil) and 1 or 0"), "");
  EXPECT_EQ(number("a"), 3);
  EXPECT_EQ(number("same"), 1);
  EXPECT_EQ(number("isclass"), 1);
}

TEST_F(PropertyLuaTest, BorrowedPropertiesAreNotFreedByTheCollector) {
  Property* p = Property::create();
  p->setCurHp(9);
  // Clearing the global drops the script's last reference, so the full collection below can take
  // the Lua value. The Property behind it stays with the test, which releases it at the end.
  ASSERT_EQ(run(p, "p = nil"), "");
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(p->curHp(), 9);  // ASan reports a use after free if it was freed
  Property::release(p);
}

}  // namespace
}  // namespace zelkbattle
