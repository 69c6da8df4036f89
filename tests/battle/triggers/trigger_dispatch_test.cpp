// Trigger groups and dispatch: uid ranges, the name table, who hears which
// event, the firing order, the nesting bound, lists that change while they
// are walked, and clones that share their triggers.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battle/world/trigger.h"
#include "battle/world/trigger_param.h"
#include "tests/battle/log_capture.h"
#include "tests/battle/trigger_fixture.h"

namespace zelkbattle {
namespace {

using testing::Fixed;
using testing::listen;
using testing::Recorder;

// The helper unitGroup creates a unit's group and looks it up in the State by the returned uid.
// The cases call it once per unit and keep the pointer.
class Dispatch : public testing::TriggerTest {
 protected:
  Dispatch() : TriggerTest(R"({"checksum": "dispatch", "buffs": [{"_id": 100, "type1": 1, "layer": 1}]})") {}
  TriggerGroup* unitGroup(Unit* u) { return state_->getTriggerGroup(u->createTriggerGroup()); }
};

// Groups are made alternately for buffs and units to show that the two counters do not affect each
// other. Buff groups count from 1 and unit groups from 1000001.
TEST_F(Dispatch, GroupUidsAreCountedPerOwnerKind) {
  Unit* a = unit();
  auto* b1 = new TriggerGroup(TriggerType_Buff, a->getId(), 7, state_.get(), false);
  auto* u1 = new TriggerGroup(TriggerType_Unit, a->getId(), 0, state_.get(), false);
  auto* b2 = new TriggerGroup(TriggerType_Buff, a->getId(), 8, state_.get(), false);
  auto* u2 = new TriggerGroup(TriggerType_Unit, a->getId(), 0, state_.get(), false);
  EXPECT_EQ(b1->getUid(), 1);
  EXPECT_EQ(b2->getUid(), 2);
  EXPECT_EQ(u1->getUid(), 1000001);
  EXPECT_EQ(u2->getUid(), 1000002);
  // The State's list is in uid order: buff groups before unit groups.
  std::vector<int> uids;
  // The constructor alone files a group in the State. The groups were made in the order 1,
  // 1000001, 2, 1000002, so this list is sorted by uid and does not simply follow creation.
  for (TriggerGroup* g : state_->getTriggerGroups()) uids.push_back(g->getUid());
  EXPECT_EQ(uids, (std::vector<int>{1, 2, 1000001, 1000002}));
}

TEST_F(Dispatch, NamesAreRegisteredInTheirOrder) {
  // Name, event code and position are all compared, so registering a new event, or moving one,
  // needs the same change here. The names must match letter for letter, including the capitals
  // inside some of them.
  const std::vector<std::pair<std::string, int>> expected = {
      {"before-cast", 11},      {"before-chant", 10},         {"before-attack", 5},      {"after-attack", 6},
      {"after-skill-cast", 20}, {"unit-dead", 9},              {"unit-hpchanged", 7},     {"unit-mpchanged", 16},
      {"unit-soulchanged", 22}, {"unit-buffadded", 13},        {"unit-addbufftoothers", 19},
      {"skill-be-broken", 15},  {"skill-cast-empty", 18},      {"unit-revive", 17},       {"unit-moveSpaceChanged", 23},
      {"unit-costComboPoint", 24}, {"unit-energychanged", 25}, {"unit-enterIdle", 26},    {"unit-exitIdle", 27}};
  std::vector<std::pair<std::string, int>> got;
  for (const EventInfo& e : TriggerDispatch::Instance()->registered()) got.emplace_back(e.name, e.event);
  EXPECT_EQ(got, expected);
}

TEST_F(Dispatch, AnUnknownNameIsLoggedAndFiresNothing) {
  LogCapture log("dispatch_unknown");
  Unit* a = unit();
  std::vector<std::string> heard;
  // The listener is there to show that an unregistered name does not fall through to some other
  // event.
  listen(unitGroup(a), TriggerEvent_HpChanged, &heard);
  state_->emit(EmitParam("on-hit"));
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(log.count("not reg event on-hit"), 1);
}

// Each of the three units listens to the same four events and writes into its own list, so the
// sizes show which groups an event reached.
TEST_F(Dispatch, EachRecordReachesTheGroupsItConcerns) {
  Unit* a = unit(1);
  Unit* b = unit(2);
  Unit* c = unit(2);
  std::vector<std::string> heard[3];
  Unit* units[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    TriggerGroup* g = unitGroup(units[i]);
    for (ETriggerEvent e : {TriggerEvent_HpChanged, TriggerEvent_EnterIdle, TriggerEvent_AfterAttack,
                            TriggerEvent_AddBuffToOthers}) {
      listen(g, e, &heard[i]);
    }
  }
  // Reading the counts also empties the lists, so each expectation below covers only the emit just
  // before it.
  auto counts = [&] {
    std::vector<size_t> n;
    for (auto& h : heard) {
      n.push_back(h.size());
      h.clear();
    }
    return n;
  };
  state_->emit(TriggerUnitHpChangedParam(state_.get(), a->getId(), a->npcId()));
  EXPECT_EQ(counts(), (std::vector<size_t>{1, 1, 1})) << "a broadcast reaches every group";
  // Unlike the HP change, an idle event reaches only the unit it names.
  state_->emit(TriggerEnterIdleParam(state_.get(), b->getId()));
  EXPECT_EQ(counts(), (std::vector<size_t>{0, 1, 0}));
  DealDamageInfo hit;
  hit.caster = UnitBaseProp(a);
  hit.target = UnitBaseProp(c);
  // The hit goes from a to c, and b, which takes no part in it, must stay silent.
  state_->emit(TriggerAfterAttackParam(state_.get(), hit, DealDamageResult()));
  EXPECT_EQ(counts(), (std::vector<size_t>{1, 0, 1})) << "attacker and victim";
  state_->emit(TriggerUnitAddBuffToOthersParam(state_.get(), b->getId(), c->npcId(), 100, 1, c->getId(), 0));
  EXPECT_EQ(counts(), (std::vector<size_t>{0, 1, 0})) << "the giver only";
  // A bare record of a registered name concerns nobody.
  state_->emit(EmitParam(EVT_UNIT_HP_CHANGED));
  EXPECT_EQ(counts(), (std::vector<size_t>{0, 0, 0}));
}

// One trigger repeats, one fails and one is plain, all on the same event, so a single call shows
// order, repetition and early ending together.
TEST_F(Dispatch, TriggersFireInListOrderAndRepeatByTheirConditions) {
  Unit* a = unit();
  TriggerGroup* g = unitGroup(a);
  std::vector<std::string> heard;
  auto* twice = new Trigger(TriggerEvent_Tick, nullptr, nullptr);
  // Passes and asks for 3 repeats. The whole action list is run again each time, giving first,
  // second, first, second and so on, not three times first and then three times second.
  twice->addCondition(new Fixed(true, 3));
  twice->addAction(new Recorder(&heard, "first"));
  twice->addAction(new Recorder(&heard, "second"));
  g->addTrigger(twice);
  int laterChecks = 0;
  auto* failing = new Trigger(TriggerEvent_Tick, nullptr, nullptr);
  failing->addCondition(new Fixed(false));
  // Counts its own checks through laterChecks. Since the condition before it fails, it must never
  // be asked.
  failing->addCondition(new Fixed(true, 1, &laterChecks));
  failing->addAction(new Recorder(&heard, "never"));
  g->addTrigger(failing);
  listen(g, TriggerEvent_Tick, &heard, "third");
  EXPECT_TRUE(g->tryDoAction(state_.get(), TriggerEvent_Tick, nullptr));
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second", "first", "second", "first", "second", "third"}));
  EXPECT_EQ(laterChecks, 0) << "a failing condition ends the test";
  // Fired without conditions, every matching trigger runs once.
  heard.clear();
  // doAction skips the conditions, and with them the repeats they ask for: the first trigger runs
  // once instead of three times, and the failing one runs as well.
  EXPECT_TRUE(g->doAction(state_.get(), TriggerEvent_Tick, nullptr));
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second", "never", "third"}));
  // A removed group fires nothing.
  g->setRemoved(true);
  heard.clear();
  EXPECT_FALSE(g->tryDoAction(state_.get(), TriggerEvent_Tick, nullptr));
  EXPECT_FALSE(g->doAction(state_.get(), TriggerEvent_Tick, nullptr));
  EXPECT_TRUE(heard.empty());
}

TEST_F(Dispatch, ATriggerWithoutActionsIsAnErrorOfItsGroup) {
  LogCapture log("dispatch_noaction");
  Unit* a = unit();
  TriggerGroup* g = unitGroup(a);
  g->addTrigger(new Trigger(TriggerEvent_Tick, nullptr, nullptr));
  // The error flag is already set by adding the trigger, before anything is fired. The text is
  // logged once over adding and firing together.
  EXPECT_TRUE(g->hasError());
  EXPECT_FALSE(g->tryDoAction(state_.get(), TriggerEvent_Tick, nullptr));
  EXPECT_EQ(log.count("trigger not have action, event(4)"), 1);
}

// An action that raises its own event would recurse without end.
TEST_F(Dispatch, NestedDispatchIsBoundedAndLogged) {
  LogCapture log("dispatch_nested");
  Unit* a = unit();
  std::vector<std::string> heard;
  Recorder* r = listen(unitGroup(a), TriggerEvent_HpChanged, &heard);
  // Each firing emits the event that caused it, so the depth grows by one per call until the
  // dispatcher refuses.
  r->hook = [a](State* s, const EmitParam*) { s->emit(TriggerUnitHpChangedParam(s, a->getId(), a->npcId())); };
  state_->emit(TriggerUnitHpChangedParam(state_.get(), a->getId(), a->npcId()));
  // kMaxDepth levels are let through and each is heard once. The next one is refused and logged,
  // and as nothing fires there, the chain ends and unwinds with a single log entry.
  EXPECT_EQ(heard.size(), static_cast<size_t>(TriggerDispatch::kMaxDepth));
  EXPECT_EQ(log.count("trigger dispatch nested too deep"), 1);
  // The depth lives in the one shared dispatcher, so a count not brought back to 0 would shorten
  // the chains of later events too.
  EXPECT_EQ(TriggerDispatch::Instance()->depth(), 0);
  // The bound is per chain: the next event is dispatched again.
  heard.clear();
  r->hook = nullptr;
  state_->emit(TriggerUnitHpChangedParam(state_.get(), a->getId(), a->npcId()));
  EXPECT_EQ(heard.size(), 1u);
}

// An event is dispatched to the groups and triggers that were there when its walk began. What is
// added meanwhile waits for the next event, while a removal takes effect at once.
TEST_F(Dispatch, ListsChangedDuringTheWalkDoNotDisturbIt) {
  Unit* a = unit();
  Unit* b = unit();
  Unit* c = unit();
  std::vector<std::string> heard;
  TriggerGroup* first = unitGroup(a);
  TriggerGroup* second = unitGroup(b);
  TriggerGroup* third = unitGroup(c);
  Recorder* r = listen(first, TriggerEvent_HpChanged, &heard, "first");
  listen(second, TriggerEvent_HpChanged, &heard, "second");
  listen(third, TriggerEvent_HpChanged, &heard, "third");
  // The first group's action removes the second group, files new groups
  // (enough to make the State's list grow) and adds a trigger to itself.
  r->hook = [&](State* s, const EmitParam*) {
    // Lets the changes happen only while at most one entry has been heard, so that a further
    // firing of this recorder could not file groups again.
    if (heard.size() > 1) return;
    second->setRemoved(true);
    for (int i = 0; i < 64; ++i) {
      auto* g = new TriggerGroup(TriggerType_Unit, a->getId(), 0, s, false);
      listen(g, TriggerEvent_HpChanged, &heard, "new");
    }
    listen(first, TriggerEvent_HpChanged, &heard, "added");
  };
  state_->emit(TriggerUnitHpChangedParam(state_.get(), a->getId(), a->npcId()));
  // The second group was removed before its turn and stays silent. The third still fires, so the
  // removal did not make the walk skip a neighbour, and neither "new" nor "added" is heard yet.
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "third"}));
  heard.clear();
  r->hook = nullptr;
  state_->emit(TriggerUnitHpChangedParam(state_.get(), a->getId(), a->npcId()));
  // 1 + 1 + 1 + 64 = 67 entries; the removed second group still adds none.
  EXPECT_EQ(heard.size(), 1u + 1u + 1u + 64u) << "first, added, third and the new groups";
}

// A clone takes over the list of triggers by sharing it, and a group gets a list of its own only
// when it is changed. The reference count of a trigger therefore counts lists, not groups.
TEST_F(Dispatch, ClonesShareTheirTriggers) {
  Unit* a = unit();
  TriggerGroup* g = unitGroup(a);
  std::vector<std::string> heard;
  listen(g, TriggerEvent_Tick, &heard, "tick");
  g->setRemoved(false);
  TriggerGroup* copy = g->clone(state_.get());
  EXPECT_EQ(copy->getUid(), g->getUid());
  EXPECT_EQ(copy->getUnitId(), g->getUnitId());
  EXPECT_TRUE(copy->sharesTriggersWith(*g));
  Trigger* shared = *g->triggers().begin();
  EXPECT_EQ(shared->refCount(), 1) << "one list holds the reference for both groups";
  // Adding to one group leaves the other's list as it was.
  listen(copy, TriggerEvent_Tick, &heard, "only-copy");
  EXPECT_FALSE(copy->sharesTriggersWith(*g));
  EXPECT_EQ(shared->refCount(), 2);
  EXPECT_EQ(g->triggers().size(), 1u);
  EXPECT_EQ(copy->triggers().size(), 2u);
  // Releasing a group leaves its clone's triggers alive.
  g->setRemoved(true);
  // Marking the group as removed only stops it from firing; this call lets go of its list. The
  // count falls back to 1, held by the copy, and g is not used after this point.
  state_->removeDeadObjects();
  EXPECT_EQ(shared->refCount(), 1);
  copy->tryDoAction(state_.get(), TriggerEvent_Tick, nullptr);
  EXPECT_EQ(heard, (std::vector<std::string>{"tick", "only-copy"}));
  // The clone was made by the case itself, so it is also released here.
  TriggerGroup::release(copy);
}

TEST_F(Dispatch, AStepCloneKeepsTheGroupsAndTheirDigest) {
  Unit* a = unit();
  std::vector<std::string> heard;
  listen(unitGroup(a), TriggerEvent_Tick, &heard, "tick");
  // The State is cloned one step ahead, to time 50, and its groups share their trigger lists with
  // the originals.
  testing::StatePtr next(state_->cloneNext(50));
  ASSERT_EQ(next->getTriggerGroups().size(), 1u);
  EXPECT_TRUE(next->getTriggerGroups()[0]->sharesTriggersWith(*state_->getTriggerGroups()[0]));
  // Brings the original to the clone's time, so that the digests are compared for the same moment
  // and a difference would point to the copied content.
  state_->setCurrentTime(50);
  EXPECT_EQ(next->fullDigest(), state_->fullDigest());
  // A group's removed flag is part of the rolled-back state.
  next->getTriggerGroups()[0]->setRemoved(true);
  EXPECT_NE(next->fullDigest(), state_->fullDigest());
}

}  // namespace
}  // namespace zelkbattle
