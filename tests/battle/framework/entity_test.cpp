// The entity base: defaults, identity, facing, the owner's position table
// and the snapshot that follows a live entity across steps.
#include "battle/framework/entity.h"

#include <gtest/gtest.h>

#include "battle/world/state.h"

namespace zelkbattle {
namespace {

// Checks Entity alone and inside a State. Without a State it has no context, id 0 and no opposing
// team, while its id and position are also reachable through props(). Adding it to a State gives
// it a nonzero id, and setPos then shows in that State's position table under this id.
// UnitBaseProp keeps the values of one moment plus the id, by which it can ask a State for newer
// ones.
TEST(EntityTest, DefaultsOfAPlainEntity) {
  Entity e;
  EXPECT_EQ(e.kind(), EntityKind_Unit);
  EXPECT_EQ(e.hpType(), 1);
  EXPECT_EQ(e.teamId(), 0);
  EXPECT_EQ(e.getId(), 0);
  EXPECT_EQ(e.ctx(), nullptr);
  ASSERT_NE(e.props(), nullptr);
  EXPECT_FALSE(e.isP() || e.isNpc() || e.isNormalNpc() || e.isBoss() || e.isPartner() || e.isMonster() ||
               e.isSummon() || e.isBot());
  EXPECT_EQ(e.npcId(), 0);
  EXPECT_EQ(e.clone(nullptr), nullptr);
  EXPECT_EQ(e.otherTeamId(), 0);
  EXPECT_EQ(e.getState(), 0);  // the state machine part starts in no state

  e.setId(7);
  EXPECT_EQ(e.getId(), 7);
  EXPECT_EQ(e.props()->getEntityId(), 7);
  e.setDeceased(true);
  e.setShouldRemove(true);
  e.setHurtTime(300);
  e.setFallTime(400);
  e.setInitFace(1);
  EXPECT_TRUE(e.deceased());
  EXPECT_TRUE(e.shouldRemove());
  EXPECT_EQ(e.hurtTime(), 300);
  EXPECT_EQ(e.fallTime(), 400);
  EXPECT_EQ(e.getInitFace(), 1);

  Entity* heap = new Entity();
  heap->release();
  Entity::release(nullptr);
}

TEST(EntityTest, FacingRules) {
  struct Case {
    int here, face, target;
    int faceAfter;     // after faceToPoint(target)
    bool facesTarget;  // isFaceTarget before turning
  };
  // Face 1 looks towards larger positions, 0 towards smaller: from 100, a target at 200 turns 0
  // into 1. At equal positions the target counts as not faced, and the turn keeps the old face.
  const Case cases[] = {
      {100, 0, 200, 1, false}, {100, 1, 200, 1, true}, {100, 1, 50, 0, false},
      {100, 0, 50, 0, true},   {100, 0, 100, 0, false}, {100, 1, 100, 1, false},
  };
  for (const Case& k : cases) {
    Entity self;
    Entity other;
    self.props()->setPos(k.here);
    self.setFace(k.face);
    other.props()->setPos(k.target);
    EXPECT_EQ(self.isFaceTarget(&other), k.facesTarget) << k.here << "/" << k.face << "->" << k.target;
    self.faceTo(&other);
    EXPECT_EQ(self.face(), k.faceAfter) << k.here << "/" << k.face << "->" << k.target;
  }
  Entity e;
  e.setFace(1);
  e.faceTo(nullptr);
  EXPECT_EQ(e.face(), 1);
  EXPECT_FALSE(e.isFaceTarget(nullptr));
}

TEST(EntityTest, SetPropsCopiesEverything) {
  Entity a;
  Entity b;
  a.props()->set_bahp(10);
  a.props()->setCurHp(5);
  a.props()->skillCDs[3] = 100;
  b.setProps(*a.props());
  EXPECT_EQ(b.props()->bahp(), 10);
  EXPECT_EQ(b.props()->curHp(), 5);
  EXPECT_EQ(b.props()->skillCDs.at(3), 100);
  // The values match while the objects stay separate: setProps copies into b's own properties and
  // does not adopt a's.
  EXPECT_NE(b.props(), a.props());
  b.setProps(*b.props());  // itself: unchanged
  EXPECT_EQ(b.props()->bahp(), 10);
}

TEST(EntityTest, PositionsAndSnapshotsFollowTheOwner) {
  State state(0, nullptr);
  auto* e = new Entity(&state, 1);
  state.addEntity(e);
  // Stops here on id 0, since the table lookup below goes by this id.
  ASSERT_NE(e->getId(), 0);
  e->setPos(250);
  e->setFace(1);
  e->setInitFace(1);
  EXPECT_EQ(state.positions().at(e->getId()).pos, 250);
  EXPECT_EQ(e->otherTeamId(), state.getOtherTeamId(1));

  const UnitBaseProp snap(e);
  EXPECT_EQ(snap.id, e->getId());
  EXPECT_EQ(snap.teamId, 1);
  EXPECT_EQ(snap.pos, 250);
  EXPECT_EQ(snap.face, 1);
  EXPECT_EQ(snap.initFace, 1);
  EXPECT_FALSE(snap.isP);

  e->setPos(400);  // moved after the snapshot
  e->setFace(0);
  // The snapshot still stores 250 and face 1; given a State that holds the id, it answers with the
  // live 400 and 0.
  EXPECT_EQ(snap.getPos(&state), 400);
  EXPECT_EQ(snap.getFace(&state), 0);
  EXPECT_EQ(snap.getPos(nullptr), 250);
  EXPECT_EQ(snap.getFace(nullptr), 1);

  State other(50, nullptr);  // a State that does not hold it
  // The id is not found here, so the stored position is the answer, as with null.
  EXPECT_EQ(snap.getPos(&other), 250);

  const UnitBaseProp empty(nullptr);
  EXPECT_EQ(empty.id, 0);
  EXPECT_EQ(empty.pos, 0);
  EXPECT_FALSE(empty.isP);
}

}  // namespace
}  // namespace zelkbattle
