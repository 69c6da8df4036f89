// Skill usability: the steps of canApplySkill with their refusals and
// texts, the AI's usable skills with the weighted draw from the State's
// generator and the reused out-list, the queue of NPC skills to cast next,
// basic attacks and cancelling the skill in progress.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "battle/world/battle_buff.h"
#include "battle/world/buff.h"
#include "battle/world/obj_factory.h"
#include "battle/world/unit_fsm.h"
#include "tests/battle/log_capture.h"
#include "tests/battle/skill_fixture.h"

namespace zelkbattle {
namespace {

using testing_skills::TextLoader;

// Each entry is built to trip one check. Buff 960 has effect 1, which 101 alone ignores; 150 has a
// track, 160 allows 0 summons and so is at its limit from the start, 104 costs mana, 103 needs a
// pal and 180 is interactive. Changing an entry shifts the expected ids and texts in several tests
// below.
const char* kUsableConfig = R"({"checksum":"usable-test",
  "buffs":[{"_id":950,"name":"combo","layer":1},{"_id":960,"name":"stun","sEffect":1,"layer":1}],
  "skills":[
    {"_id":1,"kind":"attack","range":1000,"target":{"type":"follow-party","party":[{"who":"foe"}]},
     "animations":[{"ID":1,"prepareD":100,"releaseD":100}]},
    {"_id":2,"kind":"attack","range":1000,"target":{"type":"follow-party","party":[{"who":"foe"}]}},
    {"_id":100,"kind":"skill","target":{"type":"no-target"},"animations":[{"ID":1,"prepareD":100,"releaseD":100}]},
    {"_id":101,"kind":"skill","ignore":[1],"target":{"type":"no-target"}},
    {"_id":102,"kind":"skill","target":{"type":"no-target"}},
    {"_id":103,"kind":"skill","range":1000,"target":{"type":"follow-party","party":[{"who":"pal"}]}},
    {"_id":104,"kind":"skill","mana_cost":50,"target":{"type":"no-target"}},
    {"_id":150,"kind":"skill","tracks":[{"speed":10,"distance":100}],"target":{"type":"no-target"}},
    {"_id":160,"kind":"skill","summon":{"summonMax":0},"summonArgs":[{"groupId":"1"}],
     "target":{"type":"no-target"}},
    {"_id":170,"kind":"skill","target":{"type":"no-target"}},
    {"_id":180,"kind":"interactiveskill","target":{"type":"no-target"}}
  ]})";

// Builds one unit description. Team 1 faces 1 and the other team 0, and both carry the same
// skills, so the cases below differ only by kind, queue and buffs.
battle2::Unit member(int npcId, int team, int location, battle2::ENpcKind kind) {
  battle2::Unit u =
      testing_skills::fighter(npcId, team, location, team == 1 ? 1 : 0, {1, 2, 100, 101, 102, 103, 104, 150, 160, 180});
  u.set_npckind(kind);
  // The index follows the id list above: 0 is skill 1, 1 is skill 2, 2 is skill 100. Putting an id
  // in front of 100 would hang the combo on another skill.
  battle2::Skill* outer = u.mutable_skills(2);  // 100 carries the combo follow-up 170
  battle2::ComboSkill* combo = outer->add_comboskills();
  combo->set_id(170);
  combo->set_level(1);
  // 170 is not in the id list, so the unit gets it only through this combo, and it is refused
  // until the unit holds buff 950.
  combo->set_buffid(950);
  return u;
}

// Runs the skill and unit machines by hand on one State. The tests here don't step the core, so
// the State and Unit pointers taken after battle() hold until TearDown.
class UnitUsability : public ::testing::Test {
 public:
  void SetUp() override {
    // The loader has to be in place before load, which reads the configuration through it.
    BattleConfig::getInstance()->setFileLoader(&loader_);
    BattleConfig::getInstance()->load("");
  }
  // Also called by hand between the rows of the canApplySkill table, so it must leave the fixture
  // ready for another SetUp and battle(). After the last row it runs once more with core_ already
  // null.
  void TearDown() override {
    BattleCore::release(core_);
    core_ = nullptr;
    // battle() appends its units, so without this a second battle would start with eight units
    // instead of four.
    desc_.Clear();
    BattleConfig::destory();
  }
  // Unit 1: an NPC, 2: a partner, 3: a player, all of team 1; 4: a foe.
  State& battle() {
    desc_.set_battleid("usable");
    desc_.set_mapx(10000);
    desc_.set_seed(7);
    *desc_.add_units() = member(1, 1, 100, battle2::NpcKind_Npc);
    *desc_.add_units() = member(2, 1, 200, battle2::NpcKind_Partner);
    // The player is finished as a local first, because its kind and user id have to be set before
    // it is copied into the description.
    battle2::Unit player = member(3, 1, 300, battle2::NpcKind_Npc);
    player.set_kind(battle2::UnitKind_Player);
    player.mutable_userbaseinfo()->set_uid(33);
    *desc_.add_units() = player;
    *desc_.add_units() = member(4, 2, 900, battle2::NpcKind_Npc);
    core_ = BattleCore::create(desc_, true);
    // The units exist only after this call; until then unit() has nothing to find in the State.
    BattleSpawner(*core_).createUnitsByDesc(core_->lastState());
    state_ = core_->lastState();
    return *state_;
  }
  Unit* unit(int id) { return state_->getUnitById(id); }
  // The first tick of a fresh skill: Ready, or in CD with `cd` left.
  Skill* ticked(Unit* u, int id, int cd = 0) {
    Skill* s = u->getSkill(id);
    // The cooldown is set before the tick because the tick reads it: 0 gives Ready, while 1000 is
    // still in CD after a tick of 50.
    s->setCD(cd);
    NormalSkillFsm::Instance()->tick(s, state_->currentTime(), 50);
    return s;
  }
  void attach(Unit* u, int buffId) {
    attachBuff(u, CObjFactory::Instance()->CreateBuff(state_, buffId, UnitBaseProp(u), Property(), 5000, {}, true, 0,
                                                       1));
  }
  // Skill `id` of unit u confirmed, so it holds the queue's last place.
  void queueConfirmed(Unit* u, int id) {
    Skill* s = ticked(u, id);
    // A failed ASSERT leaves only this helper, not the test that called it; the instruction is
    // then not queued.
    ASSERT_EQ(NormalSkillFsm::Instance()->confirm(s, nullptr, 0, state_->currentTime()), 2);
    Instruction ins;
    ins.skillId = id;
    u->queueInstruction(ins);
  }

  // The configuration singleton is given this object's address, so TearDown destroys the singleton
  // while the loader still exists.
  TextLoader loader_{kUsableConfig};
  battle2::BattleDesc desc_;
  BattleCore* core_ = nullptr;
  // Taken from the core and not released on its own; battle() sets it anew.
  State* state_ = nullptr;
};

// One row of the canApplySkill table: who asks for which skill, after what preparation, and the
// answer and warning expected.
struct ApplyCase {
  const char* name;
  int unitId;
  int skillId;  // 0: no skill; -1: a skill without a configuration
  // Runs on the fresh battle before the skill is looked up. It gets the fixture so that a row can
  // use ticked, attach and queueConfirmed.
  std::function<void(UnitUsability&, Unit*)> setup;
  bool checkResource;
  bool expected;
  const char* text;  // the one warning expected, "" for none
};

// Rows that expect false with no text cover refusals that log none of the known warnings. Several
// rows come in pairs that differ in one condition, such as the same cooldown with an empty and
// with a filled queue.
TEST_F(UnitUsability, CanApplySkillRefusesStepByStepWithItsTexts) {
  auto none = [](UnitUsability&, Unit*) {};
  const ApplyCase cases[] = {
      {"no skill", 1, 0, none, false, false, "skill is null"},
      {"no configuration", 1, -1, none, false, false, ""},
      {"restricted by a stun", 1, 100, [](UnitUsability& t, Unit* u) { t.attach(u, 960); }, false, false, ""},
      {"a skill that ignores the stun", 1, 101, [](UnitUsability& t, Unit* u) { t.attach(u, 960); }, false, true,
       ""},
      {"an NPC's basic attack", 1, 1, none, false, false, "skill is basic attack, invalid skill"},
      {"a partner's basic attack", 2, 1, none, false, true, ""},
      {"a player's basic attack", 3, 1, none, false, true, ""},
      {"a track skill of a player without speed", 3, 150, none, false, false,
       "track skill need unit speed greater than 0, skillid=150"},
      {"a track skill of an NPC without speed", 1, 150, none, false, true, ""},
      {"summon limit reached", 1, 160, none, false, false, "skill summonNumOver"},
      {"mana short, resources checked", 1, 104, none, true, false, ""},
      {"mana short, resources not checked", 1, 104, none, false, true, ""},
      {"combo follow-up without its buff", 1, 170, none, false, false,
       "skill comboBuff not found, skillid=170, buffid=950"},
      {"combo follow-up with its buff", 1, 170, [](UnitUsability& t, Unit* u) { t.attach(u, 950); }, false, true,
       ""},
      {"empty queue: a skill in cooldown is accepted", 1, 101,
       [](UnitUsability& t, Unit* u) { t.ticked(u, 101, 1000); }, false, true, ""},
      {"queued skill that holds the unit: the subscription decides", 1, 101,
       [](UnitUsability& t, Unit* u) {
         // 100 is only Ready here, not confirmed. The refusal of 101 then comes without a text,
         // unlike the cooldown refusal in the next row.
         t.ticked(u, 100);
         u->queueInstruction(Instruction{100, 0, 0, 0, 0});
       },
       false, false, ""},
      {"queued confirmed skill, asked skill in cooldown", 1, 101,
       [](UnitUsability& t, Unit* u) {
         // With a confirmed skill in the queue the cooldown counts: 101 with 1000 left is refused,
         // though the empty queue above accepted it in the same condition.
         t.queueConfirmed(u, 100);
         t.ticked(u, 101, 1000);
       },
       false, false, "skill is not ready, skillid=101"},
      {"queued confirmed skill, asked skill ready", 1, 101,
       [](UnitUsability& t, Unit* u) {
         t.queueConfirmed(u, 100);
         t.ticked(u, 101);
       },
       false, true, ""},
      {"the queued skill itself", 1, 100, [](UnitUsability& t, Unit* u) { t.queueConfirmed(u, 100); }, false, true,
       ""},
      {"a queued instruction whose skill is missing", 1, 101,
       [](UnitUsability& t, Unit* u) {
         // The unit has no skill 999, so the instruction holds nothing back and 101 is accepted in
         // cooldown, as with an empty queue.
         t.ticked(u, 101, 1000);
         u->queueInstruction(Instruction{999, 0, 0, 0, 0});
       },
       false, true, ""},
      {"queued basic attack: a skill skips the subscription and must be ready", 2, 101,
       [](UnitUsability& t, Unit* u) {
         // Unit 2 is the partner, whose basic attack is allowed. With attack 1 queued, 101 is
         // judged by readiness alone: 1000 left refuses it, 0 left in the next row accepts it.
         t.ticked(u, 1);
         u->queueInstruction(Instruction{1, 0, 0, 0, 0});
         t.ticked(u, 101, 1000);
       },
       false, false, "skill is not ready, skillid=101"},
      {"queued basic attack, a ready skill", 2, 101,
       [](UnitUsability& t, Unit* u) {
         t.ticked(u, 1);
         u->queueInstruction(Instruction{1, 0, 0, 0, 0});
         t.ticked(u, 101);
       },
       false, true, ""},
      {"queued basic attack, another basic attack: the subscription decides", 2, 2,
       [](UnitUsability& t, Unit* u) {
         // Attack 2 is Ready and still refused, so between two basic attacks readiness is not
         // enough.
         t.ticked(u, 1);
         u->queueInstruction(Instruction{1, 0, 0, 0, 0});
         t.ticked(u, 2);
       },
       false, false, ""},
  };
  // One fragment for each known warning. Counting all of them in each row also catches a second,
  // unexpected warning beside the right one.
  const char* texts[] = {"skill is null", "skill is basic attack", "track skill need", "skill summonNumOver",
                         "comboBuff not found", "skill is not ready"};
  int row = 0;
  for (const ApplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The row number keeps the captures of different rows apart.
    const std::string logName = "usable_" + std::to_string(row++);
    battle();
    Unit* u = unit(c.unitId);
    c.setup(*this, u);
    Skill* skill = nullptr;
    Skill* bare = nullptr;
    if (c.skillId > 0) skill = u->getSkill(c.skillId);
    // Id 999 is not in the configuration. Only this row sets bare, which marks the skill as the
    // test's own to release; the others belong to the unit.
    if (c.skillId < 0) skill = bare = CObjFactory::Instance()->CreateSkill(state_, u, nullptr, 999, 1, 0);
    ASSERT_TRUE(c.skillId == 0 || skill != nullptr);
    // Counted after the setup, so events raised by attaching a buff or ticking a skill don't
    // matter.
    const size_t events = state_->ephemeralEvents().size();
    {
      // The block ends this capture before the verbose one starts, so each sees one call only.
      LogCapture quiet(logName + "_quiet");
      EXPECT_EQ(u->canApplySkill(skill, false, c.checkResource), c.expected);
      for (const char* t : texts) EXPECT_EQ(quiet.count(t), 0) << t;
    }
    EXPECT_EQ(state_->ephemeralEvents().size(), events);  // nothing reported unless verbose
    LogCapture log(logName);
    // The same call again with verbose on must give the same answer: verbosity changes what is
    // reported, not the decision.
    EXPECT_EQ(u->canApplySkill(skill, true, c.checkResource), c.expected);
    // For the track row only "track skill need" is part of the expected text, so it must appear
    // once and the other five fragments not at all.
    for (const char* t : texts) EXPECT_EQ(log.count(t), std::string(c.text).find(t) != std::string::npos ? 1 : 0) << t;
    if (*c.text != '\0') {
      EXPECT_EQ(log.count(c.text), 1);
    }
    // Released before TearDown, while the unit and State it was created with still exist.
    if (bare != nullptr) Skill::release(bare);
    // gtest runs these hooks once per test, not per row, so the loop calls them itself. The last
    // SetUp is matched by gtest's own TearDown.
    TearDown();
    SetUp();
  }
}

TEST_F(UnitUsability, TheSummonLimitTellsThePlayerWhenVerbose) {
  battle();
  unit(1)->canApplySkill(unit(1)->getSkill(160), true, false);
  ASSERT_EQ(state_->ephemeralEvents().size(), 1u);
  auto* tips = dynamic_cast<EvtTipsParam*>(state_->ephemeralEvents().back());
  ASSERT_NE(tips, nullptr);
  EXPECT_EQ(tips->tipsType, TipsType_SummonLimit);
  EXPECT_EQ(tips->unitId, 1);
  EXPECT_EQ(tips->targetUnitId, -1);
}

// Builds an entry whose skill ids mirror its chances: {{101, 30}, {102, 70}} gives the ids 101 and
// 102. The delay is in seconds, and a castMax of 0 means no limit.
AiSkillConfig entry(std::vector<AiSkillChance> chances, int delay = 0, int castMax = 0) {
  AiSkillConfig c;
  // The ids are read before the move below, which would leave the vector without its chances.
  for (const AiSkillChance& ch : chances) c.skillIds.push_back(ch.skillId);
  c.chances = std::move(chances);
  c.delay = delay;
  c.castMax = castMax;
  return c;
}

TEST_F(UnitUsability, UsableSkillsWaitForTheirDelayAndCastLimit) {
  battle();
  Unit* u = unit(1);
  for (int id : {100, 101, 102}) ticked(u, id);
  u->setPhaseEnterTime(1000);
  u->setUsableSkillIds({entry({{100, 1}}, 3), entry({{101, 1}}, 0, 2), entry({{102, 1}})});
  std::vector<AiSkill> out;
  // 2950 ms after the phase began at 1000, so the entry with a delay of 3 seconds still waits.
  state_->setCurrentTime(3950);
  ASSERT_EQ(u->getUsableSkills(false, out, state_->random()), 2);
  EXPECT_EQ(out[0].skill->id(), 101);
  EXPECT_EQ(out[1].skill->id(), 102);
  state_->setCurrentTime(4000);  // exactly 3000 ms into the phase
  // Two casts reach the castMax of 2, so 101 drops out just as 100 comes in.
  u->setSkillCastTimes(101, 2);
  ASSERT_EQ(u->getUsableSkills(false, out, state_->random()), 2);
  EXPECT_EQ(out[0].skill->id(), 100);
  EXPECT_EQ(out[0].config.delay, 3);
  EXPECT_EQ(out[1].skill->id(), 102);
  EXPECT_EQ(out.size(), 2u);
  // The list is reused and never shrunk: a third call answering 1 keeps both.
  u->setUsableSkillIds({entry({{102, 1}})});
  ASSERT_EQ(u->getUsableSkills(false, out, state_->random()), 1);
  EXPECT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].skill->id(), 102);
}

// A delay in seconds that overflows 32 bits once in milliseconds (a
// configuration's 2,000,000,000) is a delay no battle outlives.
TEST_F(UnitUsability, ADelayTooLongForMillisecondsIsNeverOver) {
  battle();
  Unit* u = unit(1);
  ticked(u, 100);
  u->setPhaseEnterTime(0);
  std::vector<AiSkill> out;
  // Cut to 32 bits, these delays would be -1,454,759,936 and -1000 ms and so over at once; the
  // time below is close to the largest int, yet both still have to wait.
  for (int delay : {2000000000, 2147483647}) {
    u->setUsableSkillIds({entry({{100, 1}}, delay)});
    state_->setCurrentTime(2147483600);
    EXPECT_EQ(u->getUsableSkills(false, out, state_->random()), 0) << delay;
  }
}

TEST_F(UnitUsability, UsableSkillsSkipWhatCannotBeCastNow) {
  battle();
  Unit* u = unit(1);
  for (int id : {100, 102, 103, 104, 180}) ticked(u, id);
  ticked(u, 101, 1000);
  ASSERT_TRUE(u->getSkill(101)->inCD());
  // Ready, so that only the missing buff 950 can keep 170 out.
  ticked(u, 170);
  AiSkillConfig pair = entry({{102, 1}});
  pair.skillIds.push_back(101);  // 101 in cooldown holds the entry back
  u->setUsableSkillIds({entry({{101, 1}}), entry({{170, 1}}), entry({{180, 1}}), pair, entry({{104, 1}}),
                        entry({{100, 1}})});
  // Inserted last but put at the front of the list, which is why 103 comes out first.
  u->insertUsableSkill(entry({{103, 1}}));  // a pal target exists: unit 2
  std::vector<AiSkill> out;
  ASSERT_EQ(u->getUsableSkills(true, out, state_->random()), 2);
  EXPECT_EQ(out[0].skill->id(), 103);
  EXPECT_EQ(out[1].skill->id(), 100);
  // Without the resource check 104 joins at its place in the list, giving 103, 104, 100.
  ASSERT_EQ(u->getUsableSkills(false, out, state_->random()), 3);  // mana no longer counts
  EXPECT_EQ(out[1].skill->id(), 104);
}

TEST_F(UnitUsability, TheWeightedDrawTakesTheFirstChanceThatMakesTheRemainderNegative) {
  battle();
  Unit* u = unit(1);
  for (int id : {101, 102}) ticked(u, id);
  u->setUsableSkillIds({entry({{101, 30}, {102, 70}})});
  // The two sides of the boundary: 29 - 30 is -1, so 101 is taken; 30 - 30 is 0, not negative, and
  // 0 - 70 then picks 102.
  for (int want : {29, 30}) {
    SCOPED_TRACE(want);
    // A seed whose first draw of 0..99 is `want`.
    Random r;
    for (unsigned seed = 1;; ++seed) {
      r.setSeed(seed);
      // The draw is tried on a copy, so r still has the wanted value ahead of it.
      Random probe = r;
      if (probe.rand(0, 99) == want) break;
    }
    // A reference that has made exactly one draw, to compare with r after the call.
    Random after = r;
    after.rand(0, 99);
    std::vector<AiSkill> out;
    ASSERT_EQ(u->getUsableSkills(false, out, r), 1);
    EXPECT_EQ(out[0].skill->id(), want == 29 ? 101 : 102);
    EXPECT_EQ(r.rand(), after.rand());  // exactly one draw per entry
  }
  // Weights too large to sum saturate instead of overflowing.
  u->setUsableSkillIds({entry({{101, 2147483647}, {102, 2147483647}})});
  std::vector<AiSkill> big;
  // Only the count is checked, as either skill may be drawn.
  EXPECT_EQ(u->getUsableSkills(false, big, state_->random()), 1);
  // A zero total still draws once, and chooses nothing.
  u->setUsableSkillIds({entry({{101, 0}})});
  Random r = state_->random();
  Random after = r;
  // The range is 0 to total - 1, so a total of 0 asks for 0 to -1; the reference makes that same
  // draw.
  after.rand(0, -1);
  LogCapture log("usable_draw");
  std::vector<AiSkill> out;
  EXPECT_EQ(u->getUsableSkills(false, out, r), 0);
  EXPECT_EQ(r.rand(), after.rand());
  EXPECT_EQ(log.count("Unit::getUsableSkills npcId(1) skillId(0)"), 1);
}

TEST_F(UnitUsability, QueuedNpcSkillsComeOnceInOrderEvenWhenNotReady) {
  battle();
  Unit* u = unit(1);
  // In cooldown on purpose: a skill queued this way is handed out all the same.
  ticked(u, 100, 1000);
  u->setUsableSkillIds({entry({{102, 1}})});
  u->insertNpcWillCastSkill(180);  // interactive: left out
  u->insertNpcWillCastSkill(100);
  u->insertNpcWillCastSkill(999);  // missing: left out
  u->insertNpcWillCastSkill(101);
  // Starts with four entries, more than the answer needs, to show that a shorter answer leaves the
  // size alone.
  std::vector<AiSkill> out(4);
  ASSERT_EQ(u->getUsableSkills(true, out, state_->random()), 2);
  // Each insert goes to the front, so the last one, 101, comes before 100.
  EXPECT_EQ(out[0].skill->id(), 101);
  EXPECT_EQ(out[1].skill->id(), 100);
  EXPECT_EQ(out[1].config.skillIds, std::vector<int>{100});
  EXPECT_TRUE(u->getNpcWillCastSkills().empty());
  EXPECT_EQ(out.size(), 4u);
  u->insertNpcWillCastSkill(101);
  u->insertNpcWillCastSkill(102);
  // Takes off the front entry, here 102, the one inserted last.
  u->removeFirstNpcWillCastSkill();
  EXPECT_EQ(std::vector<int>(u->getNpcWillCastSkills().begin(), u->getNpcWillCastSkills().end()),
            std::vector<int>{101});
  u->removeFirstNpcWillCastSkill();
  u->removeFirstNpcWillCastSkill();  // empty: nothing
  EXPECT_TRUE(u->getNpcWillCastSkills().empty());
}

TEST_F(UnitUsability, UsableSkillListsAndBasicAttacks) {
  battle();
  Unit* u = unit(1);
  u->resetUsableSkillIds();
  std::vector<int> ids;
  for (const AiSkillConfig& c : u->getUsableSkillList()) ids.push_back(c.skillIds.at(0));
  // The reset lists the unit's skills except the basic attacks 1 and 2, including 170, which came
  // with the combo.
  EXPECT_EQ(ids, (std::vector<int>{100, 101, 102, 103, 104, 150, 160, 170, 180}));
  {
    LogCapture log("usable_lists");
    // One unknown id turns down the whole list: 100 is valid, yet the nine entries from the reset
    // stay.
    u->setUsableSkillIds({entry({{100, 1}}), entry({{555, 1}})});
    EXPECT_EQ(log.count("<AI> not found skill in Unit::setUsableSkillIds npcid(1) skillid(555)"), 1);
  }
  EXPECT_EQ(u->getUsableSkillList().size(), 9u);
  u->clearUsableSkillIds();
  EXPECT_TRUE(u->getUsableSkillList().empty());

  EXPECT_EQ(u->basicAttacks(), (std::vector<int>{1, 2}));
  EXPECT_EQ(u->basicAttackId(), 1);
  u->changeBasicAttackId(2);
  EXPECT_EQ(u->basicAttackId(), 2);
  LogCapture log("usable_basic");
  // 100 is not a basic attack, so the change is refused with a log line and 2 stays selected.
  u->changeBasicAttackId(100);
  EXPECT_EQ(u->basicAttackId(), 2);
  EXPECT_EQ(log.count("Unit::changeBasicAttackId fail skillId=100"), 1);
}

TEST_F(UnitUsability, CancelSkillEndsTheCastAndQueuesTheNextSkill) {
  battle();
  Unit* u = unit(1);
  EXPECT_EQ(u->cancelSkill(0, 0), -1);  // nothing in progress
  EXPECT_EQ(u->skillAppliedPreRecover(), nullptr);
  queueConfirmed(u, 100);
  Skill* s = u->getSkill(100);
  // The cast is driven by hand: confirmed, applied, then ticked once to be in progress.
  NormalSkillFsm::Instance()->apply(s, 0);
  NormalSkillFsm::Instance()->tick(s, 50, 50);
  ASSERT_TRUE(s->inProgress());
  EXPECT_EQ(u->skillAppliedPreRecover(), s);
  // The skill machine was driven directly, so the unit is put into its cast state here; the cancel
  // has to bring it back to Idle.
  UnitFsm::Instance()->transition(u, Unit::State_Skill);
  // The second argument is the skill to cast next, found again in the queue below.
  EXPECT_GE(u->cancelSkill(60, 101), 0);
  EXPECT_FALSE(s->inProgress());
  EXPECT_EQ(u->getInstructionsCount(), 0);
  EXPECT_TRUE(u->isIdleState());
  // The cast counts although it was cancelled, so it also uses up a castMax.
  EXPECT_EQ(u->getSkillCastTimes(100), 1);
  EXPECT_EQ(std::vector<int>(u->getNpcWillCastSkills().begin(), u->getNpcWillCastSkills().end()),
            std::vector<int>{101});
}

}  // namespace
}  // namespace zelkbattle
