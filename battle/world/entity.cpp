/*
 * Gives every world object its identity, attributes, position and facing, and the ways it is
 * carried into another State. Copying takes the values the source reads through its attribute
 * pointer and stores them in the new object's own block. The snapshots at the end keep a few of
 * these values for use after the entity is gone.
 */
#include "battle/framework/entity.h"

#include <string>
#include <typeinfo>

#include "battle/world/state.h"

namespace zelkbattle {

Entity::Entity() = default;

Entity::Entity(State* owner, int teamId) : owner_(owner) { teamId_ = teamId; }

Entity::Entity(State* owner, int teamId, const Property& props) : owner_(owner), ownProps_(props) {
  teamId_ = teamId;
}

Entity::Entity(State* next, const Entity& source)
    : FsmClient(CopyOf{source}), EntityFields(source), owner_(next), ownProps_(*source.props_) {}

bool Entity::retire() { return false; }

bool Entity::rewriteAs(State* next, const Entity& source) {
  // The dynamic types must match exactly, or a subclass's own values would be left stale. On false
  // nothing has been changed yet.
  if (typeid(source) != typeid(*this)) return false;
  cloneBase(&source);
  fields::assign<EntityFields>(*this, source);
  owner_ = next;
  ownProps_ = *source.props_;
  // Runs last, so an override finds the base values and the new owner already in place.
  rewriteOwn(next, source);
  return true;
}

void Entity::rewriteOwn(State*, const Entity&) {}

void Entity::recordFields(FieldRecorder& r) const {
  r.object("entity " + std::to_string(id_));
  r.table(static_cast<const EntityFields&>(*this));
  r.table(fsmFields());
  r.field("lastParam", lastParam());
  r.field("attributes", props_->attributeMessage());
  r.table(static_cast<const PropertyFields&>(*props_));
}

Entity::~Entity() {
  owner_ = nullptr;
}

// Fits only objects made with plain new; a pooled class must override this to hand its block back
// to its pool.
void Entity::release() { delete this; }
void Entity::update(int, int, State*) {}
// Null means no copy was made; a class that can be copied overrides this.
Entity* Entity::clone(State*) { return nullptr; }
void Entity::onAddState() {}
void Entity::setDeceased(bool v) { props_->deceased = v; }
bool Entity::isP() { return false; }
bool Entity::isNpc() { return false; }
bool Entity::isNormalNpc() { return false; }
bool Entity::isBoss() { return false; }
bool Entity::isPartner() { return false; }
bool Entity::isMonster() { return false; }
bool Entity::isSummon() { return false; }
bool Entity::isBot() { return false; }
int Entity::npcId() { return 0; }

void Entity::setId(int id) {
  // The id is held twice, here and in the attributes, so change it only through this method.
  id_ = id;
  props_->setEntityId(id);
}

int Entity::otherTeamId() const { return owner_ != nullptr ? owner_->getOtherTeamId(teamId_) : 0; }

void Entity::setProps(const Property& source) {
  if (props_ != &source) *props_ = source;
}

void Entity::setPos(int p) {
  props_->setPos(p);
  // The State is told under the current id, so the id must be set before the first move.
  if (owner_ != nullptr) owner_->setPos(id_, p);
}

void Entity::faceToPoint(int x) {
  // Standing exactly on the point keeps the present face.
  const int here = pos();
  if (x > here) {
    setFace(1);
  } else if (x < here) {
    setFace(0);
  }
}

void Entity::faceTo(Entity* other) {
  if (other != nullptr) faceToPoint(other->pos());
}

bool Entity::isFaceTarget(Entity* other) const {
  if (other == nullptr) return false;
  const int there = other->pos();
  const int here = pos();
  if (there == here) return false;
  return there > here ? face() == 1 : face() == 0;
}

UnitBaseProp::UnitBaseProp(Entity* e) {
  // A null entity leaves the default values.
  if (e == nullptr) return;
  id = e->getId();
  teamId = e->teamId();
  pos = e->pos();
  initFace = e->getInitFace();
  face = e->face();
  isP = e->isP();
}

int UnitBaseProp::getPos(State* s) const {
  // Prefers the live entity's position and falls back to the snapshot once the State no longer
  // finds the id.
  Entity* e = s != nullptr ? s->getEntityById(id) : nullptr;
  return e != nullptr ? e->pos() : pos;
}

int UnitBaseProp::getFace(State* s) const {
  Entity* e = s != nullptr ? s->getEntityById(id) : nullptr;
  return e != nullptr ? e->face() : face;
}

}  // namespace zelkbattle
