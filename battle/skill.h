// Public: `Skill`, one skill of a unit, client of the skill state machines.
//
// Deep-copied with its unit into every new world state. Built now: identity,
// level, configuration, cooldown and the copy; the casting rules (state
// machine, targets, cast) answer neutral results until the skill rules
// arrive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/fields.h"
#include "battle/fsm.h"
#include "battle/step_allocator.h"
#include "battle/object_recycle.h"

namespace zelkbattle {

class SkillConfig;
class State;
class Unit;

// A skill's plain values (see battle/fields.h). Not in the table: the State
// and the owning unit (each copy belongs to the new ones).
#define ZELK_SKILL_FIELDS(X)                             \
  X(SkillConfig*, cfg_, nullptr) /* borrowed */          \
  X(int32_t, id_, 0)                                     \
  X(int32_t, level_, 0)                                  \
  X(int32_t, uid_, 0)                                    \
  X(int32_t, cd_, 0)                                     \
  X(int32_t, silenceTime_, 0)                            \
  X(int32_t, comboBuffId_, 0)                            \
  X(int32_t, comboMasterId_, 0)                          \
  X(StepVector<int>, comboSkillIds_, )                   \
  X(bool, keepAttack_, false)

struct SkillFields {
  ZELK_FIELDS(ZELK_SKILL_FIELDS)
};

class Skill : public FsmClient, public RecyObject, private SkillFields {
 public:
  Skill(State* state, Unit* owner, SkillConfig* cfg, int skillId, int level, int uid);
  ~Skill() override = default;

  // The copy of `source` for the State `state`, owned by `newOwner`.
  Skill(State* state, Unit* newOwner, const Skill& source);

  // Destroys the skill and hands its block back to the skill pool.
  void release() override;
  static void release(Skill* s) {
    if (s) s->release();
  }
  Skill* clone(State* state, Unit* newOwner) const;
  // The state machine data and the table, under `label`.
  void recordFields(FieldRecorder& r, const std::string& label) const;
  SkillFields& fieldsForTest() { return *this; }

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
  void setComboSkillIds(const std::vector<int>& ids) { comboSkillIds_.assign(ids.begin(), ids.end()); }
  const StepVector<int>& getComboSkillIds() const { return comboSkillIds_; }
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
};

}  // namespace zelkbattle
