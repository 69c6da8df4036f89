// The unit AI: its time grids, the danger-zone and hit-point retreats,
// weighted choices checked against a mirrored copy of the generator, the
// basic attack's retargeting and the melee walk home.
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "battle/config/battle_config.h"
#include "battle/config/config_ai.h"
#include "battle/driver/battle_core_units.h"
#include "battle/framework/command.h"
#include "battle/framework/progress_result.h"
#include "battle/script/script_manager.h"
#include "battle/support/random.h"
#include "battle/world/battle_core.h"
#include "battle/world/skill.h"
#include "battle/world/skill_fsm.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "battle/world/unit_ai.h"
#include "battle/world/unit_fsm.h"
#include "tests/battle/skill_fixture.h"
#include "tests/battle/unit_desc.h"

namespace zelkbattle {
namespace {

// Skill 1 basic attack; 10 and 11 instant skills; 20 a roll; 30 a boss's
// marked ground effect (chant 4000 ms, radius 500); 31 a marked cone;
// 32 a marked ground effect aimed at a foe; 40 a channel chosen by command
// with three sub-skills.
const char* kAiConfig = R"({"checksum":"ai-test",
  "k_v_pairs":[{"key":"failover_time","value":"0"},{"key":"over_skill_range_percent","value":"100"},
               {"key":"ai_retreat_interval","value":"1000"},{"key":"ai_retreat_percent","value":"3000"},
               {"key":"ai_retreat_time","value":"1500"},{"key":"melee_gohome_hp","value":"3000"},
               {"key":"bot_skill_tick","value":"100-100"},{"key":"ai_red_circle_tick","value":"100-100"},
               {"key":"ai_red_circle_retreat_valve","value":"5000-5000"},
               {"key":"ai_roll_interval","value":"1000"},{"key":"ai_roll_rate","value":"100"},
               {"key":"ai_roll_delay_max","value":"200"}],
  "skills":[
    {"_id":1,"kind":"attack","range":100000,"cdD":1000,"target":{"type":"follow-party","party":[{"who":"foe"}]},
     "animations":[{"ID":1,"prepareD":100,"releaseD":100,"recoverD":100}]},
    {"_id":10,"kind":"skill","cdD":1000,"target":{"type":"no-target"},"animations":[{"ID":1,"prepareD":100}]},
    {"_id":11,"kind":"skill","cdD":1000,"target":{"type":"no-target"},"animations":[{"ID":1,"prepareD":100}]},
    {"_id":20,"kind":"rollskill","cdD":1000,"target":{"type":"no-target"},"animations":[{"ID":1,"prepareD":100}]},
    {"_id":30,"kind":"skill","markTarget":true,"cdD":1000,"target":{"type":"no-target"},
     "animations":[{"ID":1,"chantD":4000,"prepareD":100}],"damageDef":[{"kind":"GTAoE","range":500}]},
    {"_id":31,"kind":"skill","markTarget":true,"cdD":1000,"target":{"type":"no-target"},
     "animations":[{"ID":1,"chantD":4000,"prepareD":100}],"damageDef":[{"kind":"ConeAoE","range":500}]},
    {"_id":32,"kind":"skill","markTarget":true,"cdD":1000,"range":100000,
     "target":{"type":"follow-party-point","party":[{"who":"foe"}]},
     "animations":[{"ID":1,"chantD":4000,"prepareD":100}],"damageDef":[{"kind":"GTAoE","range":500}]},
    {"_id":40,"kind":"skill","channelType":"selectByCommand","channel":[201,202,203],
     "target":{"type":"no-target"},"animations":[{"ID":1,"prepareD":100}]}
  ],
  "ais":[{"_id":7,"phases":[{"phaseIndex":1,"aiSkill":[{"skillId":"10|30;11|70"}]}]},
         {"_id":8,"phases":[{"phaseIndex":1,"aiSkill":[{"skillId":"10","npcId":900},{"skillId":"11"}]}]}],
  "bot-ais":[{"_id":3,"by":"nearer","skills":[{"skill_id":[10],"by":"nearer","weight":1},
                                              {"skill_id":[11],"by":"nearer","weight":0},
                                              {"skill_id":[10,11],"by":"nearer","weight":3}]}]
})";

enum class Role { Npc, Partner, Boss, Player };

// Units without a bot configuration (specialist 0) leave the partner AI idle
// while a test sets the battle up; the layers are then called with the
// configuration directly.
battle2::Unit aiUnit(Role role, int team, int location, const std::vector<int>& skills, int ai = 0,
                     int specialist = 0) {
  battle2::Unit u = testing_desc::npcDesc(100 + team, team, location, testing_desc::towardFoes(team));
  if (role == Role::Player) {
    u.set_kind(battle2::UnitKind_Player);
    u.clear_npckind();
    u.mutable_userbaseinfo()->set_uid(-(1000 + location));
  }
  if (role == Role::Partner) u.set_npckind(battle2::NpcKind_Partner);
  if (role == Role::Boss) u.set_npckind(battle2::NpcKind_Boss);
  u.mutable_userbaseinfo()->set_specialistid(specialist);
  u.set_rangevision(3000);
  u.set_ai(ai);
  testing_skills::addSkills(u, skills);
  return u;
}

class UnitAiTest : public testing_skills::ConfiguredBattle {
 public:
  UnitAiTest() : ConfiguredBattle(kAiConfig) {}
  void TearDown() override {
    for (Command* c : list) c->release();
    ConfiguredBattle::TearDown();
  }

  // Units get the entity ids 1, 2, ... in the order given; every unit is
  // stepped out of Start.
  State& battle(const std::vector<battle2::Unit>& units, int mapSize = 60000, int type = 0) {
    battle2::BattleDesc desc;
    desc.set_battleid("ai");
    desc.set_mapx(mapSize);
    desc.set_seed(11);
    desc.set_bttype(battle2::EBattleType(type));
    desc.mutable_env()->set_battletime(600000);
    for (const battle2::Unit& u : units) *desc.add_units() = u;
    core_ = BattleCore::create(desc, true);
    BattleSpawner(*core_).createUnitsByDesc(core_->lastState());
    stepOutOfStart();
    return *state_;
  }
  Unit* unit(int id) { return (state_ != nullptr ? state_ : core_->lastState())->getUnitById(id); }
  UnitAI& ai() { return *core_->getUnitAI(); }
  BotAIConfig* bot() { return BattleConfig::getInstance()->getBotAIConfig(3); }
  void clear() {
    for (Command* c : list) c->release();
    list.clear();
  }
  // The one command of the list: "kind:value" (skill id, or the target).
  std::string made() const {
    if (list.empty()) return "none";
    std::string out;
    for (const Command* c : list) {
      if (!out.empty()) out += " ";
      const int v = c->cmdID == Cmd_Skill ? c->skillId : c->targetValue;
      out += std::to_string(static_cast<int>(c->cmdID)) + ":" + std::to_string(v);
    }
    return out;
  }
  void setHp10K(Unit* u, int p) { u->setHp(static_cast<int>(static_cast<int64_t>(u->hpMax()) * p / 10000), false); }

  AiCommandList list;
};

// Each layer acts on its own grid only: moves and retreats every 100 ms,
// basic attacks every 200 ms, bot skills every 500 ms.
TEST_F(UnitAiTest, LayersActOnlyOnTheirTimeGrids) {
  // A partner far from its foe (outside its 3000 vision), at half its hp.
  State& s = battle({aiUnit(Role::Partner, 1, 20000, {1, 10}), aiUnit(Role::Npc, 2, 30000, {})});
  Unit* p = unit(1);
  struct Layer {
    const char* name;
    int grid;
  } layers[] = {{"aiMove", 100}, {"aiRetreat", 100}, {"aiBasicSkill", 200}, {"aiSkill", 500}};
  for (const Layer& layer : layers) {
    // The move layer acts on a foe out of sight, the others on one in reach.
    unit(2)->setPos(std::string(layer.name) == "aiMove" ? 30000 : 21000);
    // From 2000 ms on: past the retreat interval of an unset last retreat.
    for (int now = 2050; now <= 3500; now += 50) {
      UnitFields& f = p->fieldsForTest();
      f.aiLargestHpLoss = 0;
      f.aiLastRetreatTime = 0;
      f.aiLastSkillCommandTime = 0;
      f.aiLastTargetSwitchTime = 0;
      f.aiNextBotSkillTime = 1;
      f.aiBotSkill = nullptr;
      setHp10K(p, 5000);
      clear();
      bool acted = false;
      const std::string name = layer.name;
      if (name == "aiMove") acted = ai().aiMove(now, &s, s.random(), p, list, bot()) != 0;
      if (name == "aiRetreat") acted = ai().aiRetreat(now, &s, s.random(), p, list, bot()) != 0;
      if (name == "aiBasicSkill") {
        ai().aiBasicSkill(now, &s, s.random(), p, list, bot());
        acted = !list.empty();
      }
      if (name == "aiSkill") {
        ai().aiSkill(now, &s, s.random(), p, list, bot());
        acted = p->fieldsForTest().aiBotSkill != nullptr;
      }
      EXPECT_EQ(acted, now % layer.grid == 0) << layer.name << " at " << now << " ms";
    }
  }
  // The basic-attack layer keeps 100 ms away from the AI's last skill command.
  for (int ago : {0, 50, 99, 100, 150}) {
    clear();
    p->fieldsForTest().aiLastSkillCommandTime = 4000 - ago;
    ai().aiBasicSkill(4000, &s, s.random(), p, list, bot());
    EXPECT_EQ(list.empty(), ago < 100) << ago << " ms after a skill command";
  }
}

// The driver's AI hook: NPCs at step times divisible by 300 ms, partners at
// every step.
TEST_F(UnitAiTest, NpcsDecideEvery300MsAndPartnersEveryStep) {
  // The partner has no skills and sees its foe: its AI has nothing to do
  // while the battle is set up.
  State& s = battle({aiUnit(Role::Npc, 1, 20000, {1, 10, 11}, 7), aiUnit(Role::Partner, 2, 21000, {}, 0, 3)});
  Unit* npc = unit(1);
  Unit* partner = unit(2);
  partner->setPos(40000);
  for (int now = 50; now <= 1200; now += 50) {
    clear();
    s.unitAi(npc, &ai(), now, list);
    EXPECT_EQ(!list.empty(), now % 300 == 0) << "npc at " << now;
  }
  // The partner stands far outside its vision of the foe: its move layer
  // walks it on at 100 ms, which is off the NPC grid.
  clear();
  s.unitAi(partner, &ai(), 100, list);
  EXPECT_EQ(made(), "7:0") << "the partner walks towards its foe";
}

// A stopped unit inside a boss's marked zone, the boss's chant within the
// valve, walks out by the nearer end; one just outside the margin does not.
TEST_F(UnitAiTest, DangerZoneRetreats) {
  struct Case {
    int skill;
    int bossFace;
    int offset;  // the unit's position minus the boss's
    std::string expect;
  } cases[] = {
      {30, 0, -5000, "7:0"},      // ground effect: nearer to the low end
      {30, 0, 5000, "7:1"},       // ... nearer to the high end
      {30, 0, -10500, "7:0"},     // on the zone's end
      {30, 0, -10501, "none"},    // one past it
      {31, 0, -10500, "7:0"},     // cone facing down: covers the low side
      {31, 0, 10001, "none"},     // ... and 10000 behind the boss only
      {31, 1, 10500, "7:1"},      // cone facing up
      // aimed at the unit itself: the way out passes the boss's side
      {32, 0, -2000, "7:1"},
      {32, 0, 2000, "7:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.skill) + " offset " + std::to_string(c.offset));
    const int bossPos = 30000;
    battle2::Unit boss = aiUnit(Role::Boss, 2, bossPos, {c.skill});
    boss.set_facedir(c.bossFace);
    State* s = &battle({aiUnit(Role::Partner, 1, bossPos + c.offset, {}), boss});
    Command* cast = unit(2)->makeSkillCommand(s->currentTime(), c.skill, c.skill == 32 ? 1 : 0, 0);
    ASSERT_EQ(UnitFsm::Instance()->handleCommand(unit(2), s->currentTime(), cast), 1);
    cast->release();
    for (int i = 0; i < 3; ++i) step();
    s = state_;
    Skill* chant = unit(2)->skillInProgress();
    ASSERT_NE(chant, nullptr);
    ASSERT_TRUE(chant->duringChanting());
    clear();
    const int now = s->currentTime() / 100 * 100 + 100;
    const int r = ai().aiRetreat(now, s, s->random(), unit(1), list, bot());
    EXPECT_EQ(made(), c.expect);
    EXPECT_EQ(r != 0, c.expect != "none");
    TearDown();
    core_ = nullptr;
    state_ = nullptr;
    list.clear();
    SetUp();
  }
}

// With "ai_retreat_percent" 3000: 65% hp retreats once, 60% after the
// interval again, 80% does not; a weaker basic target keeps the unit in.
TEST_F(UnitAiTest, HitPointLossRetreats) {
  State& s = battle({aiUnit(Role::Partner, 1, 20000, {1}), aiUnit(Role::Npc, 2, 21000, {})});
  Unit* p = unit(1);
  UnitFields& f = p->fieldsForTest();
  struct Step {
    int now;
    int hp10K;
    std::string expect;
    int largest;
  } steps[] = {
      {2000, 6500, "7:0", 3500},   // foes to the right: away to the left
      {2500, 6000, "none", 3500},  // within the interval
      {3100, 6000, "7:0", 4000},
      {4200, 8000, "none", 4000},  // a loss below the percent is no reason
      {5300, 6500, "none", 3500},  // less than the largest loss: only lowered
      {6400, 6500, "none", 3500},  // as large as the largest: no reason either
  };
  for (const Step& st : steps) {
    clear();
    setHp10K(p, st.hp10K);
    ai().aiRetreat(st.now, &s, s.random(), p, list, bot());
    EXPECT_EQ(made(), st.expect) << st.now;
    EXPECT_EQ(f.aiLargestHpLoss, st.largest) << st.now;
  }
  // The same loss with a basic target weaker than the unit: no retreat.
  f.aiLargestHpLoss = 0;
  f.aiLastRetreatTime = 0;
  p->setNextBasicTargetId(2);
  setHp10K(unit(2), 1000);
  clear();
  ai().aiRetreat(9000, &s, s.random(), p, list, bot());
  EXPECT_EQ(made(), "none");
  EXPECT_EQ(f.aiLargestHpLoss, 3500);
}

// Weighted draws, against a copy of the generator that predicts each draw.
TEST_F(UnitAiTest, WeightedChoicesFollowTheDraws) {
  State& s = battle({aiUnit(Role::Npc, 1, 20000, {1, 10, 11, 40}, 7), aiUnit(Role::Npc, 2, 21000, {})});
  // Bot skills of weights 1, 0, 3: draws 0, 1 and 3 pick the first, the
  // third and the third.
  std::vector<BotAISkill*> choices;
  filterSkills(bot(), unit(1), choices);
  ASSERT_EQ(choices.size(), 3u);
  Random r(s.random());
  bool seen[4] = {};
  for (int i = 0; i < 60; ++i) {
    Random mirror = r;
    const int draw = mirror.rand(0, 3);
    seen[draw] = true;
    EXPECT_EQ(randomBotSkill(choices, r), draw == 0 ? choices[0] : choices[2]) << "draw " << draw;
  }
  for (bool b : seen) EXPECT_TRUE(b);
  // A total weight of 0 still takes its draw and picks nothing.
  std::vector<BotAISkill*> none = {choices[1]};
  Random before = r;
  EXPECT_EQ(randomBotSkill(none, r), nullptr);
  before.rand();
  EXPECT_EQ(before.rand(), r.rand());

  // The NPC entry "10|30;11|70": a draw below 30 casts 10, from 30 on 11.
  Unit* npc = unit(1);
  for (int i = 0; i < 40; ++i) {
    Random mirror = s.random();
    const int draw = mirror.rand(0, 99);
    clear();
    ai().npcAI(300, &s, s.random(), npc, list);
    EXPECT_EQ(made(), draw < 30 ? "1:10" : "1:11") << "draw " << draw;
  }
  // A channel chosen by command with three sub-skills: four outcomes, the
  // last casting none.
  bool none0 = false;
  for (int i = 0; i < 40; ++i) {
    Random mirror = s.random();
    const int k = mirror.rand(0, 3);
    Command* c = ai().tryCastSkill(400, &s, s.random(), npc, 0, npc->getSkill(40));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->subSkillId, k < 3 ? 201 + k : 0);
    none0 = none0 || c->subSkillId == 0;
    c->release();
  }
  EXPECT_TRUE(none0);
}

// A roll is planned at most once per "ai_roll_interval", 200 to
// "ai_roll_delay_max" ms ahead, and cast by the move layer once that time
// has passed; a roll in cooldown leaves the layer to its other rules.
TEST_F(UnitAiTest, RollsArePlannedThenCastByTheMoveLayer) {
  State& s = battle({aiUnit(Role::Partner, 1, 20000, {1, 20}), aiUnit(Role::Npc, 2, 21000, {})});
  Unit* p = unit(1);
  UnitFields& f = p->fieldsForTest();
  ai().tryToRoll(1000, s.random(), p);
  EXPECT_EQ(f.aiPlannedRollTime, 1200);
  EXPECT_EQ(f.aiLastRollCheckTime, 1000);
  f.aiPlannedRollTime = 0;
  ai().tryToRoll(1950, s.random(), p);
  EXPECT_EQ(f.aiPlannedRollTime, 0) << "within the interval";
  ai().tryToRoll(2000, s.random(), p);
  EXPECT_EQ(f.aiPlannedRollTime, 2200);
  EXPECT_EQ(ai().aiMove(2200, &s, s.random(), p, list, bot()), 0) << "not yet past the planned time";
  EXPECT_EQ(ai().aiMove(2300, &s, s.random(), p, list, bot()), 1);
  EXPECT_EQ(made(), "1:20");
  EXPECT_EQ(f.aiPlannedRollTime, 0);
  clear();
  f.aiPlannedRollTime = 2300;
  p->getSkill(20)->setState(SkillState_CD);
  EXPECT_EQ(ai().aiMove(2400, &s, s.random(), p, list, bot()), 0) << "a foe in sight: the unit stays";
  EXPECT_EQ(made(), "none");
  EXPECT_EQ(f.aiPlannedRollTime, 0);
}

TEST_F(UnitAiTest, NpcEntryNeedingAnNpcWaitsForIt) {
  State& s = battle({aiUnit(Role::Npc, 1, 20000, {10, 11}, 8), aiUnit(Role::Npc, 2, 21000, {})});
  ai().npcAI(300, &s, s.random(), unit(1), list);
  EXPECT_EQ(made(), "1:11") << "no npc 900 alive: the next entry";
}

// The basic attack takes a target, keeps it for 5000 ms against a nearer
// one, switches at once when it dies, and aims at a blocker in the way.
TEST_F(UnitAiTest, BasicAttackRetargets) {
  State& s = battle({aiUnit(Role::Partner, 1, 20000, {1}), aiUnit(Role::Npc, 2, 21000, {}),
                     aiUnit(Role::Npc, 2, 22000, {})});
  Unit* p = unit(1);
  ai().aiBasicSkill(1000, &s, s.random(), p, list, bot());
  EXPECT_EQ(made(), "9:2 1:1");
  p->setNextBasicTargetId(3);  // a farther one than the AI would choose
  const struct {
    int now;
    std::string expect;
  } calls[] = {{1200, "1:1"}, {5800, "1:1"}, {6000, "9:2 1:1"}};  // 5000 ms after the first switch
  for (const auto& c : calls) {
    clear();
    ai().aiBasicSkill(c.now, &s, s.random(), p, list, bot());
    EXPECT_EQ(made(), c.expect) << c.now;
    p->setNextBasicTargetId(3);
  }
  // Within 500 ms of a switch the target stays unless it died.
  clear();
  ai().aiBasicSkill(6400, &s, s.random(), p, list, bot());
  EXPECT_EQ(made(), "1:1");
  unit(3)->setHp(0, false);
  clear();
  ai().aiBasicSkill(6400, &s, s.random(), p, list, bot());
  EXPECT_EQ(made(), "9:2 1:1");
}

TEST_F(UnitAiTest, ABlockerInTheWayBecomesTheTarget) {
  battle2::Unit wall = aiUnit(Role::Npc, 2, 20500, {});
  wall.set_blocktype(battle2::BlockType_FOE);
  wall.set_fakenpc(1);  // not a target of its own: the AI's choice is the unit behind
  State& s = battle({aiUnit(Role::Partner, 1, 20000, {1}), aiUnit(Role::Npc, 2, 21000, {}), wall});
  ai().aiBasicSkill(1000, &s, s.random(), unit(1), list, bot());
  EXPECT_EQ(list.front()->cmdID, Cmd_SetSkillTarget);
  EXPECT_EQ(list.front()->targetValue, 3);
  EXPECT_EQ(findBlockUnitBetweenTarget(unit(1), unit(2)), unit(3));
  EXPECT_EQ(findBlockUnitBetweenTarget(unit(3), unit(2)), nullptr) << "a unit never blocks its own team here";
}

// In a melee battle a role far from home at low hp walks back (against its
// initial facing) and stops once within 13500 at less than full hp.
TEST_F(UnitAiTest, MeleeRoleWalksHome) {
  State& s = battle({aiUnit(Role::Player, 1, 2000, {1}), aiUnit(Role::Npc, 2, 50000, {})}, 60000, 3);
  Unit* role = unit(1);
  role->setPos(16000);
  setHp10K(role, 2000);
  EXPECT_EQ(ai().aiMelee(100, s.random(), role, list), 1);
  EXPECT_EQ(made(), "7:0");
  clear();
  role->setManualMoveFlag(0);
  role->setPos(15500);
  EXPECT_EQ(ai().aiMelee(200, s.random(), role, list), 1);
  EXPECT_EQ(made(), "8:2");
  clear();
  setHp10K(role, 10000);
  EXPECT_EQ(ai().aiMelee(300, s.random(), role, list), 0) << "full hp: the layer leaves it alone";
  EXPECT_EQ(made(), "none");
}

// The role AI draws only from the AI's own generator; the world's stays
// untouched, and a fixed seed repeats the decisions.
TEST_F(UnitAiTest, RoleAiDrawsFromItsOwnGenerator) {
  State& s = battle({aiUnit(Role::Player, 1, 20000, {1, 10, 11}, 0, 3), aiUnit(Role::Npc, 2, 21000, {})});
  Unit* role = unit(1);
  const UnitFields memory = role->fieldsForTest();
  auto decide = [&](uint32_t seed) {
    ai().setSeed(seed);
    role->fieldsForTest() = memory;
    std::string out;
    Random world = s.random();
    for (int now = 500; now <= 10000; now += 50) {
      clear();
      ai().roleAI(now, &s, ai().random(), role, list);
      out += made() + ";";
    }
    EXPECT_EQ(world.rand(), Random(s.random()).rand()) << "the world's generator was drawn from";
    return out;
  };
  const std::string a = decide(77);
  EXPECT_NE(a.find("1:"), std::string::npos) << a;
  EXPECT_EQ(decide(77), a) << "a fixed seed repeats the choices";
}

std::string readSample(const std::string& name) {
  std::ifstream in(std::string(ZELK_SOURCE_DIR) + "/samples/ai/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The shipped AI battle: over its course the partners retreat (from hit
// point loss and from the boss's quake), retarget their basic attacks and
// work through bot skills, and the boss casts its quake.
TEST(UnitAiSample, PartnersRetreatRetargetAndCastInTheFiveAgainstFive) {
  testing_skills::TextLoader loader(readSample("config.json"));
  BattleConfig::getInstance()->setFileLoader(&loader);
  BattleConfig::getInstance()->load("");
  battle2::S2C_QuickBattle quick;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(readSample("npc_5v5.txtpb"), &quick));
  BattleCore* core = BattleCore::create(quick.desc(), true);
  BattleSpawner(*core).createUnitsByDesc(core->lastState());
  std::set<int> partners = {1, 2, 3, 7, 8};
  std::map<int, std::set<int>> targets;
  bool zoneRetreat = false, hpRetreat = false, botSkill = false, quake = false;
  bool finished = false;
  for (int i = 0; i < 3000 && !finished; ++i) {
    finished = core->progress(BattleCore::DELTA_TIME)->getFinished();
    State* s = core->lastState();
    ScriptManager::Instance()->setGameState(s);
    for (int id : partners) {
      Unit* u = s->getUnitById(id);
      if (u == nullptr || u->props()->curHp() <= 0) continue;
      UnitFields& f = u->fieldsForTest();
      zoneRetreat = zoneRetreat || f.aiRetreatDestination > 0;
      hpRetreat = hpRetreat || f.aiLargestHpLoss > 0;
      botSkill = botSkill || f.aiBotSkill != nullptr;
      if (u->getNextBasicTargetId() != 0) targets[id].insert(u->getNextBasicTargetId());
    }
    if (Unit* boss = s->getUnitById(6)) {
      Skill* q = boss->getSkill(10021);
      quake = quake || (q != nullptr && q->inProgress());
    }
  }
  EXPECT_TRUE(finished);
  EXPECT_TRUE(zoneRetreat) << "a partner walked out of the quake";
  EXPECT_TRUE(hpRetreat);
  EXPECT_TRUE(botSkill);
  EXPECT_TRUE(quake);
  size_t retargeted = 0;
  for (const auto& entry : targets) retargeted += entry.second.size() >= 2 ? 1 : 0;
  EXPECT_GE(retargeted, 2u) << "partners changed their basic target";
  ScriptManager::Instance()->setGameState(nullptr);
  BattleCore::release(core);
  BattleConfig::destory();
}

}  // namespace
}  // namespace zelkbattle
