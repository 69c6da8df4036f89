// Public: `Skill`, one skill of a unit, client of the skill state machines.
//
// Deep-copied with its unit into every new world state. Built now: identity,
// level, configuration, cooldown and the copy; the casting rules (state
// machine, targets, cast) answer neutral results until the skill rules
// arrive.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/fsm.h"
#include "battle/object_recycle.h"

namespace zelkbattle {

class SkillConfig;
class State;
class Unit;

class Skill : public FsmClient, public RecyObject {
 public:
  Skill(State* state, Unit* owner, SkillConfig* cfg, int skillId, int level, int uid);
  ~Skill() override = default;

  // Destroys and frees the skill.
  void release() override { delete this; }
  static void release(Skill* s) {
    if (s) s->release();
  }
  Skill* clone(State* state, Unit* newOwner) const;

  int id() const { return id_; }
  int getUid() const { return uid_; }
  int level() const { return level_; }
  SkillConfig* getConfig() const { return cfg_; }
  Unit* owner() const { return owner_; }
  State* ctx() const { return state_; }
  bool isBasicAttack() const;
  int getCD() const { return cd_; }
  void setCD(int ms) { cd_ = ms; }
  int getSilenceTime() const { return silenceTime_; }
  void setComboBuffId(int id) { comboBuffId_ = id; }
  void setComboMasterSkill(Skill* master) { comboMasterId_ = master ? master->id() : 0; }
  void setComboSkillIds(const std::vector<int>& ids) { comboSkillIds_ = ids; }
  const std::vector<int>& getComboSkillIds() const { return comboSkillIds_; }
  bool isKeepAttack() const { return keepAttack_; }
  void setKeepAttack(bool on) { keepAttack_ = on; }

  // Neutral until the skill rules arrive.
  bool inProgress() const { return false; }
  bool applicable() const { return false; }
  bool canBeSubscribed() const { return false; }
  bool canSubscribeOtherSkill() const { return false; }
  void cancel(int reason, int time, bool broken, bool resetCd, bool, bool, int silenceTime);

 private:
  State* state_;
  Unit* owner_;
  SkillConfig* cfg_;
  int32_t id_;
  int32_t level_;
  int32_t uid_;
  int32_t cd_ = 0;
  int32_t silenceTime_ = 0;
  int32_t comboBuffId_ = 0;
  int32_t comboMasterId_ = 0;
  std::vector<int> comboSkillIds_;
  bool keepAttack_ = false;
};

}  // namespace zelkbattle
