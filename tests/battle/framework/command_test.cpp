// Commands: acknowledgement and time tests, the kind text, the monster
// entries, and value semantics.
#include "battle/framework/command.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace zelkbattle {
namespace {

// Builds commands through one helper and checks what creation stores, how the time tests answer,
// which kinds have a text and which monster entries can be written. The helper's fixed integers
// all differ, so a value landing in the wrong member shows in the getter checks. It returns a raw
// pointer that the calling test must release. The time test works on a plain local Command
// instead.
Command* makeCommand(int actualTime, CmdID id = Cmd_Skill, int monsterCount = 0) {
  return Command::create(/*unitId=*/3, /*seq=*/9, id, /*skillId=*/1001, TargetType_Id,
                         /*targetValue=*/5, /*localTime=*/250, actualTime, "hello", /*flagId=*/4,
                         /*instanceID=*/11, /*buyItemID=*/12, /*buyItemNum=*/13,
                         /*interactionType=*/14, monsterCount, /*subSkillId=*/15);
}

TEST(CommandTest, CreateSetsEveryNamedMemberAndNothingElse) {
  Command* c = makeCommand(500);
  EXPECT_EQ(c->getUnitId(), 3);
  EXPECT_EQ(c->getSeq(), 9);
  EXPECT_EQ(c->getCmdID(), Cmd_Skill);
  EXPECT_EQ(c->getSkillId(), 1001);
  EXPECT_EQ(c->getTargetType(), TargetType_Id);
  EXPECT_EQ(c->getTargetValue(), 5);
  EXPECT_EQ(c->localTime, 250);
  EXPECT_EQ(c->getActualTime(), 500);
  EXPECT_EQ(c->getContent(), "hello");
  EXPECT_EQ(c->getFlagId(), 4);
  EXPECT_EQ(c->getInstanceID(), 11);
  EXPECT_EQ(c->getBuyItemID(), 12);
  EXPECT_EQ(c->getBuyItemNum(), 13);
  EXPECT_EQ(c->getInteractionType(), 14);
  EXPECT_EQ(c->monsterCount, 0);
  EXPECT_EQ(c->getSubSkillId(), 15);
  // The last three values are not arguments of create and must come out at their defaults.
  EXPECT_EQ(c->getResult(), 0);
  EXPECT_FALSE(c->isAiCommand);
  EXPECT_EQ(c->getCollectID(), 0);
  c->release();
  Command::release(nullptr);  // null is ignored
}

TEST(CommandTest, AcknowledgementAndTimeTests) {
  struct Case {
    int actualTime;
    int t;
    bool acked, inPast, inFuture;
  };
  // A positive actual time is needed first: -50 lies before 1000, yet is not in the past. After
  // that the comparison is strict: 500 against 1000 is past, 1500 is future.
  const Case cases[] = {
      {0, 0, false, false, false},       // prediction: due on the next step
      {0, 1000, false, false, false},
      {-50, 1000, false, false, false},  // negative: never acknowledged, never due
      {500, 1000, true, true, false},
      {1000, 1000, true, false, false},  // due at t: neither past nor future
      {1500, 1000, true, false, true},
      {50, 0, true, false, true},
  };
  for (const Case& k : cases) {
    Command c;
    c.actualTime = k.actualTime;
    EXPECT_EQ(c.acked(), k.acked) << k.actualTime;
    EXPECT_EQ(c.inPast(k.t), k.inPast) << k.actualTime << " vs " << k.t;
    EXPECT_EQ(c.inFuture(k.t), k.inFuture) << k.actualTime << " vs " << k.t;
  }
}

TEST(CommandTest, ContentStringNamesTheKindNotTheContent) {
  // Talk and InterruptBattle are named kinds, yet they read the same as the cast number 99.
  const std::pair<CmdID, const char*> cases[] = {
      {Cmd_Invalid, "Unknown"}, {Cmd_Skill, "Skill"}, {Cmd_SyncTime, "SyncTime"},
      {Cmd_Talk, "Unknown"},    {Cmd_InterruptBattle, "Unknown"}, {static_cast<CmdID>(99), "Unknown"},
  };
  for (const auto& k : cases) {
    Command* c = makeCommand(0, k.first);
    EXPECT_EQ(c->contentString(), k.second) << k.first;
    c->release();
  }
}

TEST(CommandTest, SetMonsterOnlyWithinCountAndSixteen) {
  struct Case {
    int count;
    int index;
    bool changes;
  };
  // Two limits apply together: the index must be below the count and below sixteen. With count 17,
  // index 16 passes the first and fails the second; index 15 passes both.
  const Case cases[] = {
      {3, 0, true}, {3, 2, true}, {3, 3, false}, {3, -1, false},
      {16, 15, true}, {17, 16, false}, {17, 15, true}, {0, 0, false},
  };
  for (const Case& k : cases) {
    Command* c = makeCommand(0, Cmd_SummonMonster, k.count);
    c->setMonster(k.index, 777, 888);
    // Looks at every slot, so a write that lands beside the index is caught too.
    for (int i = 0; i < Command::kMaxMonsters; ++i) {
      const bool set = k.changes && i == k.index;
      EXPECT_EQ(c->monsters[i].monid, set ? 777 : 0) << "count " << k.count << " index " << k.index;
      EXPECT_EQ(c->monsters[i].pos, set ? 888 : 0);
    }
    c->release();
  }
}

TEST(CommandTest, CopiesShareNothing) {
  Command* c = makeCommand(100, Cmd_SummonMonster, 2);
  c->setMonster(1, 5, 6);
  Command copy = *c;
  c->content = "changed";
  c->setMonster(1, 7, 8);
  // Released before the reads below, so the copy has to hold its own text and entries.
  c->release();
  EXPECT_EQ(copy.getContent(), "hello");
  EXPECT_EQ(copy.monsters[1].monid, 5);
  EXPECT_EQ(copy.monsters[1].pos, 6);
  EXPECT_EQ(copy.getActualTime(), 100);
}

}  // namespace
}  // namespace zelkbattle
