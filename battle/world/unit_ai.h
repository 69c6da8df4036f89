// Public: `UnitAI`, the driver's AI object, and the small queries its
// decisions are built from.
//
// The AI decides what units no player steers do by making the same
// commands a player would send. NPCs (every 300 ms) and partners (every
// step) are decided inside their unit's update and draw only from the
// State's generator, so a re-simulated step decides alike. Auto-battling
// players are decided by the server-side play before each step; those
// decisions draw from the AI's own generator, which is seeded from the wall
// clock and lives outside every State (it does not roll back): they reach
// the battle only as enqueued commands. `setSeed` fixes it for runs that
// must repeat.
//
// Every decision function takes the generator it draws from; none keeps
// decision state of its own: the per-unit memory (`ai...` fields) is in the
// unit and rolls back with it.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "battle/support/random.h"

namespace zelkbattle {

class BattleCore;
class Command;
class Skill;
class State;
class Unit;
struct BotAIConfig;
struct BotAISkill;

using AiCommandList = std::list<Command*>;

class UnitAI {
 public:
  static UnitAI* create(BattleCore* core) { return new UnitAI(core); }
  // Seeds the own generator with the time of day in ms, truncated to 32 bits.
  explicit UnitAI(BattleCore* core);
  static void release(UnitAI* ai) { delete ai; }

  // ---- entry points ----
  void npcAI(int now, State* state, Random& random, Unit* unit, AiCommandList& list);
  void partnerAI(int now, State* state, Random& random, Unit* unit, AiCommandList& list);
  void roleAI(int now, State* state, Random& random, Unit* unit, AiCommandList& list);

  // ---- decision layers: non-zero when the layer took charge of the unit ----
  int aiMelee(int now, Random& random, Unit* unit, AiCommandList& list);
  int aiRetreat(int now, State* state, Random& random, Unit* unit, AiCommandList& list, BotAIConfig* cfg);
  int aiMove(int now, State* state, Random& random, Unit* unit, AiCommandList& list, BotAIConfig* cfg);
  int aiSkill(int now, State* state, Random& random, Unit* unit, AiCommandList& list, BotAIConfig* cfg);
  int aiBasicSkill(int now, State* state, Random& random, Unit* unit, AiCommandList& list, BotAIConfig* cfg);

  // A skill command for `skill` with its target chosen by `sort`; null when
  // the skill cannot be applied now.
  Command* tryCastSkill(int now, State* state, Random& random, Unit* unit, int sort, Skill* skill);
  void tryToRoll(int now, Random& random, Unit* unit);
  Command* makeRetreatCommand(int now, State* state, Random& random, Unit* unit, int low, int high, int facing);
  int randNextSkillTime(int now, Random& random);

  BattleCore* core() const { return core_; }
  // The role AI's generator (outside every State).
  Random& random() { return random_; }
  void setSeed(uint32_t seed) { random_.setSeed(seed); }

 private:
  BattleCore* core_;
  Random random_;
};

// ---- queries of the decisions ----
bool isUnitMoveState(Unit* unit);
bool isUnitStopState(Unit* unit);
// False while a skill other than a basic attack is in progress.
bool isCanReleaseSkill(Unit* unit);
bool reachMapEdge(State* state, int pos);
// Appends the living, real, non-neutral units of `teamId` in id order.
void getAliveUnitsByTeamId(State* state, int teamId, std::vector<Unit*>& out);
int getFoeNumInRangeVision(Unit* unit);
int getAttackFacing(State* state, const std::vector<Unit*>& foes, Unit* unit);
int getRetreatFacing(State* state, const std::vector<Unit*>& foes, Unit* unit);
int computeRetreatFacingNear(State* state, Unit* unit, int low, int high);
int computeRetreatFacingBoss(State* state, Unit* unit, Unit* boss, int low, int high);
Unit* findBlockUnitBetweenTarget(Unit* unit, Unit* target);

// ---- the bot-skill table ----
bool hasSkills(const std::vector<int32_t>& ids, Unit* unit);
std::vector<Skill*> botSkilltoSkills(Unit* unit, const BotAISkill* botSkill);
bool canCastSkill(Unit* unit, const BotAISkill* botSkill);
// Refills `out` with the entries whose skills the unit all has.
void filterSkills(const BotAIConfig* cfg, Unit* unit, std::vector<BotAISkill*>& out);
// One weighted draw; null for an empty list or when no weight is reached.
BotAISkill* randomBotSkill(const std::vector<BotAISkill*>& list, Random& random);

}  // namespace zelkbattle
