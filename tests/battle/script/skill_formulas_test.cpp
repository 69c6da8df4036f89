// The native skill formulas, through Script::RunSkill (no battle script
// loaded, so every name resolves to its native formula): one table of cases
// from the rules' arithmetic, each with the number of draws it takes from
// the game state's generator.
#include "battle/script/lua_to_cpp.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "battle/config/config_skill.h"
#include "battle/framework/property.h"
#include "battle/script/script_manager.h"
#include "battle/support/random.h"
#include "battle/world/state.h"
#include "tests/battle/log_capture.h"

namespace zelkbattle {
namespace {

// The formulas look up buff layers by caster as well as by buff, so the attacker needs a definite
// id. The layer cases build their keys from it, and one case uses the next id up to stand for a
// different caster.
constexpr int kAttackerId = 7;
constexpr int kBuff = 55;   // spar2
constexpr int kBuff3 = 66;  // spar3
constexpr int kSeed = 1234;

// The smallest attacker, target and config that give a non-zero result. Attributes a case leaves
// alone keep their defaults, so a formula that reads the wrong attribute or the wrong side gives a
// different total. Changing a value set here shifts the expected numbers in nearly all the tables
// below.
struct Fixture {
  Property A, T;
  SkillConfig cfg;
  Fixture() {
    A.setEntityId(kAttackerId);
    A.set_ad(1000);
    A.set_ap(2000);
    A.set_extradamage(5);
    cfg.id = 901;
    cfg.base.damage = {100, true};
    par(1, 15000);
  }
  // k counts from 1, as in the names spar1, spar2 and spar3, while the array counts from 0.
  void par(int k, int v) { cfg.base.sPar[k - 1] = {v, true}; }
  // The layers are recorded on p but keyed by the attacker's id, so they count as cast by the
  // attacker whether p is the attacker or the target.
  void layersOn(Property& p, int buffId, int n) { p.buffLayers[BuffLayerIndex(kAttackerId, buffId)] = n; }
};

using Setup = std::function<void(Fixture&)>;

// Rows are filled by position, so a new field belongs at the end, with a default. When addsRange
// is true the runner makes one ranged roll and ignores draws; otherwise draws is the number of
// plain rolls the formula must consume, 0 by default. The last two fields are passed to RunSkill
// as its damage and formulaPar arguments.
struct Case {
  const char* name;
  const char* what;
  Setup setup;
  int expected;
  int draws = 0;
  bool addsRange = false;  // the expected value adds the rolled range R of dlimit..dcap
  int damage = 0, formulaPar = 0;
};

// Each case gets a new Fixture and State, so nothing leaks from one row to the next. A second
// generator with the same seed predicts the roll and then shows whether the formula took the right
// number of draws.
void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // All rows share the same EXPECT lines, so without this trace a failure would not say which
    // formula or situation it came from.
    SCOPED_TRACE(std::string(c.name) + ": " + c.what);
    Fixture f;
    if (c.setup) c.setup(f);
    f.cfg.scriptName = c.name;
    State s(0, nullptr);
    s.random().setSeed(kSeed);
    Random reference;
    reference.setSeed(kSeed);
    ScriptManager::Instance()->setGameState(&s);
    int expected = c.expected;
    if (c.addsRange) {
      // The reference rolls between the same bounds as the formula, so it yields the same R and
      // also advances by the draw the formula should take.
      expected += reference.rand(f.A.dlimit(), f.A.dcap());
    } else {
      for (int i = 0; i < c.draws; ++i) reference.rand();
    }
    EXPECT_EQ(Script::RunSkill(&f.A, &f.T, &f.cfg, 3, c.damage, c.formulaPar, 0, 0), expected);
    // The level passed to RunSkill must end up stored in the config.
    EXPECT_EQ(f.cfg.getLevel(), 3);
    // If both generators have advanced equally, their next values agree. One draw too many or too
    // few in a formula would shift every later roll in a battle, even when the damage itself is
    // right.
    EXPECT_EQ(s.random().rand(), reference.rand()) << "draws taken";
    // The manager holds a pointer to the local State, so it has to be cleared before s is
    // destroyed. The EXPECT checks don't return on failure, so this line is still reached; an
    // ASSERT in their place could leave the pointer dangling.
    ScriptManager::Instance()->setGameState(nullptr);
  }
}

// Dc 100, Ea 5, attacker ad 1000, ap 2000, spar1 15000 unless a case says
// otherwise.
TEST(SkillFormulas, TheSkeletonOnOneAttribute) {
  // q(x, p) is x * p / 10000 in integers, so spar1 15000 means one and a half times: 1000 gives
  // 1500, and with Dc 100 and Ea 5 the total is 1605. In the level case, 1000000 x 15000 is
  // 15000000000, which wraps to 2115098112 before the 105 is added.
  runCases({
      {"skilldaad1", "Dc + Ea + q(ad, spar1)", nullptr, 1605},
      {"skilldaap1", "ap", nullptr, 3105},
      {"skillreturninjury", "attacker ar", [](Fixture& f) { f.A.set_ar(400); }, 705},
      {"skill48003692", "attacker hpmax", [](Fixture& f) { f.A.set_hpmax(10000); }, 15105},
      {"skill48004591", "target hpmax", [](Fixture& f) { f.T.set_hpmax(20000); }, 30105},
      {"skillthpm1", "target hpmax", [](Fixture& f) { f.T.set_hpmax(20000); }, 30105},
      {"skillthp2", "attacker's missing hp",
       [](Fixture& f) {
         f.A.set_hpmax(10000);
         f.A.setCurHp(4000);
       },
       9105},
      {"skilldatap1", "target ap", [](Fixture& f) { f.T.set_ap(600); }, 1005},
      {"skilldatadap", "target ad + ap, target's extra damage",
       [](Fixture& f) {
         // Ea comes from the target here: q(100 + 300, 15000) = 600, plus Dc 100 and the target's
         // 7, gives 707. The attacker's 5 must not appear.
         f.T.set_extradamage(7);
         f.T.set_ad(100);
         f.T.set_ap(300);
       },
       707},
      {"skilldalast", "formulaPar", nullptr, 3105, 0, false, 0, 2000},
      {"skilldalv1", "level x spar1", [](Fixture& f) { f.A.set_level(10); }, 150105},
      {"skilldalv1", "the product wraps in 32 bits", [](Fixture& f) { f.A.set_level(1000000); }, 2115098217},
      {"skilldaad1", "the sum wraps in 32 bits", [](Fixture& f) { f.cfg.base.damage = {INT_MAX, true}; },
       -2147482144},
      {"skilldaad1", "q truncates toward zero: q(-1000, 15000) = -1500", [](Fixture& f) { f.A.set_ad(-1000); },
       -1395},
      {"skilldaad1", "q(1, 9999) = 0",
       [](Fixture& f) {
         f.A.set_ad(1);
         f.par(1, 9999);
       },
       105},
  });
}

TEST(SkillFormulas, SharesWithoutTheFlatAmount) {
  // Dc stays at 100 in the fixture, so a formula that added it by mistake would be 100 too high.
  // For example q(3000, 15000) = 4500, plus Ea 5, is 4505.
  runCases({
      {"skillthp1", "target curHp", [](Fixture& f) { f.T.setCurHp(3000); }, 4505},
      {"skill42012391", "target curHp", [](Fixture& f) { f.T.setCurHp(3000); }, 4505},
      {"skillredam", "the damage argument", nullptr, 1205, 0, false, 800},
      {"skillatad1double", "Ea + damage argument", nullptr, 805, 0, false, 800},
      {"skilldabouncecausingdeath", "no Ea", [](Fixture& f) { f.A.setDamageCausingDeath(1000); }, 1500},
  });
}

TEST(SkillFormulas, LayersMultiply) {
  // Layers multiply the share and Dc together, while Ea is added once: 3 x (1500 + 100) + 5 =
  // 4805. With no layers the product is 0 and only Ea is left.
  runCases({
      {"skilldaadlay", "no layers: Ea alone", [](Fixture& f) { f.par(2, kBuff); }, 5},
      {"skilldaadlay", "3 layers",
       [](Fixture& f) {
         f.par(2, kBuff);
         f.layersOn(f.T, kBuff, 3);
       },
       4805},
      {"skilldaadlay", "another caster's layers do not count",
       [](Fixture& f) {
         f.par(2, kBuff);
         f.T.buffLayers[BuffLayerIndex(kAttackerId + 1, kBuff)] = 3;
       },
       5},
      {"skilldaaplay", "3 layers",
       [](Fixture& f) {
         f.par(2, kBuff);
         f.layersOn(f.T, kBuff, 3);
       },
       9305},
      {"skillthpmlay", "2 layers of target hpmax",
       [](Fixture& f) {
         f.par(2, kBuff);
         f.T.set_hpmax(20000);
         f.layersOn(f.T, kBuff, 2);
       },
       60205},
      {"skilladlay_with_buff_ignite", "ignite: intervals x ignite layers",
       [](Fixture& f) {
         // Three layers are present as well, but the ignite counts take precedence: 2 x 4 = 8, and
         // 8 x 1600 + 5 = 12805. The plain layers are used only when there is no ignite.
         f.par(2, kBuff);
         f.layersOn(f.T, kBuff, 3);
         f.T.buffIgniteIntervalLeftCounts[BuffLayerIndex(kAttackerId, kBuff)] = 2;
         f.T.buffIgniteLayerCounts[BuffLayerIndex(kAttackerId, kBuff)] = 4;
       },
       12805},
      {"skilladlay_with_buff_ignite", "no ignite: the layers",
       [](Fixture& f) {
         f.par(2, kBuff);
         f.layersOn(f.T, kBuff, 3);
       },
       4805},
      {"skilladlay_with_buff_ignite", "neither: Ea alone", [](Fixture& f) { f.par(2, kBuff); }, 5},
      {"skillaplay_with_buff_ignite", "ignite on ap",
       [](Fixture& f) {
         f.par(2, kBuff);
         f.T.buffIgniteIntervalLeftCounts[BuffLayerIndex(kAttackerId, kBuff)] = 2;
         f.T.buffIgniteLayerCounts[BuffLayerIndex(kAttackerId, kBuff)] = 4;
       },
       24805},
      {"skill42020791", "no layers count one",
       [](Fixture& f) {
         // Unlike the formulas above, a missing buff counts as one layer here, and Dc is left out:
         // 1 x 30000 + 5.
         f.par(2, kBuff);
         f.T.set_hpmax(20000);
       },
       30005},
      {"skill42020791", "3 layers",
       [](Fixture& f) {
         f.par(2, kBuff);
         f.T.set_hpmax(20000);
         f.layersOn(f.T, kBuff, 3);
       },
       90005},
  });
}

TEST(SkillFormulas, LayersAndTagsScaleThePercentage) {
  // Here layers raise the percentage instead of multiplying the result: 2 x 1000 + 15000 = 17000,
  // so ad 1000 gives 1700 and the total is 1805.
  auto own = [](Fixture& f) {
    f.par(2, kBuff);
    f.par(3, 1000);
    f.layersOn(f.A, kBuff, 2);  // the attacker's own layers
  };
  runCases({
      {"skilldaadlayer", "q(ad, 2 x 1000 + 15000)", own, 1805},
      {"skilldaaplayer", "q(ap, 17000)", own, 3505},
      {"skilldatadlayer", "target ad and extra damage, attacker's layers",
       [own](Fixture& f) {
         own(f);
         f.T.set_extradamage(7);
         f.T.set_ad(100);
       },
       277},
      {"skilldaadtag", "a negative buff counts 2",
       [](Fixture& f) {
         f.par(2, kBuff);
         f.par(3, 1000);
         f.T.buffTypes[kBuff] = BuffType_Negative;
       },
       1805},
      {"skilldaadtag", "a positive buff counts 1",
       [](Fixture& f) {
         f.par(2, kBuff);
         f.par(3, 1000);
         f.T.buffTypes[kBuff] = BuffType_Positive;
       },
       1705},
      {"skilldaapfivestar", "own layers x whole spar2 + 1",
       [](Fixture& f) {
         // Whole spar2 is the integer quotient by 10000, so 15000 counts as 1, not 1.5. The factor
         // is 2 x 1 + 1 = 3, and 3 x 3000 + 105 = 9105.
         f.par(2, 15000);
         f.par(3, kBuff3);
         f.layersOn(f.A, kBuff3, 2);
       },
       9105},
      {"skill42050691", "target layers x whole spar2 + 1",
       [](Fixture& f) {
         f.par(2, 15000);
         f.par(3, kBuff3);
         f.layersOn(f.T, kBuff3, 2);
       },
       9105},
      {"skilldaadfivestar", "layers x whole spar2",
       [](Fixture& f) {
         f.par(2, 15000);
         f.par(3, kBuff3);
         f.layersOn(f.T, kBuff3, 2);
       },
       3105},
      {"skilldaadfivestar", "no layers: Ea + Dc",
       [](Fixture& f) {
         f.par(2, 15000);
         f.par(3, kBuff3);
       },
       105},
      {"skilldaapaddlay", "reads ad; layers x (spar2 x ad) / 10000",
       [](Fixture& f) {
         // Here spar2 is applied to ad before dividing, so its fraction survives: 2 x 1500 = 3000,
         // added to the usual 1605. Taking whole spar2 first would give 2 x 1000 instead.
         f.par(2, 15000);
         f.par(3, kBuff3);
         f.layersOn(f.T, kBuff3, 2);
       },
       4605},
      {"skill42040401", "no layers count one x spar3",
       [](Fixture& f) {
         f.par(2, kBuff);
         f.par(3, 1000);
       },
       2605},
  });
}

TEST(SkillFormulas, ConditionsOnBuffTypes) {
  // Each pair of setups differs only in the buff's type, so the two results show that the type
  // decides the branch and not the mere presence of the buff.
  auto positiveOnTarget = [](Fixture& f) {
    f.par(2, 15000);
    f.par(3, kBuff3);
    f.T.buffTypes[kBuff3] = BuffType_Positive;
  };
  auto negativeOnTarget = [](Fixture& f) {
    f.par(2, 15000);
    f.par(3, kBuff3);
    f.T.buffTypes[kBuff3] = BuffType_Negative;
  };
  runCases({
      {"skill42052001", "no positive buffid3: 0", [](Fixture& f) { f.cfg.buffId[2] = 88; }, 0},
      {"skill42052001", "positive buffid3",
       [](Fixture& f) {
         f.cfg.buffId[2] = 88;
         f.T.buffTypes[88] = BuffType_Positive;
       },
       3105},
      {"skill41040191", "buff 33 positive doubles", [](Fixture& f) { f.T.buffTypes[33] = BuffType_Positive; },
       3205},
      {"skill41040191", "buff 33 negative does not", [](Fixture& f) { f.T.buffTypes[33] = BuffType_Negative; },
       1605},
      {"skill42042801", "positive: Ea + 2 x (q + Dc)", positiveOnTarget, 3205},
      {"skill42042801", "negative: the skeleton", negativeOnTarget, 1605},
      {"skill42042201", "positive: whole spar2 x Q + Q + Ea + Dc", positiveOnTarget, 3105},
      {"skill42042201", "negative: the skeleton", negativeOnTarget, 1605},
      {"skill42020502", "positive, on ap", positiveOnTarget, 6105},
      {"skill48121021", "the buff on the target does not count", positiveOnTarget, 3105},
      {"skill48121021", "the buff on the attacker does",
       [](Fixture& f) {
         f.par(2, 15000);
         f.par(3, kBuff3);
         f.A.buffTypes[kBuff3] = BuffType_Positive;
       },
       6105},
      {"skill42042401", "positive: ((m + 1) x 2) x S + Ea",
       [positiveOnTarget](Fixture& f) {
         // The expected total needs m = 2 at curMp 50: (2 + 1) x 2 x 1600 + 5 = 9605. In the other
         // branch, the same m gives 2 x 1600 + 1600 + 5 = 4805.
         positiveOnTarget(f);
         f.A.setCurMp(50);
       },
       9605},
      {"skill42042401", "otherwise m x S + S + Ea",
       [](Fixture& f) {
         f.par(3, kBuff3);
         f.A.setCurMp(50);
       },
       4805},
      {"skill42022401", "positive: bpar3 x layers, no Dc",
       [](Fixture& f) {
         f.par(2, kBuff);
         f.par(3, kBuff3);
         // The factors multiply: bpar3 3 x 2 layers x q(ap, spar1) 3000 = 18000, plus Ea 5. The
         // layers come from the spar2 buff, while the condition looks at the type of the spar3
         // buff.
         f.cfg.base.bPar[2] = {3, true};
         f.T.buffTypes[kBuff3] = BuffType_Positive;
         f.layersOn(f.T, kBuff, 2);
       },
       18005},
      {"skill42022401", "otherwise one, at least one layer",
       [](Fixture& f) {
         f.par(2, kBuff);
         f.par(3, kBuff3);
       },
       3005},
  });
}

TEST(SkillFormulas, ThresholdsManaPositionAndComboPoints) {
  // The target has a tenth of its hp, 1000 in ten-thousandths, against a threshold of 2000. The
  // comparison is strict, so a case that lowers spar3 to 1000 falls out of the low-hp branch.
  auto lowTarget = [](Fixture& f) {
    f.T.set_hpmax(10000);
    f.T.setCurHp(1000);  // 1000 ten-thousandths
    f.par(2, 15000);
    f.par(3, 2000);
  };
  runCases({
      {"skilladzhansha", "below the threshold: single precision", lowTarget, 2405},
      {"skilladzhansha", "exactly at the threshold: the skeleton",
       [lowTarget](Fixture& f) {
         lowTarget(f);
         f.par(3, 1000);
       },
       1605},
      {"skilladzhansha", "the sum rounds in single precision (ties to even)",
       [lowTarget](Fixture& f) {
         // Two roundings are pinned. 16777117 + 100 is 2^24 + 1, which a float rounds to 16777216;
         // adding Ea gives 16777221, which again lies between two floats and rounds to 16777220.
         // Integer or double arithmetic would give 16777222.
         lowTarget(f);
         f.A.set_ad(16777117);  // v = 2^24 + 1 rounds to 2^24
         f.par(1, 10000);
         f.par(2, 10000);
       },
       16777220},
      {"skillapzhansha", "on ap", lowTarget, 4655},
      {"skill42010701", "below the threshold: (m x u + u) x S + Ea",
       [lowTarget](Fixture& f) {
         // Here u is whole spar2, 2, and m is 1 at curMp 150: (1 x 2 + 2) x 1600 + 5 = 6405.
         lowTarget(f);
         f.par(2, 20000);
         f.A.setCurMp(150);
       },
       6405},
      {"skill42010701", "above: m x S + S + Ea",
       [lowTarget](Fixture& f) {
         lowTarget(f);
         f.par(2, 20000);
         f.par(3, 500);
         f.A.setCurMp(150);
       },
       3205},
      {"skill42010701", "a target hpmax of 0 counts as 0 percent",
       [](Fixture& f) {
         f.par(2, 20000);
         f.par(3, 2000);
         f.A.setCurMp(150);
       },
       6405},
      {"skill42013501", "spar2 9999: Ea alone", [](Fixture& f) { f.par(2, 9999); }, 5},
      {"skill42013501", "spar2 20000, curMp 150: 4 x S + Ea",
       [](Fixture& f) {
         f.par(2, 20000);
         f.A.setCurMp(150);
       },
       6405},
      {"skill42010901", "distance 0", [](Fixture& f) { f.par(2, 100); }, 1605},
      {"skill42010901", "beyond the fall-off the factor turns negative",
       [](Fixture& f) {
         // The factor falls by the distance over spar2 and isn't clamped at 0: 1 - 200 / 100 = -1,
         // so -1 x 1600 + 5 = -1595.
         f.par(2, 100);
         f.T.setPos(200);
       },
       -1595},
      {"skill42020801", "same position: target hpmax x (layers x whole spar2 + whole spar1)",
       [](Fixture& f) {
         // The buff whose layers count is named by bPar[2], not by an spar. With 2 layers the
         // factor is 2 x 2 + 1 = 5, applied to 20000 hpmax, plus Ea 5.
         f.par(2, 20000);
         f.cfg.base.bPar[2] = {77, true};
         f.T.set_hpmax(20000);
         f.layersOn(f.T, 77, 2);
       },
       100005},
      {"skill42020801", "elsewhere: q(target curHp, spar3)",
       [](Fixture& f) {
         f.par(3, 2000);
         f.T.setCurHp(3000);
         f.T.setPos(10);
       },
       605},
      {"skilldaad1cp", "the real combo point cost", [](Fixture& f) { f.A.realCPCost[901] = 3; }, 4605},
      {"skilldaad1cp", "none recorded", nullptr, 105},
  });
}

TEST(SkillFormulas, RolledRangesDrawFirst) {
  auto range = [](Fixture& f) {
    f.A.set_dlimit(10);
    f.A.set_dcap(20);
    f.A.set_attackpar(2);
    f.A.set_baas(1000);
  };
  // Equal bounds make R exactly 150, so the totals can be written out, yet the formula still takes
  // a draw, hence draws = 1. In the npc formulas R / 100 is an integer division giving 1, so 1 x
  // (100 + 750) + 5 = 855.
  auto fixed = [](Fixture& f) {
    f.A.set_dlimit(150);
    f.A.set_dcap(150);
    f.A.set_attackpar(2);
    f.A.set_baas(1000);
    f.par(2, 20000);
  };
  runCases({
      {"skillatad1", "W + Dc + R + Ea", range, 750 + 105, 1, true},
      {"skillatad1", "attackpar 0: no interval term",
       [range](Fixture& f) {
         range(f);
         f.A.set_attackpar(0);
       },
       105, 1, true},
      {"skillatap1", "on ap", range, 1500 + 105, 1, true},
      {"skillnpcatad1", "(R / 100) x (Dc + W) + Ea", fixed, 855, 1},
      {"skillnpcatap1", "on ap", fixed, 1605, 1},
      {"skill42041001", "(R + W) x spar2 / 10000 + Ea, no Dc", fixed, 1805, 1},
  });
}

// This test bypasses runCases and relies on no game state being set, which is how runCases leaves
// the manager. attackpar, hpmax and spar2 stay at their default 0, so both formulas reach a zero
// divisor and must warn once each while still returning a value.
TEST(SkillFormulas, ZeroDivisorsWarn) {
  LogCapture log("skill_formulas_zero");
  Fixture f;
  f.cfg.scriptName = "skillatad1";
  EXPECT_EQ(Script::RunSkill(&f.A, &f.T, &f.cfg, 1, 0, 0, 0, 0), 100 + 5 - 1) << "no game state: R is -1";
  f.cfg.scriptName = "skilladzhansha";
  f.par(3, 1);
  EXPECT_EQ(Script::RunSkill(&f.A, &f.T, &f.cfg, 1, 0, 0, 0, 0), 5) << "spar2 0: the product is 0";
  EXPECT_EQ(log.count("attackpar is 0"), 1);
  EXPECT_EQ(log.count("hpmax is 0"), 1);
}

// The count is exact, so adding or removing a native formula means changing 51 too. rfind with
// position 0 can only match at the start, which makes it a prefix test.
TEST(SkillFormulas, EveryNameOfTheRulesIsRegistered) {
  ScriptManager::Instance();
  EXPECT_EQ(LuaToCppBattle::mSkillFuncs.size(), 51u);
  for (const auto& entry : LuaToCppBattle::mSkillFuncs) EXPECT_EQ(entry.first.rfind("skill", 0), 0u) << entry.first;
}

}  // namespace
}  // namespace zelkbattle
