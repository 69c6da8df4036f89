// Public: the base of everything that lives in a world state's entity table
// (units, buffs, projectiles, settlements) and the small entity snapshot.
//
// An entity is a state machine client with an identity (kind, id, team) and
// an owned Property holding every number about it, position and timers
// included. It belongs to one State; the next step's State gets its own
// copy through the virtual clone, so everything an entity holds rolls back
// with the State it is in.
#pragma once

#include <cstdint>

#include "battle/framework/fields.h"
#include "battle/framework/fsm.h"
#include "battle/framework/property.h"
#include "battle/support/object_pool.h"

namespace zelkbattle {

class State;

enum EntityKind : int32_t {
  EntityKind_Unit = 1,
  EntityKind_Projectile = 2,
  EntityKind_Settlement = 3,
  EntityKind_Buff = 4,
  EntityKind_SummonSettlement = 6,
  EntityKind_SummonCloneSettlement = 7,
};

// An entity's own plain values (see battle/framework/fields.h). Not in the table: the
// owner (each copy belongs to the State it is made for) and the Property
// (owned, deep-copied).
#define ZELK_ENTITY_FIELDS(X)        \
  X(int32_t, kind_, EntityKind_Unit) \
  X(int32_t, hpType_, 1)             \
  X(int32_t, teamId_, 0)             \
  X(int32_t, id_, 0)
struct EntityFields {
  ZELK_FIELDS(ZELK_ENTITY_FIELDS)
};

class Entity : public FsmClient, private EntityFields {
 public:
  Entity();
  Entity(State* owner, int teamId);
  // Starts with a copy of `props` (the copy of a step's clone: one
  // construction instead of a blank record and an assignment).
  Entity(State* owner, int teamId, const Property& props);
  // The copy of `source` for the State `next`: the plain values, a copy of
  // the Property and the state machine's data (one more reference on its
  // last parameter).
  Entity(State* next, const Entity& source);
  ~Entity() override;

  // The base destroys a heap entity; pooled classes hand themselves back to
  // their pool instead. Use the static form where the pointer may be null.
  virtual void release();
  static void release(Entity* e) {
    if (e == nullptr) return;
    reviveRetired(e);
    e->release();
  }
  // Called once per step with the step's start time, its length and the
  // State the step starts from.
  virtual void update(int now, int dt, State* prev);
  // The copy that lives on in next; null drops the entity from it.
  virtual Entity* clone(State* next);
  // The entity of a State that is about to be released, kept for the next
  // State's copy to write over (State::retireEntities): it leaves its State,
  // and whoever kept a pointer to it sees it gone (its generation word moves
  // on; under AddressSanitizer it is poisoned, with its skills and buffs,
  // until revived). False for a class whose objects are not written over:
  // those go with their State.
  virtual bool retire();
  // Rewrites a retired entity as the copy of `source` for `next`, what
  // clone(next) makes; false, leaving it as it was, when `source` is of
  // another class. The caller revives it first (reviveRetired); its skills
  // and buffs are revived as they are written over or released.
  bool rewriteAs(State* next, const Entity& source);
  virtual void onAddState();
  // Every rolled-back value of the entity and of what it owns, for the
  // full-state digest and its dump. Subclasses record their own table after
  // the base's.
  virtual void recordFields(FieldRecorder& r) const;
  virtual void setDeceased(bool v);
  virtual bool isP();
  virtual bool isNpc();
  virtual bool isNormalNpc();
  virtual bool isBoss();
  virtual bool isPartner();
  virtual bool isMonster();
  virtual bool isSummon();
  virtual bool isBot();
  virtual int npcId();

  Property* props() const { return props_; }
  State* ctx() const { return owner_; }
  int kind() const { return kind_; }
  int hpType() const { return hpType_; }
  int teamId() const { return teamId_; }
  int getId() const { return id_; }
  // Stores the id in the entity and in its Property.
  void setId(int id);
  // The opposing team as the owner reports it; 0 without an owner.
  int otherTeamId() const;
  // Overwrites every value of the own Property.
  void setProps(const Property& source);
  // The table, for tests that fill every field.
  EntityFields& entityFieldsForTest() { return *this; }

  int pos() const { return props_->pos(); }
  // Also records the position in the owner's position table; needs an owner.
  void setPos(int p);
  int face() const { return props_->face(); }
  void setFace(int f) { props_->setFace(f); }
  int getInitFace() const { return props_ != nullptr ? props_->initFace() : 0; }
  void setInitFace(int f) {
    if (props_ != nullptr) props_->setInitFace(f);
  }
  // Equal positions leave the facing unchanged.
  void faceToPoint(int x);
  void faceTo(Entity* other);
  // False for null or an equal position.
  bool isFaceTarget(Entity* other) const;

  int lifeRemain() const { return props_->lifeRemain; }
  bool deceased() const { return props_->deceased; }
  bool shouldRemove() const { return props_->shouldRemove; }
  void setShouldRemove(bool v) { props_->shouldRemove = v; }
  int hurtTime() const { return props_ != nullptr ? props_->hurtTime : 0; }
  void setHurtTime(int ms) {
    if (props_ != nullptr) props_->hurtTime = ms;
  }
  int fallTime() const { return props_ != nullptr ? props_->fallTime : 0; }
  void setFallTime(int ms) {
    if (props_ != nullptr) props_->fallTime = ms;
  }

 protected:
  // Concrete classes set their own kind in their constructors.
  void setKind(EntityKind k) { kind_ = k; }
  void setHpType(int t) { hpType_ = t; }
  void setTeamId(int t) { teamId_ = t; }
  void setOwner(State* s) { owner_ = s; }
  // The class's own part of rewriteAs, after the entity's: its table and
  // what it owns, as its copy constructor and clone make them.
  virtual void rewriteOwn(State* next, const Entity& source);
  // The retire of a class whose objects come from the pool of T.
  template <class T>
  static bool retirePooled(T* self) {
    self->setOwner(nullptr);
    ObjectAllocator<T>::retire(self);
    return true;
  }

 private:
  State* owner_ = nullptr;
  // The Property lives in the entity's own block: a copy of the entity is
  // one block, read and written in one run.
  Property ownProps_;
  Property* props_ = &ownProps_;
};

// Every data member of an Entity: the machine data, the table and the
// members whose copy is not a plain one.
struct EntityShape : FsmClient, EntityFields {
  State* owner_;       // each copy belongs to the State it is made for
  Property ownProps_;  // deep-copied, digested by its own table
  Property* props_;    // points into the entity's own block
};
ZELK_ASSERT_SHAPE(Entity, EntityShape, EntityFields);

// The retire and rewrite (Entity::retire, Entity::rewriteAs) of a pooled
// entity class whose own part is one table of plain values, `Fields`, as
// its copy constructor copies it. Written in the public part of the class's
// body, which stays public after it.
#define ZELK_REWRITTEN_AS_TABLE(Class, Fields)                        \
  bool retire() final { return retirePooled(this); }                 \
                                                                     \
 protected:                                                          \
  void rewriteOwn(State*, const Entity& source) final {              \
    fields::assign<Fields>(*this, static_cast<const Class&>(source));  \
  }                                                                  \
                                                                     \
 public:

#define ZELK_UNIT_BASE_PROP_FIELDS(X) \
  X(int32_t, id, 0)                   \
  X(int32_t, teamId, 0)               \
  X(int32_t, pos, 0)                  \
  X(int32_t, initFace, 0)             \
  X(int32_t, face, 0)                 \
  X(bool, isP, false)

// A plain snapshot of an entity (a buff's caster, the two sides of a blow).
struct UnitBaseProp {
  UnitBaseProp() = default;
  // The empty snapshot for null.
  explicit UnitBaseProp(Entity* e);

  // The live entity's value when s still holds it, else the stored one.
  int getPos(State* s) const;
  int getFace(State* s) const;

  ZELK_FIELDS(ZELK_UNIT_BASE_PROP_FIELDS)
};

}  // namespace zelkbattle
