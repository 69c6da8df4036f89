// Test support for the projectile and settlement suites: a configuration of
// projectile skills whose formula deals exactly the level's "damage" against
// units without attributes, the bounce buffs, a piercing reduction in the
// battle script, and a battle line of units built from a description.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/config/battle_config.h"
#include "battle/config/config_skill.h"
#include "battle/driver/battle_core_units.h"
#include "battle/framework/emit_param.h"
#include "battle/script/script_manager.h"
#include "battle/support/file_loader.h"
#include "battle/world/battle_buff.h"
#include "battle/world/battle_core.h"
#include "battle/world/buff.h"
#include "battle/world/obj_factory.h"
#include "battle/world/projectile.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "tests/battle/unit_desc.h"

namespace zelkbattle {
namespace testing_delivery {

// Skills (all "skilldaad1": the level's damage, no misses):
//   1 an arrow at 10 per ms (projectile 7), 100 damage
//   2 a heavy arrow at 10 per ms that may be critical (projectile 8), 8000
//   3 the same as 2 with a projectile that may not be turned back (9), 8000
//   4 an arrow of a skill that bounces (projectile 10), 8000
//   5 a piercing arrow at 1 per ms (projectile 11) worn down by the
//     script's "reduce": 1000 × (units hit before + 1); 100 damage
//   6 a direct blow of 100 without projectile
//   7 two projectiles (12 reaching 300, 13 reaching 500), each 100
// Buffs: 992 the forced bounce tag, 1013 the skill bounce tag (chance in
// the buff's extra parameter).
inline const char* kDeliveryConfig = R"({"checksum":"delivery-test",
  "skilllevelup":[{"skillId":1,"skillLv":1,"damage":100},{"skillId":2,"skillLv":1,"damage":8000},
                  {"skillId":3,"skillLv":1,"damage":8000},{"skillId":4,"skillLv":1,"damage":8000},
                  {"skillId":5,"skillLv":1,"damage":100},{"skillId":6,"skillLv":1,"damage":100},
                  {"skillId":7,"skillLv":1,"damage":100}],
  "buffs":[{"_id":992,"type1":1,"type2":992,"layer":1},{"_id":1013,"type1":1,"type2":1013,"layer":1}],
  "skills":[
    {"_id":1,"kind":"skill","scriptName":"skilldaad1","canMiss":false,"canCritical":false,
     "target":{"type":"follow-party","party":[{"who":"foe"}]},
     "projectiles":[{"_id":7,"speed":10,"distance":900,"damageDef":[{"kind":"direct","school":"physical"}]}]},
    {"_id":2,"kind":"skill","scriptName":"skilldaad1","canMiss":false,"canCritical":true,
     "target":{"type":"follow-party","party":[{"who":"foe"}]},
     "projectiles":[{"_id":8,"speed":10,"damageDef":[{"kind":"direct","school":"physical"}]}]},
    {"_id":3,"kind":"skill","scriptName":"skilldaad1","canMiss":false,"canCritical":true,
     "target":{"type":"follow-party","party":[{"who":"foe"}]},
     "projectiles":[{"_id":9,"speed":10,"canBounce":false,"damageDef":[{"kind":"direct","school":"physical"}]}]},
    {"_id":4,"kind":"skill","scriptName":"skilldaad1","canMiss":false,"canCritical":false,"canBounceSkill":true,
     "target":{"type":"follow-party","party":[{"who":"foe"}]},
     "projectiles":[{"_id":10,"speed":10,"damageDef":[{"kind":"direct","school":"physical"}]}]},
    {"_id":5,"kind":"skill","scriptName":"skilldaad1","canMiss":false,"canCritical":false,
     "target":{"type":"follow-party","party":[{"who":"foe"}]},
     "projectiles":[{"_id":11,"speed":1,"canDamageIntersect":true,"damageReductionScript":"reduce",
                     "damageReductionParam":1000,"damageDef":[{"kind":"direct","school":"physical"}]}]},
    {"_id":6,"kind":"skill","scriptName":"skilldaad1","canMiss":false,"canCritical":false,
     "target":{"type":"follow-party","party":[{"who":"foe"}]},
     "damageDef":[{"kind":"direct","school":"physical"}]},
    {"_id":7,"kind":"skill","scriptName":"skilldaad1","canMiss":false,"canCritical":false,
     "target":{"type":"follow-party","party":[{"who":"foe"}]},
     "projectiles":[{"_id":12,"speed":10,"distance":300,"damageDef":[{"kind":"direct","school":"physical"}]},
                    {"_id":13,"speed":10,"distance":500,"damageDef":[{"kind":"direct","school":"physical"}]}]}
  ]})";

inline const char* kDeliveryScript = R"(
  function get_battle_luafuns() return {} end
  function reduce(caster, victim, before, par) return par * (before + 1) end
)";

class Files final : public FileLoader {
 public:
  std::string readFile(const std::string& path) override {
    return path.find("battle.lua") != std::string::npos ? kDeliveryScript : kDeliveryConfig;
  }
};

// A unit of the line: no attributes but its hit points, every skill above.
inline battle2::Unit liner(int team, int location, int hp) {
  battle2::Unit u = testing_desc::npcDesc(100 + location, team, location, testing_desc::towardFoes(team), hp);
  u.set_rangecollision(60);
  for (int id = 1; id <= 7; ++id) {
    battle2::Skill* s = u.add_skills();
    s->set_id(id);
    s->set_level(1);
  }
  return u;
}

// Units 1, 2, ... in the order added; the battle is built on first use.
class Line : public ::testing::Test {
 protected:
  void SetUp() override {
    BattleConfig::getInstance()->setFileLoader(&files_);
    BattleConfig::getInstance()->load("");
    ScriptManager::Instance()->load("delivery/", &files_);
    desc_.set_battleid("delivery");
    desc_.set_mapx(100000);
    desc_.set_seed(17);
    desc_.mutable_env()->set_battletime(600000);
    for (int team : {1, 2}) desc_.add_bttargets()->set_teamid(team);
  }
  void TearDown() override {
    ScriptManager::Instance()->setGameState(nullptr);
    BattleCore::release(core_);
    core_ = nullptr;
    ScriptManager::Destroy();
    BattleConfig::destory();
    desc_.Clear();
  }
  battle2::Unit& add(const battle2::Unit& u) {
    *desc_.add_units() = u;
    return *desc_.mutable_units(desc_.units_size() - 1);
  }
  BattleCore& core(bool history = true) {
    if (core_ == nullptr) {
      core_ = BattleCore::create(desc_, history);
      BattleSpawner(*core_).createUnitsByDesc(core_->lastState());
      // The formulas' rolls draw from the world the script manager names.
      ScriptManager::Instance()->setGameState(core_->lastState());
    }
    return *core_;
  }
  State& world() { return *core().lastState(); }
  Unit* unit(int id) { return world().getUnitById(id); }
  int hp(int id) { return unit(id)->props()->curHp(); }

  // Unit `casterId`'s projectile of skill `skillId` toward unit `targetId`.
  Projectile* shoot(int skillId, int casterId, int targetId) {
    Skill* skill = unit(casterId)->getSkill(skillId);
    EXPECT_NE(skill, nullptr);
    Entity* p = skill->spawnProjectile(skill->cfg()->getProjectiles().front(), 0, unit(targetId));
    EXPECT_NE(p, nullptr);
    return static_cast<Projectile*>(p);
  }
  // One update of the entity with `id` in the current world, as a step
  // starting at `now` does it.
  Projectile* fly(int id, int now, int dt = 50) {
    Projectile* p = static_cast<Projectile*>(world().getEntityById(id));
    p->update(now, dt, &world());
    return p;
  }
  Buff* give(int bearerId, int buffId, int extPar = 0) {
    State& s = world();
    Buff* b = CObjFactory::Instance()->CreateBuff(&s, buffId, UnitBaseProp(s.getUnitById(bearerId)), Property(),
                                                  600000, {}, true, extPar, 1);
    const int uid = b->getUid();
    attachBuff(s.getUnitById(bearerId), b);
    return s.getUnitById(bearerId)->getBuff(uid);
  }
  template <class T>
  std::vector<T*> events() {
    std::vector<T*> out;
    for (EmitParam* e : world().ephemeralEvents()) {
      if (auto* p = dynamic_cast<T*>(e)) out.push_back(p);
    }
    return out;
  }
  // Takes unit `id` out of the world, as the end of a step does.
  void remove(int id) {
    world().getEntityById(id)->setShouldRemove(true);
    world().removeDeadObjects();
  }

  Files files_;
  battle2::BattleDesc desc_;
  BattleCore* core_ = nullptr;
};

}  // namespace testing_delivery
}  // namespace zelkbattle
