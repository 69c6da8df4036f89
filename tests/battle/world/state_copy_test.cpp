// The copy a step makes of an entity: every field of the tables reaches the
// copy (the filler sets each one to a value of its own, so a field the copy
// drops changes the digest), the copy is independent where it must be and
// shares what is shared by rule.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/framework/fields.h"
#include "battle/support/asan_poison.h"
#include "battle/support/cow.h"
#include "battle/world/buff.h"
#include "battle/world/obj_factory.h"
#include "battle/world/settlement.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "tests/battle/battle_fixture.h"

namespace zelkbattle {
namespace {

using testing::StatePtr;

struct EntityRelease {
  void operator()(Entity* e) const { Entity::release(e); }
};
using EntityPtr = std::unique_ptr<Entity, EntityRelease>;

std::vector<FieldRecorder::Record> recordsOf(const Entity& e) {
  FieldRecorder r(true);
  e.recordFields(r);
  return r.records();
}

uint64_t digestOf(const Entity& e) {
  FieldRecorder r;
  e.recordFields(r);
  return r.digest();
}

// A unit of team 1 with one skill and one buff, as a description makes them.
Unit* unitWithSkillAndBuff(State* s) {
  Unit* u = CObjFactory::Instance()->CreateUnit(s, 1);
  u->setId(5);
  SkillMap skills;
  skills[101] = CObjFactory::Instance()->CreateSkill(s, u, nullptr, 101, 1, 7);
  u->setSkills(skills);
  Property caster;
  caster.set_hpmax(900);
  caster.setCurHp(800);
  Buff* b = CObjFactory::Instance()->CreateBuff(s, 3001, UnitBaseProp(), caster, 4000, {1, 2, 3}, false, 0, 1);
  b->setId(9);
  b->setBearerId(5);
  BuffMap buffs;
  buffs[9] = b;
  u->setBuffs(buffs);
  return u;
}

template <class Table>
void fill(Table& t, int32_t& seed) {
  t.forEachField([&seed](const char*, auto& v) { fields::fillValue(v, seed); });
}

// Every field of the unit, its skill and its buff, each set apart from its
// default and from the others.
void fillEverything(Unit* u, int32_t seed) {
  fill(u->fieldsForTest(), seed);
  fill(u->entityFieldsForTest(), seed);
  fill(static_cast<PropertyFields&>(*u->props()), seed);
  u->setState(Unit::State_Move);
  for (auto& entry : u->getSkills()) {
    fill(entry.second->fieldsForTest(), seed);
    entry.second->setState(3);
  }
  for (auto& entry : u->getBuffs()) {
    Buff* b = entry.second;
    fill(b->fieldsForTest(), seed);
    fill(b->entityFieldsForTest(), seed);
    fill(static_cast<PropertyFields&>(*b->props()), seed);
    b->setState(2);
  }
  // The maps stay keyed as the unit keys them: skills by id, buffs by uid.
  SkillMap skills;
  for (auto& entry : u->getSkills()) skills[entry.second->id()] = entry.second;
  BuffMap buffs;
  for (auto& entry : u->getBuffs()) buffs[entry.second->getUid()] = entry.second;
  u->setSkills(skills);
  u->setBuffs(buffs);
}

TEST(StateCopyTest, EveryFieldOfUnitSkillAndBuffReachesTheCopy) {
  StatePtr s(new State(0, nullptr));
  StatePtr next(new State(50, nullptr));
  EntityPtr fresh(unitWithSkillAndBuff(s.get()));
  EntityPtr u(unitWithSkillAndBuff(s.get()));
  fillEverything(static_cast<Unit*>(u.get()), 1);

  // The filler reached every field: none still records as in a fresh unit.
  const auto before = recordsOf(*fresh);
  const auto filled = recordsOf(*u);
  ASSERT_EQ(before.size(), filled.size());
  ASSERT_GT(filled.size(), 150u);
  for (size_t i = 0; i < filled.size(); ++i) {
    // The last state machine event and parameter stay unset (their copy is
    // the state machine's own: one reference more), and the attribute
    // block is a message that copies itself.
    if (filled[i].field == "lastEventName" || filled[i].field == "lastParam" || filled[i].field == "attributes") continue;
    EXPECT_NE(before[i].digest, filled[i].digest) << filled[i].object << " " << filled[i].field << " not filled";
  }

  EntityPtr copy(u->clone(next.get()));
  ASSERT_NE(copy, nullptr);
  const auto copied = recordsOf(*copy);
  ASSERT_EQ(copied.size(), filled.size());
  for (size_t i = 0; i < filled.size(); ++i) {
    EXPECT_EQ(filled[i].digest, copied[i].digest)
        << filled[i].object << " " << filled[i].field << ": " << filled[i].value << " became " << copied[i].value;
  }
  EXPECT_EQ(digestOf(*u), digestOf(*copy));
  EXPECT_EQ(copy->ctx(), next.get());
  Unit* c = static_cast<Unit*>(copy.get());
  ASSERT_EQ(c->getSkills().size(), 1u);
  EXPECT_EQ(c->getSkills().begin()->second->owner(), c);
}

TEST(StateCopyTest, TheStatesOwnValuesReachTheNextState) {
  StatePtr s(new State(0, nullptr));
  int32_t seed = 1;
  fill(s->fieldsForTest(), seed);
  StatePtr next(s->cloneNext(50));
  FieldRecorder a(true);
  FieldRecorder b(true);
  s->recordFields(a);
  next->recordFields(b);
  ASSERT_EQ(a.records().size(), b.records().size());
  for (size_t i = 0; i < a.records().size(); ++i) {
    if (a.records()[i].field == "time") continue;  // the next step's own
    EXPECT_EQ(a.records()[i].digest, b.records()[i].digest) << a.records()[i].field;
  }
}

TEST(StateCopyTest, SettlementsCopyEveryField) {
  StatePtr s(new State(0, nullptr));
  DealDamageInfo info;
  int32_t seed = 1;
  fill(info, seed);
  EntityPtr settlement(CObjFactory::Instance()->CreateSettlement(s.get(), info, 400));
  SummonArg arg;
  fill(arg, seed);
  EntityPtr summon(CObjFactory::Instance()->CreateSummonSettlement(s.get(), {11, 12}, 300, 5, 1, 2, 8, arg));
  EntityPtr summonClone(CObjFactory::Instance()->CreateSummonCloneSettlement(s.get(), 4, 200, 6, 0, 3, 9000, 2, "s"));
  for (Entity* e : {settlement.get(), summon.get(), summonClone.get()}) {
    EntityPtr copy(e->clone(s.get()));
    EXPECT_EQ(digestOf(*e), digestOf(*copy)) << e->kind();
  }
  // The damage request's caster snapshot is one block for both.
  EXPECT_NE(fields::dumpOf(info).find("casterProp="), std::string::npos);
}

TEST(StateCopyTest, TheCopyIsIndependentAndSharesWhatIsShared) {
  StatePtr s(new State(0, nullptr));
  StatePtr next(new State(50, nullptr));
  battle2::Unit desc = testing::npc(1, 1001, 100, 1000);
  EntityPtr original(CObjFactory::Instance()->CreateUnit(nullptr, desc));
  Unit* u = static_cast<Unit*>(original.get());
  EntityPtr withParts(unitWithSkillAndBuff(s.get()));
  Unit* w = static_cast<Unit*>(withParts.get());
  u->setSkills(w->getSkills());
  u->setBuffs(w->getBuffs());
  w->setSkills({});
  w->setBuffs({});
  u->getSkill(101)->setCD(1500);
  u->fieldsForTest().threats[7] = 40;
  u->props()->setCurMp(30);
  const uint64_t digest = digestOf(*u);

  EntityPtr cloned(u->clone(next.get()));
  Unit* c = static_cast<Unit*>(cloned.get());
  Buff* cb = c->getBuffs().at(9);
  Buff* ub = u->getBuffs().at(9);
  // Shared by rule: the description record and the caster snapshot.
  EXPECT_EQ(c->getProtoUnit(), u->getProtoUnit());
  EXPECT_TRUE(cb->sharesCasterPropWith(*ub));
  EXPECT_NE(c->getSkill(101), u->getSkill(101));
  EXPECT_NE(cb, ub);

  c->getSkill(101)->setCD(0);
  cb->setLayerCount(5);
  cb->setLifeRemain(10);
  c->fieldsForTest().threats[7] = 99;
  c->clearThreat(7);
  c->props()->setCurMp(0);
  cb->mutableCasterProp().setCurHp(1);
  EXPECT_EQ(digestOf(*u), digest);
  EXPECT_EQ(u->getSkill(101)->getCD(), 1500);
  EXPECT_EQ(ub->layerCount(), 1);
  EXPECT_EQ(ub->lifeRemain(), 4000);
  EXPECT_EQ(u->getThreat(7), 40);
  EXPECT_EQ(u->props()->curMp(), 30);
  EXPECT_EQ(ub->casterProp().curHp(), 800);
  EXPECT_EQ(cb->casterProp().curHp(), 1);
  EXPECT_FALSE(cb->sharesCasterPropWith(*ub));
}

// A unit of team 1 with `skills` skills (ids from `firstId`) and `buffs`
// buffs, its State's uids on both.
Unit* unitWith(State* s, int skills, int buffs, int firstId) {
  CObjFactory* f = CObjFactory::Instance();
  Unit* u = f->CreateUnit(s, 1);
  SkillMap skillMap;
  for (int k = 0; k < skills; ++k) {
    skillMap[firstId + k] = f->CreateSkill(s, u, nullptr, firstId + k, 1, s->generateUid());
    skillMap[firstId + k]->setCD(100 * k + firstId);
  }
  u->setSkills(skillMap);
  BuffMap buffMap;
  Property caster;
  caster.setCurHp(firstId);
  for (int k = 0; k < buffs; ++k) {
    Buff* b = f->CreateBuff(s, firstId + k, UnitBaseProp(u), caster, 4000 + k, {k}, true, 0, 1);
    buffMap[b->getUid()] = b;
  }
  u->setBuffs(buffMap);
  return u;
}

template <class T>
uint32_t generationOf(const T* object) {
  return *ObjectAllocator<T>::generationWord(object);
}

// The copy the driver's step writes over a retired unit (State::retireEntities)
// is the clone, field for field, whatever the retired unit held; whoever
// kept the retired unit, its skill or its buff sees them gone.
TEST(StateCopyTest, ACopyWrittenOverARetiredUnitIsTheClone) {
  StatePtr s(new State(0, nullptr));
  StatePtr next(new State(50, nullptr));
  EntityPtr source(unitWithSkillAndBuff(s.get()));
  fillEverything(static_cast<Unit*>(source.get()), 1);
  EntityPtr clone(source->clone(next.get()));

  Unit* old = unitWithSkillAndBuff(s.get());
  fillEverything(old, 500);
  const Skill* oldSkill = old->getSkills().begin()->second;
  const Buff* oldBuff = old->getBuffs().begin()->second;
  const uint32_t generations[] = {generationOf(old), generationOf(oldSkill), generationOf(oldBuff)};
  EXPECT_TRUE(old->retire());
  EXPECT_NE(generationOf(old), generations[0]);
  EXPECT_NE(generationOf(oldSkill), generations[1]);
  EXPECT_NE(generationOf(oldBuff), generations[2]);
  // Under AddressSanitizer nothing reads them until the copy revives them.
  const void* retired[] = {old, oldSkill, oldBuff};
  for (const void* object : retired) EXPECT_EQ(asanIsPoisoned(object), kAsanPoisons);

  reviveRetired(old);
  ASSERT_TRUE(old->rewriteAs(next.get(), *source));
  for (const void* object : retired) EXPECT_FALSE(asanIsPoisoned(object));
  EntityPtr rewritten(old);
  const auto expected = recordsOf(*clone);
  const auto got = recordsOf(*rewritten);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(expected[i].digest, got[i].digest)
        << expected[i].object << " " << expected[i].field << ": " << expected[i].value << " became " << got[i].value;
  }
  EXPECT_EQ(old->ctx(), next.get());
  ASSERT_EQ(old->getSkills().size(), 1u);
  EXPECT_EQ(old->getSkills().begin()->second, oldSkill) << "the skill is written over, not made anew";
  EXPECT_EQ(oldSkill->owner(), old);
  EXPECT_EQ(oldSkill->ctx(), next.get());
  ASSERT_EQ(old->getBuffs().size(), 1u);
  EXPECT_EQ(old->getBuffs().begin()->second, oldBuff);
  EXPECT_EQ(oldBuff->ctx(), next.get());
}

// Empties the skill entry at `index` (an entry a script cleared).
void emptySkillEntry(Unit* u, int index) {
  if (index < 0) return;
  SkillMap skills = u->getSkills();
  auto entry = skills.begin() + index;
  Skill::release(entry->second);
  entry->second = nullptr;
  u->setSkills(skills);
}

// The retired unit may hold more or fewer skills and buffs than the unit
// copied over it, or tables as long with an empty entry in either: the copy
// files what the clone files, and what is left over goes back to its pool
// (the leak checker sees any kept).
TEST(StateCopyTest, ACopyOverARetiredUnitFitsItsTablesToTheSource) {
  struct Case {
    int retiredSkills, sourceSkills, retiredBuffs, sourceBuffs;
    int retiredEmptyAt = -1, sourceEmptyAt = -1;  // an emptied skill entry
  };
  for (const Case& c : {Case{3, 1, 3, 1}, Case{1, 3, 0, 2}, Case{2, 2, 2, 2}, Case{0, 0, 1, 0}, Case{2, 0, 0, 3},
                        Case{3, 3, 0, 0, -1, 1}, Case{3, 3, 0, 0, 0, -1}, Case{3, 3, 1, 1, 2, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.retiredSkills << " " << c.sourceSkills << " " << c.retiredBuffs << " "
                                    << c.sourceBuffs << " empty " << c.retiredEmptyAt << " " << c.sourceEmptyAt);
    StatePtr s(new State(0, nullptr));
    StatePtr next(new State(50, nullptr));
    Unit* sourceUnit = unitWith(s.get(), c.sourceSkills, c.sourceBuffs, 100);
    emptySkillEntry(sourceUnit, c.sourceEmptyAt);
    EntityPtr source(sourceUnit);
    EntityPtr clone(source->clone(next.get()));
    Unit* old = unitWith(s.get(), c.retiredSkills, c.retiredBuffs, 200);
    emptySkillEntry(old, c.retiredEmptyAt);
    old->retire();
    reviveRetired(old);
    ASSERT_TRUE(old->rewriteAs(next.get(), *source));
    EntityPtr rewritten(old);
    EXPECT_EQ(digestOf(*rewritten), digestOf(*clone));
    Unit& cloned = static_cast<Unit&>(*clone);
    ASSERT_EQ(old->getSkills().size(), cloned.getSkills().size());
    for (const auto& entry : old->getSkills()) {
      EXPECT_NE(cloned.getSkill(entry.first), nullptr) << "skill " << entry.first;
      EXPECT_EQ(entry.second->owner(), old);
      EXPECT_EQ(entry.second->ctx(), next.get());
    }
    ASSERT_EQ(old->getBuffs().size(), static_cast<size_t>(c.sourceBuffs));
    for (const auto& entry : old->getBuffs()) {
      EXPECT_EQ(entry.second->getUid(), entry.first);
      EXPECT_EQ(entry.second->ctx(), next.get());
    }
  }
}

// The next State written over the entities of a released one: each is
// written over by the entity of its id when that is of its class; one the new
// State has no entity of its class for is released, and one the old did not
// have is cloned. Every delivery class is written over too, and the State is
// the plain copy.
TEST(StateCopyTest, TheNextStateWrittenOverRetiredEntitiesIsTheCopy) {
  CObjFactory* f = CObjFactory::Instance();
  // Each State's deliveries of values of their own: a part the rewrite
  // drops shows in the digest.
  auto deliveries = [&](State* s, int32_t seed) {
    DealDamageInfo info;
    fill(info, seed);
    SummonArg arg;
    fill(arg, seed);
    Projectile* p = f->CreateProjectile(s, 1);
    p->props()->setCurHp(seed);
    s->addEntity(p);
    s->addEntity(f->CreateSettlement(s, info, seed));
    s->addEntity(f->CreateSummonSettlement(s, {seed, 12}, seed, 5, 1, 2, 8, arg));
    s->addEntity(f->CreateSummonCloneSettlement(s, 4, seed, 6, 0, 3, 9000, 2, "s"));
  };
  StatePtr world(new State(0, nullptr));
  for (int i = 0; i < 3; ++i) world->addEntity(unitWith(world.get(), 1 + i, i, 100 * (i + 1)));
  deliveries(world.get(), 3);  // ids 4-7
  world->addEntity(f->CreateProjectile(world.get(), 2));  // id 8: none in the old State
  StatePtr released(new State(0, nullptr));
  for (int i = 0; i < 2; ++i) released->addEntity(unitWith(released.get(), 2, 1, 900));
  DealDamageInfo blank;
  released->addEntity(f->CreateSettlement(released.get(), blank, 100));  // id 3: a unit's id in the world
  deliveries(released.get(), 600);
  std::vector<Entity*> recycled;
  released->retireEntities(recycled);
  ASSERT_EQ(recycled.size(), 7u);
  const std::vector<Entity*> blocks = recycled;
  released.reset();

  StatePtr plain(world->cloneNext(50));
  StatePtr next(world->cloneNext(50, &recycled));
  EXPECT_TRUE(recycled.empty());
  EXPECT_EQ(next->fullDigest(), plain->fullDigest());
  for (int id : {1, 2, 4, 5, 6, 7}) {
    EXPECT_EQ(next->getEntityById(id), blocks[id - 1]) << "entity " << id << " is written over";
    EXPECT_EQ(next->getEntityById(id)->ctx(), next.get());
  }
  EXPECT_NE(next->getEntityById(3), blocks[2]) << "a settlement is not written over with a unit";
}

TEST(CowTest, CopiesShareUntilOneWrites) {
  Cow<std::vector<int>> empty;
  EXPECT_FALSE(empty);
  EXPECT_TRUE(empty.read().empty());
  EXPECT_EQ(empty.useCount(), 0);

  Cow<std::vector<int>> a(std::vector<int>{1, 2});
  Cow<std::vector<int>> b = a;
  EXPECT_TRUE(a.sharesWith(b));
  EXPECT_EQ(a.useCount(), 2);
  const std::vector<int>* block = &a.read();
  b.write().push_back(3);
  EXPECT_FALSE(a.sharesWith(b));
  EXPECT_EQ(&a.read(), block) << "the writer copies, the others keep the block";
  EXPECT_EQ(a.read(), (std::vector<int>{1, 2}));
  EXPECT_EQ(b.read(), (std::vector<int>{1, 2, 3}));
  // A sole owner writes in place.
  const std::vector<int>* own = &b.read();
  b.write().push_back(4);
  EXPECT_EQ(&b.read(), own);
  // Assigning a value to a shared holder leaves the other holders alone.
  Cow<std::vector<int>> c = a;
  c = std::vector<int>{9};
  EXPECT_EQ(a.read(), (std::vector<int>{1, 2}));
  EXPECT_EQ(c.read(), (std::vector<int>{9}));
  a = a;  // self-assignment keeps the block
  EXPECT_EQ(a.read(), (std::vector<int>{1, 2}));
  empty.write().push_back(1);
  EXPECT_EQ(empty.useCount(), 1);
}

}  // namespace
}  // namespace zelkbattle
