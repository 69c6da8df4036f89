// A unit's creation, copy, classification, hit points and resources.
#include "battle/unit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "battle/battle_config.h"
#include "battle/battle_core.h"
#include "battle/buff.h"
#include "battle/logger.h"
#include "battle/obj_factory.h"
#include "battle/skill.h"
#include "battle/state.h"
#include "battle/trigger.h"
#include "battle/unit_fsm.h"

namespace zelkbattle {

namespace {

// The bounds are put in order first, so a negative maximum clamps into
// [maximum, 0].
int clampToRange(int v, int a, int b) {
  // With v = 5, a = 0 and b = -3 the bounds become -3 and 0, and the result is 0; v = -10 gives
  // -3.
  const int low = std::min(a, b);
  const int high = std::max(a, b);
  return std::max(low, std::min(v, high));
}

}  // namespace

BlockType makeBlockType(int value) {
  // The range is tested before the cast, so a number outside 0 to 3 becomes BlockType_None and is
  // logged instead of turning into an unnamed enum value.
  if (value >= 0 && value <= 3) return static_cast<BlockType>(value);
  glog.error("makeBlockType error: unknow block type :%d!!!!", value);
  return BlockType_None;
}

ProjectileBlockType makeProjectileBlockType(int value) {
  if (value >= 0 && value <= 2) return static_cast<ProjectileBlockType>(value);
  glog.error("makeBlockType error: unknow projectile block type :%d!!!!", value);
  return ProjectileBlockType_None;
}

// A null on either side counts as not a foe, so callers may pass the result of a lookup directly.
bool isFoe(Entity* a, Entity* b) { return a && b && a->teamId() != b->teamId(); }

// ---- creation ----

Unit::Unit(State* state, int teamId) : Entity(state, teamId) { initEmpty(); }

Unit::Unit(State* state, int teamId, const Property& props) : Entity(state, teamId, props) { initEmpty(); }

Unit::Unit(State* state, const battle2::Unit& desc) : Entity(state, desc.teamid()) {
  initEmpty();
  // Stored before the steps below, because refreshProperties, isMonster and resetHp read the
  // description through proto().
  protoUnit = SharedRecord<battle2::Unit>::make(desc);
  originalUnitModelId = desc.unitmodelid();
  lastUnitModelId = desc.unitmodelid();
  // Loads the attributes, among them the maxima that resetHp and the resource setters clamp
  // against, so it has to run ahead of them.
  refreshProperties(false);
  props()->setMonster(isMonster());
  props()->setMasterType(desc.mastertype());
  if (AIConfig* ai = BattleConfig::getInstance()->getAIConfig(desc.ai())) aiTargetLevels = ai->targetLevels;
  if (state) {
    setPos(desc.location());
  } else {
    props()->setPos(desc.location());
  }
  setFace(desc.facedir());
  setInitFace(desc.facedir());
  resetHp();
  // This and the next three setters cut the described value to the unit's maximum: 500 mana with a
  // maximum of 300 starts at 300.
  setMana(desc.prop().mp());
  setRage(desc.prop().rp());
  setEnergy(desc.prop().ep());
  setComboPoint(desc.prop().cp());
  baseSpeed = speed();
  blockType = makeBlockType(desc.blocktype());
  projectileBlockType = makeProjectileBlockType(desc.projectileblocktype());
  projectileBlockFactor = desc.projectileblockparam();
  bornPos = pos();
  // Guarded because createSkillsFromDesc reports a missing basic attack through the State without
  // testing it.
  if (state) createSkillsFromDesc(state, true);
}

// Gives a new unit its kind and, in the two battle modes below, its starting money. The
// constructor that copies a unit does not call it, so a clone is not paid again.
void Unit::initEmpty() {
  setKind(EntityKind_Unit);
  State* s = ctx();
  BattleCore* core = s ? s->owner() : nullptr;
  if (!core) return;
  BattleConfig* cfg = BattleConfig::getInstance();
  if (core->isMeleeBattle()) {
    if (MeleeConfig* melee = cfg->getMeleeConfig()) money = melee->numResWhenBorn;
  } else if (core->isZombieBattle()) {
    if (ZombieConfig* zombie = cfg->getZombieConfig()) {
      // The starting money depends on the player count; a count outside 1 to 3 leaves it as it
      // was.
      switch (core->getPlayerNum()) {
        case 1: money = zombie->numResWhenBorn; break;
        case 2: money = zombie->numResWhenBorn2; break;
        case 3: money = zombie->numResWhenBorn3; break;
        default: break;
      }
    }
  }
}

void Unit::createSkillsFromDesc(State* state, bool chooseBasicAttack) {
  std::vector<int> basicAttacks;
  auto store = [this](Skill* skill) {
    auto it = skills.find(skill->id());
    // When an id occurs twice in the description, the later skill wins and the earlier one is
    // released, since the map holds one skill per id.
    if (it != skills.end() && it->second != skill) Skill::release(it->second);
    skills[skill->id()] = skill;
    props()->setSkillCD(skill->id(), 0);
  };
  for (const battle2::Skill& entry : proto().skills()) {
    Skill* outer = createSkill(state, this, entry.id(), entry.level());
    // An unknown skill is skipped together with its combo skills, which need it as their master.
    if (!outer) continue;
    if (entry.comboskills_size() > 0) {
      std::vector<int> comboIds;
      for (const battle2::ComboSkill& combo : entry.comboskills()) {
        Skill* c = createSkill(state, this, combo.id(), combo.level());
        if (!c) continue;
        c->setComboBuffId(combo.buffid());
        c->setComboMasterSkill(outer);
        store(c);
        // Collected after the null test, so the list given to the outer skill names the combo
        // skills that were really created.
        comboIds.push_back(c->id());
      }
      outer->setComboSkillIds(comboIds);
    }
    if (outer->isBasicAttack()) basicAttacks.push_back(outer->id());
    store(outer);
  }
  if (!chooseBasicAttack) return;
  if (basicAttacks.empty()) {
    state->error("npcid(%d) not have basic attack", npcId());
  } else {
    // The ids were gathered in the order of the description, so the first basic attack listed
    // there becomes the current one.
    changeBasicAttackId(basicAttacks.front());
  }
}

Skill* Unit::createSkill(State* state, Unit* owner, int skillId, int level) {
  SkillConfig* cfg = BattleConfig::getInstance()->getSkillConfig(skillId);
  if (!cfg) {
    if (state) state->error("not found skill, id=%d", skillId);
    return nullptr;
  }
  // The skill's uid comes from the State; without a State it is 0.
  return CObjFactory::Instance()->CreateSkill(state, owner, cfg, skillId, level, state ? state->generateUid() : 0);
}

Unit::~Unit() {
  // The trigger group goes first, while the unit's skills and buffs still exist. The unit owns
  // what its three maps hold and releases it here.
  releaseTriggerGroup();
  for (auto& entry : skills) Skill::release(entry.second);
  skills.clear();
  for (auto& entry : itemSkills) Skill::release(entry.second);
  itemSkills.clear();
  for (auto& entry : buffs) Entity::release(entry.second);
  buffs.clear();
}

// Units go back through the factory that creates them, so release() is the way to give one up, not
// delete.
void Unit::release() { CObjFactory::Instance()->ReleaseUnit(this); }

// Keeps a copy of the given properties, so later changes to the original do not show; null clears
// the stored ones.
void Unit::setDieProps(const Property* p) { dieProps = p ? Cow<Property>(*p) : Cow<Property>(); }

// ---- copy into the next State ----

SkillMap Unit::cloneSkills(State* state, Unit* newOwner) {
  SkillMap out;
  for (const auto& entry : skills) {
    // Filed under the skill's own id, whereas cloneItemSkills keeps the key of the source map, as
    // an item skill is looked up by instance id.
    if (entry.second) out[entry.second->id()] = entry.second->clone(state, newOwner);
  }
  return out;
}

SkillMap Unit::cloneItemSkills(State* state, Unit* newOwner) {
  SkillMap out;
  for (const auto& entry : itemSkills) {
    if (entry.second) out[entry.first] = entry.second->clone(state, newOwner);
  }
  return out;
}

BuffMap Unit::cloneBuffs(State* state, Unit*) {
  BuffMap out;
  for (const auto& entry : buffs) {
    if (!entry.second) continue;
    // A buff clones into a buff (or nothing); no cast check per buff per step.
    if (Buff* copy = static_cast<Buff*>(entry.second->clone(state))) out[copy->getUid()] = copy;
  }
  return out;
}

// Copies the entity part and the plain fields. The skills and buffs are filled in by clone(),
// because the skills need the finished new unit as their owner.
Unit::Unit(State* next, const Unit& source) : Entity(next, source), UnitFields(source) {}

Entity* Unit::clone(State* state) {
  Unit* u = CObjFactory::Instance()->CreateUnit(state, *this);
  if (!skills.empty()) u->skills = cloneSkills(state, u);
  if (!itemSkills.empty()) u->itemSkills = cloneItemSkills(state, u);
  if (!buffs.empty()) u->buffs = cloneBuffs(state, u);
  return u;
}

void Unit::recordFields(FieldRecorder& r) const {
  Entity::recordFields(r);
  r.table(static_cast<const UnitFields&>(*this));
  for (const auto& entry : skills) {
    if (entry.second) entry.second->recordFields(r, "skill " + std::to_string(entry.first));
  }
  for (const auto& entry : itemSkills) {
    if (entry.second) entry.second->recordFields(r, "item skill " + std::to_string(entry.first));
  }
  for (const auto& entry : buffs) {
    if (entry.second) entry.second->recordFields(r);
  }
}

// ---- classification ----

bool Unit::isP() { return proto().has_userbaseinfo() && proto().userbaseinfo().uid() != 0; }
bool Unit::isNpc() { return proto().kind() == battle2::UnitKind_Npc; }
bool Unit::isNormalNpc() { return isNpc() && proto().npckind() == battle2::NpcKind_Npc; }
bool Unit::isBoss() { return isNpc() && proto().npckind() == battle2::NpcKind_Boss; }
bool Unit::isPartner() { return isNpc() && proto().npckind() == battle2::NpcKind_Partner; }

bool Unit::isMonster() {
  // A partner is an npc but not a monster, so isNpc() alone would be too wide a test.
  const int k = proto().npckind();
  return isNpc() && (k == battle2::NpcKind_Npc || k == battle2::NpcKind_Elite || k == battle2::NpcKind_Boss);
}

bool Unit::hasGroup(int group) const {
  for (int g : proto().groups()) {
    if (g == group) return true;
  }
  return false;
}

bool Unit::CheckNpcIDList(std::vector<int>& ids) {
  for (int id : ids) {
    // An id of 0 in the list means a unit for which isP() holds: {0, 1201} matches such units and
    // those with npc id 1201.
    if (id == 0 ? isP() : id == npcId()) return true;
  }
  return false;
}

bool Unit::isEligibleTarget(bool allowRevivable) {
  if (kind() != EntityKind_Unit) return false;
  if (props()->curHp() > 0) return true;
  // A unit without hit points is still eligible if the caller allows it and its description says
  // it can be revived; both are needed.
  return allowRevivable && proto().canrevive();
}

bool Unit::canInteractWith(int unitId) {
  State* s = ctx();
  Unit* other = s ? s->getUnitById(unitId) : nullptr;
  if (!other || props()->curHp() <= 0 || other->props()->curHp() <= 0) return false;
  const int reach = std::abs(rangeCollision() + other->rangeCollision());
  // The edge counts as within reach: with ranges 40 and 60, units at 100 and 200 can interact,
  // while at 100 and 201 they cannot.
  return std::abs(pos() - other->pos()) <= reach;
}

int Unit::interactWith(int unitId, int) {
  State* s = ctx();
  return s && s->getUnitById(unitId) ? 1 : -1;
}

std::string Unit::name() const { return proto().userbaseinfo().name(); }
int Unit::classId() const { return proto().userbaseinfo().classid(); }
int Unit::userId() const { return static_cast<int32_t>(proto().userbaseinfo().uid()); }

int Unit::getRelatedNpcUnitId() {
  State* s = ctx();
  Unit* u = s ? s->getUnitByNpcId(relatedNpcId()) : nullptr;
  // Zero stands for no related unit in this State.
  return u ? u->getId() : 0;
}

bool Unit::isCanShowPvpReviveUI() {
  State* s = ctx();
  // True from 2000 after death onwards: a unit that died at 5000 gets false at 6999 and true at
  // 7000.
  return props()->curHp() <= 0 && s && s->currentTime() - lastDeadTime > 1999;
}

void Unit::resetToStartState() {
  UnitFsm::Instance()->transition(this, State_Start);
  setPos(proto().location());
  setFace(getInitFace());
}

bool Unit::canEnterHurtState() {
  // Units for which isP() holds are left out, as are those whose description does not set playhurt
  // to 1.
  if (isP() || proto().playhurt() != 1) return false;
  if (isSkillState()) return false;  // no skill that hurt can break is in progress yet
  return !isRestrictedState();
}

// ---- hit points and resources ----

int Unit::hpMax() const { return hpType() == 2 ? proto().specialhpmax() : props()->hpmax(); }

void Unit::setHp(int hp, bool) {
  // The clamp absorbs overshoot: 30 hit points and a change of -50 end at 0, and healing stops at
  // hpMax().
  props()->setCurHp(clampToRange(hp, 0, hpMax()));
  if (State* s = ctx()) s->debug("Unit(%d) setHp hp=%d hpMax=%d", getId(), hp, hpMax());
}

void Unit::changeHp(int delta, bool force) {
  if (delta == 0) return;
  // A unit of hp type 2 ignores ordinary changes; the caller has to force them.
  if (hpType() == 2 && !force) return;
  setHp(props()->curHp() + delta, true);
}

void Unit::resetHp() {
  // A special maximum in the description switches the unit to type 2, and from then on hpMax()
  // reads that maximum too.
  if (proto().specialhpmax() > 0) setHpType(2);
  if (!props()) return;
  if (hpType() == 2) {
    props()->setCurHp(proto().specialhpmax());
    return;
  }
  const int remain = proto().hpremain();
  const int max = props()->hpmax();
  // hpremain counts when it lies strictly between 0 and the maximum. With a maximum of 1000, 400
  // starts at 400, while 0 and 1200 both start at 1000.
  props()->setCurHp(remain > 0 && remain < max ? remain : max);
}

int Unit::hpPercent10K() const {
  const int max = hpMax();
  // Avoids a division by zero for a unit without a maximum.
  if (max == 0) return 0;
  // The product is formed in 64 bits because current hit points above about 214000 would overflow
  // 32. The result is cut, so 1 of 30000 gives 0 although the unit is alive.
  return static_cast<int>(static_cast<int64_t>(props()->curHp()) * 10000 / max);
}

void Unit::changeHPPercent10K(int p) {
  // Sets hit points to a share of the maximum and does not add to the current ones: with a maximum
  // of 2000, p = 2500 gives 500.
  const float scaled = static_cast<float>(static_cast<int64_t>(hpMax()) * p);
  setHp(static_cast<int>(scaled / 10000.0f), true);
}

// These getters answer 0 for a unit without properties, so they can be read at any stage.
int Unit::mana() const { return props() ? props()->curMp() : 0; }
int Unit::rage() const { return props() ? props()->curRage() : 0; }
int Unit::energy() const { return props() ? props()->curEnergy() : 0; }
int Unit::comboPoint() const { return props() ? props()->curComboPoint() : 0; }
int Unit::speed() const { return props() ? props()->speed() : 0; }

void Unit::setMana(int v) { props()->setCurMp(clampToRange(v, 0, props()->mpmax())); }

void Unit::setRage(int v) {
  if (props()) props()->setCurRage(clampToRange(v, 0, props()->rpmax()));
}

void Unit::setEnergy(int v) {
  if (props()) props()->setCurEnergy(clampToRange(v, 0, props()->epmax()));
}

void Unit::setComboPoint(int v) {
  if (props()) props()->setCurComboPoint(clampToRange(v, 0, props()->cpmax()));
}

namespace {

// Gains are blocked by the tag and scaled by the factor; losses always pass.
int scaleGain(int delta, int factor) {
  // The factor is a bonus in ten-thousandths and the result is rounded up: a gain of 10 with
  // factor 2500 is 12.5 and becomes 13. Factor 0 leaves the gain unchanged, and -10000 reduces it
  // to 0.
  return static_cast<int>(std::ceil(static_cast<float>(delta) * (static_cast<float>(factor) + 10000.0f) / 10000.0f));
}

}  // namespace

void Unit::changeMana(int delta) {
  if (delta > 0 && hasBuffTag(1002, 0)) return;
  // Scaling is limited to gains, so a cost is charged in full whatever the factor is. setMana then
  // keeps the sum within the maximum.
  if (delta > 0 && props()) delta = scaleGain(delta, props()->mpfactor());
  setMana(mana() + delta);
}

void Unit::changeRage(int delta) {
  if (delta > 0 && hasBuffTag(1003, 0)) return;
  if (delta > 0 && props()) delta = scaleGain(delta, props()->rpfactor());
  setRage(rage() + delta);
}

void Unit::changeEnergy(int delta) {
  if (delta > 0 && hasBuffTag(1004, 0)) return;
  if (delta > 0 && props()) delta = scaleGain(delta, props()->epfactor());
  setEnergy(energy() + delta);
}

void Unit::changeComboPoint(int delta) {
  if (delta > 0 && hasBuffTag(1005, 0)) return;
  // Combo points have no gain factor; apart from the blocking tag, the change is applied as given.
  setComboPoint(comboPoint() + delta);
}

namespace {

// One resource's regeneration step; `change` applies whole points.
template <class Change>
void regenerate(int dt, int rate, int& remainder, int max, Change change, const std::function<int()>& current) {
  // The remainder holds ten-thousandths of a point between steps. With dt 100 and rate 250 the
  // first step makes 25000, giving 2 points and leaving 5000; the second makes 30000, giving 3
  // points and leaving 0.
  remainder += dt * rate;
  change(remainder / 10000);
  remainder %= 10000;
  // At the limit the fraction is dropped, so a full resource does not save up a head start for
  // later. The value is read through a function because `change` has just altered it.
  if ((current() >= max && rate > 0) || (current() <= 0 && rate < 0)) remainder = 0;
}

}  // namespace

void Unit::restoreMana(int dt) {
  // A unit without hit points does not regenerate, and its stored fraction stays untouched.
  if (props()->curHp() <= 0) return;
  // Whole points pass through changeMana, so the blocking tag and the gain factor apply to
  // regeneration as well. The fraction lives in the properties, which is what carries it to the
  // next step.
  regenerate(dt, props()->mpre(), props()->manaFraction, props()->mpmax(), [this](int d) { changeMana(d); },
             [this] { return mana(); });
}

void Unit::restoreRage(int dt) {
  if (props()->curHp() <= 0) return;
  regenerate(dt, props()->rpre(), props()->rageFraction, props()->rpmax(), [this](int d) { changeRage(d); },
             [this] { return rage(); });
}

void Unit::restoreEnergy(int dt) {
  if (props()->curHp() <= 0) return;
  regenerate(dt, props()->epre(), props()->energyFraction, props()->epmax(), [this](int d) { changeEnergy(d); },
             [this] { return energy(); });
}

void Unit::addSoul(int delta) {
  const int old = props()->getSoul();
  // Souls have a floor of 0 and no ceiling here.
  const int now = std::max(0, old + delta);
  props()->setSoul(now);
  State* s = ctx();
  // The event reports a real change: 3 souls and -5 send one with 3 and 0, while 0 souls and -1
  // send none.
  if (now != old && s) s->addEphemeralEvent(new EvtUnitSoulChangedParam(s->currentTime(), getId(), old, now));
}

int Unit::getSoulLostWhenKilled() const {
  const int soul = props()->getSoul();
  // Half, rounded down, but at least 1: 7 souls lose 3, and a unit with 1 or 0 still answers 1.
  return soul >= 2 ? soul / 2 : 1;
}

// ---- buffs ----

std::vector<Buff*>& Unit::getActiveBuffs() {
  // One list serves all units, so the returned reference is good until the next call on whichever
  // unit. Copy it to keep it.
  static std::vector<Buff*> active;
  active.clear();
  for (const auto& entry : buffs) {
    if (entry.second && !entry.second->deceased()) active.push_back(entry.second);
  }
  return active;
}

void Unit::updateBuffs(int now, int dt) {
  // Taken as a copy, because an update may call getActiveBuffs() again and refill the shared list
  // during the loop. Buffs added meanwhile wait for the next update.
  std::vector<Buff*> active = getActiveBuffs();
  for (Buff* b : active) b->update(now, dt, ctx());
}

void Unit::purgeBuffs(int, int) {
  for (auto it = buffs.begin(); it != buffs.end();) {
    Buff* b = it->second;
    if (b && b->shouldRemove()) {
      // erase() hands back the next position, which keeps the walk valid. The buff leaves the map
      // before its release, so the unit no longer lists it at that point.
      it = buffs.erase(it);
      b->release();
    } else {
      ++it;
    }
  }
}

void Unit::refreshProperties(bool force) {
  if (force || propsDirty) {
    // The description's block plus the live buffs' modifiers (none are
    // kept until the buff rules arrive); the current values stay.
    props()->setAttributes(proto().prop());
    props()->calculate();
    propsDirty = false;
  }
  // These tables are emptied on each call, even when the attributes were clean and nothing was
  // recalculated.
  props()->buffTypes.clear();
  props()->buffLayers.clear();
  props()->buffIdToType.clear();
  props()->buffIgniteIntervalLeftCounts.clear();
  props()->buffIgniteLayerCounts.clear();
}

void Unit::addStartBuffs() {
  State* s = ctx();
  if (!s) return;
  for (const battle2::StartBuff& entry : proto().startbuffs()) {
    if (!BattleConfig::getInstance()->getStartBuffConfig(entry.id())) {
      s->error("not found startbuff(%d)", entry.id());
      continue;
    }
    s->info("add StartBuff(%d)", entry.id());
  }
}

void Unit::addBattleBuffs() {
  State* s = ctx();
  BattleCore* core = s ? s->owner() : nullptr;
  if (!core) return;
  for (const BattleBuff& b : core->getBattleBuffs()) {
    if (!b.canAddBuff(this)) continue;
    s->info("add BattleBuff(%d)", b.buffId());
    generateBuffFromBattleBuff(s, &b, this);  // never yields a buff
  }
}

void Unit::addKillSelfBuff(int) {}

void Unit::cleanBuffs() {
  for (auto& entry : buffs) Entity::release(entry.second);
  buffs.clear();
  // The two caches describe the buffs just released, so they must go with them or later tag and
  // effect queries could answer from old entries.
  buffTagCache.clear();
  buffEffectCache.clear();
}

void Unit::removeStealBuff(Buff* b) {
  if (!b) return;
  // The buff is taken out without being released, because addStealBuff is to give it to another
  // unit. From here on the caller is responsible for it.
  buffs.erase(b->getUid());
}

void Unit::addStealBuff(Buff* b) {
  if (!b) return;
  // The bearer is changed along with the map, so the buff names the unit that now holds it.
  b->setBearerId(getId());
  buffs[b->getUid()] = b;
}

// ---- skills ----

Skill* Unit::getSkill(int skillId) const {
  // find() is used because indexing the map would insert a null entry for an unknown id.
  auto it = skills.find(skillId);
  return it == skills.end() ? nullptr : it->second;
}

Skill* Unit::getItemSkill(int instanceId) const {
  auto it = itemSkills.find(instanceId);
  return it == itemSkills.end() ? nullptr : it->second;
}

void Unit::cancelInProgressSkills(int, int, bool, int) {}

void Unit::clearAllSkillsCD() {
  for (auto& entry : skills) {
    if (entry.second) entry.second->setCD(0);
  }
  // Cooldowns are kept twice, in the skill objects and in the properties' table, so both have to
  // be cleared together.
  props()->skillCDs.clear();
}

void Unit::clearSkills() {
  for (auto& entry : skills) Skill::release(entry.second);
  skills.clear();
}

void Unit::setNextBasicTargetId(int id) {
  nextBasicTargetId = id;
  // Zero means no target, and a lock without a target would make no sense; another id leaves the
  // lock as it is.
  if (id == 0) lockSkillTarget = false;
}

int Unit::changeSkillTarget(int targetId) {
  State* s = ctx();
  if (!s) return -1;
  Unit* target = s->getUnitById(targetId);
  // A dead target is refused unless it can be revived. Complete stealth refuses friend and foe
  // alike, while plain stealth or disguise hides a unit from its foes alone.
  const bool refused = !target || (target->props()->curHp() <= 0 && !target->getProtoUnit()->canrevive()) ||
                       target->isInCompleteStealth() ||
                       ((target->isInStealth() || target->isInDisguise()) && isFoe(this, target));
  if (refused) {
    s->warn(
        "Can not set skill target when unit is dead or target unit is enemy in stealth or unit is taunted by "
        "another unit!");
    return -1;
  }
  // Choosing a new target stops the running basic attack and restarts its sub-skill sequence;
  // choosing the same one again leaves both alone. The test has to come before the assignment
  // below.
  if (targetId != nextBasicTargetId) {
    disableBasicKeepAttack();
    resetBasicAttackSubSkillIndex();
  }
  lockSkillTarget = false;
  nextBasicTargetId = targetId;
  return 1;
}

int Unit::cancelSkill(int, int nextSkillId) {
  // No skill is ever in progress until the skill rules arrive.
  if (nextSkillId > 0) npcWillCastSkills.push_back(nextSkillId);
  return -1;
}

int Unit::finishSkillChantCharge(int, int) { return -1; }

int Unit::fixMovePosWithBlock(int p) {
  State* s = ctx();
  BattleCore* core = s ? s->owner() : nullptr;
  // Keeps the position on the map, edges included: with a size of 5000, -20 becomes 0 and 5300
  // becomes 5000. Without a battle core there is no size to go by, and the position is returned
  // unchanged.
  return core ? clampToRange(p, 0, core->getMapSize()) : p;
}

}  // namespace zelkbattle
