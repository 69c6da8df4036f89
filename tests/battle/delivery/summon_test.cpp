// Summons and teleport: where summons stand, which npcs a summon argument
// draws and in which order it draws them, delayed summons, the team's summon
// limit, the "on-summon" event, teleports and the client's summon command.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "battle/config/battle_config.h"
#include "battle/driver/battle_core_units.h"
#include "battle/framework/command.h"
#include "battle/framework/emit_param.h"
#include "battle/script/script_manager.h"
#include "battle/support/random.h"
#include "battle/world/battle_buff.h"
#include "battle/world/battle_core.h"
#include "battle/world/buff.h"
#include "battle/world/obj_factory.h"
#include "battle/world/skill.h"
#include "battle/world/skill_fsm.h"
#include "battle/world/state.h"
#include "battle/world/summon_settlement.h"
#include "battle/world/unit.h"
#include "tests/battle/summon_fixture.h"

namespace zelkbattle {
namespace {

using testing_skills::fighter;
using testing_summon::kMap;

// 300 summons group 1 behind the caster, with a team limit of 3; 301 is
// the same after 500 ms; 302 teleports its target to 99999 (past the map);
// 303 sends its target home; 304 to one npc of group 7.
const char* kSummonConfig = R"({"checksum":"summon-test",
  "k_v_pairs":[{"key":"over_skill_range_percent","value":"100"},{"key":"failover_time","value":"0"}],
  "buffs":[{"_id":900,"name":"caller"}],
  "skills":[
    {"_id":1,"kind":"attack","range":100,"target":{"type":"follow-party","party":[{"who":"foe"}]}},
    {"_id":300,"kind":"skill","target":{"type":"no-target"},"summon":{"summonMax":3},
     "summonArgs":[{"groupId":"1","summonType":"all","summonPos":200,"summonKind":"self"}],
     "animations":[{"ID":1,"chantD":100}]},
    {"_id":301,"kind":"skill","target":{"type":"no-target"},"summon":{"summonMax":3},
     "summonArgs":[{"groupId":"1","summonPos":200,"delayTime":500,"summonKind":"self"}]},
    {"_id":302,"kind":"skill","target":{"type":"follow-party","party":[{"who":"foe"}]},
     "teleport":{"teleportType":"position","teleportParam":99999}},
    {"_id":303,"kind":"skill","target":{"type":"follow-party","party":[{"who":"foe"}]},
     "teleport":{"teleportType":"townPortal"}},
    {"_id":304,"kind":"skill","target":{"type":"follow-party","party":[{"who":"foe"}]},
     "teleport":{"teleportType":"npcByGroup","teleportParam":7}},
    {"_id":305,"kind":"skill","target":{"type":"no-target"},"animations":[{"ID":1,"chantD":100}]}
  ]})";

// The tests count on the layout this fixture builds: unit 1 of team 1 stands at 1000 with face 1
// and unit 2 at 3000 with face 0, so an offset of 200 from unit 1 gives 800. Group 1 holds npc
// 501, group 2 npcs 501 to 503 and group 3 npc 502; changing any of these moves the expected
// numbers below.
class SummonBattle : public testing_summon::SummonLineBattle {
 public:
  SummonBattle() : SummonLineBattle(kSummonConfig, {1, 300, 301, 302, 303, 304, 305}) {}
};

// An argument for group 1, which is the single npc 501. With `pos2` left at 0 the offset is
// exactly `pos`, with no draw: 200 from unit 1 gives 800. Tests that want another group overwrite
// `groupIds` afterwards.
SummonArg argOf(int kind, int pos, int pos2 = 0) {
  SummonArg a;
  a.groupIds = {1};
  a.summonKind = kind;
  a.summonPos = pos;
  a.summonPos2 = pos2;
  return a;
}

UnitBaseProp at(int pos, int face, int initFace) {
  UnitBaseProp p;  // id 0: no live unit, the snapshot answers
  p.pos = pos;
  p.face = face;
  p.initFace = initFace;
  return p;
}

// The face of the reference unit gives the offset its sign: face 1 subtracts it (1000 - 200 =
// 800), face 0 adds it (1000 + 200 = 1200). The border kind goes by the initial face instead and
// ignores where the summoner stands, so its rows give `face` and `initFace` opposite values to
// tell the two apart.
TEST_F(SummonBattle, PositionsByKindFaceAndBorder) {
  struct Row {
    const char* what;
    int kind;
    UnitBaseProp summoner, target;
    // `targetKind` 1 measures from the target unit; 2 and 3 measure from `targetPoint` and add the
    // offset whatever the target's face, as in 700 + 50 = 750.
    int targetKind, targetPoint, offset, map, expected;
  };
  // Results past either end are clamped to the line: 4950 + 200 becomes kMap and 100 - 200 becomes
  // 0. The rows with INT_MIN and INT_MAX need the sum and the clamp done in a type wider than int;
  // 1000 - INT_MIN does not fit in one, and a wrapped result would land on the wrong end.
  const Row rows[] = {
      {"self facing up", SUMMON_KIND_SELF, at(1000, 1, 1), at(0, 0, 0), 0, 0, 200, kMap, 800},
      {"self facing down", SUMMON_KIND_SELF, at(1000, 0, 1), at(0, 0, 0), 0, 0, 200, kMap, 1200},
      {"selfborder, initial face up", SUMMON_KIND_SELF_BORDER, at(3000, 0, 1), at(0, 0, 0), 0, 0, 100, kMap, 100},
      {"selfborder, initial face down", SUMMON_KIND_SELF_BORDER, at(3000, 1, 0), at(0, 0, 0), 0, 0, 100, kMap,
       4900},
      {"target facing up", SUMMON_KIND_TARGET, at(0, 1, 1), at(3000, 1, 1), 1, 0, 200, kMap, 2800},
      {"target facing down", SUMMON_KIND_TARGET, at(0, 1, 1), at(3000, 0, 0), 1, 0, 200, kMap, 3200},
      {"target point", SUMMON_KIND_TARGET, at(0, 1, 1), at(3000, 0, 0), 2, 700, 50, kMap, 750},
      {"follow-party point", SUMMON_KIND_TARGET, at(0, 1, 1), at(3000, 0, 0), 3, 700, 50, kMap, 750},
      {"other kind: the offset", 9, at(1000, 1, 1), at(0, 0, 0), 0, 0, 321, kMap, 321},
      {"past the map's end", SUMMON_KIND_SELF, at(4950, 0, 0), at(0, 0, 0), 0, 0, 200, kMap, kMap},
      {"before the map's start", SUMMON_KIND_SELF, at(100, 1, 1), at(0, 0, 0), 0, 0, 200, kMap, 0},
      {"a map of length 0", SUMMON_KIND_SELF, at(100, 0, 1), at(0, 0, 0), 0, 0, 200, 0, 0},
      {"a map of negative length", SUMMON_KIND_SELF, at(100, 1, 1), at(0, 0, 0), 0, 0, 200, -300, -100},
      // Offsets and points from anywhere in the int range.
      {"self facing up, offset INT_MIN", SUMMON_KIND_SELF, at(1000, 1, 1), at(0, 0, 0), 0, 0, INT_MIN, kMap, kMap},
      {"self facing down, offset INT_MAX", SUMMON_KIND_SELF, at(1000, 0, 1), at(0, 0, 0), 0, 0, INT_MAX, kMap,
       kMap},
      {"selfborder facing down, offset INT_MIN", SUMMON_KIND_SELF_BORDER, at(3000, 1, 0), at(0, 0, 0), 0, 0,
       INT_MIN, kMap, kMap},
      {"target point INT_MAX, offset INT_MAX", SUMMON_KIND_TARGET, at(0, 1, 1), at(3000, 0, 0), 2, INT_MAX,
       INT_MAX, kMap, kMap},
      {"target point INT_MIN, offset INT_MIN", SUMMON_KIND_TARGET, at(0, 1, 1), at(3000, 0, 0), 2, INT_MIN,
       INT_MIN, kMap, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The map length is read from the State, not passed to summonPosition, so each row needs a
    // battle of its own length.
    State& s = battle(r.map);
    // Both bounds get the row's offset, which makes it a fixed one. With the second bound left at
    // 0, an offset of INT_MIN could be taken as the low end of a range and drawn at random.
    const SummonArg fixedOffset = argOf(r.kind, r.offset, r.offset);
    EXPECT_EQ(Skill::summonPosition(&s, r.summoner, r.target, r.targetPoint, fixedOffset, r.targetKind), r.expected);
  }
}

TEST_F(SummonBattle, LivePositionAndFaceWinOverTheSnapshot) {
  State& s = battle();
  // Taken before the move, so it still holds position 1000 and the old face.
  UnitBaseProp stale = snap(1);
  unit(1)->setPos(2000);
  unit(1)->faceToPoint(0);  // now facing down the line
  // The live unit gives 2000 + 200 = 2200; the stale snapshot would have given 1000 - 200 = 800.
  // The target can be empty because this kind does not use it.
  EXPECT_EQ(Skill::summonPosition(&s, stale, UnitBaseProp(), 0, argOf(SUMMON_KIND_SELF, 200), 0), 2200);
}

// The draws of one random summon, in the server's order: group index,
// count, members, offset.
TEST_F(SummonBattle, RandomSummonDrawsGroupCountMembersThenOffset) {
  State& s = battle();
  SummonArg arg;
  arg.groupIds = {1, 2, 3};
  arg.summonType = SUMMON_TYPE_RANDOM;
  arg.summonNum = 2;
  arg.summonNum2 = 4;
  arg.summonPos = 0;
  arg.summonPos2 = 300;
  arg.summonKind = SUMMON_KIND_SELF;
  // Mirrors the fixture's groups 1 to 3. Members are drawn by index, so their order here matters
  // as much as their content.
  const std::vector<std::vector<int>> groups = {{501}, {501, 502, 503}, {502}};

  // Seeds until the drawn group is group 2, so the members draw as well.
  for (uint32_t seed = 1;; ++seed) {
    Random probe;
    probe.setSeed(seed);
    // Index 1 is group 2, the one group with several members; with the other two, a wrong member
    // draw would go unnoticed.
    if (probe.rand(3) == 1) {
      s.random().setSeed(seed);
      break;
    }
  }
  // A copy of the battle's generator at the same point in its sequence. Drawing from it predicts
  // what summonGroup will draw without advancing the battle's own generator, so it has to be taken
  // before the call.
  Random expect = s.random();
  const std::vector<int>& g = groups[static_cast<size_t>(expect.rand(3))];
  const int count = expect.rand(2, 4);
  std::vector<int> members;
  for (int i = 0; i < count; ++i) members.push_back(g[static_cast<size_t>(expect.rand(3))]);
  // One offset serves the whole argument, so all the members drawn stand at the same position.
  const int pos = 1000 - expect.rand(0, 300);

  bool summoned = false;
  EXPECT_EQ(Skill::summonGroup(&s, snap(1), snap(2), 0, arg, 0, summoned), pos);
  EXPECT_TRUE(summoned);
  std::vector<std::pair<int, int>> want;
  for (int m : members) want.emplace_back(m, pos);
  EXPECT_EQ(summons(), want);
  // Compares the next value of both generators. A draw too many or too few in summonGroup would
  // leave them out of step here, and in a battle would change each later random result.
  EXPECT_EQ(s.random().rand(), expect.rand()) << "no other draw was taken";
  // Ids 3 and 4 follow the two fighters. Both exist whatever the seed, since the count is at least
  // 2.
  for (Unit* u : {unit(3), unit(4)}) {
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->teamId(), 1);
    EXPECT_EQ(u->getSummonerId(), 1);
  }
}

TEST_F(SummonBattle, EqualBoundsTakeNoCountDrawAndMembersMayRepeat) {
  State& s = battle();
  SummonArg arg;
  arg.groupIds = {3};
  arg.summonType = SUMMON_TYPE_RANDOM;
  arg.summonNum = 2;
  arg.summonNum2 = 2;
  Random expect = s.random();
  expect.rand(1);  // the group index, drawn even for one group
  expect.rand(1);
  expect.rand(1);  // two members, no count draw, no offset draw
  bool summoned = false;
  Skill::summonGroup(&s, snap(1), snap(2), 0, arg, 0, summoned);
  // The one member of group 3 comes twice, and the unset offset leaves both at unit 1's own
  // position.
  EXPECT_EQ(summons(), (std::vector<std::pair<int, int>>{{502, 1000}, {502, 1000}}));
  EXPECT_EQ(s.random().rand(), expect.rand());
}

TEST_F(SummonBattle, CopiesOfTheTargetDrawCountThenOffset) {
  State& s = battle();
  SummonArg arg;
  // A group id of -2 stands for copies of the target and -1 for copies of the summoner, in place
  // of a configured group.
  arg.groupIds = {-2};
  arg.summonType = SUMMON_TYPE_ALL;
  arg.summonNum = 3;
  arg.summonPos = 100;
  arg.summonPos2 = 200;
  arg.summonKind = SUMMON_KIND_TARGET;
  // Just one draw is predicted, the offset: `summonNum2` is not set, so the count of 3 is taken as
  // it is.
  Random expect = s.random();
  const int pos = 3000 + expect.rand(100, 200);  // the target faces down: in front of it
  Skill::summonGroups(&s, snap(1), snap(2), 0, 1234, {arg}, 1, 300, Skill::SummonCause_Skill);
  std::vector<Unit*> all;
  s.getUnits(all);
  int copies = 0;
  for (Unit* u : all) {
    // getUnits also returns the two fighters, which are not copies.
    if (!u->getIsSummonerClone()) continue;
    ++copies;
    EXPECT_EQ(u->npcId(), 2);
    EXPECT_EQ(u->teamId(), 1) << "a copy joins the summoner's team";
    EXPECT_EQ(u->pos(), pos);
  }
  EXPECT_EQ(copies, 3);
  EXPECT_EQ(s.random().rand(), expect.rand());
  const auto events = summonEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]->getTime(), 1234);
  EXPECT_EQ(events[0]->getCauseKind(), 5);
  EXPECT_EQ(events[0]->getCauseId(), 300);
  EXPECT_EQ(events[0]->getCasterId(), 1);
  // The event carries one position for each argument, not for each unit: three copies, one entry.
  EXPECT_EQ(events[0]->getPosList(), std::vector<int>{pos});
}

TEST_F(SummonBattle, TheEventListsEveryArgumentThatSummonedInOrder) {
  State& s = battle();
  SummonArg none = argOf(SUMMON_KIND_SELF, 0);
  none.groupIds.clear();  // summons nothing, no position
  SummonArg copies;
  copies.groupIds = {-1};
  copies.summonNum = 0;  // a copy count of 0 still names its position
  copies.summonPos = 50;
  // Expected positions are 1000 - 200 = 800 for the first argument and 1000 - 50 = 950 for the
  // copies, while `none` leaves no gap in the list. The last parameter comes back as the event's
  // cause kind.
  Skill::summon(&s, snap(1), snap(2), 0, 50, {argOf(SUMMON_KIND_SELF, 200), none, copies}, 0, 300, 2);
  const auto events = summonEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]->getCauseKind(), 2);
  EXPECT_EQ(events[0]->getPosList(), (std::vector<int>{800, 950}));
  EXPECT_EQ(summons(), (std::vector<std::pair<int, int>>{{501, 800}}));
  Skill::summon(&s, snap(1), snap(2), 0, 50, {}, 0, 300, 2);
  Skill::summon(&s, snap(1), snap(2), 0, 50, {none}, 0, 300, 2);
  // The count is still the 1 from the first call, as events of earlier calls stay in the list.
  EXPECT_EQ(summonEvents().size(), 1u) << "no position, no event";
}

// A delayed summon names its future position at once and comes when the
// delay is used up, in whatever State the settlement has been copied to.
TEST_F(SummonBattle, DelayedSummonsSettleWhenTheirDelayIsUsedUp) {
  // Each update takes 50 ms off. A delay of 100 goes to 50 and then 0, and 51 goes to 1 and then
  // -49, so both settle in the second update; 51 shows that a remainder of 1 ms still waits.
  for (int delay : {100, 51}) {
    SCOPED_TRACE(delay);
    State& s = battle();
    SummonArg arg = argOf(SUMMON_KIND_SELF, 200);
    arg.delayTime = delay;
    Skill::summon(&s, snap(1), snap(2), 0, 0, {arg}, 0, 301, 5);
    ASSERT_EQ(summonEvents().size(), 1u);
    // The position is settled at the cast, from where the summoner stands then, although the npc
    // comes two updates later.
    EXPECT_EQ(summonEvents()[0]->getPosList(), std::vector<int>{800});
    EXPECT_TRUE(summons().empty());
    core_->progress(BattleCore::DELTA_TIME);
    // A step may leave the battle in a new State, so the fixture's pointer has to follow before
    // summons() is read again.
    state_ = core_->lastState();
    EXPECT_TRUE(summons().empty()) << "first update";
    core_->progress(BattleCore::DELTA_TIME);
    state_ = core_->lastState();
    EXPECT_EQ(summons(), (std::vector<std::pair<int, int>>{{501, 800}})) << "second update";
    for (const auto& e : state_->getEntities()) {
      EXPECT_NE(e.second->kind(), EntityKind_SummonSettlement) << "settled and removed";
    }
  }
}

// One argument brings at most 100 units: a configured count of INT_MAX
// would make units (or draw members) without end within the step.
TEST_F(SummonBattle, ACountBeyondTheBoundSummonsTheBound) {
  // Immediate and delayed summons create their units at different times, the latter from a
  // settlement, so the bound is checked on both paths, for group members and for copies.
  const struct {
    const char* what;
    int group;
    int type;
    int delay;
  } rows[] = {
      {"random members", 2, SUMMON_TYPE_RANDOM, 0},
      {"copies of the summoner", -1, SUMMON_TYPE_ALL, 0},
      {"delayed random members", 2, SUMMON_TYPE_RANDOM, 60},
      {"delayed random copies", -1, SUMMON_TYPE_RANDOM, 60},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    State& s = battle();
    SummonArg arg;
    arg.groupIds = {r.group};
    arg.summonType = r.type;
    arg.summonNum = INT_MAX;
    arg.delayTime = r.delay;
    Skill::summon(&s, snap(1), snap(2), 0, 0, {arg}, 0, 300, 5);
    // A delay of 60 needs two steps: 60 - 50 leaves 10, and the second step uses it up. Rows
    // without a delay have summoned already and skip the loop.
    for (int step = 0; r.delay > 0 && step < 2; ++step) core_->progress(BattleCore::DELTA_TIME);
    state_ = core_->lastState();
    std::vector<Unit*> all;
    state_->getUnits(all);
    // The two fighters are counted too.
    EXPECT_EQ(all.size(), 2u + 100u);
  }
}

TEST_F(SummonBattle, CloneSettlementOfCountZeroSettlesWithoutSummoning) {
  State& s = battle();
  auto* settlement = CObjFactory::Instance()->CreateSummonCloneSettlement(&s, 2, 50, 700, 1, 1, 0, 0, "");
  s.addEntity(settlement);
  // The State passed is null: with a count of 0 the settlement has to finish without using it. It
  // then only reports that it can be removed, since no step of the driver runs here to take it
  // out.
  settlement->update(50, 50, nullptr);
  EXPECT_TRUE(settlement->shouldRemove());
  std::vector<Unit*> all;
  s.getUnits(all);
  EXPECT_EQ(all.size(), 2u);
}

TEST_F(SummonBattle, TheTeamLimitRefusesASummoningSkill) {
  State& s = battle();
  SkillConfig* summoning = BattleConfig::getInstance()->getSkillConfig(300);
  SkillConfig* plain = BattleConfig::getInstance()->getSkillConfig(305);
  bool summoned = false;
  SummonArg three = argOf(SUMMON_KIND_SELF, 0);
  three.groupIds = {2};
  // All three members of group 2 join team 1, which puts the team exactly at the limit of 3.
  // Reaching the limit is enough for a refusal.
  Skill::summonGroup(&s, snap(1), snap(2), 0, three, 0, summoned);
  EXPECT_FALSE(Skill::checkSummonNumBySkillCfg(&s, 1, summoning)) << "3 summons, summonMax 3";
  EXPECT_TRUE(Skill::checkSummonNumBySkillCfg(&s, 2, summoning)) << "the other team has none";
  EXPECT_TRUE(Skill::checkSummonNumBySkillCfg(&s, 1, plain)) << "no summon arguments, no limit";

  // A cast of the summoning skill is cancelled with reason 8 in its chant.
  Skill* skill = unit(1)->getSkill(300);
  // The calls follow the order of a real cast: a tick makes the skill ready, confirm accepts it,
  // apply starts it and the next tick runs the chant. confirm succeeds although the team is
  // already full, so the limit has to be enforced by that last tick.
  NormalSkillFsm::Instance()->tick(skill, 0, 50);
  ASSERT_TRUE(skill->isReady());
  ASSERT_EQ(NormalSkillFsm::Instance()->confirm(skill, nullptr, 0, 50), 2);
  NormalSkillFsm::Instance()->apply(skill, 50);
  NormalSkillFsm::Instance()->tick(skill, 100, 50);
  bool cancelled = false;
  for (EmitParam* e : s.ephemeralEvents()) {
    if (auto* c = dynamic_cast<const EvtSkillCancelParam*>(e)) cancelled = c->getReason() == 8 && c->getSkillId() == 300;
  }
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(skill->inProgress());
}

// A buff that casts a skill summons for its caster, teleports for its
// bearer, and is refused once the caster's team is at the skill's limit.
TEST_F(SummonBattle, ABuffCastSkillSummonsUntilTheTeamsLimit) {
  State& s = battle();
  Buff* b = CObjFactory::Instance()->CreateBuff(&s, 900, snap(1), Property(), 5000, {}, true, 0, 1);
  const int uid = b->getUid();
  attachBuff(unit(1), b);
  // Fetched again by its uid, so the test does not depend on the pointer from CreateBuff once the
  // buff is attached.
  Buff* caller = unit(1)->getBuff(uid);
  ASSERT_NE(caller, nullptr);
  // Each cast brings one npc 501, so the team holds 1, 2 and then 3 summons, and the fourth cast
  // finds it at the limit. The refused cast sends no event either, which is why three are expected
  // below.
  for (int i = 0; i < 4; ++i) caller->applySkillAction("300", 0, 0, 1, 0);
  EXPECT_EQ(summons().size(), 3u) << "summonMax 3: the fourth cast is refused";
  const auto events = summonEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]->getCauseKind(), 5);
  EXPECT_EQ(events[0]->getCauseId(), 300);
  EXPECT_EQ(events[0]->getCasterId(), 1);
  EXPECT_EQ(events[0]->getPosList(), std::vector<int>{800});
  // A follow-party skill teleports the target the buff's skill picked.
  caller->applySkillAction("302", 0, 0, 1, 0);
  EXPECT_EQ(unit(2)->pos(), kMap);
}

TEST_F(SummonBattle, TeleportsStayOnTheBattleLine) {
  State& s = battle();
  Unit* foe = unit(2);
  Skill::teleport(&s, unit(1), {foe}, BattleConfig::getInstance()->getSkillConfig(302), 0);
  EXPECT_EQ(foe->pos(), kMap) << "a position past the map is clamped to its end";
  // The foe stands at the map's end after the previous teleport, so arriving at 3000 shows that
  // the place of creation was used and not the current position.
  Skill::teleport(&s, unit(1), {foe}, BattleConfig::getInstance()->getSkillConfig(303), 0);
  EXPECT_EQ(foe->pos(), 3000) << "home: where it was created";
  // No npc of group 7: nothing moves and nothing is drawn.
  Random before = s.random();
  // 1500 is neither the foe's home nor an end of the map, so a fallback to any of those would
  // show.
  foe->setPos(1500);
  Skill::teleport(&s, unit(1), {foe}, BattleConfig::getInstance()->getSkillConfig(304), 0);
  EXPECT_EQ(foe->pos(), 1500);
  EXPECT_EQ(s.random().rand(), before.rand());
}

// Builds its own battle because the npc to summon has to be listed among the server's refresh
// units; `monid` 9 below refers to that entry.
TEST_F(SummonBattle, ClientSummonCommandRefusesACountBelowOneAndKeepsPositionsOnTheLine) {
  battle2::BattleDesc desc;
  desc.set_battleid("client-summons");
  desc.set_mapx(kMap);
  *desc.add_units() = fighter(1, 1, 1000, 1, {1});
  *desc.add_serverrefreshunits() = fighter(9, 1, 0, 1, {});
  core_ = BattleCore::create(desc, true);
  BattleSpawner(*core_).createUnitsByDesc(core_->lastState());
  // unit() looks units up through this pointer, so it must be set to the new core's State before
  // the first command.
  state_ = core_->lastState();
  MonStru entries[2] = {};
  entries[0].monid = 9;
  entries[0].pos = -40;
  entries[1].monid = 9;
  entries[1].pos = kMap + 40;
  EXPECT_EQ(unit(1)->summonMonster(0, entries), -1) << "a count of 0 summons nothing";
  EXPECT_EQ(unit(1)->summonMonster(-3, entries), -1);
  // The result is 1 for success, not the number summoned, which is 2 here.
  EXPECT_EQ(unit(1)->summonMonster(2, entries), 1);
  std::vector<Unit*> all;
  state_->getUnits(all);
  // The caster and two npcs: the refused calls added nothing. The npcs follow in the order of
  // their entries, with -40 raised to 0 and kMap + 40 lowered to kMap.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1]->pos(), 0);
  EXPECT_EQ(all[2]->pos(), kMap);
}

}  // namespace
}  // namespace zelkbattle
