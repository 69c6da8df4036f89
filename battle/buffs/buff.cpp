/*
 * Runs a buff's life on its bearer, from attaching through ticks and layer changes to its end.
 * onAttached sets up a trigger group in the State, and later events reach the configured actions
 * through that group. Running out, losing the last layer, dispelling, a broken shield and an
 * averted death all end in setDeceased, which cleans up and then releases the group, so an event
 * meant for those actions has to be fired before it. Bearer and group are held as ids and looked
 * up again in the buff's State each time.
 */
#include "battle/world/buff.h"

#include <algorithm>
#include <limits>
#include <string>

#include "battle/config/battle_config.h"
#include "battle/config/config_buff.h"
#include "battle/framework/emit_param.h"
#include "battle/support/saturating.h"
#include "battle/world/obj_factory.h"
#include "battle/world/state.h"
#include "battle/world/trigger.h"
#include "battle/world/unit.h"

namespace zelkbattle {

namespace {

const std::vector<int32_t>& noTags() {
  static const std::vector<int32_t> none;
  return none;
}

}  // namespace

Buff::Buff(State* state, int buffId, const UnitBaseProp& caster, const Property& casterProp, int duration,
           const std::vector<int>& strengths, bool generateUid, int extPar, int layerCount)
    : Entity(state, 0) {
  setKind(EntityKind_Buff);
  if (generateUid && state) {
    setId(state->generateUid());
    state->trace("Buff buffId:%d generateUid uid:%d", buffId, getId());
  }
  buffId_ = buffId;
  // An unknown id leaves this null. The buff then has no tags, immunities or configured triggers,
  // and its layer limit is 0.
  cfg_ = BattleConfig::getInstance()->getBuffConfig(buffId);
  if (cfg_) {
    buffType_ = makeBuffType(cfg_->type1);
    buffEffect_ = cfg_->sEffect;
  }
  props()->lifeRemain = duration;
  createdTime_ = state ? state->currentTime() : 0;
  caster_ = caster;
  casterProp_ = Cow<Property>(casterProp);
  // Kept apart from lifeRemain, which counts down, so that refreshLifeRemainByResilience can start
  // again from the full length.
  duration_ = duration;
  strengths_.assign(strengths.begin(), strengths.end());
  extPar_ = extPar;
  layerCount_ = layerCount;
}

Buff::Buff(State* next, const Buff& source) : Entity(next, source), BuffFields(source) {}

Buff::~Buff() { releaseTriggerGroup(); }

void Buff::release() { CObjFactory::Instance()->ReleaseBuff(this); }

Entity* Buff::clone(State* next) { return CObjFactory::Instance()->CreateBuff(next, *this); }

void Buff::copy(Buff* to, State*) const {
  if (!to || to == this) return;
  to->setProps(*props());
  to->setId(getId());
  static_cast<BuffFields&>(*to) = static_cast<const BuffFields&>(*this);
}

void Buff::recordFields(FieldRecorder& r) const {
  Entity::recordFields(r);
  r.object("buff " + std::to_string(getId()));
  r.table(static_cast<const BuffFields&>(*this));
}

// Id 0 means no bearer. A unit that has left the State can give null too, so callers test the
// result even for an attached buff.
Unit* Buff::bearer() const { return ctx() && bearerId_ != 0 ? ctx()->getUnitById(bearerId_) : nullptr; }

bool Buff::hasTag(int tag) const { return cfg_ && cfg_->hasType(tag); }

// Returned by reference, so the fallback has to be a static list and not a temporary.
const std::vector<int32_t>& Buff::immunes() const { return cfg_ ? cfg_->immunity : noTags(); }

void Buff::setCaster(const UnitBaseProp& caster, const Property& casterProp) {
  caster_ = caster;
  casterProp_ = casterProp;
}

// ---- life ----

void Buff::update(int, int dt, State*) {
  // Saturating: a configured life at the bottom of the range stays there.
  props()->lifeRemain = sat::sub(props()->lifeRemain, dt);
  // The countdown above goes on for a deceased buff, but this return keeps it from firing its end
  // event again.
  if (deceased()) return;
  // Below zero, not at zero: a 100 ms buff sees 50, 0, then -50 ends it.
  if (props()->lifeRemain < 0) {
    // Fired first, because setDeceased releases the trigger group and the event would then reach
    // nothing.
    tryEvent(BuffEvent_Ended);
    setDeceased(true);
    if (Unit* u = bearer()) u->refreshProperties(false);
  } else {
    tryEvent(BuffEvent_Tick);
  }
}

// Death goes one way. False is refused with an error and a repeated true returns early, so cleanup
// and the release of the triggers run once.
void Buff::setDeceased(bool v) {
  State* s = ctx();
  if (!v) {
    if (s) s->error("Buff::setDeceased can not support setDeceased(false)");
    return;
  }
  if (deceased()) {
    if (s) s->debug("Buff::setDeceased (mProp->deceased == b) is true");
    return;
  }
  // Set before cleanup, so code that cleanup calls already finds deceased() true.
  Entity::setDeceased(true);
  cleanup();
  releaseTriggerGroup();
}

void Buff::cleanup() {
  State* s = ctx();
  if (shouldRemove()) {
    if (s) s->warn("BUG: buff is shouldRemove!!!");
    return;
  }
  if (!itemIds_.empty() && s) {
    // The items are taken from the unit named in the caster attributes, not from the bearer. If
    // that unit is no longer in the State, nothing is used up.
    if (Unit* owner = s->getUnitById(casterProp().getEntityId())) {
      for (int id : itemIds_) owner->useItem(id);
    }
  }
  buffEffect_ = 0;
  clearModProp();
  sendBuffEvent("exit-buff");
  setShouldRemove(true);
  // Rebuilt last, when the effect, the modifier and the removal flag already have their final
  // values.
  if (Unit* u = bearer()) u->generateBuffCaches();
}

void Buff::dispel() {
  if (deceased()) {
    if (ctx()) ctx()->debug("Buff::dispel will dispel a deceased buff!!!");
    return;
  }
  // Runs through doAction, where ticks and endings use tryDoAction. A dispelled buff does not get
  // BuffEvent_Ended as well.
  doEvent(BuffEvent_Dispelled);
  setDeceased(true);
}

void Buff::breakShield() {
  if (!hasTag(35)) return;
  State* s = ctx();
  if (deceased()) {
    if (s) s->debug("Buff::breakShield will break a deceased buff!!!");
    return;
  }
  if (s) s->info("break shield");
  doEvent(BuffEvent_ShieldBroken);
  setDeceased(true);
}

void Buff::shunDeath() {
  // Either tag is enough; a buff with neither is left untouched.
  if (!hasTag(37) && !hasTag(38)) return;
  if (deceased()) {
    if (ctx()) ctx()->debug("Buff::shunDeath will break a deceased buff!!!");
    return;
  }
  doEvent(BuffEvent_DeathAverted);
  setDeceased(true);
}

void Buff::dispelBearerImmunities() {
  Unit* u = bearer();
  if (!u || immunes().empty()) return;
  u->dispelBuffsWithTags(immunes());
}

// The bearer id must be set before this call, since the event, the triggers and the lookups below
// use it. The trigger group has to exist before BuffEvent_Attached is fired, or no action would
// receive it.
void Buff::onAttached() {
  sendBuffEvent("enter-buff");
  dispelBearerImmunities();
  generateTriggerGroup();
  tryEvent(BuffEvent_Attached);
  Unit* u = bearer();
  // Catches up on a modifier added while there was no bearer to mark, such as the speed of a
  // movement buff.
  if (u && modPropDirty_) u->setPropsDirty(true);
  if (u) u->refreshProperties(false);
  refreshLifeRemainByResilience();
}

// Fires the attach event again and may restart the life, but keeps the existing trigger group and
// sends no enter event.
void Buff::onRefreshLayer() {
  tryEvent(BuffEvent_Attached);
  dispelBearerImmunities();
  if (Unit* u = bearer()) u->refreshProperties(false);
  refreshLifeRemainByResilience();
}

// Detaches the buff without ending it: the modifier, effect and item ids stay, and the deceased
// flag is not set. Only the bearer is marked for recalculation.
void Buff::onStealFromUnit() {
  clearBearerModProp();
  sendBuffEvent("exit-buff");
  if (Unit* u = bearer()) u->generateBuffCaches();
  releaseTriggerGroup();
}

void Buff::triggerStolenEvent() { tryEvent(BuffEvent_Stolen); }

void Buff::refreshLifeRemainByResilience() {
  if (!cfg_ || cfg_->isRes != 1) return;
  // 64 bits: a long duration times the resilience share leaves int32 range
  // above about 214 seconds; the result is clamped back into it.
  int64_t life = duration_;
  // A duration of 10000 ms with resilience 2500 leaves 7500 ms. Resilience above 10000 makes the
  // product negative, and the clamp below turns that into 0.
  if (Unit* u = bearer()) life = life * (10000 - static_cast<int64_t>(u->resilience())) / 10000;
  life = std::min<int64_t>(std::max<int64_t>(life, 0), std::numeric_limits<int32_t>::max());
  props()->lifeRemain = static_cast<int32_t>(life);
}

// ---- layers ----

int Buff::maxLayerCount() const { return cfg_ ? cfg_->layerMax : 0; }

void Buff::setLayerCount(int n) {
  const int m = maxLayerCount();
  // Clamps n between 0 and the limit, on whichever side of 0 the limit lies. With limit 5, 7
  // becomes 5 and -2 becomes 0; with limit -3 the range is -3 to 0.
  layerCount_ = std::max(std::min(m, 0), std::min(n, std::max(m, 0)));
}

bool Buff::addLayerCount(int n) {
  // False means the buff was already full. An addition that fits only in part still returns true:
  // 3 layers plus 4 with a limit of 5 gives 5.
  if (layerCount_ >= maxLayerCount()) return false;
  // The sum in 64 bits so a large server count cannot wrap below the limit.
  const int64_t sum = static_cast<int64_t>(layerCount_) + n;
  setLayerCount(static_cast<int>(std::max<int64_t>(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()),
                                                   std::numeric_limits<int32_t>::min())));
  return true;
}

bool Buff::subLayerCount(int n) {
  if (deceased()) return true;
  const int64_t left = static_cast<int64_t>(layerCount_) - n;
  // Taking more layers than there are leaves 0, not a negative count.
  setLayerCount(static_cast<int>(std::min<int64_t>(std::max<int64_t>(left, 0), std::numeric_limits<int32_t>::max())));
  // Losing the last layer ends the buff as running out of time does, with the event ahead of
  // setDeceased.
  if (layerCount_ == 0) {
    tryEvent(BuffEvent_Ended);
    setDeceased(true);
  }
  if (Unit* u = bearer()) u->refreshProperties(true);
  return true;
}

// ---- modifier ----

void Buff::addModProp(const Property& p) {
  // write() first copies a block shared with another State, so the change stays in this one. The
  // sums go back into the same block, so repeated calls accumulate.
  Property& mod = modProp_.write();
  PropAdd(mod, p, mod);
  CurrentPropAdd(mod, p, mod);
  modPropDirty_ = true;
  if (Unit* u = bearer()) u->setPropsDirty(true);
}

void Buff::clearBearerModProp() {
  if (!modPropDirty_) return;
  if (Unit* u = bearer()) u->setPropsDirty(true);
}

void Buff::clearModProp() {
  // The attribute block only; the current-value part stays. An empty block
  // has nothing to clear and stays shared.
  if (modProp_) modProp_.write().clearAttributes();
  clearBearerModProp();
  // Reset after clearBearerModProp, which does nothing once the flag is false.
  modPropDirty_ = false;
}

// ---- events and trigger group ----

void Buff::sendBuffEvent(const std::string& phase) {
  State* s = ctx();
  if (!s) return;
  s->addEphemeralEvent(new EvtBuffPhaseParam(s->currentTime(), phase, getUid(), buffId_, caster_.id, bearerId_));
  s->info("buff event: %s, buffId %d, caster %d, bearer %d", phase.c_str(), buffId_, caster_.id, bearerId_);
}

int Buff::generateTriggerGroup() {
  State* s = ctx();
  if (!s) return 0;
  auto* group = new TriggerGroup(TriggerType_Buff, bearerId_, getUid(), s, false);
  // Without a configuration the group is still created, only with no triggers from here.
  if (cfg_) attachTriggers(group, generateTriggers(cfg_->getEvents(), bearer(), this));
  if (group->hasError()) s->error("trigger has error in buff(%d)", buffId_);
  triggerGroupUid_ = group->getUid();
  return triggerGroupUid_;
}

TriggerGroup* Buff::getTriggerGroup() const {
  State* s = ctx();
  return s && triggerGroupUid_ != 0 ? s->getTriggerGroup(triggerGroupUid_) : nullptr;
}

void Buff::releaseTriggerGroup() {
  if (TriggerGroup* group = getTriggerGroup()) {
    // The group is flagged, not deleted, which matters when one of its own actions ends the buff,
    // as removeLayerAction can.
    group->setRemoved(true);
    triggerGroupUid_ = 0;
  }
}

void Buff::tryEvent(BuffEvent event) {
  if (TriggerGroup* group = getTriggerGroup()) group->tryDoAction(ctx(), static_cast<ETriggerEvent>(event), nullptr);
}

void Buff::doEvent(BuffEvent event) {
  if (TriggerGroup* group = getTriggerGroup()) group->doAction(ctx(), static_cast<ETriggerEvent>(event), nullptr);
}

void Buff::copyItemToOtherBuff(Buff* other) const {
  if (!other) return;
  // Appended, so the other buff keeps its own ids, and this one keeps its list as well.
  other->itemIds_.append(itemIds_.begin(), itemIds_.end());
}

}  // namespace zelkbattle
