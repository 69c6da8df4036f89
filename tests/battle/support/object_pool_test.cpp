// Pools with test-only pooled entities, and the delayed release.
#include "battle/support/object_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "battle/framework/entity.h"
#include "battle/support/object_recycle.h"
#include "battle/world/battle_core.h"

namespace zelkbattle {
namespace {

// A pooled entity the way the combat classes are: it leaves through its own
// release(), which hands it back to its pool.
class PooledEntity : public Entity {
 public:
  static ObjectAllocator<PooledEntity>& pool() {
    static ObjectAllocator<PooledEntity> p;
    return p;
  }
  PooledEntity(State* s, int team) : Entity(s, team) { setKind(EntityKind_Projectile); }
  void release() override { pool().destroy(this); }
  Entity* clone(State* next) override {
    PooledEntity* copy = pool().create(next, teamId());
    copy->setProps(*props());
    copy->cloneBase(this);
    return copy;
  }
};

TEST(ObjectAllocatorTest, GrowsBy64AndReusesFirstInFirstOut) {
  ObjectAllocator<PooledEntity> pool;
  pool.reserve();
  EXPECT_EQ(pool.made(), 64);
  EXPECT_EQ(pool.freeCount(), 64u);

  std::vector<PooledEntity*> live;
  for (int i = 0; i < 64; ++i) live.push_back(pool.create(nullptr, 1));
  EXPECT_EQ(pool.made(), 64);
  EXPECT_EQ(pool.freeCount(), 0u);
  live.push_back(pool.create(nullptr, 2));  // the 65th grows the pool
  EXPECT_EQ(pool.made(), 128);
  EXPECT_EQ(pool.freeCount(), 63u);
  const PooledEntity* waiting = pool.peekFront();

  // Released blocks queue behind the ones already waiting.
  PooledEntity* a = live[3];
  PooledEntity* b = live[10];
  EXPECT_TRUE(pool.destroy(a));
  EXPECT_TRUE(pool.destroy(b));
  PooledEntity* first = pool.create(nullptr, 1);
  EXPECT_EQ(first, waiting);
  for (int i = 0; i < 62; ++i) live.push_back(pool.create(nullptr, 1));
  EXPECT_EQ(pool.create(nullptr, 1), a);
  EXPECT_EQ(pool.create(nullptr, 1), b);
  EXPECT_EQ(pool.made(), 128);

  EXPECT_FALSE(pool.destroy(nullptr));
  EXPECT_EQ(pool.freeCount(), 0u);
  EXPECT_EQ(pool.made(), 128);

  // Objects are live until destroyed: the pool frees only what it holds.
  live.erase(live.begin() + 10);
  live.erase(live.begin() + 3);
  pool.destroy(first);
  for (PooledEntity* e : live) pool.destroy(e);
  pool.destroy(a);
  pool.destroy(b);
  EXPECT_EQ(pool.freeCount(), 128u);
}

// The free queue is a ring: released blocks wrap around its end, and a
// full ring widens; neither may change the order blocks come back in.
TEST(ObjectAllocatorTest, FirstInFirstOutSurvivesWrappingAndWidening) {
  ObjectAllocator<PooledEntity> pool;
  pool.reserve();
  std::vector<PooledEntity*> held;
  for (int i = 0; i < 10; ++i) held.push_back(pool.create(nullptr, 1));
  for (PooledEntity* e : held) pool.destroy(e);  // queued behind the other 54
  held.clear();
  for (int i = 0; i < 64; ++i) held.push_back(pool.create(nullptr, 1));
  PooledEntity* grown = pool.create(nullptr, 1);  // 63 fresh blocks wait
  EXPECT_EQ(pool.made(), 128);
  for (PooledEntity* e : held) pool.destroy(e);  // widens the full ring mid-way
  pool.destroy(grown);
  EXPECT_EQ(pool.freeCount(), 128u);

  std::vector<PooledEntity*> fresh;
  for (int i = 0; i < 63; ++i) fresh.push_back(pool.create(nullptr, 1));
  for (PooledEntity* e : fresh) {
    EXPECT_EQ(std::count(held.begin(), held.end(), e), 0);
    EXPECT_NE(e, grown);
  }
  for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(pool.create(nullptr, 1), held[i]) << i;
  EXPECT_EQ(pool.create(nullptr, 1), grown);
  EXPECT_EQ(pool.freeCount(), 0u);
  EXPECT_EQ(pool.made(), 128);
  for (PooledEntity* e : fresh) pool.destroy(e);
  for (PooledEntity* e : held) pool.destroy(e);
  pool.destroy(grown);
}

TEST(ObjectAllocatorTest, PooledEntitiesLeaveThroughTheirOwnRelease) {
  ObjectAllocator<PooledEntity>& pool = PooledEntity::pool();
  if (pool.made() == 0) pool.reserve();
  const size_t before = pool.freeCount();
  PooledEntity* e = pool.create(nullptr, 2);
  e->setId(5);
  e->props()->setCurHp(40);
  Entity* copy = e->clone(nullptr);
  EXPECT_EQ(copy->kind(), EntityKind_Projectile);
  EXPECT_EQ(copy->teamId(), 2);
  EXPECT_EQ(copy->props()->curHp(), 40);
  EXPECT_EQ(copy->props()->getEntityId(), 5);
  Entity* base = e;
  base->release();  // virtual: back to the pool, not delete
  Entity::release(copy);
  Entity::release(nullptr);
  EXPECT_EQ(pool.freeCount(), before);
}

class Tracked : public RecyObject {
 public:
  explicit Tracked(std::vector<int>* released, int id) : released_(released), id_(id) {}
  void release() override {
    released_->push_back(id_);
    delete this;
  }

 private:
  std::vector<int>* released_;
  int id_;
};

TEST(ObjectRecycleTest, CountdownReleasesOnTheSixthPass) {
  std::vector<int> released;
  ObjectRecycle recycle;
  recycle.addObject(new Tracked(&released, 1), 5);
  recycle.addObject(new Tracked(&released, 2), 0);
  recycle.releaseTimeoutObjects();
  EXPECT_EQ(released, (std::vector<int>{2}));  // count 0: the first pass
  for (int pass = 2; pass <= 5; ++pass) recycle.releaseTimeoutObjects();
  EXPECT_EQ(released, (std::vector<int>{2}));  // five passes: still live
  ASSERT_EQ(recycle.getObjects().size(), 1u);
  EXPECT_EQ(recycle.getObjects().front()->count, 0);
  recycle.releaseTimeoutObjects();
  EXPECT_EQ(released, (std::vector<int>{2, 1}));
  EXPECT_TRUE(recycle.getObjects().empty());
}

// An object whose release hands another object to the same list, as a
// skill dropping its sub-skills does.
class Chaining : public RecyObject {
 public:
  Chaining(ObjectRecycle* recycle, std::vector<int>* released) : recycle_(recycle), released_(released) {}
  void release() override {
    released_->push_back(0);
    recycle_->addObject(new Tracked(released_, 7), 0);
    delete this;
  }

 private:
  ObjectRecycle* recycle_;
  std::vector<int>* released_;
};

TEST(ObjectRecycleTest, ObjectsAddedDuringAPassWaitForTheNext) {
  std::vector<int> released;
  ObjectRecycle recycle;
  recycle.addObject(new Chaining(&recycle, &released), 0);
  recycle.releaseTimeoutObjects();
  EXPECT_EQ(released, (std::vector<int>{0}));
  recycle.releaseTimeoutObjects();
  EXPECT_EQ(released, (std::vector<int>{0, 7}));
}

TEST(ObjectRecycleTest, DestructionReleasesEveryPendingObjectOnce) {
  std::vector<int> released;
  {
    ObjectRecycle recycle;
    recycle.addObject(new Tracked(&released, 1), 5);
    recycle.addObject(new Tracked(&released, 2), 3);
    recycle.addObject(new Chaining(&recycle, &released), 4);
    recycle.releaseTimeoutObjects();
  }
  EXPECT_EQ(released, (std::vector<int>{1, 2, 0, 7}));
}

// The driver's own list: an object handed over during one progress call is
// released at the start of the sixth call after it, and whatever is still
// pending goes with the driver.
TEST(ObjectRecycleTest, DriverReleasesOnTheSixthProgressCall) {
  std::vector<int> released;
  battle2::BattleDesc desc;
  BattleCore* core = BattleCore::create(desc, true);
  ASSERT_NE(core, nullptr);
  core->progress(50);
  core->delayReleaseObject(new Tracked(&released, 1));
  for (int call = 1; call <= 5; ++call) {
    core->progress(50);
    EXPECT_TRUE(released.empty()) << "call " << call;
  }
  core->progress(50);
  EXPECT_EQ(released, (std::vector<int>{1}));

  core->delayReleaseObject(new Tracked(&released, 2));
  BattleCore::release(core);
  EXPECT_EQ(released, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace zelkbattle
