// Trigger actions and buff actions: the factory's numbers and texts, the
// computed actions (heal share in 64 bits, cooldown text, the de-duplicated
// buff-giving event), ignite records, and the AI phases' trigger group.
#include <climits>
#include <string>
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

constexpr const char* kConfig = R"({"checksum": "actions",
  "skills": [{"_id": 1, "kind": "skill"}, {"_id": 2, "kind": "skill"}, {"_id": 50, "kind": "attack"}],
  "buffs": [
    {"_id": 100, "type1": 1, "layer": 1, "layerMax": 5},
    {"_id": 300, "type1": 1, "type2": 1010, "layer": 1},
    {"_id": 400, "type1": 2, "layer": 3, "layerMax": 5, "events": [
      {"eventId": 10011, "interval": 1000, "eventAPar": "50"},
      {"eventId": 10011, "interval": 0, "eventAPar": "50"}]},
    {"_id": 401, "type1": 2, "events": [{"eventId": 10011, "interval": 1, "eventAPar": "50"}]},
    {"_id": 402, "type1": 2, "events": [{"eventId": 10011, "interval": -1, "eventAPar": "50"}]},
    {"_id": 403, "type1": 2, "events": [{"eventId": 10011, "interval": 1, "eventAPar": "50"}]},
    {"_id": 404, "type1": 2, "events": [{"eventId": 10011, "interval": -1, "eventAPar": "50"}]}
  ],
  "buffevents": [{"_id": 6, "event": 4, "action1": 105}, {"_id": 10011, "event": 14, "action1": 105},
    {"_id": 103, "event": 101, "action1": 103}],
  "ais": [{"_id": 7, "phases": [
    {"phaseIndex": 1, "aiSkill": [{"skillId": "1|60;2|40"}], "events": [{"eventId": 6, "eventAPar": "one"}]},
    {"phaseIndex": 3, "aiSkill": [{"skillId": "-1"}]},
    {"phaseIndex": 4, "aiSkill": [{"skillId": "1"}, {"skillId": "999"}], "events": [{"eventId": 6}]}]},
    {"_id": 9, "phases": [
    {"phaseIndex": 1, "events": [{"eventId": 103, "eventAPar": "1"}]},
    {"phaseIndex": 5, "events": [{"eventId": 103, "eventAPar": "6"}]},
    {"phaseIndex": 6, "events": [{"eventId": 103, "eventAPar": "5"}]}]}]
})";

class Actions : public testing::TriggerTest {
 protected:
  Actions() : TriggerTest(kConfig) {}
  Unit* fighter(int team = 1, int ai = 0) {
    battle2::Unit rec = testing::npc(team, 10 + team, 500, 10000);
    rec.set_ai(ai);
    for (int id : {1, 2}) {
      auto* s = rec.add_skills();
      s->set_id(id);
      s->set_level(1);
    }
    Unit* u = CObjFactory::Instance()->CreateUnit(state_.get(), rec);
    state_->addEntity(u);
    return u;
  }
  int talks(const std::string& text) {
    int n = 0;
    for (EmitParam* e : state_->ephemeralEvents()) {
      auto* t = dynamic_cast<EvtUnitTalkParam*>(e);
      n += t && t->getContent() == text ? 1 : 0;
    }
    return n;
  }
};

TEST_F(Actions, TheFactoryMakesOnlyTheNumbersItKnows) {
  LogCapture log("actions_factory");
  Unit* a = unit();
  Buff* b = attach(a, 100, a);
  for (int n : {0, -1, 45, 77, 102, 109, 100000}) {
    EXPECT_EQ(createTriggerAction(static_cast<ETriggerAction>(n), "", a, b), nullptr) << n;
    EXPECT_EQ(log.count("can not create trigger action act=" + std::to_string(n)), 1) << n;
  }
  for (int n : {9, 10}) EXPECT_EQ(createTriggerAction(static_cast<ETriggerAction>(n), "", a, b), nullptr) << n;
  EXPECT_EQ(createTriggerAction(static_cast<ETriggerAction>(8), "5", nullptr, b), nullptr);
  // Buff-bound numbers need a buff, unit-bound ones do not.
  int made = 0;
  for (int n = 1; n <= 108; ++n) {
    if (TriggerAction* act = createTriggerAction(static_cast<ETriggerAction>(n), "", a, nullptr)) {
      ++made;
      act->release();
    }
  }
  EXPECT_EQ(made, 48 - 18) << "the eighteen buff, caster and buff-only numbers need a buff";
  made = 0;
  for (int n = 1; n <= 108; ++n) {
    if (TriggerAction* act = createTriggerAction(static_cast<ETriggerAction>(n), "", a, b)) {
      ++made;
      act->release();
    }
  }
  EXPECT_EQ(made, 48) << "1 to 44 but 9 and 10, and 103 to 108";
  TriggerAction* cast = createTriggerAction(static_cast<ETriggerAction>(104), "", a, nullptr);
  EXPECT_EQ(static_cast<ActionUnitCastSkill*>(cast)->value, 0) << "an empty text is skill 0";
  cast->release();
}

TEST_F(Actions, AMissingUnitOrBuffIsLoggedAsTheTableSays) {
  LogCapture log("actions_missing");
  Unit* a = unit();
  Buff* b = attach(a, 100, a);
  TriggerAction* mana = createTriggerAction(static_cast<ETriggerAction>(8), "5", a, b);
  TriggerAction* remove = createTriggerAction(static_cast<ETriggerAction>(11), "", a, b);
  TriggerAction* life = createTriggerAction(static_cast<ETriggerAction>(33), "100|5", a, b);
  b->setDeceased(true);
  a->purgeBuffs(0, 0);
  remove->exec(state_.get(), nullptr);
  life->exec(state_.get(), nullptr);
  EXPECT_EQ(log.count("ActionBuffRemoveSelf::exec buff null !!!unitId:" + std::to_string(a->getId())), 1);
  EXPECT_EQ(log.count("ActionModeBuffLifeRemain::exec fail par(100|5)"), 1);
  State elsewhere(0, nullptr);  // a State without the unit
  mana->exec(&elsewhere, nullptr);
  EXPECT_EQ(log.count("ActionModMana::exec fail par(5)"), 1);
  mana->exec(nullptr, nullptr);  // no State: nothing at all
  for (TriggerAction* act : {mana, remove, life}) act->release();
}

TEST_F(Actions, HealOfTheCasterIsAShareOfTheDamageIn64Bits) {
  Unit* caster = unit(1);
  Unit* bearer = unit(2);
  attach(caster, 300, caster);  // the caster's tag 1010
  Buff* owning = attach(bearer, 100, caster, 5000);
  TriggerAction* act = createTriggerAction(static_cast<ETriggerAction>(28), "", bearer, owning);
  struct Case {
    int damage;
    int heal;
  } cases[] = {{3, 1}, {1, 0}, {-7, 0}, {19999, 9999}};
  for (const Case& c : cases) {
    caster->setHp(1, false);
    DealDamageResult r;
    r.damage = c.damage;
    DealDamageInfo hit;
    TriggerAfterAttackParam after(state_.get(), hit, r);
    act->exec(state_.get(), &after);
    EXPECT_EQ(caster->props()->curHp(), 1 + c.heal) << c.damage;
  }
  // Past the 32-bit product: 10000 × INT_MAX / 10000 is INT_MAX.
  EXPECT_EQ(shareOf10K(INT_MAX, 10000), INT_MAX);
  EXPECT_EQ(shareOf10K(INT_MIN, 10000), INT_MIN);
  EXPECT_EQ(shareOf10K(-3, 5000), -1) << "truncated toward zero";
  // The heal is announced as a hit of minus the heal.
  int heals = 0;
  for (EmitParam* e : state_->ephemeralEvents()) {
    if (auto* hit = dynamic_cast<EvtOnHitParam*>(e)) heals += hit->getHitPar()->getDamage() == -1 ? 1 : 0;
  }
  EXPECT_EQ(heals, 1);
  act->release();
}

TEST_F(Actions, SwapAndShieldActionsWithNothingToDoOnlyLog) {
  LogCapture log("actions_swap");
  Unit* caster = unit(1, 100);
  Unit* bearer = unit(2, 900);
  Buff* owning = attach(bearer, 100, caster);
  TriggerAction* swap = createTriggerAction(static_cast<ETriggerAction>(34), "", bearer, owning);
  TriggerAction* shield = createTriggerAction(static_cast<ETriggerAction>(30), "", bearer, owning);
  swap->exec(state_.get(), nullptr);
  EXPECT_EQ(bearer->pos(), 100);
  EXPECT_EQ(caster->pos(), 900);
  // With the caster gone: the error, and both stay where they are.
  State elsewhere(0, nullptr);
  Unit* lone = CObjFactory::Instance()->CreateUnit(&elsewhere, testing::npc(2, 12, 300, 1000));
  elsewhere.addEntity(lone);
  UnitBaseProp gone(caster);
  gone.id = 99;  // nobody of that id in this State
  Buff* b = CObjFactory::Instance()->CreateBuff(&elsewhere, 100, gone, Property(), 5000, {}, true, 0, 1);
  const int uid = b->getUid();
  attachBuff(lone, b);
  TriggerAction* lonely = createTriggerAction(static_cast<ETriggerAction>(34), "", lone, lone->getBuff(uid));
  lonely->exec(&elsewhere, nullptr);
  EXPECT_EQ(log.count("ActionSwapPos not found caster"), 1);
  EXPECT_EQ(lone->pos(), 300);
  // A buff without the shield tag changes nothing but, being found, logs.
  const int hp = bearer->hp();
  shield->exec(state_.get(), nullptr);
  EXPECT_EQ(bearer->hp(), hp);
  EXPECT_EQ(log.count("ActionShieldChangeHp"), 1);
  for (TriggerAction* act : {swap, shield, lonely}) act->release();
}

TEST_F(Actions, CooldownTextKeepsThePairsOfTwoParts) {
  EXPECT_EQ(parseSkillCDPairs("a|100;;x|1|2;a|50"), (std::map<std::string, int>{{"a", 50}}));
  EXPECT_EQ(parseSkillCDPairs(";b|7;;a|3;"), (std::map<std::string, int>{{"a", 3}, {"b", 7}}));
  EXPECT_TRUE(parseSkillCDPairs("").empty());
}

TEST_F(Actions, OneBuffGivingEventAppliesTheSkillOnce) {
  LogCapture log("actions_dedup");
  Unit* giver = unit(1);
  Unit* bearer = unit(2);
  Buff* owning = attach(giver, 100, giver);
  owning->setCasterSkillLv(1);
  TriggerAction* act = createTriggerAction(static_cast<ETriggerAction>(2), "50", giver, owning);
  TriggerUnitAddBuffToOthersParam given(state_.get(), giver->getId(), bearer->npcId(), 100, 1, bearer->getId(), 0);
  act->exec(state_.get(), &given);
  act->exec(state_.get(), &given);
  const std::string applied = "Buff(100) applySkillAction par=50";
  EXPECT_EQ(log.count(applied), 1);
  TriggerUnitAddBuffToOthersParam another(state_.get(), giver->getId(), bearer->npcId(), 300, 1, bearer->getId(), 0);
  act->exec(state_.get(), &another);
  EXPECT_EQ(log.count(applied), 2) << "a different buff in the same step applies again";
  // The record rolls back with the State.
  testing::StatePtr next(state_->cloneNext(50));
  EXPECT_EQ(next->lastAddBuffToOthers, state_->lastAddBuffToOthers);
  act->release();
}

TEST_F(Actions, ApplySkillTextsChooseTheSource) {
  LogCapture log("actions_apply");
  Unit* caster = unit(1);
  Unit* bearer = unit(2);
  Buff* b = attach(bearer, 100, caster);
  b->applySkillAction("", 0, 0, 1, 0);
  EXPECT_EQ(log.count("Buff(100) applySkillAction fail par is empty string"), 1);
  b->applySkillAction(";false", 0, 0, 1, 0);
  EXPECT_EQ(log.count("Buff(100) applySkillAction fail par(;false)"), 1) << "skill id 0";
  b->applySkillAction("50;true", 0, 0, 1, 0);
  b->applySkillAction("50;false", 0, 0, 1, 0);
  EXPECT_EQ(log.count("Buff(100) applySkillAction par=50"), 2);
}

TEST_F(Actions, EveryIgniteRecordDealsItsRequestAndLayersGoOnce) {
  LogCapture log("actions_ignite");
  Unit* caster = unit(1);
  Unit* bearer = unit(2);
  Buff* b = attach(bearer, 400, caster);
  b->setLayerCount(3);
  b->ignite(1);
  EXPECT_EQ(log.count("Buff(400) ignite par=50"), 2);
  EXPECT_EQ(log.count("Buff::ignite() interval is 0!!! now set 1"), 1);
  EXPECT_EQ(b->layerCount(), 2);
  // Ignite text: a later entry for an id replaces an earlier one.
  b->igniteBuffAction("400|1;999|1;400|2");
  EXPECT_EQ(b->layerCount(), 0);
  EXPECT_TRUE(b->deceased());
}

// The ignite's interval count is the life over the interval, plus one,
// in 64 bits: a configured life at either end of the int range leaves the
// int range there (INT_MAX / 1 + 1, INT_MIN / -1), and the count
// saturates. The count lives only while the ignite's request is dealt;
// the test build's UBSan stops the test at an overflow.
TEST_F(Actions, IgniteOfALifeAtTheEndsOfTheIntRangeDealsItsRequest) {
  LogCapture log("actions_ignite_ends");
  Unit* caster = unit(1);
  Unit* bearer = unit(2);
  const struct {
    int buffId;
    int life;
  } cases[] = {{401, INT_MAX}, {402, INT_MIN}, {403, 4000}, {404, 4000}};
  for (const auto& c : cases) {
    Buff* b = attach(bearer, c.buffId, caster, 0, c.life);
    b->ignite(1);
    EXPECT_EQ(log.count("Buff(" + std::to_string(c.buffId) + ") ignite par=50"), 1) << c.buffId;
  }
}

TEST_F(Actions, RemovingTheLastLayersEndsTheBuffQuietly) {
  Unit* a = unit();
  Buff* b = attach(a, 400, a);
  const size_t before = state_->ephemeralEvents().size();
  b->setLayerCount(2);
  b->removeLayerAction("2");
  EXPECT_TRUE(b->deceased());
  int active = 0;
  for (size_t i = before; i < state_->ephemeralEvents().size(); ++i) {
    auto* p = dynamic_cast<EvtBuffPhaseParam*>(state_->ephemeralEvents()[i]);
    active += p && p->getEvent() == BUFF_PHASE_ACTIVE ? 1 : 0;
  }
  EXPECT_EQ(active, 0);
}

// A phase whose entry enters itself, or a ring of two phases, would
// recurse until the stack overflowed: entries nested past 32 are refused.
TEST_F(Actions, PhasesThatEnterThemselvesStopAtTheNestingBound) {
  LogCapture log("actions_phase_ring");
  Unit* u = fighter(1, 9);
  u->enterPhase(1, -1);
  EXPECT_EQ(u->getPhase(), 1);
  EXPECT_EQ(log.count("<AI> Unit(" + std::to_string(u->getId()) + ") npcId=11 enter phase 1"), 33);
  EXPECT_EQ(log.count("enter phase 1 nested too deep: refused"), 1);
  u->enterPhase(5, -1);
  EXPECT_EQ(u->getPhase(), 6);  // the 32nd entry, the ring's second phase
  EXPECT_EQ(log.count("enter phase 5 nested too deep: refused"), 1);
  // Afterwards a plain entry goes through as before.
  fighter(2, 7)->enterPhase(1, -1);
  EXPECT_EQ(log.count("nested too deep"), 2);
}

TEST_F(Actions, APhaseBecomesTheUnitsTriggersGuardedByThePhase) {
  LogCapture log("actions_phase");
  Unit* u = fighter(1, 7);
  u->enterPhase(1, -1);
  TriggerGroup* g = u->getTriggerGroup();
  ASSERT_NE(g, nullptr);
  EXPECT_GT(g->getUid(), 1000000);
  ASSERT_EQ(g->triggers().size(), 2u);
  EXPECT_EQ(g->triggers()[0]->getTriggerEvent(), TriggerEvent_Tick);
  EXPECT_EQ(g->triggers()[1]->getTriggerEvent(), TriggerEvent_AiPhase);
  for (const Trigger* t : g->triggers()) {
    ASSERT_FALSE(t->conditions().empty());
    EXPECT_NE(dynamic_cast<CondUnitPhase*>(t->conditions().back()), nullptr) << "the phase test comes last";
  }
  // Entering installed the phase's AI skills.
  ASSERT_EQ(u->fieldsForTest().usableSkills.size(), 1u);
  EXPECT_EQ(u->fieldsForTest().usableSkills[0].skillIds, (std::vector<int32_t>{1, 2}));
  g->tryDoAction(state_.get(), TriggerEvent_Tick, nullptr);
  EXPECT_EQ(talks("one"), 1);
  // A phase the AI lacks: an empty group, the skill list as it was.
  const int oldUid = g->getUid();
  u->enterPhase(2, 7);
  EXPECT_TRUE(state_->getTriggerGroup(oldUid)->isRemoved());
  ASSERT_NE(u->getTriggerGroup(), nullptr);
  EXPECT_TRUE(u->getTriggerGroup()->triggers().empty());
  EXPECT_EQ(u->fieldsForTest().usableSkills.size(), 1u);
  // Skill -1: every non-basic skill.
  u->enterPhase(3, 7);
  EXPECT_EQ(u->fieldsForTest().usableSkills.size(), u->getSkills().size() - (u->getSkill(u->basicAttackId()) ? 1 : 0));
  // A skill the unit lacks: no triggers for the phase, one error.
  u->enterPhase(4, 7);
  EXPECT_TRUE(u->getTriggerGroup()->triggers().empty());
  EXPECT_EQ(log.count("<AI> Unit::generateTriggerByPhase not found npcid(11) skill(999)"), 1);
  // All phases at once.
  u->generateTriggerGroup(7);
  EXPECT_EQ(u->getTriggerGroup()->triggers().size(), 2u + 1u);
  u->generateTriggerGroup(8);
  EXPECT_EQ(log.count("can not found ai(8), npcid(11)"), 1);
  // A unit without AI gets no phase and no group.
  Unit* plain = fighter(2, 0);
  plain->enterPhase(1, -1);
  EXPECT_EQ(plain->getTriggerGroup(), nullptr);
  EXPECT_EQ(plain->getPhase(), 0);
}

}  // namespace
}  // namespace zelkbattle
