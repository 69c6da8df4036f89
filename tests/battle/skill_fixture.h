// Test support for the skill suites: a skill configuration, a small battle
// built from it, and a clock that ticks skills step by step as the unit's
// state machine does.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/config/battle_config.h"
#include "battle/driver/battle_core_units.h"
#include "battle/framework/emit_param.h"
#include "battle/script/script_manager.h"
#include "battle/support/file_loader.h"
#include "battle/world/battle_core.h"
#include "battle/world/skill.h"
#include "battle/world/skill_fsm.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "tests/battle/unit_desc.h"

namespace zelkbattle {
namespace testing_skills {

// Phases of skill 100: chant 300, prepare 100, release 100, release-finish
// 50, restriction 50, recover 100; cooldown 1000.
inline const char* kSkillConfig = R"({"checksum":"skill-test",
  "k_v_pairs":[{"key":"threat_critical_times","value":"3"},{"key":"over_skill_range_percent","value":"100"},
               {"key":"hit_adjust_dis","value":"0"},{"key":"failover_time","value":"0"}],
  "skilllevelup":[{"skillId":100,"skillLv":2,"damage":77}],
  "skillanimationlevelup":[{"skillId":100,"skillLv":2,"animationId":1,"releaseD":400}],
  "buffs":[{"_id":900,"name":"taunt","sEffect":4},{"_id":901,"name":"mark"},{"_id":902,"name":"guard"}],
  "skills":[
    {"_id":1,"kind":"attack","range":1000,"target":{"type":"follow-party","party":[{"who":"foe"}]},
     "animations":[{"ID":1,"prepareD":100,"releaseD":100}]},
    {"_id":100,"kind":"skill","cdD":1000,"target":{"type":"no-target"},
     "animations":[{"ID":1,"chantD":300,"prepareD":100,"releaseD":100,"releaseFinishD":50,"restrictionD":50,
                    "recoverD":100}]},
    {"_id":101,"kind":"skill","cdD":1000,"isChantUseAttackSpeed":true,"target":{"type":"no-target"},
     "animations":[{"ID":1,"chantD":300,"prepareD":100,"releaseD":100}]},
    {"_id":102,"kind":"skill","cdD":500,"target":{"type":"no-target"},"animations":[{"ID":1}]},
    {"_id":103,"kind":"skill","cdD":1000,"range":1000,"threat":10,"threatCritPercentage":10000,
     "target":{"type":"follow-party","party":[{"who":"foe"}]},
     "animations":[{"ID":1,"chantD":300,"prepareD":100,"releaseD":100}]},
    {"_id":104,"kind":"skill","mana_cost":50,"target":{"type":"no-target"},
     "animations":[{"ID":1,"prepareD":100,"releaseD":100}]},
    {"_id":105,"kind":"skill","range":300,"detectionRange":true,
     "target":{"type":"follow-party","party":[{"who":"foe"}]},"animations":[{"ID":1,"chantD":300}]},
    {"_id":106,"kind":"skill","target":{"type":"no-target"}},
    {"_id":107,"kind":"skill","target":{"type":"no-target"},
     "animations":[{"ID":1,"restrictionD":100,"recoverD":100}]},
    {"_id":108,"kind":"skill","cdD":500,"target":{"type":"no-target"},
     "animations":[{"ID":1,"prepareD":-2147483648,"releaseD":-2147483648,"releaseFinishD":-2147483648,
                    "restrictionD":-2147483648,"recoverD":-2147483648}]},
    {"_id":110,"kind":"skill","target":{"type":"follow-party","party":[{"who":"foe"}]}},
    {"_id":111,"kind":"skill","target":{"type":"follow-party","party":[{"who":"pal"}]}},
    {"_id":112,"kind":"buffskill","target":{"type":"follow-party","party":[{"who":"foe"}]}},
    {"_id":113,"kind":"skill","target":{"type":"point","party":[{"who":"foe"}]}},
    {"_id":114,"kind":"skill","target":{"type":"follow-party","party":[{"who":"foe"}],
     "sort":[{"by":"master-marked"},{"by":"lower-hp-value"}],"sortpar":[{"par":"77"},{"par":""}]}},
    {"_id":120,"kind":"skill","channelType":"switchBySelect","channel":[201,202],"mana_cost":30,
     "target":{"type":"no-target"}},
    {"_id":121,"kind":"skill","mana_cost":10,"rage_cost":10,"target":{"type":"no-target"}},
    {"_id":122,"kind":"skill","combo_point_cost":1,"consumeAllComboPoint":true,"target":{"type":"no-target"}},
    {"_id":130,"kind":"skill","target":{"type":"no-target","party":[{"who":"foe"}]},
     "damageDef":[{"kind":"GTAoE","range":300}]},
    {"_id":131,"kind":"skill","target":{"type":"no-target","party":[{"who":"foe"}]},
     "damageDef":[{"kind":"GTAoE","range":1000,"maxVictims":2}]},
    {"_id":132,"kind":"skill","threat":10,"target":{"type":"no-target"}},
    {"_id":140,"kind":"skill","buffScript1":"buffadd11","buffId1":902,"buffCh1":10000,"buffTime1":5000,
     "target":{"type":"no-target"},"animations":[{"ID":1,"prepareD":100,"releaseD":100}]},
    {"_id":141,"kind":"skill","range":1000,"buffScript5":"buffadd11","buffScript6":"buffadd12",
     "buffId1":902,"buffCh1":10000,"buffTime1":5000,"buffId2":901,"buffCh2":10000,"buffTime2":5000,
     "target":{"type":"follow-party","party":[{"who":"foe"}]},"animations":[{"ID":1,"chantD":300}]},
    {"_id":200,"kind":"skill","channel":[201]},
    {"_id":201,"kind":"skill","channel":[202]},
    {"_id":202,"kind":"skill","channel":[201],"damageDef":[{"kind":"GTAoE","range":40}]},
    {"_id":203,"kind":"skill","channel":[201,201,201,201]}
  ]})";

class TextLoader final : public FileLoader {
 public:
  explicit TextLoader(std::string text) : text_(std::move(text)) {}
  std::string readFile(const std::string&) override { return text_; }

 private:
  std::string text_;
};

// Each skill id of the list at level 1, in order.
inline void addSkills(battle2::Unit& u, const std::vector<int>& ids) {
  for (int id : ids) {
    battle2::Skill* s = u.add_skills();
    s->set_id(id);
    s->set_level(1);
  }
}

// A battle over a configuration text of the case's own: the store reads it
// while the case runs; TearDown ends the battle, then the store. state_ is
// the State last stepped, which the formulas draw from (as inside the
// driver's step).
class ConfiguredBattle : public ::testing::Test {
 public:
  explicit ConfiguredBattle(std::string config) : loader_(std::move(config)) {}
  void SetUp() override {
    BattleConfig::getInstance()->setFileLoader(&loader_);
    BattleConfig::getInstance()->load("");
  }
  void TearDown() override {
    ScriptManager::Instance()->setGameState(nullptr);
    BattleCore::release(core_);
    core_ = nullptr;
    BattleConfig::destory();
  }

  // The battle of desc, its units made; state_ follows its last State.
  State& start(const battle2::BattleDesc& desc) {
    core_ = BattleCore::create(desc, true);
    BattleSpawner(*core_).createUnitsByDesc(core_->lastState());
    follow();
    return *state_;
  }
  void follow() {
    state_ = core_->lastState();
    ScriptManager::Instance()->setGameState(state_);
  }
  // One step of the battle.
  void step() {
    core_->progress(BattleCore::DELTA_TIME);
    follow();
  }
  // Steps until unit 1 has left Start (400 steps at most), then once more
  // so that every skill has had its first tick.
  void stepOutOfStart() {
    for (int i = 0; i < 400 && core_->lastState()->getUnitById(1)->getState() <= Unit::State_Start; ++i) step();
    step();
  }
  // The events of type Event the State holds for its current step.
  template <class Event>
  std::vector<const Event*> events() const {
    std::vector<const Event*> out;
    for (EmitParam* e : state_->ephemeralEvents()) {
      if (auto* p = dynamic_cast<const Event*>(e)) out.push_back(p);
    }
    return out;
  }

  TextLoader loader_;
  BattleCore* core_ = nullptr;
  State* state_ = nullptr;
};

inline battle2::Unit fighter(int npcId, int team, int location, int faceDir, const std::vector<int>& skills) {
  battle2::Unit u = testing_desc::npcDesc(npcId, team, location, faceDir);
  u.set_rangevision(100000);
  addSkills(u, skills);
  return u;
}

// The caster (unit 1, team 1 at 100 facing up the line) with every test
// skill; foes of team 2 follow at the positions given (units 2, 3, ...).
class SkillBattle : public ConfiguredBattle {
 public:
  SkillBattle() : ConfiguredBattle(kSkillConfig) {}

  State& battle(const std::vector<int>& foes = {500}, int mapSize = 10000) {
    desc_.set_battleid("skills");
    desc_.set_mapx(mapSize);
    desc_.set_seed(11);
    desc_.mutable_env()->set_breakpunishmenttime(500);
    *desc_.add_units() = fighter(1, 1, 100, 1, {1, 100, 101, 102, 103, 104, 105, 106, 107, 108, 110, 111, 112, 113, 114,
                                                120, 121, 122, 130, 131, 132, 140, 141, 200});
    for (size_t i = 0; i < foes.size(); ++i) *desc_.add_units() = fighter(100 + int(i), 2, foes[i], 0, {1});
    for (const battle2::Unit& u : extra_) *desc_.add_units() = u;
    return start(desc_);
  }
  Unit* caster() { return state_->getUnitById(1); }
  Skill* skill(int id) { return caster()->getSkill(id); }
  // Ticks one skill at `t` as the unit's step does.
  void tickAt(Skill* s, int t, int dt = 50) {
    state_->setCurrentTime(t);
    NormalSkillFsm::Instance()->tick(s, t, dt);
  }
  // A skill made Ready by its first tick, then confirmed and applied at t.
  void startCast(Skill* s, int t, Unit* target = nullptr) {
    tickAt(s, t - 50);
    ASSERT_TRUE(s->isReady());
    ASSERT_EQ(NormalSkillFsm::Instance()->confirm(s, target, 0, t), 2);
    ASSERT_TRUE(s->applicable());
    NormalSkillFsm::Instance()->apply(s, t);
  }
  std::vector<const EvtSkillCancelParam*> cancels() const { return events<EvtSkillCancelParam>(); }

  battle2::BattleDesc desc_;
  std::vector<battle2::Unit> extra_;  // after the foes
};

}  // namespace testing_skills
}  // namespace zelkbattle
