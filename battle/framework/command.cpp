/*
 * Builds heap commands from a full argument list, names their kind for text output and fills their
 * monster slots. The monster count given at creation limits which slots can be filled later, so it
 * must be set before them.
 */
#include "battle/framework/command.h"

namespace zelkbattle {

Command* Command::create(int unitId, int seq, CmdID cmdID, int skillId, TargetType targetType,
                         int targetValue, int localTime, int actualTime, const std::string& content,
                         int flagId, int instanceID, int buyItemID, int buyItemNum,
                         int interactionType, int monsterCount, int subSkillId) {
  Command* c = new Command();
  c->unitId = unitId;
  c->seq = seq;
  c->cmdID = cmdID;
  c->skillId = skillId;
  c->targetType = targetType;
  c->targetValue = targetValue;
  c->localTime = localTime;
  c->actualTime = actualTime;
  c->content = content;
  c->flagId = flagId;
  c->instanceID = instanceID;
  c->buyItemID = buyItemID;
  c->buyItemNum = buyItemNum;
  c->interactionType = interactionType;
  c->monsterCount = monsterCount;
  c->subSkillId = subSkillId;
  return c;
}

std::string Command::contentString() const {
  switch (cmdID) {
    case Cmd_Skill: return "Skill";
    case Cmd_SyncTime: return "SyncTime";
    default: return "Unknown";
  }
}

void Command::setMonster(int i, int monid, int pos) {
  // Both limits are needed, since create stores monsterCount unclamped: with a count of 20,
  // indexes 16 to 19 are dropped silently.
  if (i < 0 || i >= monsterCount || i >= kMaxMonsters) return;
  monsters[i].monid = monid;
  monsters[i].pos = pos;
}

}  // namespace zelkbattle
