// Test support for summons and channels: a battle of a caster (unit 1, team
// 1 at 1000 facing up the line) and a foe (unit 2, team 2 at 3000 facing
// down) on a line of 5000, with summonable npcs 501 to 503 in the groups
// 1 = {501}, 2 = {501, 502, 503}, 3 = {502}.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "battle/config/battle_config.h"
#include "battle/driver/battle_core_units.h"
#include "battle/framework/emit_param.h"
#include "battle/script/script_manager.h"
#include "battle/world/battle_core.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "tests/battle/skill_fixture.h"

namespace zelkbattle {
namespace testing_summon {

constexpr int kMap = 5000;

class SummonLineBattle : public testing_skills::ConfiguredBattle {
 public:
  SummonLineBattle(const char* config, std::vector<int> casterSkills)
      : ConfiguredBattle(config), casterSkills_(std::move(casterSkills)) {}

  // A fresh battle each call; `extra` units follow the foe (ids 3, ...).
  State& battle(int mapSize = kMap, const std::vector<battle2::Unit>& extra = {}) {
    if (core_ != nullptr) {
      TearDown();
      SetUp();
    }
    battle2::BattleDesc desc;
    desc.set_battleid("delivery");
    desc.set_mapx(mapSize);
    desc.set_seed(7);
    *desc.add_units() = testing_skills::fighter(1, 1, 1000, 1, casterSkills_);
    *desc.add_units() = testing_skills::fighter(2, 2, 3000, 0, {1});
    for (const battle2::Unit& u : extra) *desc.add_units() = u;
    for (int npc : {501, 502, 503}) *desc.add_summonunits() = testing_skills::fighter(npc, 1, 0, 1, {1});
    auto group = [&desc](int id, std::vector<int> npcs) {
      battle2::SummonGroup* g = desc.add_groups();
      g->set_groupid(id);
      for (int n : npcs) g->add_npcid(n);
    };
    group(1, {501});
    group(2, {501, 502, 503});
    group(3, {502});
    return start(desc);
  }
  Unit* unit(int id) { return state_->getUnitById(id); }
  UnitBaseProp snap(int id) { return UnitBaseProp(unit(id)); }
  // The units a summon made, in creation order: (npc id, position).
  std::vector<std::pair<int, int>> summons() {
    std::vector<Unit*> all;
    state_->getUnits(all);
    std::vector<std::pair<int, int>> out;
    for (Unit* u : all) {
      if (u->isSummon()) out.emplace_back(u->npcId(), u->pos());
    }
    return out;
  }
  std::vector<const EvtOnSummonParam*> summonEvents() { return events<EvtOnSummonParam>(); }

  std::vector<int> casterSkills_;
};

}  // namespace testing_summon
}  // namespace zelkbattle
