// Public: settlements, entities that wait a number of milliseconds and then
// apply a damage request, summon units or summon copies of a unit. They
// live in the world state, so a rewind re-creates and re-counts them.
//
// Built now: the countdown, removal once settled, and the copy. What
// settling does (damage processing, summons) arrives with those rules;
// until then `settle()` does nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/config_projectile.h"
#include "battle/deal_damage.h"
#include "battle/entity.h"

namespace zelkbattle {

class State;

class Settlement : public Entity {
 public:
  Settlement(State* state, DealDamageInfo& info, int delayMs);
  ~Settlement() override = default;
  void release() override;
  void update(int now, int dt, State* prev) override;
  Entity* clone(State* next) override;
  void settle() {}
  int delay() const { return delay_; }
  int casterId() const { return request_.caster.id; }
  int targetId() const { return request_.target.id; }
  SkillConfig* skillCfg() const { return request_.skillCfg; }

 private:
  DealDamageInfo request_;
  int32_t delay_;
};

class SummonSettlement : public Entity {
 public:
  SummonSettlement(State* state, std::vector<int> npcIds, int delayMs, int position, int initialFace,
                   int teamId, int summonerId, const SummonArg& arg);
  ~SummonSettlement() override = default;
  void release() override;
  void update(int now, int dt, State* prev) override;
  Entity* clone(State* next) override;
  void settle() {}
  int delay() const { return delay_; }

 private:
  int32_t delay_;
  std::vector<int> npcIds_;
  int32_t position_;
  int32_t initialFace_;
  int32_t summonTeamId_;
  int32_t summonerId_;
  SummonArg arg_;
};

class SummonCloneSettlement : public Entity {
 public:
  SummonCloneSettlement(State* state, int sourceUnitId, int delayMs, int position, int initialFace,
                        int summonerId, int liveTime, int count, std::string name);
  ~SummonCloneSettlement() override = default;
  void release() override;
  void update(int now, int dt, State* prev) override;
  Entity* clone(State* next) override;
  void settle() {}
  int delay() const { return delay_; }

 private:
  int32_t sourceId_;
  int32_t delay_;
  int32_t position_;
  int32_t initialFace_;
  int32_t summonerId_;
  int32_t liveTime_;
  int32_t count_;
  std::string script_;
};

}  // namespace zelkbattle
