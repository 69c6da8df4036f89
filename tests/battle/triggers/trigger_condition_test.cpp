// Trigger conditions: the order generateTrigger builds them in, the checks
// with the Part's examples (distance, interval, delay, hit views), chance
// draws against a mirrored generator, and the texts of unknown codes.
#include <climits>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "battle/config/config_buff.h"
#include "battle/world/trigger_action.h"
#include "battle/world/trigger_condition.h"
#include "battle/world/trigger_param.h"
#include "tests/battle/log_capture.h"
#include "tests/battle/trigger_fixture.h"

namespace zelkbattle {
namespace {

using testing::listen;

// Records 1, 2 and 5 carry usable codes. Record 3 has 99 in each of its three condition fields and
// 77 as its action. Record 4 has only its event code, 50, out of the ordinary. The cases below
// refer to these records by _id through EventConfig::eventId, so changing a code here changes the
// condition lists they expect.
constexpr const char* kConfig = R"({"checksum": "conditions",
  "skills": [{"_id": 50, "kind": "attack", "group": "7;8"}],
  "buffs": [{"_id": 100, "type1": 1, "layer": 1, "layerMax": 5}],
  "buffevents": [
    {"_id": 1, "event": 6, "atkPosition": 1, "atkResult": 2, "action1": 2},
    {"_id": 2, "event": 4, "atkPosition": 4, "atkResult": 1, "damageType": 1, "action1": 105, "action2": 106},
    {"_id": 3, "event": 6, "atkPosition": 99, "atkResult": 99, "damageType": 99, "action1": 77},
    {"_id": 4, "event": 50, "action1": 105},
    {"_id": 5, "event": 6, "atkPosition": 5, "action1": 105}
  ]})";

// The condition lists are compared as type names. Both sides come from type_info::name(), so the
// comparison does not depend on how a compiler spells the names, only on the types and their
// order.
class Conditions : public testing::TriggerTest {
 protected:
  Conditions() : TriggerTest(kConfig) {}
  // The pointer is dereferenced inside typeid so that the name is that of the object's actual
  // class and not of TriggerCondition. A null entry in the list would throw std::bad_typeid here.
  static std::vector<std::string> kinds(const Trigger* t) {
    std::vector<std::string> out;
    for (const TriggerCondition* c : t->conditions()) out.push_back(typeid(*c).name());
    return out;
  }
  // The pack expands in the order of the template arguments, so the order written at the call is
  // the expected order. Calls inside EXPECT_EQ need an extra pair of parentheses, because the
  // preprocessor would otherwise split the macro's arguments at the commas between the types.
  template <class... C>
  static std::vector<std::string> names() {
    return {typeid(C).name()...};
  }
};

// Record 1 adds two conditions through its codes: atkPosition 1 gives CondIsAttacker and atkResult
// 2 gives CondSkillCrit. The owner test is there without being asked for, and the chance of 3000
// comes between it and the position.
TEST_F(Conditions, TheAttackExampleBuildsItsConditionsInOrder) {
  Unit* a = unit();
  Buff* b = attach(a, 100, a);
  EventConfig rec;
  rec.eventId = 1;
  rec.chance = 3000;
  rec.eventAPar = "50";
  Trigger* t = generateTrigger(&rec, a, b);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->getTriggerEvent(), TriggerEvent_AfterAttack);
  EXPECT_EQ(kinds(t), (names<CondIsOwnerEvent, CondChance, CondIsAttacker, CondSkillCrit>()));
  ASSERT_EQ(t->actions().size(), 1u);
  // The action is recognised by its class: action1 is 2 in record 1, which must give an
  // ActionBuffApplySkill.
  EXPECT_NE(dynamic_cast<ActionBuffApplySkill*>(t->actions()[0]), nullptr);
  // This trigger was never added to a group, so the case has to give up the reference itself.
  t->release();
}

// Sets each filter this case knows to a non-default value, so that a filter that is dropped,
// doubled or moved shows as a difference in the list. The order matters beyond appearance: a
// failing condition ends the check, so what stands before CondChance decides whether a random
// number is drawn.
TEST_F(Conditions, EveryFilterOfARecordInItsFixedOrder) {
  Unit* a = unit();
  Buff* b = attach(a, 100, a);
  EventConfig rec;
  rec.eventId = 2;
  rec.skillKinds = {2};
  rec.isMasterSkill = true;
  rec.skillGroups = {{7, true}};
  rec.buffIds = {{100, true}};
  rec.buffIdText = "100";
  rec.buffType = 1;
  rec.hpLessThan = rec.hpGreaterThan = rec.mpLessThan = rec.mpGreaterThan = 1;
  rec.energyLessThan = rec.energyGreaterThan = 1;
  rec.interval = rec.moveSpace = rec.chance = rec.delay = 1;
  Trigger* t = generateTrigger(&rec, a, b);
  ASSERT_NE(t, nullptr);
  // The conditions from the EventConfig come first, the skill filters ahead of the owner test. The
  // three from record 2 close the list: atkPosition 4 gives CondAttackedByAny, atkResult 1 gives
  // CondSkillKill and damageType 1 gives CondAttackedByDamage.
  EXPECT_EQ(kinds(t),
            (names<CondAttckSkillKind, CondAttckMasterSkillLimit, CondAttckSkillGroup, CondIsOwnerEvent, CondUnitBuffId,
                   CondUnitBuffType, CondHPLessThan, CondHPGreaterThan, CondMPLessThan, CondMPGreaterThan,
                   CondEnergyLessThan, CondEnergyGreaterThan, CondBuffInterval, CondMoveSpace, CondChance,
                   CondUnitEnterPhaseAfterInSeconds, CondAttackedByAny, CondSkillKill, CondAttackedByDamage>()));
  EXPECT_EQ(t->actions().size(), 2u);
  t->release();
  // An npc filter takes the owner test's place; without a buff the buff-bound
  // filters are not made.
  rec.bnpcId = 12;
  t = generateTrigger(&rec, a, nullptr);
  ASSERT_NE(t, nullptr);
  // The list has 17 entries against 19 before: CondBuffInterval and CondMoveSpace are gone because
  // both work on a particular buff. CondUnitBuffId and CondUnitBuffType stay, so they do not need
  // the trigger to have a buff of its own.
  EXPECT_EQ(kinds(t),
            (names<CondAttckSkillKind, CondAttckMasterSkillLimit, CondAttckSkillGroup, CondBnpcId, CondUnitBuffId,
                   CondUnitBuffType, CondHPLessThan, CondHPGreaterThan, CondMPLessThan, CondMPGreaterThan,
                   CondEnergyLessThan, CondEnergyGreaterThan, CondChance, CondUnitEnterPhaseAfterInSeconds,
                   CondAttackedByAny, CondSkillKill, CondAttackedByDamage>()));
  t->release();
}

TEST_F(Conditions, UnknownConfigurationsAreLoggedAndBuildNothing) {
  LogCapture log("conditions_unknown");
  Unit* a = unit();
  Buff* b = attach(a, 100, a);
  EventConfig missing;
  missing.eventId = 999;
  EventConfig badCodes;
  badCodes.eventId = 3;
  EventConfig badEvent;
  badEvent.eventId = 4;
  EventConfig needsBuff;
  needsBuff.eventId = 5;
  // Four entries go in and two triggers come out. The null entry and the unknown id 999 are left
  // out, and the others keep their order, so made[0] belongs to badCodes and made[1] to badEvent.
  std::vector<Trigger*> made = generateTriggers({&missing, nullptr, &badCodes, &badEvent}, a, b);
  ASSERT_EQ(made.size(), 2u) << "only the unknown record gives no trigger";
  // The three codes of 99 each produce no condition, and the trigger is still built with what
  // remains. The same goes for its action 77, which leaves the action list empty.
  EXPECT_EQ(kinds(made[0]), (names<CondIsOwnerEvent>()));
  EXPECT_TRUE(made[0]->actions().empty());
  // An event no emitter sends still builds its trigger, which never fires.
  EXPECT_EQ(static_cast<int>(made[1]->getTriggerEvent()), 50);
  EXPECT_EQ(kinds(made[1]), (names<CondIsOwnerEvent>()));
  EXPECT_EQ(made[1]->actions().size(), 1u);
  for (Trigger* t : made) t->release();
  // atkPosition 5 compares with the caster of the buff, so it cannot be built when the buff is
  // null. Only that condition is lost; the trigger itself is still returned.
  Trigger* noBuff = generateTrigger(&needsBuff, a, nullptr);
  ASSERT_NE(noBuff, nullptr);
  EXPECT_EQ(kinds(noBuff), (names<CondIsOwnerEvent>())) << "the trigger fires without a position condition";
  noBuff->release();
  for (const char* text :
       {"can not found trigger config configId(999)", "can not generate TriggerAlone eventId=999",
        "can not create trigger attack position condition AtkPosition=99",
        "can not create trigger attack result condition atkResult=99",
        "can not create trigger damage type condition damageType=99", "addCondition fail, cond is NULL",
        "can not create trigger action act=77", "addAction fail, action is NULL",
        "create AP_AttackedByBuffCaster cond fail, buff is NULL, cond=5"}) {
    // At least one, not exactly one: the text about a NULL condition is shared by several
    // failures, such as the three bad codes of record 3 and the missing buff of record 5.
    EXPECT_GE(log.count(text), 1) << text;
  }
  // Record 4 exists and gives a trigger, so its odd event code must not be reported as a failure
  // to generate.
  EXPECT_EQ(log.count("can not generate TriggerAlone eventId=4"), 0);
}

// The condition adds up distance on the buff, fires once for each full 100 and keeps the rest for
// the next movement. The number of firings is handed over through getDoFrequency().
TEST_F(Conditions, MoveSpaceTurnsDistanceIntoFirings) {
  Unit* a = unit();
  Buff* b = attach(a, 100, a);
  CondMoveSpace cond(a->getId(), b->getUid(), 100);
  auto moved = [&](int d) {
    TriggerUnitMoveSpaceChangedParam p(state_.get(), a->getId(), a->npcId(), d);
    return cond.check(state_.get(), &p);
  };
  EXPECT_FALSE(moved(60)) << "the buff's first step accumulates nothing";
  EXPECT_EQ(b->getMoveDetalDistance(), 0);
  // Moves the time past the moment the buff was made. From here on distance counts, so the first
  // 60 above is missing from both the remainder and the total.
  state_->setCurrentTime(50);
  EXPECT_FALSE(moved(60));
  EXPECT_EQ(b->getMoveDetalDistance(), 60);
  // 60 kept from before plus 60 now is 120: one firing, and 20 stay on the buff.
  EXPECT_TRUE(moved(60));
  EXPECT_EQ(cond.getDoFrequency(), 1);
  EXPECT_EQ(b->getMoveDetalDistance(), 20);
  // 20 + 250 = 270, which holds two full spaces of 100 and leaves 70.
  EXPECT_TRUE(moved(250));
  EXPECT_EQ(cond.getDoFrequency(), 2);
  EXPECT_EQ(b->getMoveDetalDistance(), 70);
  // The total counts the three movements after the first step, 60 + 60 + 250 = 370, and is not
  // reduced by firings.
  EXPECT_EQ(b->getMoveTotalDistanceWithBuff(), 370);
  EXPECT_FALSE(cond.check(state_.get(), nullptr));
}

// A movement across a line of the server's length with a space of 1 would
// run the actions two billion times in one event: the repeats stop at 1000.
TEST_F(Conditions, MoveSpaceRepeatsOfOneMovementStopAtTheirBound) {
  Unit* a = unit();
  Buff* b = attach(a, 100, a);
  CondMoveSpace cond(a->getId(), b->getUid(), 1);
  // Leaves the buff's first step, in which movement would not accumulate.
  state_->setCurrentTime(50);
  const struct {
    int distance;
    int repeats;
  } moves[] = {{999, 999}, {1000, 1000}, {1001, 1000}, {INT_MAX, 1000}};
  // The cases sit just below, at and above the bound. With a space of 1 nothing may remain, even
  // for 1001, where only 1000 repeats are granted: the repeats beyond the bound are dropped and
  // not saved for the next movement.
  for (const auto& m : moves) {
    TriggerUnitMoveSpaceChangedParam p(state_.get(), a->getId(), a->npcId(), m.distance);
    EXPECT_TRUE(cond.check(state_.get(), &p)) << m.distance;
    EXPECT_EQ(cond.getDoFrequency(), m.repeats) << m.distance;
    EXPECT_EQ(b->getMoveDetalDistance(), 0) << m.distance;
  }
  // The first three movements already make 3000, so adding INT_MAX would overflow an int, which is
  // undefined behaviour in C++. The total has to stop at INT_MAX instead.
  EXPECT_EQ(b->getMoveTotalDistanceWithBuff(), INT_MAX) << "the total saturates";
}

// The interval is counted from the buff's creation and not from time 0, and the creation moment
// itself does not count. With the buff made at 2000 and an interval of 1000, the check holds at
// 3000 and 4000, while 2000 gives nothing.
TEST_F(Conditions, IntervalHoldsEveryIntervalAfterTheBuffWasMade) {
  state_->setCurrentTime(2000);
  Unit* a = unit();
  Buff* b = attach(a, 100, a);
  ASSERT_EQ(b->createdTime(), 2000);
  CondBuffInterval cond({a->getId(), b->getUid(), 1000});
  std::vector<int> held;
  for (int t = 2000; t <= 4500; t += 50) {
    state_->setCurrentTime(t);
    if (cond.check(state_.get(), nullptr)) held.push_back(t);
  }
  EXPECT_EQ(held, (std::vector<int>{3000, 4000}));
  LogCapture log("conditions_interval");
  // An interval of 0 has no multiples to test, so it gives false and an error text. The log is
  // opened only after the loop and thus sees this one check.
  EXPECT_FALSE(CondBuffInterval({a->getId(), b->getUid(), 0}).check(state_.get(), nullptr));
  EXPECT_EQ(log.count("CondBuffInterval::check mInterval can not zero"), 1);
}

// The elapsed time must equal the delay exactly; having passed it is not enough. With steps of 50
// from 1000, a delay of 1500 is met at 2500. A delay of 1520 would fall at 2520, between the steps
// 2500 and 2550, and so never holds.
TEST_F(Conditions, DelayHoldsInExactlyOneStepAfterThePhaseBegan) {
  Unit* a = unit();
  a->setPhaseEnterTime(1000);
  for (int delay : {1500, 1520}) {
    CondUnitEnterPhaseAfterInSeconds cond({a->getId(), delay});
    std::vector<int> held;
    for (int t = 1000; t <= 4000; t += 50) {
      state_->setCurrentTime(t);
      if (cond.check(state_.get(), nullptr)) held.push_back(t);
    }
    EXPECT_EQ(held, delay == 1500 ? std::vector<int>{2500} : std::vector<int>{}) << delay;
  }
}

TEST_F(Conditions, ChanceDrawsOnceAndOnlyWhenTheEarlierConditionsPass) {
  Unit* a = unit();
  Unit* other = unit(2);
  // A copy of the State's generator: as long as both make the same calls, they give the same
  // results. Each draw from the State below must therefore be matched by one on the mirror.
  Random mirror = state_->random();
  CondChance chance({3000});
  for (int i = 0; i < 200; ++i) {
    // ASSERT and not EXPECT, because after one difference the two generators may be out of step
    // and the remaining rounds would say nothing.
    ASSERT_EQ(chance.check(state_.get(), nullptr), mirror.roll10K(3000)) << i;
  }
  CondChance always({10000});
  EXPECT_TRUE(always.check(state_.get(), nullptr));
  // Makes the same call for the chance of 10000, so the mirror stays level whether or not a
  // certain chance uses up a number.
  mirror.roll10K(10000);
  // Owner test first: another unit's event draws nothing.
  auto* t = new Trigger(TriggerEvent_HpChanged, nullptr, nullptr);
  t->addCondition(new CondIsOwnerEvent({a->getId()}));
  t->addCondition(new CondChance({5000}));
  std::vector<std::string> heard;
  t->addAction(new testing::Recorder(&heard, "fired"));
  state_->getTriggerGroup(a->createTriggerGroup())->addTrigger(t);
  state_->emit(TriggerUnitHpChangedParam(state_.get(), other->getId(), other->npcId()));
  // The State draws for real, while the mirror is only copied and so stays one number behind. The
  // next line catches it up.
  EXPECT_EQ(state_->random().rand(), Random(mirror).rand()) << "no draw for another unit's event";
  mirror.rand();
  // Rolls on a copy to foretell what the trigger's CondChance will draw in the emit below. The
  // expected number of firings follows from the generator and not from a fixed seed's known
  // outcome.
  const bool fires = Random(mirror).roll10K(5000);
  state_->emit(TriggerUnitHpChangedParam(state_.get(), a->getId(), a->npcId()));
  EXPECT_EQ(heard.size(), fires ? 1u : 0u);
}

TEST_F(Conditions, HitViewsPositionsResultsAndResourceEvents) {
  LogCapture log("conditions_views");
  Unit* a = unit(1, 100);
  Unit* v = unit(2, 300);
  DealDamageInfo hit;
  hit.caster = UnitBaseProp(a);
  hit.target = UnitBaseProp(v);
  hit.caster.face = 1;
  hit.target.face = 1;
  // With equal faces the victim has its back to the caster. Turning only the target's face to 0
  // makes the same hit a frontal one, and a new param is built for it.
  TriggerBeforeAttackParam behind(state_.get(), hit);
  EXPECT_TRUE(CondAttackedByBackside({v->getId()}).check(state_.get(), &behind));
  EXPECT_FALSE(CondAttackedByFrontside({v->getId()}).check(state_.get(), &behind));
  hit.target.face = 0;
  TriggerBeforeAttackParam facing(state_.get(), hit);
  EXPECT_TRUE(CondAttackedByFrontside({v->getId()}).check(state_.get(), &facing));
  EXPECT_TRUE(CondAttackedByFoe({v->getId()}).check(state_.get(), &facing));
  EXPECT_FALSE(CondAttackedByPal({v->getId()}).check(state_.get(), &facing));
  EXPECT_TRUE(CondAttackFoe({a->getId()}).check(state_.get(), &facing));
  // A heal of exactly 0 is neither damage nor heal.
  for (int damage : {0, 3, -3}) {
    DealDamageResult r;
    r.damage = damage;
    TriggerAfterAttackParam after(state_.get(), hit, r);
    // A negative damage value stands for a heal: 3 satisfies only the damage test, -3 only the
    // heal test and 0 neither.
    EXPECT_EQ(CondAttackedByDamage().check(state_.get(), &after), damage >= 1) << damage;
    EXPECT_EQ(CondAttackedByHeal().check(state_.get(), &after), damage < 0) << damage;
  }
  // A before-attack record has no result yet, so a condition on the result must refuse it and log,
  // not read it.
  EXPECT_FALSE(CondSkillCrit().check(state_.get(), &facing));
  EXPECT_EQ(log.count("CondSkillCrit::check afterAtkPar is null!"), 1);
  // HP at or below 30 %: every change, not only the crossing.
  v->setHp(2000, false);
  CondHPLessThan low({3000});
  TriggerUnitHpChangedParam hp(state_.get(), v->getId(), v->npcId());
  // 2000 of 10000 is 2000 ten-thousandths, under the limit of 3000. Going up to 2500 afterwards
  // still passes, as the check looks at the present value and not at the direction of the change.
  EXPECT_TRUE(low.check(state_.get(), &hp));
  v->setHp(2500, false);
  EXPECT_TRUE(low.check(state_.get(), &hp));
  EXPECT_FALSE(low.check(state_.get(), nullptr));
  EXPECT_EQ(log.count("CondHPLessThan::check hpPar is null! hp percent(3000)"), 1);
  // No unit view at all counts as the owner's own event.
  EXPECT_TRUE(CondIsOwnerEvent({a->getId()}).check(state_.get(), nullptr));
  EXPECT_FALSE(CondIsOwnerEvent({a->getId()}).check(state_.get(), &hp));
}

// The "less than" conditions hold at their value, the "greater than" ones
// only above it: HP and mana in ten-thousandths of the maximum (10000 and
// 100 here), energy in points.
TEST_F(Conditions, ResourceThresholdsAtTheirValue) {
  Unit* v = unit();
  v->props()->set_epmax(100);
  TriggerUnitHpChangedParam hp(state_.get(), v->getId(), v->npcId());
  TriggerUnitMpChangedParam mp(state_.get(), v->getId(), v->npcId());
  TriggerUnitEnergyChangedParam energy(state_.get(), v->getId(), v->npcId());
  struct Case {
    const char* what;
    TriggerCondition* cond;
    const EmitParam* param;
    std::function<void(int)> set;  // the resource at value + offset
  } cases[] = {
      {"hp <=", new CondHPLessThan({3000}), &hp, [v](int d) { v->setHp(3000 + d, false); }},
      {"hp >", new CondHPGreaterThan({3000}), &hp, [v](int d) { v->setHp(3000 + d, false); }},
      {"mp <=", new CondMPLessThan({3000}), &mp, [v](int d) { v->setMana(30 + d); }},
      {"mp >", new CondMPGreaterThan({3000}), &mp, [v](int d) { v->setMana(30 + d); }},
      {"energy <=", new CondEnergyLessThan({30}), &energy, [v](int d) { v->setEnergy(30 + d); }},
      {"energy >", new CondEnergyGreaterThan({30}), &energy, [v](int d) { v->setEnergy(30 + d); }},
  };
  // Each condition is checked one below, at and one above its value. For HP one point is one
  // ten-thousandth; for mana one point is a hundred of them, so 29, 30 and 31 mean 2900, 3000 and
  // 3100.
  for (const Case& c : cases) {
    // The expected side is read from the label, so a label must contain "<=" exactly when its
    // condition includes the value.
    const bool lessThan = std::string(c.what).find("<=") != std::string::npos;
    for (int offset : {-1, 0, 1}) {
      c.set(offset);
      EXPECT_EQ(c.cond->check(state_.get(), c.param), lessThan ? offset <= 0 : offset > 0)
          << c.what << " at value " << (offset < 0 ? "- 1" : offset > 0 ? "+ 1" : "");
    }
    // These conditions are never given to a trigger, so the loop releases them. The checks above
    // are EXPECTs, which do not leave the loop early on a failure.
    c.cond->release();
  }
}

}  // namespace
}  // namespace zelkbattle
