// The native buff formulas: attribute blocks through Script::DoBuffProperty
// and grants through Script::BuffAdd (no battle script loaded), with the
// draws the grants take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "battle/config/config_skill.h"
#include "battle/framework/property.h"
#include "battle/script/lua_to_cpp.h"
#include "battle/script/script_manager.h"
#include "battle/support/random.h"
#include "battle/world/state.h"

namespace zelkbattle {
namespace {

// Every attribute of p that is not 0, by name.
std::map<std::string, int> written(const Property& p) {
  std::map<std::string, int> out;
  const auto* d = battle2::CommProp::descriptor();
  const battle2::CommProp block = p.attributeMessage();
  for (int i = 0; i < d->field_count(); ++i) {
    const int v = block.GetReflection()->GetInt32(block, d->field(i));
    if (v != 0) out[d->field(i)->name()] = v;
  }
  return out;
}

std::map<std::string, int> apply(const char* name, const std::vector<int>& pars, Property p = Property()) {
  Script::DoBuffProperty(p, name, pars);
  return written(p);
}

TEST(BuffAttributeFormulas, CasesOfTheRules) {
  struct Case {
    const char* name;
    std::vector<int> pars;
    std::map<std::string, int> expected;
  };
  const std::vector<Case> cases = {
      {"buffdo57013011", {10, 20, 30, 40}, {{"iadp", 10}, {"iapp", 10}, {"healp", 10}, {"radp", 20}, {"rapp", 20}}},
      {"buffdoiadpiappirdp3", {1, 2, 3}, {{"iadp", 3}, {"iapp", 3}, {"irdp", 3}}},
      {"buffdo52011021", {1, 2, 3}, {{"radp", 1}, {"rapp", 2}, {"asp", 3}}},
      {"buffdospeeddownpradprapprrdp2", {4, 5}, {{"speeddownp", 4}, {"radp", 5}, {"rapp", 5}, {"rrdp", 5}}},
      {"buffdoad", {7}, {{"atad", 7}}},
      {"buffdoar2", {7, 8}, {{"atar", 8}}},
      {"buffdocc", {9}, {{"atcc", 9}}},
      {"buffdoepfactormpfactorrpfactor", {6}, {{"epfactor", 6}, {"rpfactor", 6}, {"mpfactor", 6}}},
      {"buffdoaspspeeddownp11", {-3}, {{"asp", -3}, {"speeddownp", -3}}},
      {"buffdoshield", {500}, {{"shield", 500}}},
      // Fewer parameters than the row reads: the missing ones read 0.
      {"buffdo52011021", {1}, {{"radp", 1}}},
      {"buffdoleech3", {}, {}},
      {"buffdododgerter", {25000}, {}},  // scales the 0 of a fresh Property
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(apply(c.name, c.pars), c.expected);
  }
}

TEST(BuffAttributeFormulas, ScalingRowsUseWholeMultiplesOfTheValueHeld) {
  Property p;
  p.set_dodgert(300);
  EXPECT_EQ(apply("buffdododgerter", {25000}, p), (std::map<std::string, int>{{"dodgert", 900}}));
  EXPECT_EQ(apply("buffdododgerter", {9999}, p), (std::map<std::string, int>{{"dodgert", 300}}));
  p.set_dodgert(0);
  p.set_skcritrt(-40);
  EXPECT_EQ(apply("buffdoskcritrter", {30000}, p), (std::map<std::string, int>{{"skcritrt", -160}}));
}

TEST(BuffAttributeFormulas, CurrentResourceRows) {
  Property p;
  Script::DoBuffProperty(p, "buffdompeprp123", {5, 6, 7});
  EXPECT_EQ(p.curMp(), 5);
  EXPECT_EQ(p.curEnergy(), 6);
  EXPECT_EQ(p.curRage(), 7);
  Script::DoBuffProperty(p, "buffdompeprp", {10});
  EXPECT_EQ(p.curMp(), 15);
  EXPECT_EQ(p.curEnergy(), 16);
  EXPECT_EQ(p.curRage(), 17);
  Script::DoBuffProperty(p, "buffdompeprpex", {20000});
  EXPECT_EQ(p.curMp(), 45);
  EXPECT_EQ(p.curEnergy(), 48);
  EXPECT_EQ(p.curRage(), 51);
  EXPECT_TRUE(written(p).empty()) << "no attribute written";
}

// Where the name spells its fields ("buffdo" + field names, a final 2 or 3
// for the parameter), the row must write exactly those fields from that
// parameter: a check of the table against its own vocabulary.
TEST(BuffAttributeFormulas, SpelledNamesWriteTheirFields) {
  ScriptManager::Instance();
  ASSERT_EQ(LuaToCppBattle::mBuffDoFuncs.size(), 141u);
  int checked = 0;
  for (const auto& entry : LuaToCppBattle::mBuffDoFuncs) {
    std::string rest = entry.first.substr(std::string("buffdo").size());
    if (rest.empty() || std::isdigit(static_cast<unsigned char>(rest[0]))) continue;  // numbered rows
    // One final digit names the parameter; "11" (buffdoaspspeeddownp11) is p1.
    size_t digits = 0;
    while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[rest.size() - 1 - digits]))) ++digits;
    const int k = digits == 1 ? rest.back() - '0' : 1;
    rest.resize(rest.size() - digits);
    const std::map<std::string, int> w = apply(entry.first.c_str(), {1001, 2002, 3003});
    if (w.empty()) continue;  // the scaling and current-value rows
    bool oneParameter = true;
    for (const auto& f : w) oneParameter = oneParameter && f.second == 1001 * k;
    if (!oneParameter) continue;  // rows mixing parameters
    size_t letters = 0;
    for (const auto& f : w) letters += f.first.size();
    SCOPED_TRACE(entry.first);
    // Rows whose names do not spell their fields: ad, ar and cc stand for
    // atad, atar and atcc, and buffdoskadpapp2 writes skapp, not app.
    static const std::set<std::string> unspelled = {"buffdoad", "buffdoar", "buffdoar2", "buffdocc",
                                                    "buffdoskadpapp2"};
    if (unspelled.count(entry.first) == 0) {
      for (const auto& f : w) EXPECT_NE(rest.find(f.first), std::string::npos) << f.first;
      EXPECT_EQ(letters, rest.size());
    }
    ++checked;
  }
  EXPECT_GT(checked, 80);
}

struct Grants : ::testing::Test {
  void SetUp() override {
    state.random().setSeed(99);
    reference.setSeed(99);
    ScriptManager::Instance()->setGameState(&state);
    caster.setEntityId(3);
    cfg.buffId[0] = 501;
    cfg.buffId[1] = 502;
    cfg.base.buffTime[0] = {4000, true};
    cfg.base.buffTime[1] = {6000, true};
    cfg.base.bPar[0] = {100, true};
    cfg.base.bPar[1] = {200, true};
  }
  void TearDown() override { ScriptManager::Instance()->setGameState(nullptr); }

  std::vector<ScriptBuff> grant(const char* name, Property* other = nullptr) {
    std::vector<ScriptBuff> out;
    Script::BuffAdd(out, &caster, &target, &cfg, 2, name, other);
    EXPECT_EQ(cfg.getLevel(), 2);
    return out;
  }
  void chances(int ch1, int ch2) {
    cfg.base.buffCh[0] = {ch1, true};
    cfg.base.buffCh[1] = {ch2, true};
  }
  // The generator has taken exactly `n` draws since the set-up.
  // (The comparison takes one draw on both sides, so they stay in step.)
  void expectDraws(int n) {
    for (int i = 0; i < n; ++i) reference.rand();
    EXPECT_EQ(state.random().rand(), reference.rand());
  }

  State state{0, nullptr};
  Random reference;
  Property caster, target;
  SkillConfig cfg;
};

TEST_F(Grants, ChanceZeroGrantsNothingAndDrawsNothing) {
  chances(0, 0);
  EXPECT_TRUE(grant("buffadd11").empty());
  EXPECT_TRUE(grant("buffadd12").empty());
  EXPECT_TRUE(grant("buffadd2ch1").empty());
  expectDraws(0);
}

TEST_F(Grants, CertainChancesGrantTheirSlots) {
  chances(10000, 10000);
  const std::vector<ScriptBuff> one = grant("buffadd11");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].buffId, 501);
  EXPECT_EQ(one[0].time, 4000);
  EXPECT_EQ(one[0].pars, std::vector<int32_t>{100});
  EXPECT_EQ(one[0].layers, 1);
  const std::vector<ScriptBuff> two = grant("buffadd12");
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].buffId, 502);
  EXPECT_EQ(two[0].time, 6000);
  EXPECT_EQ(two[0].pars, std::vector<int32_t>{200});
  const std::vector<ScriptBuff> both = grant("buffadd2ch1");
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].buffId, 501);
  EXPECT_EQ(both[1].buffId, 502);
  expectDraws(3);
}

TEST_F(Grants, OneRollDecidesBothSlots) {
  chances(5000, 0);
  for (int i = 0; i < 40; ++i) {
    const bool pass = reference.roll10K(5000);
    EXPECT_EQ(grant("buffadd2ch1").size(), pass ? 2u : 0u);
  }
}

TEST_F(Grants, ConditionsAreTestedBeforeTheRoll) {
  chances(10000, 0);
  cfg.base.sPar[2] = {5000, true};  // spar3
  target.set_hpmax(1000);
  target.setCurHp(600);
  EXPECT_TRUE(grant("buffadd11tgthpp").empty()) << "6000 ten-thousandths is not below 5000";
  EXPECT_TRUE(grant("buffadd11taglay").empty()) << "no other unit";
  Property other;
  EXPECT_TRUE(grant("buffadd11taglay", &other).empty()) << "no layer of buffid2 by the caster";
  cfg.base.sPar[1] = {77, true};  // spar2
  EXPECT_TRUE(grant("buffaddsrclayer11ce").empty()) << "no own layer of spar2";
  expectDraws(0);

  target.setCurHp(400);
  EXPECT_EQ(grant("buffadd11tgthpp").size(), 1u);
  other.buffLayers[BuffLayerIndex(3, 502)] = 1;
  EXPECT_EQ(grant("buffadd11taglay", &other).size(), 1u);
  expectDraws(2);
}

TEST_F(Grants, OwnLayersRaiseTheParameter) {
  chances(10000, 0);
  cfg.base.sPar[1] = {77, true};  // spar2: the caster's own buff
  cfg.base.sPar[2] = {50, true};  // spar3
  caster.buffLayers[BuffLayerIndex(3, 77)] = 3;
  const std::vector<ScriptBuff> out = grant("buffaddsrclayer11ce");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].pars, std::vector<int32_t>{250});
}

}  // namespace
}  // namespace zelkbattle
