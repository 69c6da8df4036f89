// Public: `State`, the battle world at one step time.
//
// Everything a `State` holds rolls back: the driver keeps one State per
// 50 ms step (history mode) and a rewind simply drops the newer ones. So
// every member is either copied or deep-cloned by `cloneNext`, or starts
// fresh in each State (the step's commands, its events, the lion-mode added
// time, the revive-counts-changed flag). The driver-level records that must
// follow a rewind live here too (`DriverRecord`). Not part of a State, and
// never rolled back: the battle logger, the configuration store, the
// driver's signals and the objects handed to the scripts.
//
// Determinism: every loop over the world visits entities in ascending id and
// every chance draws from `random()`; a re-simulated step repeats exactly.
// Single-threaded (the simulation thread); the query scratch buffers make
// the queries non-reentrant.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "battle/framework/battle_statistics.h"
#include "battle/framework/battle_target.h"
#include "battle/framework/command.h"
#include "battle/framework/driver_record.h"
#include "battle/framework/emit_param.h"
#include "battle/framework/emitter.h"
#include "battle/framework/fields.h"
#include "battle/support/logger.h"
#include "battle/support/random.h"
#include "battle/support/step_allocator.h"
#include "battle/world/round.h"
#include "battle/world/wave.h"
#include "battle/world/wave_lion.h"

namespace zelkbattle {

class BattleCore;
class FieldRecorder;
class Buff;
class Entity;
class TriggerGroup;
class Unit;
class UnitAI;
class SkillConfig;
struct EntityKey;

enum ETriggerType : int32_t { TriggerType_Buff = 0, TriggerType_Unit = 1 };

struct FieldPos {
  int32_t pos = 0;
};

using TriggerUidCounters = std::array<int32_t, 2>;
using AddBuffToOthersRecord = std::array<int32_t, 4>;
using StepPositionMap = StepFlatMap<int, FieldPos>;
using StepTargetProgressMap = StepMap<int, BattleTargetProgress>;
using StepTeamCountMap = StepMap<int, int>;
// The world's entities by id, ascending: one sorted block, so a State's copy
// files its clones with one allocation and every walk reads consecutive
// memory. Ids only grow, so an entity added during a walk lands at the end;
// an insertion may still move the block, hence walks that may add entities
// resume by id, not by iterator (see BattleCore's step).
using StepEntityTable = StepFlatMap<int, Entity*>;

// What the team and end-condition queries read of one team's units, kept up
// to date as units are added, leave, and cross between alive (hp > 0) and
// dead, so that a step's end check does not walk every entity. A unit's
// team and description are fixed while it is in a State.
struct TeamTally {
  int32_t units = 0;
  int32_t alive = 0;
  // Alive and not fake: the end conditions' count, with and without buildings.
  int32_t aliveCounted = 0;
  int32_t aliveCountedNoBuildings = 0;
  int32_t alivePlayers = 0;
  int32_t deadCrucial = 0;
  bool operator==(const TeamTally& o) const {
    return units == o.units && alive == o.alive && aliveCounted == o.aliveCounted &&
           aliveCountedNoBuildings == o.aliveCountedNoBuildings && alivePlayers == o.alivePlayers &&
           deadCrucial == o.deadCrucial;
  }
};
using StepTeamTallyMap = StepMap<int, TeamTally>;

// The State's own values that the next step's State copies as they are (see
// battle/framework/fields.h): copied by the struct's copy assignment, digested and
// dumped from this list. Not in the table: the time, the generator (copied
// after the entity clones), the entity and trigger-group tables (each entry
// cloned), the values each State starts fresh (its commands, events,
// emitter, the revive-counts-changed flag, the lion-mode added time), the
// log entries (cloned one by one), and the books of the rules and the
// driver's records (copied by their own assignment).
#define ZELK_STATE_FIELDS(X)                              \
  X(int32_t, entity_id_counter_, 0)                       \
  X(int32_t, uid_counter_, 0)                             \
  X(TriggerUidCounters, trigger_uid_counters_, )          \
  X(StepPositionMap, positions_, )                        \
  X(int32_t, game_start_delay_, 0)                        \
  X(int32_t, game_over_delay_, 0)                         \
  X(int32_t, mvp_unit_id_, 0)                             \
  X(bool, ensure_game_over_, false)                       \
  X(bool, escaped_, false)                                \
  X(int32_t, escape_team_, 0)                             \
  X(StepTargetProgressMap, target_progress_, )            \
  X(StepTeamCountMap, left_revive_times_, )               \
  X(StepTeamCountMap, dead_times_, )                      \
  X(int32_t, log_mask_, 0)                                \
  X(StepTeamCountMap, scores_, )                          \
  X(StepTeamTallyMap, team_tallies_, )                    \
  X(AddBuffToOthersRecord, lastAddBuffToOthers, ) /* the last "unit-addbufftoothers" record a buff's skill action saw */

struct StateFields {
  ZELK_FIELDS(ZELK_STATE_FIELDS)
};

class State : private StateFields {
 public:
  State(int time, BattleCore* owner);
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  // One State is made and one released at every step of history mode.
  static void* operator new(std::size_t bytes) { return BlockRecycler::take(bytes); }
  static void operator delete(void* block, std::size_t bytes) noexcept { BlockRecycler::give(block, bytes); }

  // The State of the next step, `time` ms; this one is left unchanged.
  // With `recycled`, the entities a released State left there
  // (retireEntities) are written over for the copies of the entities of the
  // same ids and classes; the rest of them are released.
  State* cloneNext(int time, std::vector<Entity*>* recycled = nullptr);
  // Takes this State's entities out of it, each retired (Entity::retire),
  // into `out` in ascending id, for the next copy to write over; called
  // just before the State is released. An entity whose class is not
  // written over stays, and goes with the State.
  void retireEntities(std::vector<Entity*>& out);
  static void release(State* s) { delete s; }
  // Called with every State about to be destroyed, when set (the script
  // bindings forget the Lua values that name it). Not part of the world.
  static void (*releaseHook)(State* s);
  // Takes over the query scratch buffers of `other` where they have grown
  // larger, so that the State stepped next does not grow its own again
  // (the clone of a step, the State a rewind returns to).
  void takeScratchFrom(State& other);
  void release() { delete this; }

  Random& random() { return random_; }
  const Random& random() const { return random_; }
  BattleCore* owner() const { return owner_; }
  void setOwner(BattleCore* owner) { owner_ = owner; }

  // ---- entities and trigger groups ----
  void addEntity(Entity* e);
  Entity* getEntityById(int id) const;
  Unit* getUnitById(int id) const;
  Entity* getEntityByIdx(int n) const;
  int getEntityCount() const { return static_cast<int>(entities_.size()); }
  StepEntityTable& getEntities() { return entities_; }
  const StepEntityTable& getEntities() const { return entities_; }
  Entity* getEntityByKey(const EntityKey&) const { return nullptr; }
  // Releases and forgets every entity flagged for removal and every trigger
  // group flagged removed (the driver's end-of-step clean-up).
  void removeDeadObjects();

  void addTriggerGroup(TriggerGroup* g);
  TriggerGroup* getTriggerGroup(int uid) const;
  std::vector<TriggerGroup*>& getTriggerGroups();
  int generateTriggerUid(ETriggerType type);
  int generateUid() { return uid_counter_++; }
  void setPos(int entityId, int pos) { positions_[entityId].pos = pos; }
  const StepPositionMap& positions() const { return positions_; }

  // ---- completeness guard ----
  // A digest of every rolled-back value: the State's own and every field of
  // every entity and what it owns, from the same field tables the copy
  // uses. Two States that will play on alike have equal digests. Not in
  // it: what each State starts afresh (its commands and events, the
  // revive-counts-changed flag, the lion-mode added time), which no copy
  // carries and which by definition differ between a history of States and
  // one State advanced in place.
  uint64_t fullDigest() const;
  // The digest as the tools print it: 16 lowercase hex digits.
  std::string fullDigestHex() const;
  // The same values, field by field, into `r`.
  void recordFields(FieldRecorder& r) const;

  // ---- time and verification ----
  int genStateVerify() const { return time_; }
  int currentTime() const { return time_; }
  void setCurrentTime(int t) { time_ = t; }

  // ---- commands of the step that starts from this State ----
  StepList<Command>& commands() { return commands_; }
  const StepList<Command>& commands() const { return commands_; }

  // ---- events ----
  void emit(const EmitParam& p);
  void addEphemeralEvent(EmitParam* p);
  StepVector<EmitParam*>& ephemeralEvents() { return ephemeral_events_; }
  Emitter* getEventEmitter() const;
  Emitter& stateEmitter() { return emitter_; }

  // ---- opening and closing delays ----
  int getGameStartDelay() const { return game_start_delay_; }
  void updateGameStartDelay(int dt);
  bool isGameStarted() const;
  // The game has started and, in KOF battles, the current round too.
  bool isFightStarted() const;
  int getGameOverDelay() const { return game_over_delay_; }
  void updateGameOverDelay(int dt) { game_over_delay_ += dt; }
  bool isGameOver() const { return game_over_delay_ > 0; }
  void setEnsureGameOver(bool on) { ensure_game_over_ = on; }
  bool getEnsureGameOver() const { return ensure_game_over_; }
  void setMvpUnitId(int id) { mvp_unit_id_ = id; }
  int getMvpUnitId() const { return mvp_unit_id_; }

  // ---- escape ----
  int getLeftEscapeTime() const;
  bool isAfterEscapeTime() const { return getLeftEscapeTime() < 0; }
  void escapeBattle(int teamId) {
    escape_team_ = teamId;
    escaped_ = true;
  }
  int escapeTeamId() const { return escape_team_; }
  bool isEscapeBattle() const { return escaped_; }

  // ---- the State's own log ----
  void setLogLevel(int mask) { log_mask_ = mask; }
  bool isLogLevelSet(BtLogLevel level) const { return (log_mask_ & level) > 0; }
  void pushWriteCommand(BtLogLevel level, const std::string& text);
  void writeLogs(const std::string& dir) const;
  const std::list<LogCommand*>& logEntries() const { return log_entries_; }
  void debug(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void info(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void warn(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void error(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void trace(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  // ---- end conditions and team counters ----
  bool checkBattleEndCond(const BattleEndCondition& c, int teamId, int otherTeamId);
  bool checkBattleEndCondsJudgeWin(const std::vector<BattleEndCondition>& conds, int teamId);
  bool checkBattleEndCondsJudgeLose(const std::vector<BattleEndCondition>& conds, int teamId);
  BattleTargetProgress* getTargetProgress(int teamId);
  int getWonTeamId();
  std::map<int, int> getAliveTeams();
  bool isLeftOneTeamAlive() { return getAliveTeams().size() < 2; }
  bool judgeCrucialIsDead(int teamId);
  bool allPlayerDead();
  int getDeadTimes(int teamId) const;
  bool addDeadTimes(int teamId);
  int getKillTimes(int teamId);
  int getLeftReviveTimes(int teamId) const;
  bool useLeftReviveTimes(int teamId);
  int getScoreByTeamId(int teamId) const;
  void addScoreByTeamId(int teamId, int points) { scores_[teamId] += points; }
  int getDeadMinTimesTeam() const;
  int getScoreMaxTeam() const;
  StepMap<int, int>& deadTimes() { return dead_times_; }
  StepMap<int, int>& leftReviveTimes() { return left_revive_times_; }
  StepMap<int, int>& scores() { return scores_; }
  bool reviveCountsChanged() const { return revive_counts_changed_; }
  void setReviveCountsChanged(bool on) { revive_counts_changed_ = on; }
  BattleTargetStat& getTargetStat() { return target_stat_; }
  // The kept counters of a team (zeros for a team without units).
  TeamTally teamTally(int teamId) const;
  // Called by a unit's Property when its hp crosses between alive and dead.
  void onUnitAliveChanged(Unit& u, bool nowAlive);
  // Empty when the kept counters equal a fresh walk of the units, else the
  // first team that differs (the check the tests run after every step).
  std::string teamTallyDifference() const;
  StepMap<int, BattleTargetProgress>& targetProgress() { return target_progress_; }

  // ---- unit queries (ascending id; appending forms do not clear `out`) ----
  void getUnits(std::vector<Unit*>& out) const;
  void getAliveUnits(std::vector<Unit*>& out) const;
  void getDeadUnits(std::vector<Unit*>& out, int teamId) const;
  bool getAllDeadPlayerUnitsByTeamId(std::vector<Unit*>& out, int teamId) const;
  void getNpcByNpcId(int npcId, std::vector<Unit*>& out) const;
  void getAliveNpcs(int npcId, std::vector<Unit*>& out) const;
  void getNpcsByNpcGroup(int group, std::vector<Unit*>& out) const;
  void getNpcsByNpcGroupAndSummonerId(int group, std::vector<Unit*>& out, int summonerId) const;
  void getSummonsByTeamId(int teamId, std::vector<Unit*>& out) const;
  void getPalSummons(int teamId, std::vector<Unit*>& out) const { getSummonsByTeamId(teamId, out); }
  void getFoeSummons(int teamId, std::vector<Unit*>& out);
  void getUnitsWithBuffTag(std::vector<Unit*>& out, int sub, int tag, int excludeId) const;
  void getUnitsWithBlock(std::vector<Unit*>& out) const;
  void getUnitsIntersectWithPoint(std::vector<Unit*>& out, int x) const;
  void getFoeUnitsWithProjectileBlock(int teamId, std::vector<Unit*>& out);
  void getPalUnitsWithProjectileBlock(int teamId, std::vector<Unit*>& out) const;
  std::vector<Unit*> filterUnitsByTeamId(int teamId) const;
  std::vector<Unit*> filterUnitsByLessHP(int teamId, int hp10k) const;

  Unit* getUnitByUserId(int userId) const;
  Unit* getUnitByNpcId(int npcId) const;
  Unit* GetAliveNpc(int npcId) const;
  int getAliveUnitsCountByTeamId(int teamId, bool skipBuildings) const;
  int getOtherTeamId(int teamId);
  int getTeamInitFaceing(int teamId);
  bool isSinglePlayer() const;

  void cleanUnitsFlag();
  void cleanUnitsFlagOfTeam(int teamId);
  void cleanUnitsFlagOfOtherTeam(int teamId);
  void clearThreatOnOthers(int unitId);
  void calMvpValue(int teamId);

  static bool cmpUnitDeadTime(Unit* a, Unit* b);
  static void sortDeadUnit(std::vector<Unit*>& units);
  void forceRevive(bool onlyWhenAllDead);
  void reviveNoLimit();

  void unitAi(Unit* unit, UnitAI* ai, int now, std::list<Command*>& out);
  void runServerAi(UnitAI* ai, int now);
  int calcWeightN(const std::vector<int>& weights);

  // ---- waves, lion mode, KOF rounds: the books of their rules, held here
  // so they roll back with the world ----
  WaveBook& waveBook() { return waves_; }
  const WaveBook& waveBook() const { return waves_; }
  LionBook& lionBook() { return lion_; }
  const LionBook& lionBook() const { return lion_; }
  KofBook& kofBook() { return kof_; }
  const KofBook& kofBook() const { return kof_; }
  void refreshNextBattle() { waves_.refreshNextBattle(*this); }
  void refreshNextNpc() { waves_.refreshNextNpc(*this); }
  bool hasNextRefreshNpcs(int teamId) const { return waves_.hasNextRefreshNpcs(*this, teamId); }
  bool hasNextRefreshBattle(int teamId) const { return waves_.hasNextRefreshBattle(*this, teamId); }
  void addRandMonster(uint32_t limit) { lion_.addRandMonster(*this, limit); }
  void UpdateDelaySummon(int dt) { lion_.UpdateDelaySummon(*this, dt); }
  void onKill(Entity* killer, Entity* victim) { lion_.onKill(*this, killer, victim); }
  bool isInFirstKofRound() const { return kof_.isFirstKofRound(); }
  bool isKofRoundStarted() const { return kof_.isKofRoundStarted(); }
  void startNewKofRound() { kof_.startNewKofRound(*this); }
  void updateKofRoundTime(int dt) { kof_.updateKofRoundTime(dt); }
  bool checkKofRoundEnd() { return kof_.checkKofRoundEnd(*this); }
  void endCurKofRound() { kof_.endCurKofRound(*this); }
  void updateKofRoundSpaceTime(int dt) { kof_.updateKofRoundSpaceTime(dt); }
  bool hasNextKofRound() { return kof_.hasNextKofRound(*this); }
  bool isKofRoundSpaceEnd() const { return kof_.isKofRoundSpaceEnd(); }
  void updateKofRoundStartDelay(int dt) { kof_.updateKofRoundStartDelay(*this, dt); }
  int getKofWonTeamId() { return kof_.getKofWonTeamId(*this); }
  int getKofLastRoundWinTeamId() const { return kof_.getKofLastRoundWinTeamId(); }
  int getKofRoundPause() const { return kof_.getKofRoundPause(); }
  int getKofTeamLeftHpPercent(int teamId) { return kof_.getKofTeamLeftHpPercent(*this, teamId); }
  std::map<int, int>& kofUnitIndex() { return kof_.kofUnitIndex(); }
  // The books' tables and queries as the scripts call them on the State.
  int getRefreshNpcTimes(int wave) const { return waves_.getRefreshNpcTimes(wave); }
  void addRefreshNpcTimes(int wave) { waves_.addRefreshNpcTimes(wave); }
  int getLastRefreshNpcTime(int wave) const { return waves_.getLastRefreshNpcTime(wave); }
  void setLastRefreshNpcTime(int wave, int t) { waves_.setLastRefreshNpcTime(wave, t); }
  int getLastRefreshBattleTime(int i) const { return waves_.getLastRefreshBattleTime(i); }
  void setLastRefreshBattleTime(int i, int t) { waves_.setLastRefreshBattleTime(i, t); }
  int getCurrentRefreshBattleIndex() const { return waves_.getCurrentRefreshBattleIndex(); }
  bool hasWaitRefreshBattle() const { return waves_.hasWaitRefreshBattle(*this); }
  bool checkRefreshBattleCondition() { return waves_.checkRefreshBattleCondition(*this); }
  bool hasWaitRefreshNpcs() const { return waves_.hasWaitRefreshNpcs(*this); }
  bool checkRefreshNpcCondition(int wave, const std::string& cond) {
    return waves_.checkRefreshNpcCondition(*this, wave, cond);
  }
  void addMonster(uint32_t npcId) { lion_.addMonster(*this, npcId); }
  void addMonCallCount(uint32_t npcId) { lion_.addMonCallCount(npcId); }
  bool summonMonsterIsFull(uint32_t limit) const { return lion_.summonMonsterIsFull(*this, limit); }
  void addCommMonster() { lion_.addCommMonster(*this); }
  void addBossMonster() { lion_.addBossMonster(*this); }
  void addSupperMonster(uint32_t npcId) { lion_.addSupperMonster(*this, npcId); }
  void addNContinuedKillMonster(uint32_t npcId) { lion_.addNContinuedKillMonster(*this, npcId); }
  void NContinueKillProcess(uint32_t npcId) { lion_.NContinueKillProcess(*this, npcId); }
  bool bossCalled() const { return lion_.bossCalled(); }
  bool isThreeKilled(uint32_t npcId) const { return lion_.isThreeKilled(*this, npcId); }
  std::vector<int> getKillList() const { return lion_.getKillList(); }
  bool hasMonster() const { return lion_.hasMonster(*this); }
  int getKofRoundStartDelay() const { return kof_.getKofRoundStartDelay(); }
  int getKofRoundLeftTime() const { return kof_.getKofRoundLeftTime(); }
  int getKofIndexByTeam(int teamId) const { return kof_.getKofIndexByTeam(teamId); }
  bool isKofLeftOneTeamAlive() { return kof_.isKofLeftOneTeamAlive(*this); }
  bool hasLeftKofUnitByTeamId(int teamId) const { return kof_.hasLeftKofUnitByTeamId(*this, teamId); }
  void resetKofUnits(int teamId) { kof_.resetKofUnits(*this, teamId); }
  void replaceKofUnits(int teamId) { kof_.replaceKofUnits(*this, teamId); }
  // Over the living units (state_books.cpp).
  bool hasSummons(int unitId);
  int GetPalSummonNum(int teamId);
  // Units in the closed span between x1 and x2, either order, ascending id.
  std::vector<Unit*> filterUnitsByArea(int x1, int x2);
  // The target-party test of a skill (false without a configuration).
  bool isEligibleTarget(const SkillConfig* cfg, int targetId, int attackerId, int targetTeam,
                        int attackerTeam, int buffCasterId, int bounceBackId, int followAttackId);
  uint32_t getAddedTime() const { return added_time_; }
  void addAddedTime(uint32_t ms) { added_time_ += ms; }

  // ---- records of the driver that roll back with the world ----
  DriverRecord& record() { return record_; }
  const DriverRecord& record() const { return record_; }

  using StateFields::lastAddBuffToOthers;
  StateFields& fieldsForTest() { return *this; }

 private:
  void logv(BtLogLevel level, const char* fmt, va_list args);
  // Adds (sign 1) or takes away (-1) a unit's share of its team's counters;
  // `membership` counts it among the team's units too.
  void tallyUnit(Unit& u, bool alive, int sign, bool membership);
  // Starts or stops a unit's Property reporting its crossings to this State.
  void watchUnit(Entity* e, bool on);

  // Declared as listed in StateShape, where each says why it is outside
  // the table; ordered so that no gap lies between two of them.
  Random random_;
  int32_t time_ = 0;
  uint32_t added_time_ = 0;
  // The tables below are copied at every step: recycled memory.
  StepEntityTable entities_;
  StepMap<int, TriggerGroup*> trigger_groups_;
  StepList<Command> commands_;
  StepVector<EmitParam*> ephemeral_events_;
  Emitter emitter_;
  BattleTargetStat target_stat_;
  std::list<LogCommand*> log_entries_;
  BattleCore* owner_ = nullptr;
  WaveBook waves_;
  KofBook kof_;
  LionBook lion_;
  DriverRecord record_;

  // Scratch buffers of the queries, reused from call to call.
  mutable std::vector<Unit*> scratch_units_;
  std::vector<TriggerGroup*> trigger_group_snapshot_;
  bool revive_counts_changed_ = true;
};

// Every data member of a State: the table and what the copy treats apart.
struct StateShape : StateFields {
  Random random_;                     // copied after the entity clones, which draw from a fresh one
  int32_t time_;                      // each State's own step time
  uint32_t added_time_;               // lion mode's time added in this step: each State starts at 0
  StepEntityTable entities_;          // each entity cloned for the new State
  StepMap<int, TriggerGroup*> trigger_groups_;  // each group cloned for the new State
  StepList<Command> commands_;        // the commands of this State's step only
  StepVector<EmitParam*> ephemeral_events_;     // this step's events only
  Emitter emitter_;                   // not copyable; nothing subscribes to a State's own
  BattleTargetStat target_stat_;      // copied by its own assignment (its table)
  std::list<LogCommand*> log_entries_;  // each entry cloned
  BattleCore* owner_;                 // the driver, not part of the world
  WaveBook waves_;                    // the books: copied by their own assignment (their tables)
  KofBook kof_;
  LionBook lion_;
  DriverRecord record_;               // copied by its own assignment (its table)
  std::vector<Unit*> scratch_units_;  // query scratch, no value of the world
  std::vector<TriggerGroup*> trigger_group_snapshot_;  // the same
  bool revive_counts_changed_;        // each State starts with it set
};
ZELK_ASSERT_SHAPE(State, StateShape, StateFields);

// Swaps the first half of `v` with draws from `r` (buff stealing order).
void shuffleVector(std::vector<Buff*>& v, Random& r);

}  // namespace zelkbattle
