// Public: `BattleCore`, the battle driver.
//
// Owns one battle from its description to its result: the history of world
// states (one per 50 ms step in history mode, a single State advanced in
// place otherwise), the pending commands, the four signals, the verify list
// and the progress result handed back to the scripts.
//
// What rolls back: everything in the States, including the driver-level
// records kept in `State::record()` (finished flag and reason, won team,
// kill list, added battle length, wave tables). What does not: the
// description copy, the battle targets and battle buffs (fixed at set-up),
// the pending lists (a rewind re-applies what they still hold), the signals,
// the user-command record (a report of what was executed, duplicates
// included), the end statistics (rebuilt when the battle finishes again),
// the verify list (trimmed by the rewind) and the object recycle.
//
// Single-threaded: every call runs on the scripts' thread; signal handlers
// run synchronously inside the step that dispatches them.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "battle/framework/battle_statistics.h"
#include "battle/framework/battle_target.h"
#include "battle/framework/command.h"
#include "battle/framework/driver_record.h"
#include "battle/framework/emitter.h"
#include "battle/framework/progress_result.h"
#include "battle/framework/signal.h"
#include "battle/support/object_recycle.h"
#include "battle/support/step_allocator.h"
#include "battle/world/battle_buff.h"
#include "proto/battle2.pb.h"

namespace zelkbattle {

class Entity;
class State;
class Unit;
class UnitAI;

class BattleCore {
 public:
  static constexpr int DELTA_TIME = 50;
  static constexpr int MAX_UPDATES_PER_PROGRESS = 21;
  static constexpr int FAST_FORWARD_UPDATE_COUNT_MAX = 20;
  static constexpr int GAME_OVER_DELAY = 3000;
  static constexpr int SYNC_INTERVAL = 1000;
  static constexpr int DELAY_RELEASE_COUNT = 5;
  // How far back, in ms of battle time, a rewind can still reach in history
  // mode when no acknowledgement moves `LastReliableTime` (see
  // setRollbackWindow).
  static constexpr int DEFAULT_ROLLBACK_WINDOW = 10000;
  // The most `progress` hands back as its accumulator: far beyond any
  // battle, and small enough that the caller can add a frame time to it.
  static constexpr int MAX_ACCUMULATOR = 1 << 30;

  // Finish reasons.
  enum FinishReason : int32_t {
    Finish_None = 0,
    Finish_EndCondition = 1,
    Finish_TimeLimit = 2,
    Finish_Escape = 3,
    Finish_KofRoundsOver = 4,
    Finish_Interrupted = 7,
  };

  static BattleCore* create(const battle2::BattleDesc& desc, bool cloneEnabled);
  BattleCore(const battle2::BattleDesc& desc, bool cloneEnabled);
  virtual ~BattleCore();
  BattleCore(const BattleCore&) = delete;
  BattleCore& operator=(const BattleCore&) = delete;
  static void release(BattleCore* core) { delete core; }
  // The drivers that exist now, oldest first: the configuration store must
  // not drop the records they point into while any lives.
  static const std::vector<const BattleCore*>& liveCores();

  // ---- set-up ----
  void init();
  void initBattleConditions();
  void initBattleBuffs();
  State* initialState();
  void initFreshPos(uint32_t pos);
  void setFreshMonsterTime(uint32_t ms) { fresh_monster_time_ = ms; }
  void setNextNpcs(const google::protobuf::RepeatedPtrField<battle2::NextRefreshNpc>& npcs);
  void setFormations(const google::protobuf::RepeatedPtrField<battle2::Formation>& formations);
  void setRefreshUnits(const google::protobuf::RepeatedPtrField<battle2::Unit>& units);
  void clearNextNpcs();
  void clearFormations();
  void clearRefreshUnits();

  // ---- stepping, prediction and rollback ----
  // Takes the command over. One acknowledged between two step starts is due
  // at no step: refused, with an error on the log.
  void enqueue(Command* cmd);
  ProgressResult* progress(int elapsed);
  State* update(int now, int dt);
  int rewindTo(int time);
  bool rewindOrForward(int& elapsed);
  State* getStateByActualTime(int time) const;
  void syncState(State* s);
  void checkGameFinished(State* s);
  void onFinished(State* s);
  void onBattleFirstFrame(State* /*s*/) {}
  void delayReleaseObject(RecyObject* obj) { recycle_.addObject(obj, DELAY_RELEASE_COUNT); }
  void addKilledUnit(const KilledUnit& unit) { record().addKilledUnit(unit); }
  void setKofWonTeamLeftHp(State* s, int team);

  // ---- units from the description (carried out by BattleSpawner) ----
  std::vector<int> createUnitsByDesc(State* s);
  int refreshNextNpcsByIndex(State* s, int index, int faceDir, int teamId);
  int randRefreshNpcId(State* s, const std::string& weightedIds);
  std::vector<int> getSummonGroup(int groupId);
  int summonUnitById(State* s, int npcId, int location, int faceDir, int teamId, int summonerId, int liveTime,
                     const std::string& initScript);
  int summonUnitCloneById(State* s, int sourceId, int location, int faceDir, int summonerId, int liveTime,
                          const std::string& initScript);
  int transformUnitByNpcId(State* s, Unit* u, int npcId, bool keepHpShare, int hp10k, int phase);
  int transformUnitByUnitModelId(State* s, Unit* u, int unitModelId, bool keepHpShare, int hp10k, int phase);
  void addClientMonster(State* s, int npcId, int pos);
  int calcRefreshPos(State* s, int teamId);
  void enableBots();

  // ---- battle types ----
  bool isPvpBattle() const;
  bool isPvpBattleBroadSense() const;
  bool isKofBattle() const { return desc_.bttype() == 2; }
  bool isMeleeBattle() const { return desc_.bttype() == 3; }
  bool isWorldGuildWarBattle() const { return desc_.bttype() == 6; }
  bool isLionBattle() const { return desc_.bttype() == 301; }
  bool isZombieBattle() const { return desc_.bttype() == 302; }
  bool isDuelBattle() const { return desc_.bttype() == 308; }
  bool isTheatrePveBattle() const { return desc_.bttype() == 904; }

  // ---- queries ----
  State* lastState() const { return history_.empty() ? nullptr : history_.back(); }
  Entity* getEntityById(int id) const;
  Unit* getUnitById(int id) const;
  Unit* getUnitByUserId(int userId);
  bool alive(int id) const;
  int getLeftReviveTimes(int team) const;
  int getDeadTimes(int team) const;
  int getPlayerNum() const;
  std::map<int, int> getAllTeamIds() const;
  int getInitReviveTime(int team) const;
  int getMaxReviveTime(int team) const;
  const std::string& getBattleTargetString(int team) const;
  const std::string& getBattleId() const { return desc_.battleid(); }
  uint32_t getSeed() const { return desc_.seed(); }
  int getMapSize() const { return desc_.mapx(); }
  int getGameLength() const;
  void addGameLength(uint32_t ms) { record().addedGameLength += ms; }
  int getBattleTimeType() const { return desc_.has_env() ? desc_.env().battletimetype() : 0; }
  bool canEscape() const { return desc_.canescape(); }
  int escapeAfterTime() const { return desc_.escapeaftertime(); }
  bool isOpenDensefog() const { return desc_.isopendensefog() != 0; }
  uint32_t getTimes() const { return battle_times_; }
  void setTimes(uint32_t times) { battle_times_ = times; }
  bool isCommMonster(uint32_t npcId) const;
  BattleStat& getBattleStat() { return battle_stat_; }
  std::vector<BattleBuff>& getBattleBuffs() { return battle_buffs_; }
  void setLogPath(const std::string& path) { log_path_ = path; }
  const std::string& getLogPath() const { return log_path_; }
  int getWonTeamId() const { return record().wonTeamId; }
  void setWonTeamId(int team) { record().wonTeamId = team; }
  const battle2::BattleDesc& getDesc() const { return desc_; }
  const std::map<int, BattleTarget>& getBattleTargets() const { return battle_targets_; }

  // ---- member accessors ----
  int getCurrentTime() const { return current_time_; }
  int getLastReliableTime() const { return last_reliable_time_; }
  // History mode keeps the States of at most the last `ms` of battle time:
  // after every step `LastReliableTime` is at least the new State's time
  // minus the window, so an acknowledgement older than that is refused like
  // one before `LastReliableTime`. Without the bound a battle whose
  // commands are never acknowledged keeps every State it ever made. At
  // least one step; the default is DEFAULT_ROLLBACK_WINDOW.
  void setRollbackWindow(int ms) { rollback_window_ = ms < DELTA_TIME ? DELTA_TIME : ms; }
  int getRollbackWindow() const { return rollback_window_; }
  bool isFinished() const { return record().finished; }
  int getFinishReason() const { return record().finishReason; }
  uint32_t getLimitNum() const { return limit_num_; }
  void setLimitNum(uint32_t n) { limit_num_ = n; }
  uint32_t getFreshMonsterTime() const { return fresh_monster_time_; }
  const std::map<uint32_t, int32_t>& getFreshPositions() const { return fresh_pos_; }
  uint32_t getMonsterTeamID() const { return monster_team_id_; }
  void setMonsterTeamID(int32_t id) { monster_team_id_ = id; }
  uint32_t getPlayerTeamID() const { return player_team_id_; }
  void setPlayerTeamID(int32_t id) { player_team_id_ = id; }
  bool getHasNextNpcs() const { return record().hasNextNpcs; }
  void setHasNextNpcs(bool on) { record().hasNextNpcs = on; }
  bool getHasRefreshBattle() const { return has_refresh_battle_; }
  const WaveTables& getWaveTables() const { return record().waveTables(); }
  const std::vector<KilledUnit>& getKilledUnits() const { return record().kills(); }
  bool isCloneEnabled() const { return clone_enabled_; }
  void enableClone(bool on) { clone_enabled_ = on; }
  bool isAIEnabled() const { return ai_enabled_; }
  void enableAI(bool on) { ai_enabled_ = on; }
  bool isSingleMode() const { return single_mode_; }
  void setSingleMode(bool on) { single_mode_ = on; }
  std::vector<State*>& getStates() { return history_; }
  std::vector<Command*>& getUserCommands() { return user_commands_; }
  int getStateVerifyCount() const { return static_cast<int>(verify_list_.size()); }
  const std::vector<int32_t>& getVerifyList() const { return verify_list_; }
  const StepList<Command>& getPendingUnitCommands() const { return pending_unit_commands_; }
  Emitter* getEventEmitter() { return &event_emitter_; }
  // The result that `progress` refills and hands out.
  ProgressResult* getProgressResult() { return &progress_result_; }
  Signal* getProcessedSignal() const { return processed_signal_; }
  Signal* getRewindedSignal() const { return rewinded_signal_; }
  Signal* getFastForwardSignal() const { return fast_forward_signal_; }
  Signal* getSyncStateSignal() const { return sync_state_signal_; }
  UnitAI* getUnitAI() const { return unit_ai_; }
  int getFrameCount() const { return frame_count_; }

  // The record of the State being stepped, or of the newest State between
  // steps (before the first State exists: the set-up record it will take).
  DriverRecord& record();
  const DriverRecord& record() const;

 private:
  void fillFinished(int accumulator, int steps, bool rewound, State* s);
  // Releases the oldest State of the history and keeps its entities for
  // the next step's copy to write over (those kept before go back to their
  // pools).
  void releaseOldestState();
  void releaseRecycledEntities();

  std::vector<Command*> user_commands_;
  bool clone_enabled_ = false;
  bool ai_enabled_ = false;
  bool single_mode_ = false;
  int32_t current_time_ = 0;
  int32_t last_sync_time_ = 0;
  int64_t last_sync_boss_hp_ = 0;  // a sum of server values: 64 bits never overflow
  int32_t last_reliable_time_ = 0;
  int32_t rollback_window_ = DEFAULT_ROLLBACK_WINDOW;
  battle2::BattleDesc desc_;
  std::vector<State*> history_;
  // The entities of the last State to leave the front of the history, which
  // the next step's copy writes over (State::retireEntities).
  std::vector<Entity*> recycled_entities_;
  StepList<Command> pending_unit_commands_;
  StepList<Command> pending_system_commands_;
  Signal* processed_signal_ = nullptr;
  Signal* rewinded_signal_ = nullptr;
  Signal* fast_forward_signal_ = nullptr;
  Signal* sync_state_signal_ = nullptr;
  std::vector<int32_t> verify_list_;
  ObjectRecycle recycle_;
  int32_t frame_count_ = 0;
  BattleStat battle_stat_;
  Emitter event_emitter_;
  ProgressResult progress_result_;
  std::map<int, BattleTarget> battle_targets_;
  std::vector<BattleBuff> battle_buffs_;
  std::string log_path_;
  UnitAI* unit_ai_ = nullptr;
  uint32_t battle_times_ = 0;
  uint32_t limit_num_ = 0;
  uint32_t fresh_monster_time_ = 0;
  std::map<uint32_t, int32_t> fresh_pos_;
  int32_t monster_team_id_ = 0;
  int32_t player_team_id_ = 0;
  bool has_refresh_battle_ = false;

  DriverRecord setup_record_;   // before the first State exists
  State* stepping_ = nullptr;   // the State `update` is building
  std::vector<Unit*> scratch_units_;
  std::vector<Unit*> step_units_;  // the buff walk of a step; rules may query meanwhile
  std::vector<EmitParam*> step_events_;
};

}  // namespace zelkbattle
