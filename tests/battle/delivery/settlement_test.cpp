// A delayed blow: it waits in the world as a settlement, fires in the update
// whose steps reach its delay, and is resolved as the world stands then.
#include "battle/world/settlement.h"

#include <gtest/gtest.h>

#include <string>

#include "battle/config/config_skill.h"
#include "battle/world/damage.h"
#include "tests/battle/delivery_fixture.h"
#include "tests/battle/log_capture.h"

namespace zelkbattle {
namespace {

using testing_delivery::liner;

class DelayedBlow : public testing_delivery::Line {
 protected:
  // Skill 6's direct blow of 100 from unit 1 at unit 2.
  DealDamageInfo blow() {
    Unit* caster = unit(1);
    SkillConfig* cfg = caster->getSkill(6)->cfg();
    return DealDamageInfo(DamageSource_Skill, 1, cfg, 1, cfg, 1, *caster->props(), UnitBaseProp(caster),
                          UnitBaseProp(unit(2)), 0, cfg->damageDef(), false, false, "", nullptr, UnitBaseProp(),
                          UnitBaseProp(), true, 0, 0);
  }
  // The blow filed with `delay`; the settlement's id.
  int file(int delay) {
    State& s = world();
    DealDamageInfo info = blow();
    const int before = s.getEntityCount();
    processDamage(s, info, delay, nullptr);
    EXPECT_EQ(s.getEntityCount(), before + 1);
    return s.getEntityByIdx(before)->getId();
  }
};

// Counted down by each step's 50 ms in the driver, copied with every State
// or stepped in place: a delay fires in the first update whose steps reach
// it, and the settlement leaves the world in that step.
TEST_F(DelayedBlow, FiresInTheUpdateWhoseStepsReachTheDelay) {
  struct Case {
    int delay, firingUpdate;
  } cases[] = {{100, 2}, {51, 2}, {50, 1}, {1, 1}, {101, 3}, {1000, 20}};
  for (bool history : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(history ? "history " : "in place ") + std::to_string(c.delay));
      TearDown();
      SetUp();
      add(liner(1, 0, 1000));
      add(liner(2, 100, 1000));
      core(history);
      const int id = file(c.delay);
      for (int update = 1; update < c.firingUpdate; ++update) {
        core().progress(50);
        auto* st = static_cast<Settlement*>(world().getEntityById(id));
        ASSERT_NE(st, nullptr) << "update " << update;
        EXPECT_EQ(st->delay(), c.delay - 50 * update);
        EXPECT_EQ(st->casterId(), 1);
        EXPECT_EQ(st->targetId(), 2);
        EXPECT_EQ(hp(2), 1000);
      }
      core().progress(50);
      EXPECT_EQ(world().getEntityById(id), nullptr);
      EXPECT_EQ(hp(2), 900);
    }
  }
}

// The blow is resolved when it fires: a caster gone meanwhile still deals
// it from its snapshot; a target gone is not found.
TEST_F(DelayedBlow, IsResolvedAsTheWorldStandsWhenItFires) {
  add(liner(1, 0, 1000));
  add(liner(2, 100, 1000));
  add(liner(2, 200, 1000));
  const int first = file(100);
  remove(1);
  world().getEntityById(first)->update(0, 100, &world());
  EXPECT_EQ(hp(2), 900) << "from the caster's snapshot";
  EXPECT_TRUE(world().getEntityById(first)->shouldRemove());

  TearDown();
  SetUp();
  add(liner(1, 0, 1000));
  add(liner(2, 100, 1000));
  const int second = file(100);
  remove(2);
  LogCapture log("settle");
  world().getEntityById(second)->update(0, 100, &world());
  EXPECT_EQ(log.count("cannot locate target for damage of id 2"), 1);
  EXPECT_TRUE(world().getEntityById(second)->shouldRemove());
}

// No delay settles at once, with no settlement.
TEST_F(DelayedBlow, NoDelayNeedsNoSettlement) {
  add(liner(1, 0, 1000));
  add(liner(2, 100, 1000));
  State& s = world();
  const int before = s.getEntityCount();
  DealDamageInfo info = blow();
  processDamage(s, info, 0, nullptr);
  EXPECT_EQ(s.getEntityCount(), before);
  EXPECT_EQ(hp(2), 900);
}

}  // namespace
}  // namespace zelkbattle
