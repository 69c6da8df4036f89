// The battle core against extreme server values: one case per place where
// two server values (or a value and a time) meet in 32-bit arithmetic. Each
// case feeds the extreme value through the description or a command and
// checks the sound result; the test build runs it with UBSan and
// float-cast-overflow, so an overflow left anywhere on the path fails too.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "battle/config/battle_config.h"
#include "battle/framework/progress_result.h"
#include "battle/framework/signal.h"
#include "battle/support/file_loader.h"
#include "battle/support/saturating.h"
#include "battle/world/battle_core.h"
#include "battle/world/state.h"
#include "battle/world/state_sync.h"
#include "battle/world/unit.h"
#include "battle/world/wave_lion.h"
#include "battle/world/wave_rules.h"
#include "tests/battle/battle_fixture.h"
#include "tests/battle/log_capture.h"

namespace zelkbattle {
namespace {

using testing::CorePtr;
using testing::Digests;
using testing::makeBattle;
using testing::npc;
using testing::probeCommand;
using testing::smallBattle;
using testing::unitCommand;

// A plain battle of the description's units, no probe.
CorePtr plainBattle(const battle2::BattleDesc& d, bool history) {
  // Creation alone leaves the battle without units, so they are added to the newest state before
  // the core is returned.
  CorePtr core(BattleCore::create(d, history));
  core->createUnitsByDesc(core->lastState());
  return core;
}

// Advances in 50 ms calls and stops at the first time that is not below the target: from 0, a
// target of 500 takes ten calls. The loop relies on the clock moving, so the target must lie
// before the end of the battle.
void runTo(BattleCore* core, int time) {
  while (core->getCurrentTime() < time) core->progress(50);
}

// One player alone on team 1 (so it may escape), the escape allowed after
// `seconds`.
CorePtr escapeBattle(int seconds) {
  battle2::BattleDesc d = smallBattle("escape", 60000);
  d.set_canescape(true);
  // The limit is given in seconds and compared in milliseconds, so the cases pick values whose
  // product with 1000 leaves int32.
  d.set_escapeaftertime(seconds);
  d.mutable_units(0)->set_kind(battle2::UnitKind_Player);
  d.mutable_units(0)->set_isleader(true);
  return plainBattle(d, true);
}

class TextLoader final : public FileLoader {
 public:
  std::string text;
  std::string readFile(const std::string&) override { return text; }
};

// The body is a plain callable, so cases with quite different setups can share one table. An
// ASSERT inside it returns from the lambda alone, which is enough because nothing follows the call
// in the test.
struct Case {
  const char* name;
  std::function<void()> run;
};

const Case kCases[] = {
    {"EscapeAfterTimeTimesThousandPastInt32IsStillRefused",
     [] {
       CorePtr core = escapeBattle(3000000);  // 3e9 ms: past int32
       runTo(core.get(), 500);
       // Wrapped to 32 bits, 3,000,000,000 would be -1,294,967,296, a limit long past, and the
       // escape would be granted. Saturated to INT_MAX it is still ahead, hence -1 for refused.
       EXPECT_EQ(core->lastState()->getUnitById(1)->escape(500), -1);
       EXPECT_FALSE(core->lastState()->isEscapeBattle());
       // In range the rule is unchanged: allowed once the time is past.
       CorePtr inRange = escapeBattle(0);
       runTo(inRange.get(), 100);
       EXPECT_EQ(inRange->lastState()->getUnitById(1)->escape(100), 1);
     }},
    {"EscapeAfterTimeFarBelowZeroAllowsAtOnce",
     [] {
       CorePtr core = escapeBattle(-3000000);
       runTo(core.get(), 100);
       // The mirror case: -3,000,000,000 would wrap to +1,294,967,296 and refuse the escape, while
       // INT_MIN lies before every time and grants it.
       EXPECT_EQ(core->lastState()->getUnitById(1)->escape(100), 1);
     }},
    {"EscapeTimeLeftSaturates",
     [] {
       EXPECT_EQ(escapeBattle(3000000)->lastState()->getLeftEscapeTime(), INT_MAX);
       EXPECT_EQ(escapeBattle(-3000000)->lastState()->getLeftEscapeTime(), INT_MIN);
       CorePtr core = escapeBattle(30);
       runTo(core.get(), 500);
       // In range the result is exact: 30 × 1000 - 500 = 29500.
       EXPECT_EQ(core->lastState()->getLeftEscapeTime(), 29500);
     }},
    {"WaveSlotOfARefreshPositionAtInt32MinSaturates",
     [] {
       // mapX − INT_MIN leaves int32; the slot lands at the far edge.
       EXPECT_EQ(formationSlotPosition(2000, INT_MIN, 1, 0, 100, 0), INT_MAX);
       // With a last argument of 1 the place is mirrored as mapX minus the place, and this happens
       // after saturation, so the result is 2000 - INT_MAX and not INT_MIN.
       EXPECT_EQ(formationSlotPosition(2000, INT_MIN, 1, 0, 100, 1), 2000 - INT_MAX);
       // The base is 2000 - 100 = 1900. Slot 0 of 3 stands one space before the middle slot, 1900
       // - 150 = 1750; slot 2 stands one after it, 2050, which the next line mirrors to -50.
       EXPECT_EQ(formationSlotPosition(2000, 100, 3, 0, 150, 0), 1750);  // in range: unchanged
       EXPECT_EQ(formationSlotPosition(2000, 100, 3, 2, 150, 1), 2000 - 2050);
     }},
    {"WaveSlotOfAHugeFormationSpaceSaturates",
     [] {
       // The middle of five slots is slot 2, so slots 4 and 0 are two spaces of INT_MAX away on
       // either side and hit opposite limits. In the third check the mirroring subtracts a
       // positive place from INT_MIN, which passes the lower limit.
       EXPECT_EQ(formationSlotPosition(2000, 100, 5, 4, INT_MAX, 0), INT_MAX);
       EXPECT_EQ(formationSlotPosition(2000, 100, 5, 0, INT_MAX, 0), INT_MIN);
       EXPECT_EQ(formationSlotPosition(INT_MIN, 0, 5, 4, INT_MAX, 1), INT_MIN);
     }},
    {"WaveSlotThroughTheDescriptionSpawnsAtTheSaturatedPlace",
     [] {
       battle2::BattleDesc d = smallBattle("wave", 60000);
       battle2::NextRefreshNpc* wave = d.add_nextnpcs();
       wave->set_pos(INT_MIN);
       wave->add_formationids(7);
       battle2::Formation* f = d.add_formations();
       f->set_id(7);
       f->set_space(INT_MAX);
       // Two entries with the same npc id make two slots filled from one template, the refresh
       // unit added below.
       f->add_locs("3001");
       f->add_locs("3001");
       *d.add_refreshunits() = npc(2, 3001, 0, 500);
       CorePtr core = plainBattle(d, true);
       State* s = core->lastState();
       ASSERT_EQ(core->refreshNextNpcsByIndex(s, 0, 0, 2), 1);
       std::vector<int> places;
       std::vector<Unit*> units;
       s->getUnits(units);
       // The filter drops the units that were there before the wave. The comparison below is
       // ordered, so it also expects slot 0 to come before slot 1 in getUnits.
       for (Unit* u : units) {
         if (u->npcId() == 3001) places.push_back(u->pos());
       }
       // Slot 0 comes back into range through single-precision rounding
       // (2147485696 − 2147483648), slot 1 saturates.
       EXPECT_EQ(places, (std::vector<int>{2048, INT_MAX}));
     }},
    {"CanInteractWithTwoCollisionRangesOfInt32Max",
     [] {
       battle2::BattleDesc d = smallBattle("interact", 60000);
       d.mutable_units(0)->set_rangecollision(INT_MAX);
       d.mutable_units(1)->set_rangecollision(INT_MAX);
       d.mutable_units(0)->set_location(INT_MIN);
       d.mutable_units(1)->set_location(INT_MAX);
       CorePtr core = plainBattle(d, true);
       Unit* a = core->lastState()->getUnitById(1);
       Unit* b = core->lastState()->getUnitById(2);
       // 2^32 − 1 apart, reach 2^32 − 2: just out of reach.
       EXPECT_FALSE(a->canInteractWith(2));
       // One step closer makes the distance 2^32 - 2, equal to the reach, so the limit itself
       // counts as within reach. The check from the other unit shows that the rule is symmetric.
       b->setPos(INT_MAX - 1);
       EXPECT_TRUE(a->canInteractWith(2));
       EXPECT_TRUE(b->canInteractWith(1));
     }},
    {"CanInteractWithPositionsAtTheLimitsAndNoReach",
     [] {
       battle2::BattleDesc d = smallBattle("interact0", 60000);
       d.mutable_units(0)->set_location(INT_MIN);
       d.mutable_units(1)->set_location(INT_MAX);
       CorePtr core = plainBattle(d, true);
       // In 32 bits INT_MAX - INT_MIN wraps to -1, which would pass as within a reach of zero. At
       // the same place the distance is a true 0 and the interaction is allowed.
       EXPECT_FALSE(core->lastState()->getUnitById(1)->canInteractWith(2));
       core->lastState()->getUnitById(2)->setPos(INT_MIN);
       EXPECT_TRUE(core->lastState()->getUnitById(1)->canInteractWith(2));
     }},
    {"BasicAttackTargetAtTheOtherEndOfInt32IsOutOfSight",
     [] {
       battle2::BattleDesc d = smallBattle("basic", 60000);
       d.mutable_units(0)->set_location(INT_MIN);
       d.mutable_units(0)->set_rangevision(INT_MAX);
       d.mutable_units(1)->set_location(INT_MAX);
       CorePtr core = plainBattle(d, true);
       // The target is set by hand so that the next step has to judge it. The distance of 2^32 - 1
       // exceeds even a vision of INT_MAX, and the step resets the target to 0.
       core->lastState()->getUnitById(1)->setNextBasicTargetId(2);
       core->progress(50);
       EXPECT_EQ(core->lastState()->getUnitById(1)->getNextBasicTargetId(), 0);
     }},
    {"PointQueryWithACollisionRangeAtTheLimits",
     [] {
       battle2::BattleDesc d = smallBattle("point", 60000);
       d.mutable_units(0)->set_location(INT_MAX);
       d.mutable_units(0)->set_rangecollision(INT_MAX);
       CorePtr core = plainBattle(d, true);
       std::vector<Unit*> hit;
       // The covered span starts at INT_MAX - INT_MAX = 0, so point 0 is its inclusive lower edge.
       // The second point, -2, lies outside, and is also what the upper edge INT_MAX + INT_MAX
       // would wrap to.
       core->lastState()->getUnitsIntersectWithPoint(hit, 0);
       ASSERT_EQ(hit.size(), 1u);
       EXPECT_EQ(hit[0]->getId(), 1);
       hit.clear();
       core->lastState()->getUnitsIntersectWithPoint(hit, -2);
       EXPECT_TRUE(hit.empty());
     }},
    {"BossHitPointSumOfTwoBossesPastInt32StillSeesAChange",
     [] {
       battle2::BattleDesc d = smallBattle("bosses", 60000);
       d.set_bttype(battle2::EBattleType(904));
       for (int i : {1, 2}) {
         d.mutable_units(i)->set_npckind(battle2::NpcKind_Boss);
         d.mutable_units(i)->mutable_prop()->set_bahp(2000000000);  // hpmax derives from it
       }
       CorePtr core = plainBattle(d, false);
       int sent = 0;
       core->getSyncStateSignal()->add([&](const EmitParam&) { ++sent; });
       runTo(core.get(), 1500);
       // One emission by 1500 ms is the baseline; without it the count of 2 at the end would not
       // prove that the change caused a send.
       ASSERT_EQ(sent, 1);
       // The sum goes from 4,000,000,000 to 3,999,999,999. Clamped to INT_MAX, both sums would be
       // equal and the change would go unnoticed, so this sum has to be wider than int32 and not
       // saturated.
       core->lastState()->getUnitById(2)->setHp(1999999999, false);
       runTo(core.get(), 2500);
       EXPECT_EQ(sent, 2);
     }},
    {"AcknowledgementAtInt32MaxIsCappedAtTheBattleLength",
     [] {
       // Declared before the core, so it is destroyed after it; the battle is given a pointer to
       // it.
       Digests sink;
       CorePtr core(makeBattle(smallBattle("ack-max", 3000), true, &sink));
       core->enqueue(probeCommand(INT_MAX, 3));
       int accumulator = 0;
       // Plays like a caller with 16 ms frames that adds the returned accumulator to the next
       // call. The bound of 400 calls turns a battle that never ends into a failed check instead
       // of a hang.
       for (int call = 0; call < 400 && !core->isFinished(); ++call) {
         ProgressResult* r = core->progress(accumulator + 16);
         accumulator = r->getAccumulator();
         // The caller adds what comes back: it stays within the battle.
         ASSERT_LE(accumulator, 3000);
       }
       EXPECT_TRUE(core->isFinished());
       EXPECT_LE(core->getCurrentTime(), 3000 + BattleCore::GAME_OVER_DELAY);
     }},
    {"HugeElapsedPlusARewindSaturates",
     [] {
       Digests sink;
       CorePtr core(makeBattle(smallBattle("elapsed", 60000), true, &sink));
       runTo(core.get(), 1000);
       core->enqueue(probeCommand(500, 3));
       // The command dated 500 arrives at 1000 and forces a rewind. The clock then runs 21 steps
       // from 500 to 1550, and what remains of the huge elapsed time is cut to MAX_ACCUMULATOR.
       ProgressResult* r = core->progress(INT_MAX);
       EXPECT_TRUE(r->getIsRewind());
       EXPECT_EQ(core->getCurrentTime(), 500 + 21 * 50);
       EXPECT_EQ(r->getAccumulator(), BattleCore::MAX_ACCUMULATOR);
       r = core->progress(r->getAccumulator() + INT_MAX / 2);  // the caller's sum still fits
       EXPECT_EQ(r->getAccumulator(), BattleCore::MAX_ACCUMULATOR);
     }},
    {"RewindBeyondTheNewestStateDoesNothing",
     [] {
       // Captures the log from before the rewinds, so the count at the end finds one message for
       // each of the two refused calls.
       LogCapture log("rewind-beyond");
       Digests sink;
       CorePtr core(makeBattle(smallBattle("rewind-beyond", 60000), true, &sink));
       runTo(core.get(), 500);
       const size_t states = core->getStates().size();
       EXPECT_EQ(core->rewindTo(INT_MAX), 0);
       // 550 is just one step after the newest state, so the refusal starts right beyond it. The
       // refused calls leave the clock and the history alone, and the next step goes on to 550 as
       // usual.
       EXPECT_EQ(core->rewindTo(550), 0);
       EXPECT_EQ(core->getCurrentTime(), 500);
       EXPECT_EQ(core->getStates().size(), states);
       core->progress(50);
       EXPECT_EQ(core->lastState()->currentTime(), 550);
       EXPECT_EQ(log.count("is after the newest state"), 2);
     }},
    {"GameLengthOfInt32MaxPlusAddedTimeSaturates",
     [] {
       CorePtr core = plainBattle(smallBattle("length", INT_MAX), true);
       core->addGameLength(100000);
       // Wrapped, the sum would be -2,147,383,649, a length already exceeded, and the battle could
       // end at its first step.
       EXPECT_EQ(core->getGameLength(), INT_MAX);
       core->progress(50);
       EXPECT_FALSE(core->isFinished());
     }},
    {"ManaRegenerationRateOfInt32MaxFillsTheBar",
     [] {
       CorePtr core = plainBattle(smallBattle("regen", 60000), true);
       Unit* u = core->lastState()->getUnitById(1);
       u->props()->set_mpmax(1000);
       u->props()->set_mpre(INT_MAX);
       // INT_MAX times the 50 passed here is far beyond int32; the gain has to stop at mpmax and
       // must not turn negative.
       u->restoreMana(50);
       EXPECT_EQ(u->mana(), 1000);
     }},
    {"ResourceChangesOfInt32MaxStopAtTheirMaximum",
     [] {
       CorePtr core = plainBattle(smallBattle("resources", 60000), true);
       Unit* u = core->lastState()->getUnitById(1);
       u->changeHp(INT_MAX, true);
       EXPECT_EQ(u->props()->curHp(), 1000);
       u->props()->set_hpmax(2000000000);
       u->changeHPPercent10K(INT_MAX);  // 2e9 × INT_MAX / 10000 leaves int32
       EXPECT_EQ(u->props()->curHp(), 2000000000);
       // This also empties the bar, so the next change starts from 0 and its result is the gain
       // alone.
       u->changeHPPercent10K(INT_MIN);
       EXPECT_EQ(u->props()->curHp(), 0);
       // In range: half, through the float product 9,999,999,827,968 divided
       // in double.
       u->changeHPPercent10K(5000);
       // 2e9 × 5000 is 1e13, which single precision rounds to 9,999,999,827,968. Divided by 10000
       // that is 999,999,982.7968, cut to 999999982 and not an even 1,000,000,000.
       EXPECT_EQ(u->props()->curHp(), 999999982);
       u->props()->set_mpmax(100);
       u->props()->setCurMp(100);
       // The factor makes the gain overflow as well: both operands are INT_MAX, yet the mana stays
       // at its maximum of 100.
       u->props()->set_mpfactor(INT_MAX);
       u->changeMana(INT_MAX);
       EXPECT_EQ(u->mana(), 100);
       u->changeMana(INT_MIN);
       EXPECT_EQ(u->mana(), 0);
     }},
    {"LionFollowUpChanceOfInt32MaxPerPlayer",
     [] {
       // A config value times the players beyond the first, plus a weight.
       static TextLoader loader;
       loader.text = R"({"checksum":"hostile","lion_monster":[{"_id":1002,"conditionNum":0,"type":1,
                        "chanceDeltaPerPlayer":2147483647,"strFollowMonsterLib":"1003|2147483647"}]})";
       // The loader has to be set, with its text filled in, before load reads through it. It is
       // static because the process-wide configuration is given its address.
       BattleConfig::getInstance()->setFileLoader(&loader);
       BattleConfig::getInstance()->load("");
       battle2::BattleDesc d = smallBattle("lion", 60000);
       d.set_bttype(static_cast<battle2::EBattleType>(301));
       // Two players with different uids make one player beyond the first. The chance is then
       // INT_MAX + INT_MAX, which would wrap to -2 and summon nothing.
       for (int i : {0, 1}) {
         d.mutable_units(i)->set_kind(battle2::UnitKind_Player);
         d.mutable_units(i)->set_teamid(1);
         d.mutable_units(i)->mutable_userbaseinfo()->set_uid(7 + i);
       }
       *d.add_units() = npc(2, 1003, 0, 100);
       CorePtr core(BattleCore::create(d, true));
       LionBook book;
       book.addSupperMonster(*core->lastState(), 1002);
       std::vector<Unit*> summoned;
       core->lastState()->getNpcByNpcId(1003, summoned);
       EXPECT_EQ(summoned.size(), 1u);  // the chance saturates: always
       // The battle goes before the configuration it was created under, and dropping the instance
       // keeps the extreme values out of later tests.
       core.reset();
       BattleConfig::destory();
     }},
    {"KofInterruptIsReportedAsNotApplied",
     [] {
       battle2::BattleDesc d = smallBattle("kof-interrupt", 60000);
       d.set_bttype(battle2::BtType_Kof);
       CorePtr core = plainBattle(d, true);
       std::vector<int> results;
       // The callback stores each command's result, so the final comparison also proves that
       // exactly one command was processed.
       core->getProcessedSignal()->add(
           [&](const EmitParam& e) { results.push_back(static_cast<const EvtProcessedCmdParam&>(e).result); });
       runTo(core.get(), 500);
       core->enqueue(unitCommand(0, Cmd_InterruptBattle, 0, 1));
       core->progress(50);
       EXPECT_EQ(results, std::vector<int>{-1});
       EXPECT_NE(core->getFinishReason(), BattleCore::Finish_Interrupted);
     }},
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HostileValues : public ::testing::TestWithParam<Case> {};

TEST_P(HostileValues, SoundResult) { GetParam().run(); }

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Sites, HostileValues, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Saturating, InRangeIsPlainArithmeticOutOfRangeKeepsTheSign) {
  EXPECT_EQ(sat::add(2, 3), 5);
  EXPECT_EQ(sat::add(INT_MAX, 1), INT_MAX);
  EXPECT_EQ(sat::sub(INT_MIN, 1), INT_MIN);
  EXPECT_EQ(sat::mul(-3000000, 1000), INT_MIN);
  EXPECT_EQ(sat::mul(30, 1000), 30000);
  // Distance and magnitude sums are returned in 64 bits and are exact: 2147483647 + 2147483648 =
  // 4294967295. They serve comparisons, where a clamped value could make unequal distances look
  // equal.
  EXPECT_EQ(sat::distance(INT_MIN, INT_MAX), 4294967295LL);
  EXPECT_EQ(sat::sumMagnitude(INT_MIN, INT_MIN), 4294967296LL);
  // Truncation goes toward zero, so -2.9 gives -2 and not -3. Casting an out-of-range or NaN
  // double to int is undefined in C++, so those inputs get fixed results: the limit of the same
  // sign, or 0 for the NaN from 0.0 / 0.0.
  EXPECT_EQ(sat::truncate(-2.9), -2);
  EXPECT_EQ(sat::truncate(1e30), INT_MAX);
  EXPECT_EQ(sat::truncate(-1e30), INT_MIN);
  EXPECT_EQ(sat::truncate(0.0 / 0.0), 0);
}

}  // namespace
}  // namespace zelkbattle
