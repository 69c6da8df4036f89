// Public: `CObjFactory`, the only way pooled battle objects are made and
// unmade. One pool per class; a pool grows 64 blocks at a time and hands
// released blocks out again first-in first-out, so a step that clones every
// entity allocates no entity memory once the pools are warm.
//
// Process-wide (`Instance()`), never destroyed, simulation thread only. The
// state-machine event parameters live in their own pools (`FsmParamPools`);
// the factory's Create/Release operations for them pass through.
#pragma once

#include <string>
#include <vector>

#include "battle/framework/fsm_param.h"
#include "battle/support/object_pool.h"
#include "battle/world/buff.h"
#include "battle/world/projectile.h"
#include "battle/world/settlement.h"
#include "battle/world/skill.h"
#include "battle/world/summon_settlement.h"
#include "battle/world/unit.h"

namespace zelkbattle {

// A thin layer that picks the pool for a class and forwards the arguments, so their types decide
// which constructor runs. To add a pooled class, give it a pool member, a reserve() call in the
// constructor and its own Create and Release methods.
class CObjFactory {
 public:
  // Asked for every object of every step's copy: the made factory is
  // answered inline, the first call makes it.
  static CObjFactory* Instance() { return m_poInstance != nullptr ? m_poInstance : make(); }
  // Does no work and cannot fail; make() calls it and ignores the answer.
  bool Init() { return true; }
  bool UnInit() { return true; }

  // A unit starts in one of three ways: from a team alone, from a battle2 description, or from a
  // team with ready attributes.
  Unit* CreateUnit(State* state, int teamId) { return units_.create(state, teamId); }
  Unit* CreateUnit(State* state, const battle2::Unit& desc) { return units_.create(state, desc); }
  Unit* CreateUnit(State* state, int teamId, const Property& props) { return units_.create(state, teamId, props); }
  // The life and pars arguments arrive in the buff's constructor as its duration and strengths.
  Buff* CreateBuff(State* state, int buffId, const UnitBaseProp& caster, const Property& casterProps, int life,
                   const std::vector<int>& pars, bool generateUid, int extPar, int layerCount) {
    return buffs_.create(state, buffId, caster, casterProps, life, pars, generateUid, extPar, layerCount);
  }
  Projectile* CreateProjectile(State* state, int teamId) { return projectiles_.create(state, teamId); }
  // The copies a step's clone makes: each class's copy constructor.
  Unit* CreateUnit(State* next, const Unit& source) { return units_.create(next, source); }
  // There is no generateUid choice here, because a copy has to keep the uid under which its bearer
  // files it.
  Buff* CreateBuff(State* next, const Buff& source) { return buffs_.create(next, source); }
  Projectile* CreateProjectile(State* next, const Projectile& source) { return projectiles_.create(next, source); }
  // The second argument separates this from the overload that takes a damage request: an existing
  // settlement is copied, a request starts a new one.
  Settlement* CreateSettlement(State* next, const Settlement& source) { return settlements_.create(next, source); }
  SummonSettlement* CreateSummonSettlement(State* next, const SummonSettlement& source) {
    return summon_settlements_.create(next, source);
  }
  SummonCloneSettlement* CreateSummonCloneSettlement(State* next, const SummonCloneSettlement& source) {
    return summon_clone_settlements_.create(next, source);
  }
  // The caller chooses both the skill id and the uid; the next overload passes only the
  // configuration and level.
  Skill* CreateSkill(State* state, Unit* owner, SkillConfig* cfg, int skillId, int level, int uid) {
    return skills_.create(state, owner, cfg, skillId, level, uid);
  }
  Skill* CreateSkill(State* state, Unit* owner, SkillConfig* cfg, int level) {
    return skills_.create(state, owner, cfg, level);
  }
  // Unlike the other copies, this one also needs the unit that will own the skill, so that unit
  // has to be created first.
  Skill* CreateSkill(State* state, Unit* newOwner, const Skill& source) {
    return skills_.create(state, newOwner, source);
  }
  // The request is taken by non-const reference, so the caller must pass a named object, not a
  // temporary.
  Settlement* CreateSettlement(State* state, DealDamageInfo& info, int delay) {
    return settlements_.create(state, info, delay);
  }
  // The id list is taken by value and moved on, so a caller that moves its own list in avoids
  // copying the elements at this call.
  SummonSettlement* CreateSummonSettlement(State* state, std::vector<int> npcIds, int delay, int position,
                                           int initialFace, int teamId, int summonerId, const SummonArg& arg) {
    return summon_settlements_.create(state, std::move(npcIds), delay, position, initialFace, teamId, summonerId,
                                      arg);
  }
  SummonCloneSettlement* CreateSummonCloneSettlement(State* state, int sourceId, int delay, int position,
                                                     int initialFace, int summonerId, int liveTime, int count,
                                                     std::string name) {
    // The name is moved for the same reason as the id list above; it must not be read after this
    // call.
    return summon_clone_settlements_.create(state, sourceId, delay, position, initialFace, summonerId, liveTime,
                                            count, std::move(name));
  }

  // Drop every pointer to the object after releasing it: its block can be handed out again for
  // another object of the same class. The answer is whatever the pool's destroy reports.
  bool ReleaseUnit(Unit* u) { return units_.destroy(u); }
  bool ReleaseBuff(Buff* b) { return buffs_.destroy(b); }
  bool ReleaseSkill(Skill* s) { return skills_.destroy(s); }
  bool ReleaseProjectile(Projectile* p) { return projectiles_.destroy(p); }
  bool ReleaseSettlement(Settlement* s) { return settlements_.destroy(s); }
  bool ReleaseSummonSettlement(SummonSettlement* s) { return summon_settlements_.destroy(s); }
  bool ReleaseSummonCloneSettlement(SummonCloneSettlement* s) { return summon_clone_settlements_.destroy(s); }

  // These parameters come from other pools, so none of the Release methods above accepts them.
  EvtTickParam* CreateEvtTickParam(int now, int dt) { return FsmParamPools::Instance()->CreateEvtTickParam(now, dt); }
  EvtCommandParam* CreateEvtCommandParam(int time, Command* cmd) {
    return FsmParamPools::Instance()->CreateEvtCommandParam(time, cmd);
  }
  EvtConfirmParam* CreateEvtConfirmParam(int time, Unit* target, int value) {
    return FsmParamPools::Instance()->CreateEvtConfirmParam(time, target, value);
  }
  EvtApplyParam* CreateEvtApplyParam(int time) { return FsmParamPools::Instance()->CreateEvtApplyParam(time); }
  EvtCancelParam* CreateEvtCancelParam() { return FsmParamPools::Instance()->CreateEvtCancelParam(); }

  // Read-only views: objects cannot be created or released through them without going past the
  // const.
  const ObjectAllocator<Unit>& unitPool() const { return units_; }
  const ObjectAllocator<Buff>& buffPool() const { return buffs_; }
  const ObjectAllocator<Skill>& skillPool() const { return skills_; }

 private:
  CObjFactory();
  // Null until the first Instance() call. The test there takes no lock, which is why one thread
  // must do all the asking: two first calls at once could each make a factory.
  static CObjFactory* m_poInstance;
  static CObjFactory* make();

  ObjectAllocator<Unit> units_;
  ObjectAllocator<Buff> buffs_;
  ObjectAllocator<Skill> skills_;
  ObjectAllocator<Projectile> projectiles_;
  ObjectAllocator<Settlement> settlements_;
  ObjectAllocator<SummonSettlement> summon_settlements_;
  ObjectAllocator<SummonCloneSettlement> summon_clone_settlements_;
};

}  // namespace zelkbattle
