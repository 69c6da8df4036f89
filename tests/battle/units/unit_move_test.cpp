// Unit movement on the battle line: blocking by blocker type and team,
// walking and pushing kept on the map, the movement report the triggers
// hear, and the track result codes of point, jump and unit tracks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/world/battle_buff.h"
#include "battle/world/buff.h"
#include "battle/world/obj_factory.h"
#include "battle/world/trigger.h"
#include "battle/world/trigger_param.h"
#include "tests/battle/skill_fixture.h"

namespace zelkbattle {
namespace {

using testing_skills::TextLoader;

// Builds a battle on a one-dimensional map and checks where units end up when they walk, are
// pushed or follow a skill's track. The skills below differ in their tracks: a speed of 0 jumps to
// the end point in one call, a higher speed moves there over several calls. A test hands unit
// descriptions to battle(), may attach a recorder with listenMoves(), and then moves unit 1 in
// steps of 50 ms. A track call answers 0 when it has no target, 1 while it is under way, 2 on
// arrival and 3 when a blocker stops it short.
const char* kMoveConfig = R"({"checksum":"move-test",
  "buffs":[{"_id":950,"name":"breach","type1":1024,"layer":1}],
  "skills":[
    {"_id":1,"kind":"attack","range":100,"target":{"type":"follow-party","party":[{"who":"foe"}]},
     "animations":[{"ID":1}]},
    {"_id":300,"kind":"skill","tracks":[{"speed":0,"location":"front","distance":50}],
     "target":{"type":"follow-party","party":[{"who":"foe"}]}},
    {"_id":301,"kind":"skill","tracks":[{"speed":10,"distance":1200}],"target":{"type":"no-target"}},
    {"_id":302,"kind":"skill","tracks":[{"speed":0,"distance":100}],"target":{"type":"no-target"}},
    {"_id":303,"kind":"skill","tracks":[{"speed":0,"distance":2147483647}],"target":{"type":"no-target"}},
    {"_id":304,"kind":"skill","tracks":[{"speed":0,"distance":-2147483648}],"target":{"type":"no-target"}}
  ]})";

// Records the distance of every movement report.
class MoveRecorder : public TriggerAction {
 public:
  // The vector is borrowed, not owned, and must live as long as the trigger that holds this
  // action.
  MoveRecorder(int unitId, std::vector<int>* out) : unitId_(unitId), out_(out) {}
  void exec(State*, const EmitParam* p) override {
    // A failed assertion here only leaves exec(); it marks the test as failed but doesn't end it.
    auto* m = dynamic_cast<const TriggerUnitMoveSpaceChangedParam*>(p);
    ASSERT_NE(m, nullptr);
    // Reports of other units are dropped, so a test can move several units and still compare one
    // unit's list.
    if (m->unitId == unitId_) out_->push_back(m->distance);
  }

 private:
  int unitId_;
  std::vector<int>* out_;
};

// Carries the track skills 300 to 302. A test of 303 or 304 has to build its own fighter.
battle2::Unit walker(int npcId, int team, int location, int face, int speed) {
  battle2::Unit u = testing_skills::fighter(npcId, team, location, face, {1, 300, 301, 302});
  u.mutable_prop()->set_baspeed(speed);
  return u;
}

battle2::Unit blocker(int npcId, int team, int location, int range, battle2::BlockType type) {
  battle2::Unit u = testing_skills::fighter(npcId, team, location, 0, {1});
  u.set_rangecollision(range);
  u.set_blocktype(type);
  return u;
}

// Loads the configuration before each test and drops the battle and the configuration after it.
class UnitMove : public ::testing::Test {
 public:
  void SetUp() override {
    // The loader has to be in place before load(), which reads the text through it.
    BattleConfig::getInstance()->setFileLoader(&loader_);
    BattleConfig::getInstance()->load("");
  }
  void TearDown() override {
    // The battle goes before the configuration it was built from. The pointer is cleared so that
    // another TearDown() can't release the same battle twice; one test calls it by hand in a loop.
    BattleCore::release(core_);
    core_ = nullptr;
    BattleConfig::destory();
  }
  // Unit 1 is the mover, the others follow in order.
  State& battle(const std::vector<battle2::Unit>& units, int mapSize = 10000) {
    // The units are appended to desc_. A test that builds more than one battle must clear desc_
    // first, or the earlier units would come along and shift the ids.
    desc_.set_battleid("move");
    desc_.set_mapx(mapSize);
    desc_.set_seed(5);
    for (const battle2::Unit& u : units) *desc_.add_units() = u;
    core_ = BattleCore::create(desc_, true);
    BattleSpawner(*core_).createUnitsByDesc(core_->lastState());
    state_ = core_->lastState();
    return *state_;
  }
  Unit* unit(int id) { return state_->getUnitById(id); }
  void breach(Unit* u) {
    // Buff 950 has the type 1024, the tag with which a blocker of type PAL or None stops foes too.
    attachBuff(u, CObjFactory::Instance()->CreateBuff(state_, 950, UnitBaseProp(u), Property(), 5000, {}, true, 0, 1));
    ASSERT_TRUE(u->hasBuffTag(1024, 0));
  }
  std::vector<int>* listenMoves(Unit* u) {
    auto* t = new Trigger(TriggerEvent_MoveSpaceChanged, nullptr, nullptr);
    // The recorder writes into a member of the fixture, which outlives the battle because
    // TearDown() releases the core first.
    t->addAction(new MoveRecorder(u->getId(), &moves_));
    state_->getTriggerGroup(u->createTriggerGroup())->addTrigger(t);
    return &moves_;
  }

  TextLoader loader_{kMoveConfig};
  battle2::BattleDesc desc_;
  BattleCore* core_ = nullptr;
  State* state_ = nullptr;
  std::vector<int> moves_;
};

// One 50 ms walk at speed 2 (100 units) past one blocker of range 10.
struct BlockCase {
  const char* name;
  // Face 1 looks towards larger positions, face 0 towards smaller ones.
  int from, face, blockerPos, blockerTeam;
  battle2::BlockType type;
  bool breach;
  int expected;
};

// A blocker at 5080 with range 10 has its edges at 5070 and 5090. Walking up from 5000 to 5100
// crosses both, and the walk ends one unit below the upper one, at 5089. With the blocker at 5095
// the upper edge 5105 lies beyond the path, so the lower edge 5085 counts and the walk ends at
// 5084. Walking down from 5100 ends one unit above the upper edge, at 5091.
TEST_F(UnitMove, BlockersStopAWalkByTypeTeamAndEdge) {
  const BlockCase cases[] = {
      {"foe blocker, both edges in the path: the far edge", 5000, 1, 5080, 2, battle2::BlockType_FOE, false, 5089},
      {"foe blocker, only the near edge in the path", 5000, 1, 5095, 2, battle2::BlockType_FOE, false, 5084},
      {"blocker beyond the path", 5000, 1, 5200, 2, battle2::BlockType_FOE, false, 5100},
      {"walking down past the blocker", 5100, 0, 5080, 2, battle2::BlockType_FOE, false, 5091},
      {"foe blocker lets its own team pass", 5000, 1, 5080, 1, battle2::BlockType_FOE, false, 5100},
      {"all blocks its own team", 5000, 1, 5080, 1, battle2::BlockType_All, false, 5089},
      {"pal blocks its own team", 5000, 1, 5080, 1, battle2::BlockType_PAL, false, 5089},
      {"pal lets foes pass", 5000, 1, 5080, 2, battle2::BlockType_PAL, false, 5100},
      {"pal with tag 1024 blocks foes", 5000, 1, 5080, 2, battle2::BlockType_PAL, true, 5089},
      {"none lets foes pass", 5000, 1, 5080, 2, battle2::BlockType_None, false, 5100},
      {"none with tag 1024 blocks foes", 5000, 1, 5080, 2, battle2::BlockType_None, true, 5089},
      {"none with tag 1024 lets its team pass", 5000, 1, 5080, 1, battle2::BlockType_None, true, 5100},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new configuration, description and battle, so no buff or position is
    // carried over.
    TearDown();
    SetUp();
    desc_.Clear();
    battle({walker(1, 1, c.from, c.face, 2), blocker(2, c.blockerTeam, c.blockerPos, 10, c.type)});
    if (c.breach) breach(unit(2));
    // calMovePos() only predicts. It is asked first because move() changes the position it starts
    // from.
    EXPECT_EQ(unit(1)->calMovePos(50), c.expected);
    unit(1)->move(50);
    EXPECT_EQ(unit(1)->pos(), c.expected);
  }
}

TEST_F(UnitMove, TheNearestEdgeWinsAndABlockerNeverBlocksItself) {
  battle({blocker(1, 1, 5000, 10, battle2::BlockType_All), blocker(2, 2, 5060, 10, battle2::BlockType_All),
          blocker(3, 2, 5040, 10, battle2::BlockType_All)});
  // Edges 5070 and 5050; the mover's own edge 5010 does not count.
  EXPECT_EQ(unit(1)->fixMovePosWithBlock(5100), 5049);
  // The mover's own lower edge 4990 lies on this path and doesn't stop it either.
  EXPECT_EQ(unit(1)->fixMovePosWithBlock(4900), 4900);
}

TEST_F(UnitMove, WalksStayOnTheMapAndReportTheirDistance) {
  battle({walker(1, 1, 300, 0, 10), walker(2, 2, 9800, 1, 10)});
  std::vector<int>* moves = listenMoves(unit(1));
  unit(1)->move(50);  // 300 - 500 ends at 0
  EXPECT_EQ(unit(1)->pos(), 0);
  unit(2)->move(50);  // 9800 + 500 ends at the map size
  EXPECT_EQ(unit(2)->pos(), 10000);
  // Unit 1 faced down for its first walk and has to turn, as its next targets lie above it.
  unit(1)->setFace(1);
  unit(1)->moveToTargetPos(50, 120);  // never past the target
  EXPECT_EQ(unit(1)->pos(), 120);
  unit(1)->moveToTargetPos(50, 500);
  EXPECT_EQ(unit(1)->pos(), 500);
  // The reports hold the distance really covered: 300 instead of the full step of 500 at the map's
  // end, 120 up to the first target, then 500 - 120 = 380. The walk of unit 2 isn't in the list.
  EXPECT_EQ(*moves, (std::vector<int>{300, 120, 380}));
}

TEST_F(UnitMove, PushesMoveByDistanceTimesFactorAndZeroDoesNothing) {
  battle({walker(1, 1, 5000, 1, 0), blocker(2, 2, 5200, 10, battle2::BlockType_FOE)});
  std::vector<int>* moves = listenMoves(unit(1));
  unit(1)->moveAbsolutely(0, 50);
  unit(1)->handlePassiveMovement(50);  // absspeed 0
  EXPECT_EQ(unit(1)->pos(), 5000);
  EXPECT_TRUE(moves->empty());
  // The shift is the product of the two arguments: 3 x -50 = -150. The unit's walking speed of 0
  // plays no part.
  unit(1)->moveAbsolutely(3, -50);
  EXPECT_EQ(unit(1)->pos(), 4850);
  unit(1)->moveAbsolutely(-10, -50);  // towards the blocker: stops below its edge 5210
  EXPECT_EQ(unit(1)->pos(), 5209);
  unit(1)->setPos(100);
  unit(1)->moveAbsolutely(1, -100000);
  EXPECT_EQ(unit(1)->pos(), 0);
  // From 4850 to the stop at 5209 is 359, and from 100 down to the map's end is 100. Placing the
  // unit with setPos() in between is not reported.
  EXPECT_EQ(*moves, (std::vector<int>{150, 359, 100}));
}

TEST_F(UnitMove, APointTrackMovesStepByStepUntilItArrives) {
  battle({walker(1, 1, 5000, 1, 2)});
  Skill* s = unit(1)->getSkill(301);
  // Origin and target are recorded before the first step, since track() measures its progress
  // between them.
  s->recordTrackOriginPos();
  s->recordTrackTargetPos();
  ASSERT_EQ(s->getTrackTargetPos(), 6200);
  EXPECT_EQ(unit(1)->calTrackPos(s, 50), 5500);
  EXPECT_EQ(unit(1)->pos(), 5000);  // calTrackPos does not move
  // At speed 10 a step covers 500 units: 5500, then 6000, then only the last 200 to 6200. Arrival
  // clears both distance counters.
  EXPECT_EQ(unit(1)->track(s, 50), 1);
  EXPECT_EQ(unit(1)->getTrackTotalDistance(), 1200);
  EXPECT_EQ(unit(1)->getTrackCurrentDistance(), 500);
  EXPECT_EQ(unit(1)->track(s, 50), 1);
  EXPECT_EQ(unit(1)->track(s, 50), 2);
  EXPECT_EQ(unit(1)->pos(), 6200);
  EXPECT_EQ(unit(1)->getTrackTotalDistance(), 0);
  EXPECT_EQ(unit(1)->getTrackCurrentDistance(), 0);
}

TEST_F(UnitMove, AMovingTrackStoppedByABlockerReportsStoppedShort) {
  battle({walker(1, 1, 5000, 1, 2), blocker(2, 2, 5300, 10, battle2::BlockType_FOE)});
  Skill* s = unit(1)->getSkill(301);
  s->recordTrackOriginPos();
  s->recordTrackTargetPos();
  // The step would reach 5500 but meets the upper edge 5310. Being stopped also ends the track and
  // clears its progress.
  EXPECT_EQ(unit(1)->track(s, 50), 3);
  EXPECT_EQ(unit(1)->pos(), 5309);
  EXPECT_EQ(unit(1)->getTrackCurrentDistance(), 0);
}

// A configured distance from anywhere in the int range: the point
// saturates before it is kept on the line.
TEST_F(UnitMove, ATrackDistanceAtTheIntLimitsEndsAtTheMapsEnds) {
  const struct {
    int skill, face, expected;
  } cases[] = {{303, 1, 10000}, {303, 0, 0}, {304, 1, 0}, {304, 0, 10000}};
  // A negative distance runs against the facing. For 304 facing down, the lowest int has to be
  // negated, which has no 32-bit result, so a wrapped sum would end at the wrong end of the map.
  for (const auto& c : cases) {
    desc_.Clear();
    BattleCore::release(core_);
    battle({testing_skills::fighter(1, 1, 5000, c.face, {1, c.skill})});
    Skill* s = unit(1)->getSkill(c.skill);
    s->recordTrackTargetPos();
    EXPECT_EQ(s->getTrackTargetPos(), c.expected) << c.skill << " facing " << c.face;
  }
}

TEST_F(UnitMove, AJumpIntoABlockerStopsAtItsEdge) {
  battle({walker(1, 1, 5000, 1, 2), blocker(2, 2, 5105, 10, battle2::BlockType_FOE)});
  Skill* s = unit(1)->getSkill(302);
  s->recordTrackTargetPos();
  ASSERT_EQ(s->getTrackTargetPos(), 5100);
  // The jump ends at 5100, between the edges 5095 and 5115, so the lower edge holds it at 5094.
  EXPECT_EQ(unit(1)->track(s, 50), 3);
  EXPECT_EQ(unit(1)->pos(), 5094);
}

TEST_F(UnitMove, AUnitTrackJumpsBesideItsTargetAndTurnsToIt) {
  battle({walker(1, 1, 5000, 0, 2), walker(2, 2, 6000, 1, 0)});
  std::vector<int>* moves = listenMoves(unit(1));
  Skill* s = unit(1)->getSkill(300);
  s->setReleaseTargetById(2);
  // In front of a target facing up the line: 6000 + 50.
  EXPECT_EQ(unit(1)->calTrackPos(s, 50), 6050);
  EXPECT_EQ(unit(1)->track(s, 50), 2);
  EXPECT_EQ(unit(1)->pos(), 6050);
  EXPECT_EQ(unit(1)->face(), 0);  // turned back towards the target
  // A jump is reported like a walk, with its whole distance: 6050 - 5000.
  EXPECT_EQ(*moves, std::vector<int>{1050});
}

TEST_F(UnitMove, AUnitTrackWhoseTargetIsGoneDoesNothing) {
  battle({walker(1, 1, 5000, 1, 2), walker(2, 2, 6000, 1, 0)});
  Skill* s = unit(1)->getSkill(300);
  s->setReleaseTargetById(2);
  // Marking the unit isn't enough: removeDeadObjects() takes it out of the state, after which the
  // id the skill remembers finds nothing.
  unit(2)->setShouldRemove(true);
  state_->removeDeadObjects();
  ASSERT_EQ(state_->getUnitById(2), nullptr);
  EXPECT_EQ(unit(1)->track(s, 50), 0);
  // Without a target the predicted position is the unit's own.
  EXPECT_EQ(unit(1)->calTrackPos(s, 50), 5000);
  EXPECT_EQ(unit(1)->pos(), 5000);
}

}  // namespace
}  // namespace zelkbattle
