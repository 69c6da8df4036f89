// Skill target selection: eligibility, taunt, the sort rules with their ties
// and tolerance, and the draws each takes, counted against a copy of the
// State's generator.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/config/config_ai.h"
#include "battle/config/config_skill.h"
#include "battle/support/random.h"
#include "battle/world/buff.h"
#include "battle/world/obj_factory.h"
#include "battle/world/skill.h"
#include "tests/battle/skill_fixture.h"

namespace zelkbattle {
namespace {

using testing_skills::fighter;

// Caster: unit 1 at 100 (team 1). Candidates: units 2.. of team 2 at the
// positions given, with hit points, duties and marks set per case.
class TargetSelection : public testing_skills::SkillBattle {
 protected:
  struct Foe {
    int pos;
    int hp = 1000;
    int duty = 0;
    int64_t threat = 0;
    int markTag = 0;  // a buff tag the unit carries (placed by the caster)
  };
  std::vector<Unit*> field(const std::vector<Foe>& foes, int mapSize = 10000) {
    std::vector<int> positions;
    for (const Foe& f : foes) positions.push_back(f.pos);
    battle(positions, mapSize);
    std::vector<Unit*> out;
    for (size_t i = 0; i < foes.size(); ++i) {
      Unit* u = state_->getUnitById(static_cast<int>(i) + 2);
      u->setHp(foes[i].hp, false);
      if (foes[i].threat != 0) caster()->fieldsForTest().threats[u->getId()] = foes[i].threat;
      if (foes[i].markTag != 0) {
        u->fieldsForTest().buffTagCache[BuffTagIndex{foes[i].markTag, 0}] = 1;
        u->fieldsForTest().buffTagCache[BuffTagIndex{foes[i].markTag, 1}] = 1;
      }
      out.push_back(u);
    }
    return out;
  }
};

TEST_F(TargetSelection, SortRulesKeepTheirTiesAndDrawOnceAmongThem) {
  struct Row {
    const char* name;
    int sort;
    std::vector<Foe> foes;
    int mapSize;
    std::vector<int> kept;  // candidate indexes the draw runs over; empty: none
    int masterTag;
  };
  const Row rows[] = {
      {"nearer within the tolerance (map 10000: 5)", 0, {{200}, {204}, {400}}, 10000, {0, 1}, -1},
      {"nearer outside it (map 7999: 3)", 0, {{200}, {204}, {400}}, 7999, {0}, -1},
      {"farther within the tolerance", 4, {{200}, {400}, {404}}, 10000, {1, 2}, -1},
      {"random takes every candidate", 1, {{200}, {300}, {400}}, 10000, {0, 1, 2}, -1},
      {"lower hp percent, tied", 2, {{200, 500}, {300, 800}, {400, 500}}, 10000, {0, 2}, -1},
      {"lower hp value", 3, {{200, 900}, {300, 800}, {400, 950}}, 10000, {1}, -1},
      {"marked", 5, {{200}, {300, 1000, 0, 0, 3}, {400, 1000, 0, 0, 3}}, 10000, {1, 2}, -1},
      {"non-marked", 6, {{200}, {300, 1000, 0, 0, 3}, {400}}, 10000, {0, 2}, -1},
      {"highest threat, ties at the top", 7, {{200, 1000, 0, 5}, {300, 1000, 0, 9}, {400, 1000, 0, 9}}, 10000,
       {1, 2}, -1},
      {"highest threat, all 0: none", 7, {{200}, {300}}, 10000, {}, -1},
      {"highest threat, 0 and 1", 7, {{200}, {300, 1000, 0, 1}}, 10000, {1}, -1},
      {"melee physical output", 8, {{200, 1000, 11}, {300, 1000, 12}}, 10000, {0}, -1},
      {"remote magic output", 9, {{200, 1000, 11}, {300, 1000, 12}}, 10000, {1}, -1},
      {"healer", 10, {{200, 1000, 31}, {300, 1000, 31}}, 10000, {0, 1}, -1},
      {"remote physical output", 12, {{200, 1000, 13}, {300}}, 10000, {0}, -1},
      {"master-marked by the caster", 11, {{200}, {300, 1000, 0, 0, 77}}, 10000, {1}, 77},
      {"master-marked without a rule of 11", 11, {{200}, {300, 1000, 0, 0, 77}}, 10000, {}, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Duties live in the description, so the units are made with them.
    for (size_t i = 0; i < row.foes.size(); ++i) {
      battle2::Unit u = fighter(100 + int(i), 2, row.foes[i].pos, 0, {1});
      u.set_duty(row.foes[i].duty);
      extra_.push_back(u);
    }
    std::vector<Unit*> candidates = field({}, row.mapSize);
    for (size_t i = 0; i < row.foes.size(); ++i) {
      Unit* u = state_->getUnitById(static_cast<int>(i) + 2);
      u->setHp(row.foes[i].hp, false);
      if (row.foes[i].threat != 0) caster()->fieldsForTest().threats[u->getId()] = row.foes[i].threat;
      if (row.foes[i].markTag != 0) {
        u->fieldsForTest().buffTagCache[BuffTagIndex{row.foes[i].markTag, 0}] = 1;
        u->fieldsForTest().buffTagCache[BuffTagIndex{row.foes[i].markTag, 1}] = 1;
      }
      candidates.push_back(u);
    }
    Random mirror = state_->random();
    Unit* picked = Skill::pickTarget(state_, caster(), candidates, row.sort, state_->random(), row.masterTag);
    if (row.kept.empty()) {
      EXPECT_EQ(picked, nullptr);
    } else {
      const int drawn = mirror.rand(0, static_cast<int>(row.kept.size()) - 1);
      EXPECT_EQ(picked, candidates[static_cast<size_t>(row.kept[static_cast<size_t>(drawn)])]);
    }
    // Exactly the draws above: the generators agree from here on.
    EXPECT_EQ(mirror.rand(), state_->random().rand());
    TearDown();
    SetUp();
    desc_.Clear();
    extra_.clear();
  }
}

TEST_F(TargetSelection, ALoneCandidateIsTakenWithoutADraw) {
  std::vector<Unit*> two = field({{300}, {400}});
  std::vector<Unit*> one = {two[0]};
  for (int sort : {0, 1, 2, 5, 7, 11}) {
    SCOPED_TRACE(sort);
    Random mirror = state_->random();
    EXPECT_EQ(Skill::pickTarget(state_, caster(), one, sort, state_->random(), -1), one[0]);
    EXPECT_EQ(mirror.rand(), state_->random().rand());
  }
  std::vector<Unit*> none;
  EXPECT_EQ(Skill::pickTarget(state_, caster(), none, 0, state_->random(), -1), nullptr);
  EXPECT_EQ(Skill::pickTarget(state_, caster(), two, 99, state_->random(), -1), nullptr);  // unknown rule
}

TEST_F(TargetSelection, EligibilityFollowsPartyStealthAndNeutrality) {
  std::vector<Unit*> foes = field({{300}, {400}, {500}});
  foes[1]->fieldsForTest().buffTagCache[BuffTagIndex{1009, 0}] = 1;  // a foe in stealth
  const std::vector<Unit*>& eligible = skill(110)->getEligibleTargets(false);
  EXPECT_EQ(eligible, (std::vector<Unit*>{foes[0], foes[2]}));
  // A point skill selects no unit unless any kind is asked for.
  EXPECT_TRUE(skill(113)->getEligibleTargets(false).empty());
  EXPECT_EQ(skill(113)->getEligibleTargets(true).size(), 2u);
  // The pal-only skill has no pal here, not even the caster itself.
  EXPECT_TRUE(skill(111)->getEligibleTargets(false).empty());
}

TEST_F(TargetSelection, NeutralUnitsAreNobodysTarget) {
  battle2::Unit neutral = fighter(300, 2, 300, 0, {1});
  neutral.set_isneutral(true);
  extra_.push_back(neutral);
  field({});
  EXPECT_TRUE(skill(110)->getEligibleTargets(false).empty());
}

TEST_F(TargetSelection, TauntOverridesFoeSelectionButNotBuffSkills) {
  std::vector<Unit*> foes = field({{300}, {9000}});
  Unit* taunter = foes[1];
  taunter->fieldsForTest().buffTagCache[BuffTagIndex{1009, 0}] = 1;  // out of reach and in stealth
  Buff* taunt = CObjFactory::Instance()->CreateBuff(state_, 900, UnitBaseProp(taunter), *taunter->props(), 5000, {},
                                                     true, 0, 1);
  caster()->getBuffs()[taunt->getUid()] = taunt;
  ASSERT_EQ(caster()->getTauntTargetId(), taunter->getId());
  EXPECT_EQ(skill(110)->getEligibleTargets(false), std::vector<Unit*>{taunter});
  EXPECT_EQ(skill(110)->pickReleaseTarget(true), taunter);
  EXPECT_EQ(skill(112)->getEligibleTargets(false), std::vector<Unit*>{foes[0]});  // a buff skill ignores taunt
  // A pal skill of a taunted caster: no eligible targets for usability,
  // while the pick still runs over the pals (none here).
  EXPECT_TRUE(skill(111)->getEligibleTargets(false).empty());
  EXPECT_EQ(skill(111)->pickReleaseTarget(true), nullptr);
  // The taunter gone: the list is empty, the pick carries on normally.
  taunter->setHp(0, false);
  EXPECT_EQ(caster()->getTauntTargetId(), 0);
}

TEST_F(TargetSelection, ReleaseTargetTriesTheRulesInOrder) {
  std::vector<Unit*> foes = field({{300, 900}, {400, 700}, {500, 800}});
  // Skill 114: "master-marked" 77 finds no mark, "lower-hp-value" decides.
  Random mirror = state_->random();
  EXPECT_EQ(skill(114)->pickReleaseTarget(true), foes[1]);
  mirror.rand(0, 0);  // the one draw over the lone lowest
  EXPECT_EQ(mirror.rand(), state_->random().rand());
  // Without sort rules the nearest is taken.
  EXPECT_EQ(skill(110)->pickReleaseTarget(true), foes[0]);
  EXPECT_EQ(Skill::pickNearerTarget(state_, caster(), {foes[2], foes[0], foes[1]}), foes[0]);
}

}  // namespace
}  // namespace zelkbattle

namespace zelkbattle {
namespace {

TEST_F(TargetSelection, AiTargetLevelsNarrowTheCandidatesByTheFirstMatchingLevel) {
  std::vector<Unit*> foes = field({{300}, {400}, {500}});  // npc ids 100, 101, 102
  SkillAiTargetLevelMgr levels;
  auto info = std::make_unique<SkillAiTargetLevelInfo>();
  info->skillIds = {110};
  info->targetLevels = {{999}, {102, 101}};
  info->sortRules = {TargetSortParam{4, ""}};
  levels.add(std::move(info));
  std::vector<Unit*> candidates = foes;
  std::vector<TargetSortParam> rules;
  EXPECT_TRUE(Skill::checkAiSkillTarget(&levels, state_, caster(), skill(110)->cfg(), candidates, rules));
  EXPECT_EQ(candidates, (std::vector<Unit*>{foes[1], foes[2]}));  // level 1 matched nobody
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].by, 4);
  // No level matches, or no entry for the skill: nothing changes.
  auto none = std::make_unique<SkillAiTargetLevelInfo>();
  none->skillIds = {111};
  none->targetLevels = {{999}};
  levels.add(std::move(none));
  candidates = foes;
  rules.clear();
  EXPECT_FALSE(Skill::checkAiSkillTarget(&levels, state_, caster(), skill(111)->cfg(), candidates, rules));
  EXPECT_FALSE(Skill::checkAiSkillTarget(&levels, state_, caster(), skill(112)->cfg(), candidates, rules));
  EXPECT_EQ(candidates, foes);
  EXPECT_TRUE(rules.empty());
}

TEST_F(TargetSelection, PointSkillsAimAtTheFacedNearestWithinReach) {
  std::vector<Unit*> foes = field({{60}, {400}, {250}});
  // The caster at 100 faces up the line: 250 is faced and nearer than 400;
  // 60 is nearer but behind.
  EXPECT_EQ(skill(113)->getTargetPointPriorityTargetPos(), 250);
}

}  // namespace
}  // namespace zelkbattle
