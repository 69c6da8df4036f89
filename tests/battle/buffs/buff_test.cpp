// Buffs: life, layers, the layer rules of an arriving buff, immunity, the
// tag caches and queries, shields, damage limits, death shunning, the
// fixed buffs and the factories, and the copy into the next State.
#include "battle/world/buff.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battle/config/battle_config.h"
#include "battle/config/config_buff.h"
#include "battle/config/config_projectile.h"
#include "battle/driver/battle_core_units.h"
#include "battle/script/script_manager.h"
#include "battle/world/battle_buff.h"
#include "battle/world/battle_core.h"
#include "battle/world/deal_damage.h"
#include "battle/world/obj_factory.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/trigger.h"
#include "battle/world/unit.h"
#include "tests/battle/battle_fixture.h"
#include "tests/battle/config_support.h"
#include "tests/battle/log_capture.h"

namespace zelkbattle {
namespace {

// Drives buffs through a small JSON configuration and reads the outcome back from units, from the
// State's ephemeral events and from captured log lines. The fixture loads the configuration before
// a test makes an object; units and buffs then come from the factory and belong to the fixture's
// current State. A test makes a buff, hands it to a unit and from then on may only touch it if the
// unit kept it; a buff that was not taken over must be released. An ended buff stays readable
// until the unit purges it, and many checks rely on that. The State has to go before the
// configuration does.
constexpr const char* kConfig = R"({
  "checksum": "buffs",
  "skills": [{"_id": 1, "kind": "attack", "target": {"type": "follow-party", "party": [{"who": "foe"}]}},
             {"_id": 2, "kind": "skill", "buffId2": 100, "buffScript2": "buffadd12", "buffCh2": 10000,
              "buffTime2": 5000}],
  "buffs": [
    {"_id": 100, "type1": 1, "layer": 1, "layerMax": 5},
    {"_id": 200, "type1": 2, "layer": 2, "layerMax": 5},
    {"_id": 300, "type1": 1, "layer": 3, "layerMax": 5},
    {"_id": 400, "type1": 1, "layer": 4, "layerMax": 5},
    {"_id": 500, "type1": 1, "layer": 5, "layerMax": 5},
    {"_id": 600, "type1": 1, "layer": 6, "layerMax": 5},
    {"_id": 700, "type1": 1, "layer": 9, "layerMax": 5},
    {"_id": 710, "type1": 1, "layer": 1, "layerMax": 0},
    {"_id": 800, "type1": 1, "type2": 35, "layer": 1, "priority": 2},
    {"_id": 801, "type1": 1, "type2": 35, "layer": 1, "priority": 1},
    {"_id": 900, "type1": 1, "layer": 1, "immunity": "20;21"},
    {"_id": 901, "type1": 2, "type2": 20, "layer": 1},
    {"_id": 902, "type1": 2, "type2": 21, "layer": 1},
    {"_id": 905, "type1": 1, "layer": 1, "immunity": "996"},
    {"_id": 950, "type1": 1, "type2": 1009, "layer": 1},
    {"_id": 960, "type1": 1, "type2": 43, "layer": 1},
    {"_id": 970, "type1": 1, "type2": 37, "layer": 1},
    {"_id": 971, "type1": 1, "type2": 38, "layer": 1},
    {"_id": 980, "type1": 2, "layer": 1, "sEffect": 4},
    {"_id": 990, "type1": 2, "layer": 1, "isRes": 1},
    {"_id": 1100, "type1": 2, "type2": 1002, "layer": 1},
    {"_id": 50000018, "layer": 1}, {"_id": 50000019, "layer": 1}, {"_id": 50000020, "layer": 1},
    {"_id": 50000024, "layer": 1}, {"_id": 50000025, "layer": 1}, {"_id": 50000028, "layer": 1},
    {"_id": 50000032, "layer": 1}
  ],
  "startbuffs": [{"_id": 40001, "buffId": 100, "par1": 7, "par2": 8, "par3": 9, "time": 5000},
                 {"_id": 40002, "buffId": 12345, "time": 5000}],
  "k_v_pairs": [{"key": "immune_floattext", "value": "20"}]
})";

// A trigger action that writes down what it heard: the event's name, or
// its own label for the owner-internal events, which carry no record.
class Recorder : public TriggerAction {
 public:
  // The vector is borrowed from the test, so it must outlive the last event that can reach this
  // action.
  Recorder(std::vector<std::string>* heard, std::string label) : heard_(heard), label_(std::move(label)) {}
  // A null record is a legal input here: owner-internal events pass none, and only the label can
  // tell them apart.
  void exec(State*, const EmitParam* p) override { heard_->push_back(p ? p->getName() : label_); }

 private:
  std::vector<std::string>* heard_;
  std::string label_;
};

// The trigger and its action are created here and handed on to the group; the helper keeps no
// pointer to either. Without a label, an event that carries no record would be written down as an
// empty string.
void listen(TriggerGroup* g, ETriggerEvent event, std::vector<std::string>* heard, const std::string& label = "") {
  auto* t = new Trigger(event, nullptr, nullptr);
  t->addAction(new Recorder(heard, label));
  g->addTrigger(t);
}

// The record sets mpmax to 100, so the mana values used below, such as 50, 40 and 30, fit under
// it. It sets no epmax; a test that needs energy has to add that itself.
battle2::Unit fighter(int team, int npcId, int location) {
  battle2::Unit u = testing::npc(team, npcId, location, 1000);
  u.mutable_prop()->set_bahp(1000);
  u.mutable_prop()->set_mpmax(100);
  u.mutable_prop()->set_bamp(100);
  return u;
}

// Owns the configuration text and the current State. The helpers read state_ when they are called,
// so a test may replace the State in a loop and go on using them, but pointers from the earlier
// State are dead after that.
class Buffs : public ::testing::Test {
 protected:
  // The loader must be set first, because load reads its text through it. It is a member of the
  // fixture, so it is still alive whenever the singleton uses it during the test.
  void SetUp() override {
    BattleConfig::getInstance()->setFileLoader(&loader_);
    BattleConfig::getInstance()->load("");
  }
  // The State is released first, while the configuration its units and buffs were made from still
  // exists. Dropping the singleton afterwards keeps one test's tables out of the next.
  void TearDown() override {
    state_.reset();
    BattleConfig::destory();
  }
  // The npc id follows the team, 11 for team 1 and 12 for team 2, so two units of one team share
  // it. They still differ by getId(), which is what the caster checks compare.
  Unit* unit(int team = 1, int location = 500) {
    Unit* u = CObjFactory::Instance()->CreateUnit(state_.get(), fighter(team, 10 + team, location));
    state_->addEntity(u);
    return u;
  }
  // Only makes the buff: the caller must attach it or release it. The layers argument is what this
  // buff brings along, whereas "layer" in kConfig selects the rule for a second buff of the same
  // id and "layerMax" caps the count.
  Buff* buff(int id, Entity* caster, int life = 5000, int layers = 1) {
    return CObjFactory::Instance()->CreateBuff(state_.get(), id, UnitBaseProp(caster), Property(), life, {}, true, 0,
                                               layers);
  }
  // The buff as attached: the unit keeps it, or it is released.
  Buff* attach(Unit* u, Buff* b) {
    // The uid is read before the hand-over because the buff may be gone afterwards. Looking it up
    // again gives null when the buff was rejected or merged into a held one, so a test must not go
    // on using its old pointer.
    const int uid = b->getUid();
    attachBuff(u, b);
    return u->getBuff(uid);
  }
  // Counts entries, not layers. An ended buff that still waits for the purge is left out, which is
  // why the replace rule below gives 1 although the first buff can still be read.
  int held(Unit* u, int buffId) {
    int n = 0;
    for (Buff* b : u->getActiveBuffs()) n += b->buffId() == buffId ? 1 : 0;
    return n;
  }
  // The list mixes event kinds, hence the cast, and it keeps growing during a test that does not
  // replace its State. To see the events of one step, take the difference of two counts, as the
  // stealing test does.
  int phaseEvents(const std::string& phase) {
    int n = 0;
    for (EmitParam* e : state_->ephemeralEvents()) {
      auto* p = dynamic_cast<EvtBuffPhaseParam*>(e);
      n += p && p->getEvent() == phase ? 1 : 0;
    }
    return n;
  }

  testing_support::TextLoader loader_{kConfig};
  // Starts at time 0. Declared after the loader, so it would also be destroyed before it.
  testing::StatePtr state_{new State(0, nullptr)};
};

// Each update takes 50 off the life, and the buff ends only once the life is negative. 100 goes
// 50, 0, -50 and needs three updates; 120 goes 70, 20, -30 and needs three as well; 0 falls to -50
// in the first.
TEST_F(Buffs, LifeEndsBelowZeroNotAtZero) {
  struct Case {
    int duration;
    int updates;  // the update that ends it
  } const cases[] = {{100, 3}, {50, 2}, {0, 1}, {120, 3}, {INT_MIN, 1} /* a configuration's, saturating */};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    Unit* u = unit();
    Buff* b = attach(u, buff(100, u, c.duration));
    ASSERT_NE(b, nullptr);
    int n = 0;
    // The bound of 10 keeps a buff that fails to end from hanging the test; the count check then
    // reports it.
    while (!b->deceased() && n < 10) {
      u->updateBuffs(0, 50);
      ++n;
    }
    EXPECT_EQ(n, c.updates);
    EXPECT_TRUE(b->shouldRemove());
    EXPECT_EQ(u->getBuffsLen(), 1);  // until the purge
    u->purgeBuffs(0, 50);
    EXPECT_EQ(u->getBuffsLen(), 0);
  }
  // The five cases share one State, so the totals cover the whole loop: one enter and one exit for
  // each buff, with no second exit from the purge.
  EXPECT_EQ(phaseEvents("enter-buff"), 5);
  EXPECT_EQ(phaseEvents("exit-buff"), 5);
}

// The limit for id 100 is 5. The setter cuts silently at both ends, while addLayerCount and
// subLayerCount also report whether the count moved.
TEST_F(Buffs, LayersClampToTheLimit) {
  Unit* u = unit();
  Buff* b = attach(u, buff(100, u));
  b->setLayerCount(7);
  EXPECT_EQ(b->layerCount(), 5);
  // Already at 5, so nothing could be added and the call says so.
  EXPECT_FALSE(b->addLayerCount(1));
  b->setLayerCount(4);
  EXPECT_TRUE(b->addLayerCount(INT_MAX));  // no wrap past the limit
  EXPECT_EQ(b->layerCount(), 5);
  b->setLayerCount(-3);
  EXPECT_EQ(b->layerCount(), 0);
  b->setLayerCount(5);
  // 5 - 9 stops at 0 and does not go negative. Taking the last layer this way also ends the buff.
  EXPECT_TRUE(b->subLayerCount(9));
  EXPECT_EQ(b->layerCount(), 0);
  EXPECT_TRUE(b->deceased());

  // A layerMax of 0 is a real limit and not "unlimited": 3 layers are cut to 0.
  Buff* none = attach(u, buff(710, u, 5000, 3));
  none->setLayerCount(3);
  EXPECT_EQ(none->layerCount(), 0);
}

// A second buff of a held id from the same caster (A) or another (B).
TEST_F(Buffs, LayerRulesOfAnArrivingBuff) {
  // The first buff arrives with life 5000 and 1 layer, the second with life 3000 and 2 layers.
  // That makes the columns easy to derive: stacking gives 1 + 2 = 3 layers and takes the new life
  // 3000, while extending gives 5000 + 3000 = 8000 and leaves the layer count at 1.
  struct Case {
    int buffId;
    bool otherCaster;
    // What addBuff returns. True means the unit now holds the second buff as an entry of its own;
    // false means it was merged and still belongs to the caller.
    bool attachedAsNew;
    int heldAfter;
    int layersOfFirst;
    int lifeOfFirst;
    // Whether the held buff now names the second buff's caster. It can only be seen in rows where
    // the two casters differ.
    bool firstCasterMoved;
  } const cases[] = {
      {100, false, true, 2, 1, 5000, false},   // independent
      {200, true, false, 1, 1, 3000, true},    // refresh: life and caster from the new one
      {300, true, false, 1, 3, 3000, true},    // stack: layers added
      {400, false, false, 1, 3, 3000, false},  // stack per caster, same caster
      {400, true, true, 2, 1, 5000, false},    // stack per caster, a new caster
      {500, false, true, 1, 0, 0, false},      // replace: the held one ends
      {600, true, false, 1, 1, 8000, true},    // extend: life added
      {700, false, true, 2, 1, 5000, false},   // unknown rule: logged, attached
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buffId);
    // A new State for each row keeps the buffs and units of earlier rows out of the counts.
    state_.reset(new State(0, nullptr));
    Unit* u = unit(1, 500);
    Unit* a = unit(2, 700);
    Unit* b = unit(2, 900);
    Buff* first = attach(u, buff(c.buffId, a, 5000, 1));
    ASSERT_NE(first, nullptr);
    Buff* second = buff(c.buffId, c.otherCaster ? b : a, 3000, 2);
    // Taken now because the replace row looks the second buff up by uid after the hand-over.
    const int secondUid = second->getUid();
    // Calls addBuff directly instead of attach, since the return value is the thing under test.
    // The release that attach would take care of is then up to the test.
    EXPECT_EQ(u->addBuff(second), c.attachedAsNew);
    if (!c.attachedAsNew) second->release();
    EXPECT_EQ(held(u, c.buffId), c.heldAfter);
    // Under the replace rule the first buff has ended, so its layers, life and caster no longer
    // matter; the zeros in that row are never compared. The pointer is still readable because no
    // purge has run.
    if (c.buffId == 500) {
      EXPECT_TRUE(first->deceased());
      EXPECT_NE(u->getBuff(secondUid), nullptr);
      continue;
    }
    EXPECT_EQ(first->layerCount(), c.layersOfFirst);
    EXPECT_EQ(first->lifeRemain(), c.lifeOfFirst);
    EXPECT_EQ(first->casterId(), c.firstCasterMoved ? b->getId() : a->getId());
  }
}

// The message names the arriving buff and not the held one, so the uid is read before attach,
// which may release the buff.
TEST_F(Buffs, UnknownLayerRuleIsLogged) {
  LogCapture log("layer_rule");
  Unit* u = unit();
  attach(u, buff(700, u));
  Buff* again = buff(700, u);
  const int uid = again->getUid();
  attach(u, again);
  EXPECT_EQ(log.count("no define layer type(9) buffId=700, buffUid=" + std::to_string(uid)), 1);
}

// The stack is full at 5 layers, so the new buff adds none. It still counts as merged: addBuff
// returns false, the caller releases it, and its life of 9000 has nevertheless replaced the 5000
// of the held buff.
TEST_F(Buffs, StackStopsWhenNoHeldBuffTakesMoreLayers) {
  Unit* u = unit();
  Buff* first = attach(u, buff(300, u, 5000, 5));
  first->setLayerCount(5);
  Buff* more = buff(300, u, 9000, 1);
  EXPECT_FALSE(u->addBuff(more));
  more->release();
  EXPECT_EQ(first->layerCount(), 5);
  EXPECT_EQ(first->lifeRemain(), 9000);  // the life was already set
}

// A buff's tag is its type2. Buff 900 shuts out tags 20 and 21, but immune_floattext lists only
// 20, so rejecting 902 raises no event even though the buff is refused just like 901.
TEST_F(Buffs, ImmunityRejectsTaggedBuffsAndAnnouncesConfiguredTags) {
  LogCapture log("immune");
  Unit* u = unit();
  attach(u, buff(900, u));
  for (int id : {901, 902}) {
    Buff* b = buff(id, u);
    // The question itself has a side effect: for 901 it raises the immune event. attachBuff asks
    // again, which makes two events for a single buff.
    EXPECT_TRUE(u->immuneTo(b));
    // A rejected buff is released in here, so b must not be used after this call; the check that
    // follows goes by id.
    attachBuff(u, b);
    EXPECT_EQ(held(u, id), 0);
  }
  int immuneEvents = 0;
  for (EmitParam* e : state_->ephemeralEvents()) {
    if (auto* p = dynamic_cast<EvtOnImmuneParam*>(e)) {
      ++immuneEvents;
      EXPECT_EQ(p->getTag(), 20);  // 21 is not an immune-event tag
    }
  }
  EXPECT_EQ(immuneEvents, 2);  // one from immuneTo, one from attachBuff
  EXPECT_EQ(log.count(std::to_string(u->getId()) + " IMMUNE TO BUFF 901"), 1);
}

// The order is the reverse of the previous test: the tagged buff is held first and the immunity
// arrives later. The held buff is ended, not freed, so it can still be asked.
TEST_F(Buffs, AttachingAnImmunityDispelsHeldBuffsOfThoseTags) {
  Unit* u = unit();
  Buff* tagged = attach(u, buff(901, u));
  attach(u, buff(900, u));
  EXPECT_TRUE(tagged->deceased());
}

// Both buffs of id 950 are held side by side, because rule 1 keeps them independent. A tag query
// with a caster must answer for that caster alone, while isInStealth looks across casters.
TEST_F(Buffs, TagCacheAnswersPerCaster) {
  Unit* u = unit();
  Unit* c7 = unit(2);
  Unit* c9 = unit(2);
  attach(u, buff(950, c7));
  Buff* nine = attach(u, buff(950, c9));
  EXPECT_TRUE(u->isInStealth());
  EXPECT_TRUE(u->hasBuffTag(1009, c7->getId()));
  EXPECT_TRUE(u->hasBuffTag(1009, c9->getId()));
  EXPECT_FALSE(u->hasBuffTag(1009, u->getId()));
  // No update or purge follows, so the tag answers must change with the dispel itself. The other
  // caster's buff keeps the tag present on the unit.
  nine->dispel();
  EXPECT_FALSE(u->hasBuffTag(1009, c9->getId()));
  EXPECT_TRUE(u->isInStealth());
  EXPECT_EQ(u->getBuffByTag(1009, c9->getId()), nullptr);
  EXPECT_NE(u->getFirstBuff(), nullptr);
  EXPECT_EQ(u->getBuff(nine->getUid()), nullptr);  // deceased: not live
}

// Rule 4 keeps one entry per caster. getBuffCount adds up layers and not entries, so caster 0,
// meaning any caster, gives 3 + 2 = 5.
TEST_F(Buffs, CountsAndLifeChangesByCaster) {
  Unit* u = unit();
  Unit* a = unit(2);
  Unit* b = unit(2);
  attach(u, buff(400, a, 5000, 3))->setLayerCount(3);
  attach(u, buff(400, b, 5000, 2))->setLayerCount(2);
  EXPECT_EQ(u->getBuffCount(400, 0), 5);
  EXPECT_EQ(u->getBuffCount(400, a->getId()), 3);
  // The two calls take their integers in different orders, and a swapped pair would still compile.
  // With the right order the lives become 5000 + 1000 = 6000 and 5000 + 500 = 5500, listed in the
  // order the buffs were attached.
  u->modBuffLifeRemain(a->getId(), 400, 1000);  // caster first
  u->addBuffLifeRemain(400, 500, b->getId());   // caster last
  std::vector<int> lives;
  for (Buff* x : u->getActiveBuffs()) lives.push_back(x->lifeRemain());
  EXPECT_EQ(lives, (std::vector<int>{6000, 5500}));
  u->addBuffLifeRemain(400, INT_MAX, 0);
  for (Buff* x : u->getActiveBuffs()) EXPECT_EQ(x->lifeRemain(), INT_MAX);  // clamped, not wrapped
  // The layer table is keyed by caster and buff id together, so it gives the 3 layers of one
  // caster and not the sum of 5.
  EXPECT_EQ(u->buffLayers().at(BuffLayerIndex(a->getId(), 400)), 3);
}

// The higher priority comes first, 2 for buff 800 against 1 for 801; between equals, the earlier
// time wins.
TEST_F(Buffs, ShieldsOrderByPriorityThenAge) {
  Unit* u = unit();
  Buff* low = attach(u, buff(801, u));
  state_->setCurrentTime(50);
  Buff* highNew = attach(u, buff(800, u));
  // Setting the clock back makes the last buff attached the oldest one. An order that went by
  // attachment or uid instead of time would put highNew first and fail.
  state_->setCurrentTime(0);
  Buff* highOld = attach(u, buff(800, u));
  std::vector<Buff*> order{low, highNew, highOld};
  std::sort(order.begin(), order.end(), cmpBuff);
  EXPECT_EQ(order, (std::vector<Buff*>{highOld, highNew, low}));
  // The comparison accepts a null buff and answers false.
  EXPECT_FALSE(cmpBuff(low, nullptr));
  // Ends the shields of both ids and priorities, not just the first in order.
  u->breakShield();
  EXPECT_TRUE(low->deceased() && highNew->deceased() && highOld->deceased());
}

// A limit of 0 means no limit; taken literally it would cut all damage to 0. From 300 and 200 the
// smaller one holds, so 1000 becomes 200, and 150 passes unchanged.
TEST_F(Buffs, DamageLimitTakesTheSmallestPositiveLimit) {
  Unit* u = unit();
  for (int limit : {0, 300, 200}) {
    Buff* b = buff(960, u);
    Property mod;
    mod.set_damagelimit(limit);
    // The modifier goes in before the buff is attached, so the unit meets a complete buff.
    b->addModProp(mod);
    attach(u, b);
  }
  EXPECT_EQ(u->damageLimit(1000), 200);
  EXPECT_EQ(u->damageLimit(150), 150);
}

// The unit has 500 hp. Tag 37 cuts a deadly hit to 499, which leaves 1 hp, and tag 38 cuts it to
// 0. A hit of exactly 500 is deadly; 499 is not, so it passes as it is and the guard stays unused.
TEST_F(Buffs, DeathShunningOncePerStep) {
  struct Case {
    int buffId;
    int damage;
    int expected;
    bool shunned;
  } const cases[] = {
      {970, 600, 499, true}, {970, 500, 499, true}, {970, 499, 499, false}, {971, 600, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    state_.reset(new State(0, nullptr));
    Unit* u = unit();
    u->setHp(500, false);
    Buff* guard = attach(u, buff(c.buffId, u));
    DealDamageResult r;
    EXPECT_EQ(u->procDamageShunDeath(100, c.damage, r), c.expected);
    EXPECT_EQ(r.isShunDeath, c.shunned);
    // The guard is used up exactly when it saved the unit.
    EXPECT_EQ(guard->deceased(), c.shunned);
    if (!c.shunned) continue;
    // A fresh result record, so that isShunDeath cannot still be true from the first hit.
    DealDamageResult again;
    EXPECT_EQ(u->procDamageShunDeath(100, 700, again), 700);  // the same step: not again
    EXPECT_FALSE(again.isShunDeath);
  }
}

// Buff 980 has layer rule 1, which would keep both buffs side by side. That the first one ends
// therefore comes from the taunt handling and not from the layer rules.
TEST_F(Buffs, ANewTauntEndsTheHeldOneAndTurnsTheBasicAttack) {
  Unit* u = unit(1, 500);
  Unit* a = unit(2, 700);
  Unit* b = unit(2, 900);
  Buff* first = attach(u, buff(980, a));
  EXPECT_EQ(u->getNextBasicTargetId(), a->getId());
  attach(u, buff(980, b));
  EXPECT_TRUE(first->deceased());
  EXPECT_EQ(u->getNextBasicTargetId(), b->getId());
}

// Resilience counts in ten-thousandths: 4000 × (10000 - 2500) / 10000 = 3000. Above 10000 the
// factor would turn negative, and the life stops at 0; a negative resilience lengthens the life.
TEST_F(Buffs, ResilienceShortensLifeIn64Bits) {
  struct Case {
    int duration;
    int resilience;
    int life;
  } const cases[] = {
      {4000, 2500, 3000},
      {4000, 12000, 0},
      {1000000, -10000, 2000000},  // 1e6 × 20000 leaves int32 range
      {INT_MAX, -10000, INT_MAX},  // clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    Unit* u = unit();
    u->props()->set_resilience(c.resilience);
    Buff* b = buff(990, u, c.duration);
    // The buff is not attached in this test, so it has to be told its bearer, whose resilience the
    // next call uses. For the same reason the test releases it at the end.
    b->setBearerId(u->getId());
    b->refreshLifeRemainByResilience();
    EXPECT_EQ(b->lifeRemain(), c.life);
    b->release();
  }
}

// The speed is direction × distance / duration with the fraction dropped: 3000 / 200 = 15 and 1000
// / 300 = 3. A duration of 0 gives the whole distance as speed, 3000, instead of a division by
// zero.
TEST_F(Buffs, FixedBuffsIdsDurationsAndMovement) {
  // Only an id, with no unit behind it in the State: these factories work from the caster's block
  // alone.
  UnitBaseProp caster;
  caster.id = 42;
  struct Case {
    Buff* b;
    int id;
    int absspeed;
    // How many strengths the buff carries. In this table only the revive buff has one.
    size_t strengths;
  } const cases[] = {
      {makeBuffKnocBack(state_.get(), caster, 1, 3000, 200, true), 50000018, 15, 0},
      {makeBuffKnocBack(state_.get(), caster, -1, 3000, 200, true), 50000018, -15, 0},
      {makeBuffDrag(state_.get(), caster, 1, 3000, 0, true), 50000020, 3000, 0},
      {makeBuffKnockDown(state_.get(), caster, -1, 3000, 0, true), 50000028, -3000, 0},
      {makeBuffKnocBack(state_.get(), caster, 1, 1000, 300, true), 50000018, 3, 0},
      {makeBuffHitRecover(state_.get(), caster, 300, true), 50000019, 0, 0},
      {makeBuffKillSelf(state_.get(), caster, 300, true), 50000024, 0, 0},
      {makeBuffPunishBroken(state_.get(), caster, 300, true), 50000025, 0, 0},
      {makeBuffReviveInvincible(state_.get(), caster, 300, true), 50000032, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(c.b->buffId(), c.id);
    EXPECT_EQ(c.b->getModProp().absspeed(), c.absspeed);
    EXPECT_EQ(c.b->strengths().size(), c.strengths);
    EXPECT_EQ(c.b->casterSkillLv(), 1);
    EXPECT_EQ(c.b->casterId(), 42);
    EXPECT_EQ(c.b->layerCount(), 1);
    // The table made these buffs itself and no unit took them over, so each is released once here.
    c.b->release();
  }
  Buff* invincible = makeBuffReviveInvincible(state_.get(), caster, 2000, true);
  EXPECT_EQ(invincible->lifeRemain(), 2000);
  EXPECT_EQ(invincible->strengths().front(), 10000);
  invincible->release();
}

// The distance here is 10 and the duration 20. A duration under 50 produces a log line but still a
// usable buff, so the caller gets an object to release either way.
TEST_F(Buffs, ShortFixedDurationsAreLoggedAndMadeAnyway) {
  LogCapture log("fixed");
  Buff* b = makeBuffKnockDown(state_.get(), UnitBaseProp(), 1, 10, 20, true);
  ASSERT_NE(b, nullptr);
  b->release();
  EXPECT_EQ(log.count("BuffKnockDown: duration(20) can not less than 50"), 1);
}

// The factor is added to 10000: 5000 × 7500 / 10000 = 3750 and 5000 × 15000 / 10000 = 7500. The
// middle argument selects it: 2 uses negbufffactor, 1 uses posbufffactor, and 3 uses neither.
TEST_F(Buffs, GrantedTimesFollowTheTargetsBuffFactors) {
  Property target;
  target.set_negbufffactor(-2500);
  target.set_posbufffactor(5000);
  EXPECT_EQ(buffTimeOnTarget(5000, 2, &target), 3750);
  EXPECT_EQ(buffTimeOnTarget(5000, 1, &target), 7500);
  EXPECT_EQ(buffTimeOnTarget(5000, 3, &target), 5000);
  // A time of 0 stays 0, and without a target the time is returned unscaled.
  EXPECT_EQ(buffTimeOnTarget(0, 2, &target), 0);
  EXPECT_EQ(buffTimeOnTarget(5000, 2, nullptr), 5000);
  target.set_negbufffactor(0);
  EXPECT_EQ(buffTimeOnTarget(5000, 2, &target), 5000);
  target.set_posbufffactor(INT_MAX);
  EXPECT_EQ(buffTimeOnTarget(INT_MAX, 1, &target), INT_MAX);  // clamped, not undefined
}

// A held item's skill marks the buffs it grants with the item's instance
// (their end uses the item up); another skill's buffs name no item.
TEST_F(Buffs, BuffsOfAnItemSkillNameTheItem) {
  // Skill 2 grants buff 100 through its second buff slot. The item is set on the skill before the
  // grant, because the buffs pick it up when they are made; 0 stands for no item.
  Unit* u = unit();
  SkillConfig* cfg = BattleConfig::getInstance()->getSkillConfig(2);
  ASSERT_NE(cfg, nullptr);
  ScriptManager::Instance()->setGameState(state_.get());  // the grant's chance draws from it
  for (unsigned item : {77u, 0u}) {
    Skill* skill = createSkill(state_.get(), u, 2, 1);
    ASSERT_NE(skill, nullptr);
    skill->setItemID(item);
    const std::vector<Buff*> granted =
        generateBuffsFromCfg(state_.get(), "buffadd12", cfg, 1, *u->props(), UnitBaseProp(u), u, nullptr, skill);
    ASSERT_EQ(granted.size(), 1u) << item;
    EXPECT_EQ(granted[0]->buffId(), 100);
    EXPECT_EQ(granted[0]->getItemID(), static_cast<int>(item));
    // The unit takes the granted buffs over here, and in the second round one may be merged or
    // released. The checks on granted[0] therefore come before this line.
    attachBuffs(u, granted);
    Skill::release(skill);
  }
  // The script manager is a singleton and outlives the fixture's State, so its pointer is cleared
  // before TearDown frees that State.
  ScriptManager::Instance()->setGameState(nullptr);
}

// The record's level becomes the caster skill level, and par1 to par3 become the strengths 7, 8,
// 9. The two entries that cannot be resolved cost one log line each and attach nothing.
TEST_F(Buffs, StartBuffsAreCastByTheUnitItself) {
  LogCapture log("start");
  battle2::Unit rec = fighter(1, 11, 500);
  rec.add_startbuffs()->set_id(40001);
  rec.mutable_startbuffs(0)->set_level(3);
  rec.add_startbuffs()->set_id(40002);  // its buff id is not configured
  rec.add_startbuffs()->set_id(49999);  // no such start buff
  Unit* u = CObjFactory::Instance()->CreateUnit(state_.get(), rec);
  state_->addEntity(u);
  u->addStartBuffs();
  ASSERT_EQ(u->getBuffsLen(), 1);
  Buff* b = u->getFirstBuff();
  EXPECT_EQ(b->buffId(), 100);
  EXPECT_EQ(b->casterId(), u->getId());
  EXPECT_EQ(b->casterSkillLv(), 3);
  EXPECT_EQ(b->lifeRemain(), 5000);
  EXPECT_EQ(std::vector<int>(b->strengths().begin(), b->strengths().end()), (std::vector<int>{7, 8, 9}));
  EXPECT_EQ(log.count("generateStartBuffsFromCfg fail startbuff=40002, buffid=12345"), 1);
  EXPECT_EQ(log.count("not found startbuff(49999)"), 1);
}

// The five units differ in the trait the target check looks at: plain NPC, boss, summon, refreshed
// unit and player. The refreshed unit is accepted by none of the rows, and an empty target list
// matches nobody.
TEST_F(Buffs, BattleBuffsMatchUnitKindsAndBecomeNoBuff) {
  auto battleBuff = [](std::vector<int> targets) {
    battle2::BattleBuff r;
    r.set_buffid(100);
    for (int t : targets) r.add_targets(static_cast<battle2::EBuffTarget>(t));
    return BattleBuff(r);
  };
  Unit* normal = unit();
  battle2::Unit bossRec = fighter(2, 99, 100);
  bossRec.set_npckind(battle2::NpcKind_Boss);
  Unit* boss = CObjFactory::Instance()->CreateUnit(state_.get(), bossRec);
  state_->addEntity(boss);
  Unit* summon = unit();
  summon->setSummonerId(normal->getId());
  Unit* refreshed = unit();
  refreshed->setIsRefresh(true);
  battle2::Unit playerRec = fighter(1, 0, 100);
  playerRec.set_kind(battle2::UnitKind_Player);
  playerRec.mutable_userbaseinfo()->set_uid(77);
  Unit* player = CObjFactory::Instance()->CreateUnit(state_.get(), playerRec);
  state_->addEntity(player);

  struct Case {
    std::vector<int> targets;
    std::vector<Unit*> accepted;
  } const cases[] = {
      {{1}, {normal}}, {{2}, {boss}}, {{3}, {summon}}, {{4}, {player}}, {{5}, {}}, {{}, {}},
  };
  for (const Case& c : cases) {
    const BattleBuff bb = battleBuff(c.targets);
    std::vector<Unit*> accepted;
    for (Unit* u : {normal, boss, summon, refreshed, player}) {
      if (bb.canAddBuff(u)) accepted.push_back(u);
    }
    EXPECT_EQ(accepted, c.accepted);
    // Even for a unit that canAddBuff accepts, the factory returns null. The next test shows what
    // that leads to at the start of a fight.
    EXPECT_EQ(generateBuffFromBattleBuff(state_.get(), &bb, normal), nullptr);
  }
  EXPECT_FALSE(battleBuff({1}).canAddBuff(nullptr));
}

TEST_F(Buffs, BattleBuffsAreOfferedAtTheFightStartAndAttachNothing) {
  LogCapture log("battle_buffs");
  battle2::BattleDesc desc;
  desc.set_battleid("bb");
  desc.set_mapx(3000);
  *desc.add_units() = fighter(1, 11, 500);
  battle2::Unit boss = fighter(2, 12, 900);
  boss.set_npckind(battle2::NpcKind_Boss);
  *desc.add_units() = boss;
  battle2::BattleBuff* bb = desc.add_btbuffs();
  bb->set_buffid(100);
  bb->add_targets(battle2::BuffTarget_Npc);
  testing::CorePtr core(BattleCore::create(desc, true));
  BattleSpawner(*core).createUnitsByDesc(core->lastState());
  glog.setCurrentBattleInfo("battle_buffs", 0);  // the driver opened its own battle log
  // The units are walked as the core holds them, and an entity that is not a Unit is skipped by
  // the cast.
  for (auto& entry : core->lastState()->getEntities()) {
    if (auto* u = dynamic_cast<Unit*>(entry.second)) {
      u->addBattleBuffs();
      EXPECT_EQ(u->getBuffsLen(), 0);
    }
  }
  EXPECT_EQ(log.count("add BattleBuff(100)"), 1);  // the normal NPC only
  // The factory's null travels on into attachBuff, which logs it and leaves the unit unchanged.
  EXPECT_EQ(log.count("attachBuff fail buff is NULL"), 1);
}

// Attaching a buff makes the sum dirty, so fast rises by 40 without a call from the test.
TEST_F(Buffs, ModifiersEnterTheAttributesOnlyWhenDirty) {
  Unit* u = unit();
  const int base = u->props()->fast();
  Buff* b = buff(100, u);
  Property mod;
  mod.set_fast(40);  // not a derived attribute: the derivation leaves it as summed
  b->addModProp(mod);
  attach(u, b);
  EXPECT_EQ(u->props()->fast(), base + 40);
  // A marker value that a full recalculation would overwrite. It survives
  // refreshProperties(false), which shows that no sum was taken; removing the buff then rebuilds
  // fast from the base and the marker is gone.
  u->props()->set_fast(1);
  u->refreshProperties(false);  // clean: only the tables are published again
  EXPECT_EQ(u->props()->fast(), 1);
  EXPECT_EQ(u->props()->getBuffType(1), 1);
  EXPECT_EQ(u->props()->getBuffLayer(u->getId(), 100), 1);
  u->cleanBuff(100);
  EXPECT_EQ(u->props()->fast(), base);
  EXPECT_EQ(u->props()->getBuffLayer(u->getId(), 100), 0);
}

// Tag 1002 blocks gains only. Mana is set to 50 before the tag is attached, so the later checks
// start from a known value: +10 is dropped, -10 gives 40.
TEST_F(Buffs, GainsBlockedByTagButLossesPass) {
  Unit* u = unit();
  u->setMana(50);
  attach(u, buff(1100, u));
  u->changeMana(10);
  EXPECT_EQ(u->mana(), 50);
  u->changeMana(-10);
  EXPECT_EQ(u->mana(), 40);
  u->props()->set_mpre(10);
  // Forty steps of 50 are 2000 in total. Mana stays at 40, while the fraction has gone round and
  // is back at 0 instead of piling up to be paid out once the block ends.
  for (int i = 0; i < 40; ++i) u->restoreMana(50);
  EXPECT_EQ(u->mana(), 40);
  EXPECT_EQ(u->manaFraction(), 0);  // the remainder still turns over
}

// The same object changes its owner, so b stays valid throughout. It must leave the victim before
// the thief takes it, as the buff has one bearer at a time.
TEST_F(Buffs, StolenBuffKeepsItsStateAndStartsAgainOnTheThief) {
  Unit* victim = unit(1);
  Unit* thief = unit(2);
  Buff* b = attach(victim, buff(300, victim, 5000, 3));
  b->setLayerCount(3);
  const int oldGroup = b->triggerGroupUid();
  EXPECT_NE(oldGroup, 0);
  // The first attach has already raised an enter event. The baseline makes the check below count
  // only the one raised on the thief.
  const int enterBefore = phaseEvents("enter-buff");
  EXPECT_TRUE(victim->removeStealBuff(b));
  EXPECT_TRUE(thief->addStealBuff(b));
  EXPECT_EQ(victim->getBuffsLen(), 0);
  EXPECT_EQ(thief->getBuff(b->getUid()), b);
  EXPECT_EQ(b->bearerId(), thief->getId());
  EXPECT_EQ(b->layerCount(), 3);
  EXPECT_NE(b->triggerGroupUid(), oldGroup);
  // The old group is flagged and not deleted at once, so it can still be found by its uid.
  EXPECT_TRUE(state_->getTriggerGroup(oldGroup)->isRemoved());
  EXPECT_EQ(phaseEvents("enter-buff"), enterBefore + 1);
  EXPECT_FALSE(victim->removeStealBuff(nullptr));
}

// Ending is final and happens once. The second dispel is logged and raises no further exit event,
// and setDeceased(false) cannot bring the buff back.
TEST_F(Buffs, RepeatedLifecycleCallsAreLoggedAndIgnored) {
  LogCapture log("lifecycle");
  Unit* u = unit();
  Buff* b = attach(u, buff(100, u));
  b->dispel();
  b->dispel();
  b->setDeceased(false);
  EXPECT_EQ(log.count("Buff::dispel will dispel a deceased buff!!!"), 1);
  EXPECT_EQ(log.count("Buff::setDeceased can not support setDeceased(false)"), 1);
  EXPECT_EQ(phaseEvents("exit-buff"), 1);
}

// The named events a unit raises reach the groups of its State; the owner
// events of a buff reach its own group.
TEST_F(Buffs, ResourceAndBuffEventsReachTheTriggerGroups) {
  Unit* u = unit();
  Unit* giver = unit(2);
  std::vector<std::string> heard;
  // The listening group belongs to the giver, while the resource events are raised by u. The test
  // thus also shows that named events reach groups other than those of the unit that raised them.
  TriggerGroup* g = state_->getTriggerGroup(giver->createTriggerGroup());
  for (ETriggerEvent e : {TriggerEvent_HpChanged, TriggerEvent_MpChanged, TriggerEvent_EnergyChanged,
                          TriggerEvent_SoulChanged, TriggerEvent_BuffAdded, TriggerEvent_AddBuffToOthers}) {
    listen(g, e, &heard);
  }
  // The record from fighter has no epmax, and the energy step below needs room for 40.
  u->props()->set_epmax(100);
  // The steps run in order on the same two units and build on one another: the second setMana(40)
  // is silent only because the first already set 40, and the last buff 200 merges only because the
  // step before attached one.
  struct Step {
    std::function<void()> act;
    std::vector<std::string> events;
  } const steps[] = {
      {[&] { u->setHp(u->props()->curHp(), true); }, {}},  // unchanged
      {[&] { u->setHp(10, false); }, {}},                  // not asked
      {[&] { u->setHp(20, true); }, {"unit-hpchanged"}},
      {[&] { u->changeHp(5, false); }, {"unit-hpchanged"}},
      {[&] { u->setMana(40); }, {"unit-mpchanged"}},
      {[&] { u->setMana(40); }, {}},
      {[&] { u->setRage(40); }, {}},  // rage never raises one
      {[&] { u->setEnergy(40); }, {"unit-energychanged"}},
      {[&] { u->setComboPoint(2); }, {}},
      {[&] { u->addSoul(2); }, {"unit-soulchanged"}},
      {[&] { attach(u, buff(100, giver)); }, {"unit-addbufftoothers", "unit-buffadded"}},
      {[&] { attach(u, buff(200, giver)); }, {"unit-addbufftoothers", "unit-buffadded"}},
      {[&] { attach(u, buff(200, giver)); }, {"unit-addbufftoothers"}},  // merged: given, not added
  };
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
    SCOPED_TRACE(i);
    // Each step is compared with its own events only, so what earlier steps raised must be gone.
    heard.clear();
    steps[i].act();
    EXPECT_EQ(heard, steps[i].events);
  }
}

// With a life of 50, the first update brings it to 0 and ticks, and the second brings it to -50
// and ends the buff. The ending update raises no tick of its own.
TEST_F(Buffs, OwnerEventsOfABuff) {
  Unit* u = unit();
  std::vector<std::string> heard;
  Buff* b = attach(u, buff(800, u, 50));
  for (auto [e, label] : {std::pair<ETriggerEvent, const char*>{TriggerEvent_Tick, "tick"},
                          {TriggerEvent_BuffEnded, "ended"}, {TriggerEvent_BuffDispelled, "dispelled"},
                          {TriggerEvent_ShieldBroken, "broken"}}) {
    listen(b->getTriggerGroup(), e, &heard, label);
  }
  // The pointer is saved because the buff gives up its group when it ends and then reports group
  // uid 0. The group object itself is still there, flagged as removed.
  TriggerGroup* group = b->getTriggerGroup();
  u->updateBuffs(0, 50);
  u->updateBuffs(50, 50);
  EXPECT_EQ(heard, (std::vector<std::string>{"tick", "ended"}));
  EXPECT_TRUE(group->isRemoved());
  EXPECT_EQ(b->triggerGroupUid(), 0);

  heard.clear();
  Buff* shield = attach(u, buff(800, u));
  listen(shield->getTriggerGroup(), TriggerEvent_ShieldBroken, &heard, "broken");
  listen(shield->getTriggerGroup(), TriggerEvent_BuffDispelled, &heard, "dispelled");
  // A broken shield reports only that it was broken and not also that it was dispelled.
  shield->breakShield();
  shield->dispel();  // already ended: nothing more
  EXPECT_EQ(heard, (std::vector<std::string>{"broken"}));
}

// The knock-down pushes away from the attacker with distance / duration per
// ms, unless the unit is immune to it.
TEST_F(Buffs, KnockDownPushesAwayFromTheAttacker) {
  // The unit stands at 500. An attacker at 200 pushes it up the axis and one at 800 down it, at
  // 300 / 100 = 3 per ms. Buff 905 gives immunity to tag 996, and then neither the buff nor a fall
  // time appears.
  struct Case {
    int attackerPos;
    bool immune;
    int absspeed;  // 0: no knock-down buff
  } const cases[] = {{200, false, 3}, {800, false, -3}, {200, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attackerPos);
    state_.reset(new State(0, nullptr));
    Unit* u = unit(1, 500);
    Unit* attacker = unit(2, c.attackerPos);
    if (c.immune) attach(u, buff(905, u));
    DamageDef def;
    def.knockDown = new KnockDownConfig{10000, 300, 100};
    DealDamageInfo info;
    info.damageDef = &def;
    info.caster = UnitBaseProp(attacker);
    u->knockDown(info, 100);
    // Stays null when no knock-down buff is active, which the check below reads as speed 0.
    Buff* kd = nullptr;
    for (Buff* b : u->getActiveBuffs()) kd = b->buffId() == FixedBuff_KnockDown ? b : kd;
    EXPECT_EQ(kd ? kd->getModProp().absspeed() : 0, c.absspeed);
    EXPECT_EQ(u->fallTime(), c.immune ? 0 : 100);
  }
}

// The copy for the next State shares the caster's block and the modifier
// until one side writes; every rolled-back value is independent.
TEST_F(Buffs, CloneOfAUnitIsIndependent) {
  battle2::Unit rec = fighter(1, 11, 500);
  // Gives the unit a skill of its own, so that getSkill(1) has something to copy and change.
  rec.add_skills()->set_id(1);
  Unit* u = CObjFactory::Instance()->CreateUnit(state_.get(), rec);
  state_->addEntity(u);
  Unit* foe = unit(2);
  Buff* b = attach(u, buff(300, foe, 5000, 2));
  b->setLayerCount(2);
  Property mod;
  mod.set_ad(5);
  b->addModProp(mod);
  u->setMana(30);

  testing::StatePtr next(new State(50, nullptr));
  Unit* copy = static_cast<Unit*>(u->clone(next.get()));
  next->addEntity(copy);
  // The copied buff keeps its uid, so the same key finds it in the copied unit.
  Buff* cb = copy->getBuff(b->getUid());
  ASSERT_NE(cb, nullptr);
  ASSERT_NE(cb, b);
  EXPECT_EQ(copy->getProtoUnit(), u->getProtoUnit());  // one description record
  EXPECT_TRUE(cb->sharesCasterPropWith(*b));
  EXPECT_TRUE(cb->sharesModPropWith(*b));

  // These values are written after the first copy was taken, so a second one is needed to check
  // threats and cooldowns.
  u->fieldsForTest().threats[foe->getId()] = 500;
  u->props()->setSkillCD(1, 300);
  Unit* copy2 = static_cast<Unit*>(u->clone(next.get()));
  copy2->fieldsForTest().threats[foe->getId()] = 7;
  copy2->props()->setSkillCD(1, 0);
  EXPECT_EQ(u->getThreat(foe->getId()), 500);
  EXPECT_EQ(u->props()->getSkillCD(1), 300);
  // This copy was never added to a State, so nobody else releases it.
  copy2->release();

  cb->setLayerCount(5);
  cb->setLifeRemain(10);
  // The first write through mutableModProp gives the copy its own modifier. Were it to write into
  // the shared block, the original would read 99 instead of 5.
  cb->mutableModProp().set_ad(99);
  copy->getSkill(1)->setCD(700);
  copy->setMana(5);
  copy->getUnitStat()->addKillTimes();
  EXPECT_EQ(b->layerCount(), 2);
  EXPECT_EQ(b->lifeRemain(), 5000);
  EXPECT_EQ(b->getModProp().ad(), 5);
  EXPECT_FALSE(cb->sharesModPropWith(*b));
  EXPECT_EQ(u->getSkill(1)->getCD(), 0);
  EXPECT_EQ(u->mana(), 30);
  EXPECT_EQ(u->getUnitStat()->getKillTimes(), 0);
}

// Every value of the table survives the copy for the next State and the
// explicit copy into another buff, field for field.
TEST_F(Buffs, EveryTableFieldIsCopied) {
  // The values come from a fill of the whole table and not from a list in this test, so the
  // comparison does not depend on someone naming each field here.
  Unit* u = unit();
  Buff* b = buff(100, u);
  int32_t seed = 0;
  fields::fillValue(b->fieldsForTest(), seed);
  testing::StatePtr next(new State(50, nullptr));
  Buff* cloned = static_cast<Buff*>(b->clone(next.get()));
  // Starts as a different buff, id 300, so equal digests can only come from copy overwriting its
  // values.
  Buff* copied = buff(300, u);
  b->copy(copied, state_.get());
  for (Buff* other : {cloned, copied}) {
    FieldRecorder mine(true), theirs(true);
    b->recordFields(mine);
    other->recordFields(theirs);
    EXPECT_EQ(mine.digest(), theirs.digest());
  }
  // None of the three was attached to a unit, so the test releases them itself.
  for (Buff* x : {b, cloned, copied}) x->release();
}

// Entities go first: a buff's destructor flags its trigger group in the
// State, which must still hold it (under the address sanitizer a reversed
// order reads freed memory here).
TEST_F(Buffs, AStateReleasesItsEntitiesBeforeItsTriggerGroups) {
  Unit* u = unit();
  u->createTriggerGroup();
  Buff* b = attach(u, buff(100, u));
  EXPECT_NE(b->getTriggerGroup(), nullptr);
  // This release is the check itself: a wrong order shows up as a bad memory access and not as a
  // failed comparison. TearDown resets the emptied pointer again, which does nothing.
  state_.reset();
  SUCCEED();
}

}  // namespace
}  // namespace zelkbattle
