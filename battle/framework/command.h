// Public: one input to a running battle (a player's action, an AI decision
// or a battle-wide order from the server).
//
// A plain value: copies share nothing. `actualTime` 0 means "not yet
// acknowledged" (a prediction applied on the next step); an acknowledged
// copy carries the step time at which the server placed it.
#pragma once

#include <cstdint>
#include <string>

#include "battle/support/step_allocator.h"

namespace zelkbattle {

// Numbered as battle2::CmdID, so values convert by number.
enum CmdID : int32_t {
  Cmd_Invalid = 0,
  Cmd_Skill = 1,
  Cmd_SyncTime = 2,
  Cmd_Talk = 3,
  Cmd_ChangeAttack = 4,
  Cmd_Escape = 5,
  Cmd_SetFlag = 6,
  Cmd_MoveStart = 7,
  Cmd_MoveStop = 8,
  Cmd_SetSkillTarget = 9,
  Cmd_KeepAttack = 10,
  Cmd_ForceLockTarget = 11,
  Cmd_Revive = 12,
  Cmd_BuyItem = 13,
  Cmd_SummonMonster = 14,
  Cmd_UseItem = 15,
  Cmd_CollectItem = 16,
  Cmd_RealtimeInteraction = 17,
  Cmd_CancelSkill = 18,
  Cmd_InterruptBattle = 19,
  Cmd_finishChantCharge = 20,
};

// Numbered as battle2::TargetType.
enum TargetType : int32_t {
  TargetType_None = 0,
  TargetType_Id = 1,
  TargetType_Pos = 2,
};

struct MonStru {
  int32_t monid = 0;
  int32_t pos = 0;
};

class Command {
 public:
  static constexpr int kMaxMonsters = 16;

  Command() = default;
  // Every command is copied at least once on its way to its unit (the
  // pending list's copy, the record's copy) and most are freed within a few
  // steps: heap commands live in recycled blocks.
  static void* operator new(std::size_t bytes) { return BlockRecycler::take(bytes); }
  static void operator delete(void* block, std::size_t bytes) noexcept { BlockRecycler::give(block, bytes); }

  // The only way to set actualTime. Returns a heap command owned by the
  // caller; result, isAiCommand, collectID and the monsters stay 0.
  static Command* create(int unitId, int seq, CmdID cmdID, int skillId, TargetType targetType,
                         int targetValue, int localTime, int actualTime, const std::string& content,
                         int flagId, int instanceID, int buyItemID, int buyItemNum,
                         int interactionType, int monsterCount, int subSkillId);
  // Destroys a heap command. Calling a member through a null pointer is
  // undefined in C++, so the null-tolerant form is the static one.
  void release() { delete this; }
  static void release(Command* c) {
    if (c != nullptr) c->release();
  }

  // A negative time is not an acknowledgement either.
  bool acked() const { return actualTime > 0; }
  bool inPast(int t) const { return acked() && actualTime < t; }
  bool inFuture(int t) const { return acked() && actualTime > t; }
  // Names the kind, not the content: "Skill", "SyncTime" or "Unknown".
  std::string contentString() const;

  int getActualTime() const { return actualTime; }
  int getCmdID() const { return cmdID; }
  int getUnitId() const { return unitId; }
  int getSkillId() const { return skillId; }
  int getSubSkillId() const { return subSkillId; }
  int getTargetType() const { return targetType; }
  int getTargetValue() const { return targetValue; }
  int getSeq() const { return seq; }
  const std::string& getContent() const { return content; }
  int getFlagId() const { return flagId; }
  int getResult() const { return result; }
  int getInstanceID() const { return instanceID; }
  int getBuyItemID() const { return buyItemID; }
  int getBuyItemNum() const { return buyItemNum; }
  int getCollectID() const { return collectID; }
  int getInteractionType() const { return interactionType; }

  void setResult(int code) { result = code; }
  void setInteractionType(int type) { interactionType = type; }
  // Only entries below monsterCount (and below 16) can be set.
  void setMonster(int i, int monid, int pos);

  int32_t actualTime = 0;
  CmdID cmdID = Cmd_Invalid;
  int32_t unitId = 0;
  int32_t skillId = 0;
  int32_t subSkillId = 0;
  TargetType targetType = TargetType_None;
  int32_t targetValue = 0;
  int32_t seq = 0;
  std::string content;
  int32_t flagId = 0;
  int32_t localTime = 0;
  int32_t result = 0;
  // Set by the unit command builders; a player's skill command (false) is
  // refused while its unit is in auto battle.
  bool isAiCommand = false;
  int32_t monsterCount = 0;
  MonStru monsters[kMaxMonsters];
  int32_t instanceID = 0;
  int32_t buyItemID = 0;
  int32_t buyItemNum = 0;
  int32_t collectID = 0;
  int32_t interactionType = 0;
};

}  // namespace zelkbattle
