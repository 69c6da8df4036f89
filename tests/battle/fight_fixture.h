// Test support for the hit, death and hit-reaction suites: a configuration
// whose attack formula deals exactly the level's "damage" against units
// without attributes, buffs with the damage tags, and a battle of fighters
// built from a description (attributes derive from the base ones).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/config/battle_config.h"
#include "battle/config/config_projectile.h"
#include "battle/driver/battle_core_units.h"
#include "battle/framework/emit_param.h"
#include "battle/script/script_manager.h"
#include "battle/support/file_loader.h"
#include "battle/world/battle_buff.h"
#include "battle/world/battle_core.h"
#include "battle/world/buff.h"
#include "battle/world/deal_damage.h"
#include "battle/world/obj_factory.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "tests/battle/unit_desc.h"

namespace zelkbattle {
namespace testing_fight {

// Skill 10 deals 100, 11 deals 7, 12 deals 500, 13 deals 90, 14 deals
// 2,000,000,000 (all "skilldaad1": damage + extra + ad share, the last two
// 0 here). 20 is a point skill, 21 a no-target one, 22 a buff skill; 23
// grants its caster buff 640 after each hit and its victim 606 after a hit
// that landed. Buff 660 carries tag 1000 (it outlives its bearer's death);
// 50000032 is the fixed revival invincibility.
inline const char* kFightConfig = R"({"checksum":"fight-test",
  "melee_config":[{"_id":1,"resPercentagePerKill":2500,"heroScore":3,"monsterScore":1,"buildingScore":2}],
  "skilllevelup":[{"skillId":10,"skillLv":1,"damage":100},{"skillId":11,"skillLv":1,"damage":7},
                  {"skillId":12,"skillLv":1,"damage":500},{"skillId":13,"skillLv":1,"damage":90},
                  {"skillId":14,"skillLv":1,"damage":2000000000},{"skillId":20,"skillLv":1,"damage":100},
                  {"skillId":21,"skillLv":1,"damage":100},{"skillId":23,"skillLv":1,"damage":100}],
  "buffs":[{"_id":601,"type1":1,"type2":1016,"layer":1},{"_id":602,"type1":1,"type2":1021,"layer":1},
           {"_id":603,"type1":1,"type2":1022,"layer":1},{"_id":604,"type1":1,"type2":1023,"layer":1},
           {"_id":605,"type1":1,"type2":1026,"layer":1},{"_id":606,"type1":1,"type2":1018,"layer":1},
           {"_id":607,"type1":1,"type2":43,"layer":1},
           {"_id":610,"type1":1,"type2":35,"layer":1,"priority":5},
           {"_id":611,"type1":1,"type2":35,"layer":1,"priority":9},
           {"_id":620,"type1":1,"type2":1007,"layer":1},{"_id":621,"type1":1,"type2":1020,"layer":1},
           {"_id":622,"type1":1,"type2":1010,"layer":1},{"_id":623,"type1":1,"type2":1011,"layer":1},
           {"_id":630,"type1":1,"type2":37,"layer":1},{"_id":640,"type1":1,"type2":1009,"layer":1},
           {"_id":650,"type1":2,"layer":1,"sEffect":4},{"_id":660,"type1":1,"type2":1000,"layer":1},
           {"_id":50000032,"layer":1}],
  "skills":[
    {"_id":10,"kind":"attack","scriptName":"skilldaad1","canMiss":false,"canCritical":false,
     "target":{"type":"follow-party","party":[{"who":"foe"}]}},
    {"_id":11,"kind":"attack","scriptName":"skilldaad1","canMiss":false,"canCritical":false,
     "target":{"type":"follow-party","party":[{"who":"foe"}]}},
    {"_id":12,"kind":"attack","scriptName":"skilldaad1","canMiss":false,"canCritical":false,
     "target":{"type":"follow-party","party":[{"who":"foe"}]}},
    {"_id":13,"kind":"attack","scriptName":"skilldaad1","canMiss":false,"canCritical":false,
     "target":{"type":"follow-party","party":[{"who":"foe"}]}},
    {"_id":14,"kind":"attack","scriptName":"skilldaad1","canMiss":false,"canCritical":false,
     "target":{"type":"follow-party","party":[{"who":"foe"}]}},
    {"_id":20,"kind":"skill","scriptName":"skilldaad1","canMiss":false,"canCritical":false,
     "target":{"type":"point","party":[{"who":"foe"}]}},
    {"_id":21,"kind":"skill","scriptName":"skilldaad1","canMiss":false,"canCritical":false,
     "target":{"type":"no-target","party":[{"who":"foe"}]}},
    {"_id":22,"kind":"buffskill","scriptName":"skilldaad1","canMiss":false,"canCritical":false,
     "target":{"type":"follow-party","party":[{"who":"foe"}]}},
    {"_id":23,"kind":"attack","scriptName":"skilldaad1","canMiss":false,"canCritical":false,
     "buffScript3":"buffadd11","buffScript4":"buffadd12","buffId1":640,"buffCh1":10000,"buffTime1":5000,
     "buffId2":606,"buffCh2":10000,"buffTime2":5000,
     "target":{"type":"follow-party","party":[{"who":"foe"}]}}
  ]})";

class TextLoader final : public FileLoader {
 public:
  std::string readFile(const std::string&) override { return kFightConfig; }
};

inline battle2::Unit fighter(int npcId, int team, int location, int hp) {
  battle2::Unit u = testing_desc::npcDesc(npcId, team, location, testing_desc::towardFoes(team), hp);
  battle2::Skill* s = u.add_skills();
  s->set_id(10);
  s->set_level(1);
  return u;
}

inline battle2::Unit player(int team, int location, int hp) {
  battle2::Unit u = fighter(0, team, location, hp);
  u.set_kind(battle2::UnitKind_Player);
  u.mutable_userbaseinfo()->set_uid(100 + location);
  return u;
}

// Units 1, 2, ... in the order added; the battle is built on first use.
class Fight : public ::testing::Test {
 protected:
  void SetUp() override {
    BattleConfig::getInstance()->setFileLoader(&loader_);
    BattleConfig::getInstance()->load("");
    desc_.set_battleid("fight");
    desc_.set_mapx(3000);
    desc_.set_seed(11);
    def_.kind = 1;
    def_.school = 2;
  }
  void TearDown() override {
    ScriptManager::Instance()->setGameState(nullptr);
    BattleCore::release(core_);
    core_ = nullptr;
    BattleConfig::destory();
    desc_.Clear();
    def_.school = 2;
    def_.shareDamage = false;
  }
  void add(const battle2::Unit& u) { *desc_.add_units() = u; }
  State& world() {
    if (core_ == nullptr) {
      core_ = BattleCore::create(desc_, true);
      BattleSpawner(*core_).createUnitsByDesc(core_->lastState());
    }
    return *core_->lastState();
  }
  Unit* unit(int id) { return world().getUnitById(id); }
  int hp(int id) { return unit(id)->props()->curHp(); }

  // A hit of `skillId` from `casterId` with this fixture's damage definition.
  DealDamageInfo hit(int skillId, int casterId, int targetId = 0) {
    State& s = world();
    DealDamageInfo info;
    info.skillCfg = BattleConfig::getInstance()->getSkillConfig(skillId);
    info.skillLv = 1;
    info.damageDef = &def_;
    Unit* caster = s.getUnitById(casterId);
    info.caster = UnitBaseProp(caster);
    if (caster != nullptr) info.casterProp = *caster->props();
    if (targetId != 0) info.target = UnitBaseProp(s.getUnitById(targetId));
    return info;
  }

  // A buff of `buffId` cast by `casterId` on `bearerId`, as attached.
  Buff* give(int bearerId, int buffId, int casterId, int extPar = 0) {
    State& s = world();
    Buff* b = CObjFactory::Instance()->CreateBuff(&s, buffId, UnitBaseProp(s.getUnitById(casterId)), Property(),
                                                  100000, {}, true, extPar, 1);
    const int uid = b->getUid();
    attachBuff(s.getUnitById(bearerId), b);
    return s.getUnitById(bearerId)->getBuff(uid);
  }
  Buff* shield(int bearerId, int buffId, int value) {
    Buff* b = give(bearerId, buffId, bearerId);
    b->mutableModProp().set_shield(value);
    return b;
  }

  template <class T>
  std::vector<T*> events() {
    std::vector<T*> out;
    for (EmitParam* e : world().ephemeralEvents()) {
      if (auto* p = dynamic_cast<T*>(e)) out.push_back(p);
    }
    return out;
  }

  TextLoader loader_;
  battle2::BattleDesc desc_;
  BattleCore* core_ = nullptr;
  DamageDef def_;  // direct, physical unless a case says otherwise
};

}  // namespace testing_fight
}  // namespace zelkbattle
