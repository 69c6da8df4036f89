// The driver's step: prediction, rewind and catch-up, the end of the battle.
#include <sys/time.h>

#include <algorithm>

#include "battle/framework/entity.h"
#include "battle/script/script_manager.h"
#include "battle/support/logger.h"
#include "battle/support/saturating.h"
#include "battle/world/battle_core.h"
#include "battle/world/state.h"
#include "battle/world/state_sync.h"
#include "battle/world/unit.h"

namespace zelkbattle {

namespace {

// Wall-clock milliseconds, kept to 31 bits; only for the step-time report.
int wallClockMs() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  const uint64_t ms = static_cast<uint64_t>(tv.tv_sec) * 1000u + static_cast<uint64_t>(tv.tv_usec) / 1000u;
  return static_cast<int>(ms & 0x7FFFFFFFu);
}

}  // namespace

void BattleCore::enqueue(Command* cmd) {
  if (!cmd) return;
  // Steps start on multiples of DELTA_TIME and a command is due at the start
  // of its step only. An acknowledgement between two starts is due at no
  // step: in place it would wait for ever, and a rewind to its time would
  // move every later step off the grid, so one battle would end differently
  // by mode. It is refused in every mode.
  if (cmd->acked() && cmd->actualTime % DELTA_TIME != 0) {
    glog.error("BattleCore::enqueue cmd %d of unit %d acknowledged at %d, between two steps: refused",
               static_cast<int>(cmd->cmdID), cmd->unitId, cmd->actualTime);
    cmd->release();
    return;
  }
  if (cmd->unitId != 0) {
    pending_unit_commands_.push_back(*cmd);
  } else {
    pending_system_commands_.push_back(*cmd);
  }
  cmd->release();
}

ProgressResult* BattleCore::progress(int elapsed) {
  recycle_.releaseTimeoutObjects();
  progress_result_.clear();
  const bool rewound = rewindOrForward(elapsed);

  int steps = 0;
  State* s = lastState();
  step_events_.clear();
  // The clock stops short of the end of int32: no battle gets there, and the
  // next step's time must still be a time.
  while (elapsed >= DELTA_TIME && steps < MAX_UPDATES_PER_PROGRESS && current_time_ <= sat::kMax - DELTA_TIME) {
    ++steps;
    if (ai_enabled_ && s && !s->isGameOver() && s->isFightStarted()) s->runServerAi(unit_ai_, current_time_);
    s = update(current_time_, DELTA_TIME);
    if (!s) break;
    s->updateGameStartDelay(DELTA_TIME);
    checkGameFinished(s);
    StepVector<EmitParam*>& events = s->ephemeralEvents();
    step_events_.insert(step_events_.end(), events.begin(), events.end());
    events.clear();
    if (record().finished) {
      if (s->getGameOverDelay() == 0) onFinished(s);
      s->updateGameOverDelay(DELTA_TIME);
      if (s->getGameOverDelay() > GAME_OVER_DELAY) {
        fillFinished(elapsed, steps, rewound, s);
        return &progress_result_;
      }
    }
    elapsed -= DELTA_TIME;
    current_time_ += DELTA_TIME;
  }
  syncState(s);
  progress_result_.fill(s, step_events_, std::min(elapsed, MAX_ACCUMULATOR), false, 0, steps >= 2, rewound);
  step_events_.clear();
  return &progress_result_;
}

void BattleCore::fillFinished(int accumulator, int steps, bool rewound, State* s) {
  progress_result_.fill(s, step_events_, std::min(accumulator, MAX_ACCUMULATOR), true, record().finishReason,
                        steps >= 2, rewound);
  step_events_.clear();
  frame_count_ = static_cast<int>(verify_list_.size());
  BattleResult& result = progress_result_.battleResult;
  result.wonTeamId = record().wonTeamId;
  result.frameCount = frame_count_;
  result.kills = record().kills();
}

bool BattleCore::rewindOrForward(int& elapsed) {
  bool rewound = false;
  if (clone_enabled_) {
    for (auto it = pending_unit_commands_.begin(); it != pending_unit_commands_.end();) {
      const Command& c = *it;
      if (!c.acked()) {
        ++it;
        continue;
      }
      if (c.inPast(last_reliable_time_)) {
        // It can never be applied; reporting it once is enough.
        glog.error("BattleCore::rewindOrForward Can not rewind to before LastReliableTime!!!!");
        it = pending_unit_commands_.erase(it);
        continue;
      }
      if (c.inPast(current_time_)) {
        // The finished flag and the other driver records come back with the
        // State rewound to (see DriverRecord).
        rewound = true;
        glog.info("BattleCore::rewindOrForward now %d rewind to %d cmd %d", current_time_, c.actualTime,
                  static_cast<int>(c.cmdID));
        elapsed = sat::add(elapsed, rewindTo(c.actualTime));
      } else if (c.inFuture(current_time_)) {
        glog.info("BattleCore::rewindOrForward now %d forward to %d cmd %d", current_time_, c.actualTime,
                  static_cast<int>(c.cmdID));
        // The battle ends at its length: running towards a later time only
        // piles up steps and States that nobody will see.
        const int length = getGameLength();
        int target = c.actualTime;
        if (target > length) {
          glog.warn("BattleCore::rewindOrForward cmd %d at %d is after the battle's length %d",
                    static_cast<int>(c.cmdID), c.actualTime, length);
          target = std::max(length, current_time_);
        }
        elapsed = std::max(elapsed, target - current_time_);
      }
      ++it;
    }
  }
  int n = elapsed / DELTA_TIME;
  if (n > FAST_FORWARD_UPDATE_COUNT_MAX) {
    glog.error("BattleCore::rewindOrForward updateTimes %d > FAST_FORWARD_UPDATE_COUNT_MAX", n);
    n = FAST_FORWARD_UPDATE_COUNT_MAX;
  }
  if (n >= 2 && fast_forward_signal_) {
    EvtFastForwardParam param(sat::add(current_time_, DELTA_TIME * n));
    fast_forward_signal_->dispatch(param);
  }
  return rewound;
}

int BattleCore::rewindTo(int t) {
  State* newest = lastState();
  if (!newest) return 0;
  const int newestTime = newest->currentTime();
  // No State stands behind a later time: moving the clock there would leave
  // the driver without the State of its current time.
  if (t > newestTime) {
    glog.error("BattleCore::rewindTo %d is after the newest state %d", t, newestTime);
    return 0;
  }
  // The oldest State always stays: a rewind cannot reach before it, and the
  // driver must never be left without a State.
  const int oldestTime = history_.front()->currentTime();
  if (t < oldestTime) {
    glog.error("BattleCore::rewindTo %d is before the oldest state %d", t, oldestTime);
    t = oldestTime;
  }
  while (history_.size() > 1 && history_.back()->currentTime() > t) {
    State* dropped = history_.back();
    history_.pop_back();
    history_.back()->takeScratchFrom(*dropped);
    State::release(dropped);
  }
  if (!ScriptManager::Instance()->getGameState()) ScriptManager::Instance()->setGameState(lastState());
  verify_list_.erase(std::remove_if(verify_list_.begin(), verify_list_.end(), [t](int32_t v) { return v > t; }),
                     verify_list_.end());
  current_time_ = t;
  if (rewinded_signal_) {
    EvtRewindedParam param(t);
    rewinded_signal_->dispatch(param);
  }
  return newestTime - t;
}

void BattleCore::releaseOldestState() {
  releaseRecycledEntities();
  history_.front()->retireEntities(recycled_entities_);
  State::release(history_.front());
  history_.erase(history_.begin());
}

void BattleCore::releaseRecycledEntities() {
  for (Entity* e : recycled_entities_) Entity::release(e);
  recycled_entities_.clear();
}

State* BattleCore::getStateByActualTime(int time) const {
  for (State* s : history_) {
    if (s->currentTime() == time) return s;
  }
  return nullptr;
}

State* BattleCore::update(int now, int dt) {
  const int started = wallClockMs();
  State* prev = lastState();
  if (!prev) return nullptr;
  // The State of time 0 has no step of its own: its verify value goes in
  // front of the first step's, once (a rewind to 0 keeps it in the list).
  if (prev->currentTime() == 0 && !prev->isGameOver() && verify_list_.empty()) {
    verify_list_.push_back(prev->genStateVerify());
  }
  const int t = now + dt;
  State* next = nullptr;
  if (clone_enabled_) {
    next = prev->cloneNext(t, &recycled_entities_);
  } else {
    if (t - prev->currentTime() != DELTA_TIME) {
      glog.warn("BUG22; t - lastT != DELTA_TIME %d %d %d %d", prev->currentTime(), t, t - prev->currentTime(),
                DELTA_TIME);
    }
    prev->setCurrentTime(t);
    next = prev;
  }
  stepping_ = next;
  glog.setCurrentBattleInfo(desc_.battleid(), next->currentTime());
  ScriptManager::Instance()->setGameState(next);
  if (next->currentTime() == 50) onBattleFirstFrame(next);
  if (isLionBattle()) {
    if (fresh_monster_time_ != 0 && static_cast<uint32_t>(next->currentTime()) % fresh_monster_time_ == 0) {
      next->addRandMonster(limit_num_);
    }
    next->UpdateDelaySummon(dt);
  }
  next->refreshNextBattle();
  next->refreshNextNpc();
  if (isPvpBattle()) {
    next->forceRevive(true);
  } else if (isTheatrePveBattle()) {
    next->forceRevive(false);
  } else if (isMeleeBattle() || isZombieBattle()) {
    next->reviveNoLimit();
  }

  next->commands().clear();
  for (auto it = pending_unit_commands_.begin(); it != pending_unit_commands_.end();) {
    if (it->actualTime == 0 || it->actualTime == now) {
      // Moved, not copied: both lists share the step allocator.
      auto due = it++;
      prev->commands().splice(prev->commands().end(), pending_unit_commands_, due);
    } else {
      ++it;
    }
  }

  // Entities added during the walk have higher ids and are updated too; the
  // walk resumes after the last id it saw (an insertion may move the table),
  // so it survives any change.
  StepEntityTable& entities = next->getEntities();
  for (auto it = entities.begin(); it != entities.end();) {
    const int id = it->first;
    if (it->second) it->second->update(now, dt, prev);
    it = entities.upper_bound(id);
  }
  next->getUnits(step_units_);
  for (Unit* u : step_units_) u->updateBuffs(now, dt);
  for (Unit* u : step_units_) u->purgeBuffs(now, dt);
  next->removeDeadObjects();

  if (!next->isGameOver()) verify_list_.push_back(next->genStateVerify());
  if (clone_enabled_) {
    for (const Command& c : prev->commands()) {
      if (c.acked()) {
        last_reliable_time_ = std::max(last_reliable_time_, prev->currentTime());
        break;
      }
    }
    last_reliable_time_ = std::max(last_reliable_time_, sat::sub(next->currentTime(), rollback_window_));
    while (!history_.empty() && history_.front()->currentTime() < last_reliable_time_) {
      releaseOldestState();
    }
    history_.push_back(next);
  }
  stepping_ = nullptr;
  const int used = wallClockMs() - started;
  if (used > DELTA_TIME) glog.error("update usedTime>DELTA_TIME %d", used);
  return next;
}

void BattleCore::checkGameFinished(State* s) {
  if (!s) return;
  DriverRecord& rec = s->record();
  bool interrupted = false;
  int interruptWinner = 0;
  for (const Command& c : pending_system_commands_) {
    if (c.cmdID != Cmd_InterruptBattle) continue;
    interrupted = true;
    interruptWinner = c.targetValue == 1 ? 1 : 2;
    if (processed_signal_) {
      // A KOF battle ends by its rounds only (see below): there the
      // interrupt has no effect, and says so.
      EvtProcessedCmdParam param(current_time_, &c, isKofBattle() ? -1 : 1);
      processed_signal_->dispatch(param);
    }
  }
  pending_system_commands_.clear();

  bool kofOver = false;
  if (isKofBattle() && s->isGameStarted()) {
    if (s->isInFirstKofRound()) {
      s->startNewKofRound();
    } else if (s->isKofRoundStarted()) {
      s->updateKofRoundTime(DELTA_TIME);
      if (s->checkKofRoundEnd()) {
        bool endedNow = false;
        if (s->getKofRoundPause() == 500) {
          s->endCurKofRound();
          endedNow = true;
        }
        s->updateKofRoundSpaceTime(DELTA_TIME);
        if (s->hasNextKofRound()) {
          if (endedNow) s->addEphemeralEvent(new EvtOnRoundSpaceParam(s->currentTime()));
          if (s->isKofRoundSpaceEnd()) s->startNewKofRound();
        } else {
          kofOver = true;
        }
      }
    } else {
      s->updateKofRoundStartDelay(DELTA_TIME);
    }
  }
  if (rec.finished) return;
  rec.finishReason = Finish_None;

  if (isKofBattle()) {
    if (kofOver) {
      rec.finished = true;
      rec.finishReason = Finish_KofRoundsOver;
      rec.wonTeamId = s->getKofWonTeamId();
      setKofWonTeamLeftHp(s, rec.wonTeamId);
    }
    return;
  }

  if (s->isEscapeBattle()) {
    rec.finished = true;
    rec.finishReason = Finish_Escape;
    rec.wonTeamId = s->getWonTeamId();
  } else if (interrupted) {
    rec.finished = true;
    rec.finishReason = Finish_Interrupted;
    rec.wonTeamId = interruptWinner;
  } else {
    for (const auto& entry : battle_targets_) {
      const int team = entry.first;
      if (s->checkBattleEndCondsJudgeLose(entry.second.loseConds, team)) {
        rec.finished = true;
        rec.finishReason = Finish_EndCondition;
        rec.wonTeamId = s->getOtherTeamId(team);
        break;
      }
      if (s->checkBattleEndCondsJudgeWin(entry.second.winConds, team)) {
        rec.finished = true;
        rec.finishReason = Finish_EndCondition;
        rec.wonTeamId = team;
        break;
      }
    }
  }
  if (s->currentTime() >= getGameLength()) {
    rec.finished = true;
    if (rec.finishReason == Finish_None) {
      rec.finishReason = Finish_TimeLimit;
      if (isMeleeBattle()) rec.wonTeamId = s->getScoreMaxTeam();
    }
  }
  if (rec.finished && (isPvpBattle() || isMeleeBattle()) && rec.finishReason != Finish_Escape) {
    if (s->getAliveTeams().size() != 1 && isPvpBattle()) rec.wonTeamId = s->getDeadMinTimesTeam();
    s->calMvpValue(rec.wonTeamId);
  }
}

void BattleCore::onFinished(State* s) {
  if (!s) return;
  s->writeLogs(log_path_);
  // A rewind across the end lets the battle finish again: the end units are
  // those of the final State only.
  battle_stat_.info().mutable_endunits()->Clear();
  battle_stat_.setEndTime(s->currentTime());
  if (isLionBattle()) {
    battle_stat_.info().set_param1(static_cast<int32_t>(s->getAddedTime()));
  } else if (isTheatrePveBattle()) {
    battle_stat_.info().set_param1(s->getLeftReviveTimes(1));
  } else if (isPvpBattle()) {
    if (Unit* mvp = s->getUnitById(s->getMvpUnitId())) battle_stat_.info().set_param1(mvp->userId());
  }
  s->getUnits(scratch_units_);
  for (Unit* u : scratch_units_) battle_stat_.addEndUnit(u);
  Script::PrintScriptNames();
}

void BattleCore::syncState(State* s) {
  if (clone_enabled_ || single_mode_ || !s || !sync_state_signal_) return;
  if (!isTheatrePveBattle() || current_time_ - last_sync_time_ < SYNC_INTERVAL) return;
  StateSync sync;
  int64_t bossHp = 0;
  s->getUnits(scratch_units_);
  for (Unit* u : scratch_units_) {
    if (!u->isBoss()) continue;
    sync.addUnitSync(u);
    bossHp += u->props()->curHp();
  }
  if (s->reviveCountsChanged() || bossHp != last_sync_boss_hp_) {
    s->setReviveCountsChanged(false);
    last_sync_boss_hp_ = bossHp;
    sync.actualTime = s->currentTime();
    sync.getReviveTimes().clear();
    sync.getReviveTimes().insert(s->leftReviveTimes().begin(), s->leftReviveTimes().end());
    EvtSyncStateParam param(true, &sync);
    sync_state_signal_->dispatch(param);
  }
  last_sync_time_ = current_time_;
}

void BattleCore::setKofWonTeamLeftHp(State* s, int team) {
  if (!s) return;
  battle_stat_.info().set_param1(s->getKofTeamLeftHpPercent(team));
}

}  // namespace zelkbattle
