// Test support for a unit's turn: a small configuration (a basic attack of
// range 100, two instant skills, a point skill), units built to order, and
// stepping through the battle driver as a game does.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "battle/config/battle_config.h"
#include "battle/driver/battle_core_units.h"
#include "battle/framework/emit_param.h"
#include "battle/framework/progress_result.h"
#include "battle/script/script_manager.h"
#include "battle/world/battle_buff.h"
#include "battle/world/battle_core.h"
#include "battle/world/obj_factory.h"
#include "battle/world/skill.h"
#include "battle/world/skill_fsm.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "battle/world/unit_fsm.h"
#include "tests/battle/skill_fixture.h"
#include "tests/battle/unit_desc.h"

namespace zelkbattle {
namespace testing_turn {

inline const char* kTurnConfig = R"({"checksum":"turn-test",
  "k_v_pairs":[{"key":"failover_time","value":"0"},{"key":"over_skill_range_percent","value":"100"}],
  "buffs":[{"_id":901,"type1":2,"layer":1,"sEffect":1},{"_id":915,"type1":2,"layer":1,"sEffect":15},
           {"_id":917,"type1":2,"layer":1,"sEffect":17},{"_id":939,"type1":2,"type2":39,"layer":1}],
  "skills":[
    {"_id":1,"kind":"attack","range":100,"cdD":1000,"target":{"type":"follow-party","party":[{"who":"foe"}]},
     "animations":[{"ID":1,"prepareD":100,"releaseD":100,"recoverD":100}]},
    {"_id":2,"kind":"skill","cdD":1000,"target":{"type":"no-target"},
     "animations":[{"ID":1,"chantD":300,"prepareD":100,"releaseD":100}]},
    {"_id":3,"kind":"skill","cdD":1000,"target":{"type":"no-target"},
     "animations":[{"ID":1,"prepareD":100,"releaseD":100}]},
    {"_id":4,"kind":"skill","range":500,"target":{"type":"point","party":[{"who":"foe"}]},
     "animations":[{"ID":1,"prepareD":100}]}
  ]})";

enum class Kind { Npc, Player };

inline battle2::Unit turnUnit(Kind kind, int team, int location, int speed, const std::vector<int>& skills) {
  battle2::Unit u = testing_desc::npcDesc(100 + team, team, location, testing_desc::towardFoes(team));
  if (kind == Kind::Player) {
    u.set_kind(battle2::UnitKind_Player);
    u.clear_npckind();
    u.mutable_userbaseinfo()->set_uid(1000 + location);
  }
  u.set_rangevision(100000);
  u.mutable_prop()->set_baspeed(speed);
  testing_skills::addSkills(u, skills);
  return u;
}

class TurnBattle : public testing_skills::ConfiguredBattle {
 public:
  TurnBattle() : ConfiguredBattle(kTurnConfig) {}

  // Units get the entity ids 1, 2, ... in the order given.
  State& battle(const std::vector<battle2::Unit>& units, int mapSize = 10000) {
    battle2::BattleDesc desc;
    desc.set_battleid("turn");
    desc.set_mapx(mapSize);
    desc.set_seed(5);
    for (const battle2::Unit& u : units) *desc.add_units() = u;
    return start(desc);
  }
  // One step; the skill cancels it reported are kept as (skill id, reason).
  void step() {
    ProgressResult* r = core_->progress(BattleCore::DELTA_TIME);
    stepCancels.clear();
    for (const EmitParam* e : r->getEvents()) {
      if (auto* c = dynamic_cast<const EvtSkillCancelParam*>(e)) stepCancels.emplace_back(c->getSkillId(), c->getReason());
    }
    follow();
  }
  // Steps until every unit has left Start, then once more so that every
  // skill has had its first tick.
  void stepIntoFight() {
    for (int i = 0; i < 400 && unit(1)->getState() <= Unit::State_Start; ++i) step();
    ASSERT_GT(unit(1)->getState(), Unit::State_Start);
    step();
  }
  Unit* unit(int id) { return state_->getUnitById(id); }
  // Attaches buff `id` (cast by the unit itself) for `life` ms.
  void attach(Unit* u, int id, int life = 5000) {
    attachBuff(u, CObjFactory::Instance()->CreateBuff(state_, id, UnitBaseProp(u), Property(), life, {}, true, 0, 1));
  }
  int now() const { return state_->currentTime(); }
  std::vector<const EvtSkillCancelParam*> cancels() const { return events<EvtSkillCancelParam>(); }

  std::vector<std::pair<int, int>> stepCancels;
};

}  // namespace testing_turn
}  // namespace zelkbattle
