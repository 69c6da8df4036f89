// A unit's creation, copy, classification, hit points and resources.
#include "battle/world/unit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "battle/config/battle_config.h"
#include "battle/support/logger.h"
#include "battle/support/saturating.h"
#include "battle/world/battle_core.h"
#include "battle/world/buff.h"
#include "battle/world/obj_factory.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/trigger.h"
#include "battle/world/unit_fsm.h"

namespace zelkbattle {


// Numbers from unit descriptions pass through here, so an unknown one is logged and becomes
// BlockType_None rather than an enum value that no branch expects.
BlockType makeBlockType(int value) {
  if (value >= 0 && value <= 3) return static_cast<BlockType>(value);
  glog.error("makeBlockType error: unknow block type :%d!!!!", value);
  return BlockType_None;
}

ProjectileBlockType makeProjectileBlockType(int value) {
  if (value >= 0 && value <= 2) return static_cast<ProjectileBlockType>(value);
  glog.error("makeBlockType error: unknow projectile block type :%d!!!!", value);
  return ProjectileBlockType_None;
}

// A null on either side means "not a foe", so tests written as !isFoe() pass for a missing unit.
bool isFoe(Entity* a, Entity* b) { return a && b && a->teamId() != b->teamId(); }

// ---- creation ----

Unit::Unit(State* state, int teamId) : Entity(state, teamId) { initEmpty(); }

Unit::Unit(State* state, int teamId, const Property& props) : Entity(state, teamId, props) { initEmpty(); }

Unit::Unit(State* state, const battle2::Unit& desc) : Entity(state, desc.teamid()) {
  initEmpty();
  // Must come before the calls below that read the description through proto(), such as
  // isMonster() and createSkillsFromDesc().
  protoUnit = SharedRecord<battle2::Unit>::make(desc);
  originalUnitModelId = desc.unitmodelid();
  lastUnitModelId = desc.unitmodelid();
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
  setMana(desc.prop().mp());
  setRage(desc.prop().rp());
  setEnergy(desc.prop().ep());
  setComboPoint(desc.prop().cp());
  // Taken once the properties have been refreshed, as the speed to compare later changes with.
  baseSpeed = speed();
  blockType = makeBlockType(desc.blocktype());
  projectileBlockType = makeProjectileBlockType(desc.projectileblocktype());
  projectileBlockFactor = desc.projectileblockparam();
  // Read back from the unit, so it holds the position it was really given.
  bornPos = pos();
  // Skills are made only inside a State; a unit built without one starts with an empty skill table
  // and no chosen basic attack.
  if (state) createSkillsFromDesc(state, true);
}

// Sets the kind and the starting money of the battle mode. Without a State or an owning core, in
// other modes, or in a zombie battle with a player count outside 1 to 3, money keeps its initial
// value.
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
      switch (core->getPlayerNum()) {
        case 1: money = zombie->numResWhenBorn; break;
        case 2: money = zombie->numResWhenBorn2; break;
        case 3: money = zombie->numResWhenBorn3; break;
        default: break;
      }
    }
  }
}

void Unit::storeSkill(Skill* skill) {
  auto it = skills.find(skill->id());
  // The table owns its skills, so a replaced one is released. Storing the same object again must
  // not release it, hence the pointer comparison.
  if (it != skills.end() && it->second != skill) Skill::release(it->second);
  skills[skill->id()] = skill;
  // A newly stored skill starts ready to use, even when it replaces one that was cooling down.
  props()->setSkillCD(skill->id(), 0);
}

Skill* Unit::createSkillWithCombos(State* state, const battle2::Skill& entry) {
  Skill* outer = createSkill(state, this, entry.id(), entry.level());
  // Without the outer skill its combos are not made either, since each needs it as master.
  if (!outer) return nullptr;
  if (entry.comboskills_size() > 0) {
    std::vector<int> comboIds;
    for (const battle2::ComboSkill& combo : entry.comboskills()) {
      Skill* c = createSkill(state, this, combo.id(), combo.level());
      if (!c) continue;
      c->setComboBuffId(combo.buffid());
      c->setComboMasterSkill(outer);
      storeSkill(c);
      // Only combos that could be created are listed, so each id given to the outer skill was
      // stored in the table.
      comboIds.push_back(c->id());
    }
    outer->setComboSkillIds(comboIds);
  }
  storeSkill(outer);
  return outer;
}

void Unit::createSkillsFromDesc(State* state, bool chooseBasicAttack) {
  std::vector<int> basicAttacks;
  for (const battle2::Skill& entry : proto().skills()) {
    Skill* outer = createSkillWithCombos(state, entry);
    // Only outer skills are candidates for the basic attack; a combo skill is stored but not
    // considered.
    if (outer && outer->isBasicAttack()) basicAttacks.push_back(outer->id());
  }
  if (!chooseBasicAttack) return;
  if (basicAttacks.empty()) {
    state->error("npcid(%d) not have basic attack", npcId());
  } else {
    // The first basic attack in the order of the description becomes the current one.
    changeBasicAttackId(basicAttacks.front());
  }
}

Skill* Unit::createSkill(State* state, Unit* owner, int skillId, int level) {
  // The qualifier matters: a plain createSkill would find this member and call itself without end.
  return zelkbattle::createSkill(state, owner, skillId, level);
}

Unit::~Unit() {
  // Done while the unit can still reach its State, as the group is looked up there.
  releaseTriggerGroup();
  for (auto& entry : skills) Skill::release(entry.second);
  skills.clear();
  for (auto& entry : itemSkills) Skill::release(entry.second);
  itemSkills.clear();
  for (auto& entry : buffs) Entity::release(entry.second);
  buffs.clear();
}

void Unit::release() { CObjFactory::Instance()->ReleaseUnit(this); }


// ---- copy into the next State ----

// The tables are sorted arrays: sized once, and the copies of a walk in key
// order mostly append.
SkillMap Unit::cloneSkills(State* state, Unit* newOwner) const {
  SkillMap out;
  out.reserve(skills.size());
  for (const auto& entry : skills) {
    // Filed by the skill's own id, not by its old key. A skill stored under another number
    // therefore moves, and rewriteOwn() has to arrive at the same table.
    if (entry.second) out[entry.second->id()] = entry.second->clone(state, newOwner);
  }
  return out;
}

SkillMap Unit::cloneItemSkills(State* state, Unit* newOwner) const {
  SkillMap out;
  out.reserve(itemSkills.size());
  for (const auto& entry : itemSkills) {
    // Keeps the old key, unlike cloneSkills(): it is an item's instance id, which the skill's own
    // id cannot replace.
    if (entry.second) out[entry.first] = entry.second->clone(state, newOwner);
  }
  return out;
}

BuffMap Unit::cloneBuffs(State* state, Unit*) const {
  BuffMap out;
  out.reserve(buffs.size());
  for (const auto& entry : buffs) {
    if (!entry.second) continue;
    // A buff clones into a buff (or nothing); no cast check per buff per step.
    if (Buff* copy = static_cast<Buff*>(entry.second->clone(state))) out[copy->getUid()] = copy;
  }
  return out;
}

// Copies plain fields only. The tables of skills, item skills and buffs own their objects, so
// clone() fills them with separate copies.
Unit::Unit(State* next, const Unit& source) : Entity(next, source), UnitFields(source) {}

Entity* Unit::clone(State* state) {
  // The new unit must exist before its tables, because the copied skills take it as their owner.
  Unit* u = CObjFactory::Instance()->CreateUnit(state, *this);
  if (!skills.empty()) u->skills = cloneSkills(state, u);
  if (!itemSkills.empty()) u->itemSkills = cloneItemSkills(state, u);
  if (!buffs.empty()) u->buffs = cloneBuffs(state, u);
  return u;
}

namespace {

// Rewrites `mine`, a table of a retired unit, as the copy of `source`: its
// objects in key order are written over with the source's (`rewrite`, which
// gives the object it wrote over), those left over released, and the
// source's objects beyond them cloned. False when some source entry is not
// filed under the key a clone files its copy by (`keyOf`): `mine` then holds
// the copies under the source's keys, and the caller makes the table again
// by the clone's rule. The key is read after the rewrite, when the source
// object is in the cache.
template <class Map, class KeyOf, class Rewrite, class Clone, class Release>
bool rewriteTable(Map& mine, const Map& source, KeyOf keyOf, Rewrite rewrite, Clone clone, Release release) {
  bool filedAsCloned = true;
  auto in = source.begin();
  if (mine.size() == source.size()) {
    // The usual case: as many entries, none empty, each written over where
    // it lies; the walk below takes over at the first empty one.
    for (auto out = mine.begin(); in != source.end() && in->second != nullptr && out->second != nullptr; ++in, ++out) {
      rewrite(out->second, *in->second);
      filedAsCloned = filedAsCloned && keyOf(*in) == in->first;
      // Overwriting keys in place keeps the array sorted, as they arrive in the source's own
      // order.
      out->first = in->first;
    }
    if (in == source.end()) return filedAsCloned;
  }
  // `read` is the next old object to reuse, `written` the next slot to fill. They are indices, not
  // iterators, because appending may move the array.
  size_t read = static_cast<size_t>(in - source.begin());
  size_t written = read;
  for (; in != source.end(); ++in) {
    const auto& entry = *in;
    if (entry.second == nullptr) continue;
    while (read < mine.size() && (mine.begin() + read)->second == nullptr) ++read;
    // Reuse first, clone only when the old objects run out. With two old objects and three source
    // entries, two are written over and the third is cloned.
    auto* copy = read < mine.size() ? rewrite((mine.begin() + read++)->second, *entry.second) : clone(*entry.second);
    filedAsCloned = filedAsCloned && keyOf(entry) == entry.first;
    if (copy == nullptr) continue;
    // A slot before `read` is free: its object was already reused or it was empty. Otherwise the
    // copy goes at the end.
    if (written < read) {
      *(mine.begin() + written) = {entry.first, copy};
    } else {
      mine.emplace_hint(mine.end(), entry.first, copy);
      // Steps past the entry just appended; without this it would be taken for an old object and
      // be reused or released.
      read = written + 1;
    }
    ++written;
  }
  // Old objects from `read` on were not needed and are released. Slots between `written` and
  // `read` are only erased, since their objects now sit further forward and releasing them would
  // destroy live copies. With three old objects and one source entry, the first is rewritten and
  // the other two are released.
  for (auto it = mine.begin() + read; it != mine.end(); ++it) release(it->second);
  mine.erase(mine.begin() + written, mine.end());
  return filedAsCloned;
}

}  // namespace

// Prepares the unit for reuse by rewriteOwn(). Skills and buffs are retired but stay in their
// tables, which is what lets the next rewrite write over them instead of allocating.
bool Unit::retire() {
  props()->watchAlive(nullptr);
  for (auto* table : {&skills, &itemSkills}) {
    for (auto& entry : *table) {
      if (entry.second) entry.second->retire();
    }
  }
  for (auto& entry : buffs) {
    if (entry.second) entry.second->retire();
  }
  return retirePooled(this);
}

void Unit::rewriteOwn(State* next, const Entity& from) {
  // `from` must really be a Unit; the cast does not check it.
  const Unit& source = static_cast<const Unit&>(from);
  fields::assign<UnitFields>(*this, source);
  // The skills and buffs of a retired unit are retired too: readable again
  // only once revived.
  auto rewriteSkill = [&](Skill* into, const Skill& skill) {
    reviveRetired(into);
    into->copyFrom(next, this, skill);
    return into;
  };
  auto cloneSkill = [&](const Skill& skill) { return skill.clone(next, this); };
  auto releaseSkill = [](Skill* s) { Skill::release(s); };
  auto skillId = [](const auto& entry) { return entry.second->id(); };
  // On false the table is filled but has the wrong keys, so its objects are released and it is
  // built anew by cloneSkills(). Reused objects are given up in that case, but the result matches
  // what clone() would make.
  if (!rewriteTable(skills, source.skills, skillId, rewriteSkill, cloneSkill, releaseSkill)) {
    for (auto& entry : skills) Skill::release(entry.second);
    skills = source.cloneSkills(next, this);
  }
  auto tableKey = [](const auto& entry) { return entry.first; };
  // The result can be ignored: the key is compared with itself, so this call cannot return false.
  rewriteTable(itemSkills, source.itemSkills, tableKey, rewriteSkill, cloneSkill, releaseSkill);
  auto rewriteBuff = [&](Buff* into, const Buff& buff) {
    reviveRetired(into);
    into->rewriteAs(next, buff);
    return into;
  };
  // The const_cast is needed because clone() is not a const method. A buff may clone into nothing,
  // and rewriteTable() then leaves it out.
  auto cloneBuff = [&](const Buff& buff) { return static_cast<Buff*>(const_cast<Buff&>(buff).clone(next)); };
  auto releaseBuff = [](Buff* b) { Entity::release(b); };
  auto buffUid = [](const auto& entry) { return entry.second->getUid(); };
  if (!rewriteTable(buffs, source.buffs, buffUid, rewriteBuff, cloneBuff, releaseBuff)) {
    for (auto& entry : buffs) Entity::release(entry.second);
    buffs = source.cloneBuffs(next, this);
  }
}

void Unit::recordFields(FieldRecorder& r) const {
  Entity::recordFields(r);
  r.table(static_cast<const UnitFields&>(*this));
  for (const auto& entry : skills) {
    // The prefix tells the two tables apart, as a skill id and an item instance id may be the same
    // number.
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

// Partners are NPCs too but do not count as monsters.
bool Unit::isMonster() {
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
    // An id of 0 in the list stands for any unit that passes isP(); other ids are compared with
    // the NPC id. So {0, 12} accepts such units and NPC 12.
    if (id == 0 ? isP() : id == npcId()) return true;
  }
  return false;
}

// A unit without hit points qualifies only if the caller allows it and its description says it can
// be revived.
bool Unit::isEligibleTarget(bool allowRevivable) {
  if (kind() != EntityKind_Unit) return false;
  if (props()->curHp() > 0) return true;
  return allowRevivable && proto().canrevive();
}

bool Unit::canInteractWith(int unitId) {
  State* s = ctx();
  Unit* other = s ? s->getUnitById(unitId) : nullptr;
  if (!other || props()->curHp() <= 0 || other->props()->curHp() <= 0) return false;
  // Touching counts: with collision ranges 40 and 25, a distance of 65 is enough and 66 is too
  // far.
  return sat::distance(pos(), other->pos()) <= sat::sumMagnitude(rangeCollision(), other->rangeCollision());
}

int Unit::interactWith(int unitId, int) {
  State* s = ctx();
  // Checks only that the other unit exists. Range and life are the business of canInteractWith(),
  // which is not called here.
  return s && s->getUnitById(unitId) ? 1 : -1;
}

// Works without user info as well: protobuf then supplies a default sub-message, not a null one.
std::string Unit::name() const { return proto().userbaseinfo().name(); }
int Unit::classId() const { return proto().userbaseinfo().classid(); }
int Unit::userId() const { return static_cast<int32_t>(proto().userbaseinfo().uid()); }

int Unit::getRelatedNpcUnitId() {
  State* s = ctx();
  Unit* u = s ? s->getUnitByNpcId(relatedNpcId()) : nullptr;
  return u ? u->getId() : 0;
}

bool Unit::isCanShowPvpReviveUI() {
  State* s = ctx();
  // Needs at least 2000 of battle time since the death; at 1999 the answer is still no.
  return props()->curHp() <= 0 && s && s->currentTime() - lastDeadTime > 1999;
}

void Unit::resetToStartState() {
  UnitFsm::Instance()->transition(this, State_Start);
  // Goes back to the location in the description, not to `bornPos`.
  setPos(proto().location());
  setFace(getInitFace());
}

// ---- skills ----

Skill* Unit::getSkill(int skillId) const {
  auto it = skills.find(skillId);
  return it == skills.end() ? nullptr : it->second;
}

Skill* Unit::getItemSkill(int instanceId) const {
  auto it = itemSkills.find(instanceId);
  return it == itemSkills.end() ? nullptr : it->second;
}

void Unit::setNextBasicTargetId(int id) {
  nextBasicTargetId = id;
  // Dropping the target also drops the lock, while a new id leaves the lock as it was.
  if (id == 0) lockSkillTarget = false;
}

int Unit::changeSkillTarget(int targetId) {
  State* s = ctx();
  if (!s) return -1;
  Unit* target = s->getUnitById(targetId);
  // The same life and stealth rules that update() applies each step, but without its vision range
  // test. A target accepted here from too far away is therefore dropped at the next update.
  const bool refused = !target || (target->props()->curHp() <= 0 && !target->getProtoUnit()->canrevive()) ||
                       target->isInCompleteStealth() ||
                       ((target->isInStealth() || target->isInDisguise()) && isFoe(this, target));
  const int taunter = getTauntTargetId();
  // Under a taunt only the taunter may be chosen. With no living taunter the id is 0 and the
  // choice is free.
  if (refused || (taunter != 0 && taunter != targetId)) {
    s->warn(
        "Can not set skill target when unit is dead or target unit is enemy in stealth or unit is taunted by "
        "another unit!");
    return -1;
  }
  // Choosing the current target again keeps the attack sequence going; only a real change restarts
  // it.
  if (targetId != nextBasicTargetId) {
    disableBasicKeepAttack();
    resetBasicAttackSubSkillIndex();
  }
  lockSkillTarget = false;
  nextBasicTargetId = targetId;
  return 1;
}


}  // namespace zelkbattle
