// The always-native rules: attribute derivation, the chances and draws of
// the three rolls, the two damage adjustments and the five-element bonus.
// Expected values come from the rules' arithmetic done by hand or in an
// independent double-precision computation.
#include "battle/script/lua_to_cpp.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "battle/config/config_skill.h"
#include "battle/framework/property.h"
#include "battle/script/script_manager.h"
#include "battle/support/random.h"
#include "battle/world/state.h"

namespace zelkbattle {
namespace {

using Fields = std::vector<std::pair<const char*, int>>;

// Writes the fields by name through protobuf reflection, so a case can be a plain list of names
// and values. An unknown name fails the test and ends this call at that field, leaving the later
// ones unset. The gtest ASSERT macros need a void function, and they leave only this function: the
// calling test runs on.
void set(battle2::CommProp& p, const Fields& fields) {
  const auto* d = battle2::CommProp::descriptor();
  for (const auto& f : fields) {
    const auto* field = d->FindFieldByName(f.first);
    ASSERT_NE(field, nullptr) << f.first;
    p.GetReflection()->SetInt32(&p, field, f.second);
  }
}

// The name must be an int32 field of CommProp, as the lookup's result is used directly. The names
// in kDerived and in the cases' expected lists all come through here.
int get(const battle2::CommProp& p, const char* name) {
  const auto* field = battle2::CommProp::descriptor()->FindFieldByName(name);
  return p.GetReflection()->GetInt32(p, field);
}

// A Property's attributes through their message form.
int get(const Property& p, const char* name) { return get(p.attributeMessage(), name); }

// Fills a message block first and hands it to the Property whole, so fields that are not listed
// keep the message's defaults. Nothing is derived here: a test that needs derived values calls
// caclProp itself.
Property with(const Fields& fields) {
  battle2::CommProp block;
  set(block, fields);
  Property p;
  p.setAttributes(block);
  return p;
}

// Every case checks all of these, not just the ones it lists, so an input that leaks into an
// unrelated attribute fails too. A newly derived attribute is covered only once its name is added
// here.
const char* const kDerived[] = {"hpmax", "ar",     "mr",    "ad",    "ap",    "parry", "tenacity", "penetration",
                                "attackspeed", "critrt", "hitrt", "dodgert", "mpmax", "rpmax", "epmax", "mpre",
                                "rpre",  "epre",   "speed", "as",    "cc",    "ccadd"};

TEST(AttributeDerivation, CasesOfTheRules) {
  struct Case {
    const char* what;
    Fields in;
    Fields expected;  // derived attributes not listed must be 0, except hpmax, ad and ap (1)
  };
  // Growth is in hundredths per level above 1: level 0 gives 1000 - 500 / 100 = 995, and level 150
  // gives 1000 + 99 * 1 = 1099. The long case agrees with a chain of base, at and sk steps. For
  // ar: (60 + 30 * 9 / 100) * 1.1 = 68.97, then (68.97 + 20) * 1.05 + 5 = 98.4, stored as 98. The
  // fix fields scale the end result in ten-thousandths: ap is 7 * (1 - 0.005) = 6.965, stored as
  // 6.
  const std::vector<Case> cases = {
      {"all zero at level 1", {{"level", 1}}, {}},
      {"level 0 subtracts the growth", {{"level", 0}, {"bahp", 1000}, {"bahplv", 500}}, {{"hpmax", 995}}},
      {"level 150 counts as 100", {{"level", 150}, {"bahp", 1000}, {"bahplv", 100}}, {{"hpmax", 1099}}},
      {"tenacity is capped at 40000", {{"level", 1}, {"batenacity", 52000}}, {{"tenacity", 40000}}},
      {"bapenetrationlv adds flat to both attacks",
       {{"level", 50}, {"baad", 100}, {"baap", 10}, {"bapenetrationlv", 50}},
       {{"ad", 150}, {"ap", 60}}},
      {"maxima of the resources clamp at 0",
       {{"level", 1}, {"bamp", 10}, {"atmp", -30}, {"barp", 5}, {"baep", 7}, {"atep", 1}},
       {{"rpmax", 5}, {"epmax", 8}}},
      {"a realistic unit at level 10",
       {{"level", 10},     {"bahp", 2400},        {"bahplv", 1200},    {"bahpp", 500},      {"athp", 300},
        {"athpp", 1000},   {"skhp", 50},          {"skhpp", 200},      {"hpfix", -100},     {"baar", 60},
        {"baarlv", 30},    {"baarp", 1000},       {"atar", 20},        {"atarp", 500},      {"skar", 5},
        {"baad", 120},     {"baadlv", 500},       {"baadp", 2000},     {"atad", 40},        {"atadp", 1500},
        {"skad", 10},      {"skadp", 300},        {"attackfix", -50},  {"bapenetrationlv", 7},
        {"bacritrt", 800}, {"bacritrtlv", 100},   {"bacritrtp", 1200}, {"atcritrtp", 900},  {"skcritrt", 30},
        {"skcritrtp", 100}, {"bahitrt", 600},     {"bahitrtlv", 50},   {"bahitrtp", 700},   {"athitrtp", 400},
        {"skhitrt", 20},   {"skhitrtp", 50},      {"badodgert", 200},  {"badodgertlv", 40}, {"badodgertp", 300},
        {"atdodgertp", 600}, {"skdodgert", -10},  {"batenacity", 200}, {"batenacitylv", 10}, {"attenacity", 30},
        {"baspeed", 3},    {"atspeed", 1},        {"speeddownp", 2500}, {"speedupp", 1000}, {"baas", 1000},
        {"asp", 2000},     {"asap", 1500},        {"bacc", 100},       {"atcc", 50},        {"ccp", 1000},
        {"baccadd", 150},  {"iccadd", 25},        {"bamp", 100},       {"atmp", 20},        {"bampre", 7},
        {"atmpre", 3},     {"mprep", 3333}},
       {{"hpmax", 3308}, {"ar", 98},      {"ad", 300},   {"ap", 6},     {"critrt", 3003}, {"hitrt", 1139},
        {"dodgert", 872}, {"tenacity", 230}, {"speed", 3}, {"as", 1020},  {"cc", 165},      {"ccadd", 175},
        {"mpmax", 120},  {"mpre", 13}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Property p = with(c.in);
    LuaToCpp::caclProp(&p);
    for (const char* name : kDerived) {
      // These three have a floor of 1, so they read 1 even when every input is 0. The std::string
      // makes this compare text; two const char pointers would compare addresses.
      int expected = (std::string(name) == "hpmax" || std::string(name) == "ad" || std::string(name) == "ap") ? 1 : 0;
      for (const auto& e : c.expected) {
        if (name == std::string(e.first)) expected = e.second;
      }
      EXPECT_EQ(get(p, name), expected) << name;
    }
  }
}

// bahpp counts in ten-thousandths, so -4 gives the factor 1 - 0.0004. The fraction of the maximum
// matters here: 1000 lies above 999.6 and is cut, while 999 lies below it and stays.
TEST(AttributeDerivation, CurrentValuesAreCutToTheMaximaBeforeTruncation) {
  // hpmax = 1000 * 0.9996 = 999.6, stored as 999.
  Property p = with({{"level", 1}, {"bahp", 1000}, {"bahpp", -4}, {"bamp", 50}, {"cpmax", 3}});
  p.setCurHp(1000);
  p.setCurMp(80);
  p.setCurRage(2);
  p.setCurComboPoint(5);
  LuaToCpp::caclProp(&p);
  EXPECT_EQ(p.hpmax(), 999);
  EXPECT_EQ(p.curHp(), 999);
  EXPECT_EQ(p.curMp(), 50);
  EXPECT_EQ(p.curRage(), 0);         // rpmax 0
  EXPECT_EQ(p.curComboPoint(), 3);  // cpmax itself is not derived
  EXPECT_EQ(p.cpmax(), 3);

  Property q = with({{"level", 1}, {"bahp", 1000}, {"bahpp", -4}});
  q.setCurHp(999);  // not above 999.6
  q.setCurMp(-5);   // never raised
  LuaToCpp::caclProp(&q);
  EXPECT_EQ(q.curHp(), 999);
  // mpmax is 0 here, so a current value below 0 passes the upper limit untouched; the derivation
  // has no lower limit for it.
  EXPECT_EQ(q.curMp(), -5);

  // An all-zero Property: 5 hit points drop to the derived 1.
  Property z = with({{"level", 1}});
  z.setCurHp(5);
  Script::RunCaclProp(&z);
  EXPECT_EQ(z.curHp(), 1);
}

// Chances are in ten-thousandths and truncated to int. The float nearest 0.9 lies just below it,
// so widening to double gives about 8999.9998, which truncates to 8999. Computing the factor in
// double throughout would change the result.
TEST(RollChances, CasesOfTheRules) {
  // The hit factor is 0.9 in single precision widened: 8999, not 9000.
  EXPECT_EQ(LuaToCpp::hitChance(Property(), Property()), 8999);
  EXPECT_EQ(LuaToCpp::hitChance(Property(), with({{"dodgert", -500}})), 8999) << "negative dodge counts 0";
  EXPECT_EQ(LuaToCpp::hitChance(Property(), with({{"level", 80}})), 8999) << "levels above 70 count 70";
  // The hit chance may exceed 10000; it is not cut to the certain value.
  EXPECT_EQ(LuaToCpp::hitChance(with({{"hitp", 500}, {"hitrt", 1139}}),
                                with({{"level", 10}, {"dodgert", 872}, {"dop", 300}})),
            10036);
  EXPECT_EQ(LuaToCpp::blockChance(with({{"parry", 3000}})), 10000);
  EXPECT_EQ(LuaToCpp::blockChance(with({{"parry", 300}})), 1000);
  EXPECT_EQ(LuaToCpp::criticalChance(with({{"critrt", 20700}}), Property()), 10000);
  // The result fits a tenacity that counts at most 6000: 10000 * (1 - 0.6) = 4000. Uncapped, 8000
  // would leave 2000.
  EXPECT_EQ(LuaToCpp::criticalChance(with({{"critrt", 20700}}), with({{"tenacity", 8000}})), 4000);
  // 3003 / 20700 is 14.507 percent, and tenacity 230 takes 2.3 percent of that: 1450.7 * 0.977 =
  // 1417.3.
  EXPECT_EQ(LuaToCpp::criticalChance(with({{"critrt", 3003}}), with({{"tenacity", 230}})), 1417);
}

// Two generators with the same seed run side by side. Each draw the rolls should make is repeated
// on the reference, so one draw too many or too few shifts the sequence and shows in the final
// comparison.
TEST(Rolls, DrawOnceFromTheGameStateUnlessTheChanceIsNone) {
  State s(0, nullptr);
  s.random().setSeed(77);
  ScriptManager::Instance()->setGameState(&s);
  SkillConfig cfg;
  Random reference;
  reference.setSeed(77);

  Property attacker;
  Property blocker = with({{"parry", 3000}});
  EXPECT_TRUE(Script::RunRollBlock(&attacker, &blocker, &cfg, 4));
  // The roll stores the level it was given in the config, and does so even when it draws nothing,
  // as the 6 further down shows.
  EXPECT_EQ(cfg.getLevel(), 4);
  // The block chance here is 10000, which passes whatever is drawn, yet it still uses up one
  // number.
  reference.rand();
  // A chance of 0 draws nothing.
  EXPECT_FALSE(Script::RunRollBlock(&attacker, &attacker, &cfg, 5));
  EXPECT_FALSE(Script::RunRollCritical(&attacker, &attacker, &cfg, 6));
  EXPECT_EQ(cfg.getLevel(), 6);
  // The hit roll at 8999 draws once and passes exactly when the draw does.
  const bool expected = reference.roll10K(8999);
  EXPECT_EQ(Script::RunRollHit(&attacker, &attacker, &cfg, 1), expected);
  EXPECT_EQ(s.random().rand(), reference.rand());

  // Without a game state no roll passes.
  ScriptManager::Instance()->setGameState(nullptr);
  // The same blocker passed for certain above, so only the absent game state can make this fail.
  EXPECT_FALSE(Script::RunRollBlock(&attacker, &blocker, &cfg, 1));
}

// Percentages are ten-thousandths and separate bonuses multiply: iadp 1000 with coreiadp 500 gives
// 1000 * 1.1 * 1.05 = 1155, not 1150. The critical bonus from critrt is capped at 10000: 15000
// would give 150^3 / 155 = 21774, so the factor stops at 2 + 1 = 3. With critrt 3000 it is 2 +
// 0.0771, hence 2077. The increase and reduction rates scale the doubled damage: 2 * (1 + 0.3 -
// 0.1) = 2.4.
TEST(DamageAdjustment, IncreaseCasesOfTheRules) {
  Property none;
  struct Case {
    const char* what;
    Fields attacker, target;
    // Healing is passed as negative damage. The school is a plain int so that cases can also use
    // values outside the handled range.
    int damage, school;
    bool critical;
    int expected;
  };
  const std::vector<Case> cases = {
      {"a critical hit without critrt doubles", {}, {}, 1000, DamageSchool_Physical, true, 2000},
      {"critrt 15000 caps the bonus: triple", {{"critrt", 15000}}, {}, 1000, DamageSchool_Physical, true, 3000},
      {"critrt 3000: 30^3 / 35 = 771.4", {{"critrt", 3000}}, {}, 1000, DamageSchool_Physical, true, 2077},
      {"not critical: critrt ignored", {{"critrt", 15000}}, {}, 1000, DamageSchool_Physical, false, 1000},
      {"critical increase less reduction",
       {{"critrtincrease", 3000}},
       {{"critrtreduce", 1000}},
       1000,
       DamageSchool_Physical,
       true,
       2400},
      {"physical: iadp and coreiadp", {{"iadp", 1000}, {"coreiadp", 500}}, {}, 1000, DamageSchool_Physical, false,
       1155},
      {"magic: iapp, not iadp", {{"iadp", 1000}, {"iapp", 2000}}, {}, 1000, DamageSchool_Magic, false, 1200},
      {"true: irdp", {{"irdp", -2500}}, {}, 1000, DamageSchool_True, false, 750},
      {"type bonus by the target's master type", {{"magic1", 1000}}, {}, 1000, DamageSchool_Physical, false, 1100},
      {"heal ignores the critical flag; ratio R from hitrt, v and E",
       {{"ad", 1000}, {"hitrt", 600}, {"healp", 1000}, {"penetration", 8000}},
       {},
       -1000,
       DamageSchool_Heal,
       true,
       -3776},
      {"true heal: no factor", {{"iadp", 5000}, {"healp", 5000}}, {}, -700, DamageSchool_TrueHeal, true, -700},
      {"schools outside 2..6 pass", {{"iadp", 5000}}, {}, 1000, 1, true, 1000},
      {"school 7 passes", {{"iadp", 5000}}, {}, 1000, 7, true, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Property a = with(c.attacker);
    Property t = with(c.target);
    // Type 3 selects magic1 among the attacker's type bonuses; the case that sets magic1 depends
    // on it.
    t.setMasterType(3);
    EXPECT_EQ(LuaToCpp::increaseDamage(&a, &t, c.damage, c.school, c.critical), c.expected);
  }
}

// The type resistance divides instead of subtracting: 1000 * 0.8 / (1 + 1) = 400. Flat reductions
// come last, after the percentages and the block. For armour that is 842.1 * 0.9 - 50 = 707.9, and
// for magic 1000 * 0.5 * 0.5 - 100 = 150; taking the 100 off before halving would give 200.
TEST(DamageAdjustment, DecreaseCasesOfTheRules) {
  struct Case {
    const char* what;
    Fields attacker, target;
    int damage, school;
    bool blocked;
    int expected;
  };
  const std::vector<Case> cases = {
      {"blocked true damage halves", {}, {}, 1000, DamageSchool_True, true, 500},
      {"true: rrdp and the type resistance", {}, {{"rrdp", 2000}, {"weapon0", 10000}}, 1000, DamageSchool_True,
       false, 400},
      // a = 300; factor = 1 - (3e6 / (500 + 140 * 10)) / 10000 = 0.8421...
      {"physical armour against level 10",
       {{"level", 10}},
       {{"ar", 300}, {"radp", 1000}, {"rad", 50}},
       1000,
       DamageSchool_Physical,
       false,
       707},
      {"penetration 8000 counts 6000", {{"level", 10}, {"penetration", 8000}}, {{"ar", 300}}, 1000,
       DamageSchool_Physical, false, 930},
      {"magic uses mr, rapp, rap", {}, {{"ar", 5000}, {"mr", 0}, {"rapp", 5000}, {"rap", 100}}, 1000,
       DamageSchool_Magic, true, 150},
      {"heal ignores the block, healedp reduces", {}, {{"healedp", 2500}}, -1000, DamageSchool_Heal, true, -750},
      {"healedp above 10000 counts 0 left", {}, {{"healedp", 15000}}, -1000, DamageSchool_TrueHeal, false, 0},
      {"other schools pass", {}, {{"ar", 5000}}, 1000, 1, true, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Property a = with(c.attacker);
    // The decrease looks at the attacker's type, where the increase looks at the target's. Type 1
    // selects weapon0 among the target's resistances.
    a.setMasterType(1);
    Property t = with(c.target);
    EXPECT_EQ(LuaToCpp::decreaseDamage(&a, &t, c.damage, c.school, c.blocked), c.expected);
  }
}

// The divisor is 1 + (-10000 / 10000) = 0. Converting an infinity, a NaN or any out-of-range
// double to int is undefined in C++, so toInt has to settle these values before the cast.
TEST(DamageAdjustment, DegenerateDivisorsGiveLimitsNotUndefinedCasts) {
  // A resistance of -10000 makes the type factor infinite: the result is
  // clamped, and 0 damage (NaN) reads 0.
  Property a;
  a.setMasterType(1);
  Property t = with({{"weapon0", -10000}});
  EXPECT_EQ(LuaToCpp::decreaseDamage(&a, &t, 1000, DamageSchool_True, false), 2147483647);
  // 0 times infinity is NaN, which no range comparison catches, so it needs its own answer.
  EXPECT_EQ(LuaToCpp::decreaseDamage(&a, &t, 0, DamageSchool_True, false), 0);
  EXPECT_EQ(LuaToCpp::toInt(1e300), 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int, so a negated literal would
  // have a wider type.
  EXPECT_EQ(LuaToCpp::toInt(-1e300), -2147483647 - 1);
  EXPECT_EQ(LuaToCpp::toInt(-12.9), -12);
}

// The elements are sorted ascending by the attacker's values, and the divisor belongs to the
// place, not to the element. Fire at 5000 comes fifth, so factor5 = 2 halves its 0.5 to 0.25 and
// gives 1250, while factor1 = 7 falls to an element at 0 and changes nothing. Water counts 3000 -
// 1000 = 2000, or 0.2; wood would be -3000 and counts 0, so the sum is 1200.
TEST(FiveElements, SortedByTheAttackersValuesWithTheirOwnDivisors) {
  struct Case {
    const char* what;
    Fields attacker, target;
    int school, expected;
  };
  const std::vector<Case> cases = {
      {"all zero", {}, {}, DamageSchool_Physical, 1000},
      {"fire 5000 sorts last; factors 0 count 1", {{"fire1", 5000}}, {}, DamageSchool_Magic, 1500},
      {"the last place divides by factor5", {{"fire1", 5000}, {"factor5", 2}, {"factor1", 7}}, {},
       DamageSchool_True, 1250},
      {"the target's value is taken off, never below 0",
       {{"water1", 3000}, {"wood1", 1000}},
       {{"water0", 1000}, {"wood0", 4000}},
       DamageSchool_Physical,
       1200},
      {"heal passes", {{"fire1", 5000}}, {}, DamageSchool_Heal, 1000},
      {"true heal passes", {{"fire1", 5000}}, {}, DamageSchool_TrueHeal, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Property a = with(c.attacker);
    Property t = with(c.target);
    EXPECT_EQ(Script::RunFiveElementsDamage(&a, &t, 1000, c.school), c.expected);
  }
  // Equal attacker values keep their order: the first (water) takes factor1.
  Property a = with({{"water1", 2000}, {"fire1", 2000}, {"factor4", 2}, {"factor5", 4}});
  Property t;
  // water is 4th (factor4 = 2), fire 5th (factor5 = 4): 1 + 0.1 + 0.05.
  EXPECT_EQ(LuaToCpp::fiveElementsDamage(&a, &t, 1000, DamageSchool_Physical), 1150);
}

}  // namespace
}  // namespace zelkbattle
