/*
 * Holds the whole state of a battle at one time step and makes the next step's State from it. A
 * State owns its entities, trigger groups, queued events and log entries, and the destructor frees
 * them. `cloneNext` copies one State into its successor, reusing objects that `retireEntities`
 * took from another State. Adding, removing, killing or reviving a unit goes through `tallyUnit`,
 * which keeps per-team counters in step with the entity table. `recordFields` feeds the same data
 * to a digest, so two States can be compared.
 */
#include "battle/world/state.h"


#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "battle/framework/entity.h"
#include "battle/framework/fields.h"
#include "battle/script/script_manager.h"
#include "battle/support/saturating.h"
#include "battle/world/battle_core.h"
#include "battle/world/trigger.h"
#include "battle/world/unit.h"

namespace zelkbattle {

namespace {
// Milliseconds between two States. `cloneNext` only warns about another distance and still builds
// the State.
constexpr int kDeltaTime = 50;
}

namespace {

// A generator at its default seed, copied into every new State: the same
// words as seeding it there, for a copy instead of a seeding per step.
const Random& freshGenerator() {
  // Built once, on the first call; later States pay only for the copy.
  static const Random fresh;
  return fresh;
}

// Room for the entities a step adds (projectiles, settlements) without
// moving the table the step walks.
constexpr std::size_t kEntityHeadroom = 8;

}  // namespace

State::State(int time, BattleCore* owner) : random_(freshGenerator()), time_(time), owner_(owner) {}

void (*State::releaseHook)(State* s) = nullptr;

State::~State() {
  // The hook goes first, while the entities and groups are still there to be looked at.
  if (releaseHook != nullptr) releaseHook(this);
  ScriptManager::forgetGameState(this);
  commands_.clear();
  positions_.clear();
  for (auto& entry : entities_) {
    // A slot is null when `retireEntities` handed its entity to a caller, who then owns it.
    if (entry.second) entry.second->release();
  }
  entities_.clear();
  for (auto& entry : trigger_groups_) TriggerGroup::release(entry.second);
  trigger_groups_.clear();
  for (EmitParam* e : ephemeral_events_) delete e;
  ephemeral_events_.clear();
  for (LogCommand* c : log_entries_) delete c;
  log_entries_.clear();
  owner_ = nullptr;
}

// Moves the entities that agree to retire into `out`, which takes ownership. Their slots stay in
// the table as null, so the destructor won't release them a second time. The table is walked in
// ascending id, and `cloneNext` relies on that order in its `recycled` list.
void State::retireEntities(std::vector<Entity*>& out) {
  for (auto& entry : entities_) {
    if (entry.second == nullptr || !entry.second->retire()) continue;
    out.push_back(entry.second);
    entry.second = nullptr;
  }
}

// Builds the State for time `t`, leaving this one's battle data as it was. `recycled` may be null;
// otherwise it must be sorted by id, and it comes back empty, its objects either rewritten into
// the new State or released.
State* State::cloneNext(int t, std::vector<Entity*>* recycled) {
  if (t - time_ != kDeltaTime) {
    glog.warn("BUG; t - lastT != DELTA_TIME %d %d %d %d", time_, t, t - time_, kDeltaTime);
  }
  State* next = new State(t, owner_);
  // Assigns only the StateFields part. Members declared outside it need their own line below, or
  // the next step silently starts them at their defaults.
  static_cast<StateFields&>(*next) = *this;
  for (const LogCommand* entry : log_entries_) {
    if (!entry) continue;
    if (LogCommand* copy = entry->clone()) next->log_entries_.push_back(copy);
  }
  // Clones are filed in ascending id, each appended at the table's end.
  next->entities_.reserve(entities_.size() + kEntityHeadroom);
  if (kAsanPoisons && recycled != nullptr) {
    for (Entity* e : *recycled) reviveRetired(e);  // their ids are read below
  }
  size_t spare = 0;
  for (const auto& entry : entities_) {
    if (!entry.second) continue;
    Entity* copy = nullptr;
    if (recycled != nullptr) {
      // Both lists ascend, so one forward pass pairs them. With entities 3, 5, 8 and spares 5, 6,
      // 8: 3 finds no spare and is cloned, 5 reuses the first, then 6 is passed over and 8 reuses
      // the last. The unused 6 is released after the loop.
      const int id = entry.second->getId();
      // Consumed entries lie behind `spare`: the ones ahead are all there.
      while (spare < recycled->size() && (*recycled)[spare]->getId() < id) ++spare;
      if (spare < recycled->size() && (*recycled)[spare]->getId() == id &&
          (*recycled)[spare]->rewriteAs(next, *entry.second)) {
        copy = (*recycled)[spare];
        (*recycled)[spare++] = nullptr;
      }
    }
    // Reached when no spare has this id or the spare refused the rewrite.
    if (copy == nullptr) copy = entry.second->clone(next);
    if (!copy) continue;
    next->entities_.emplace_hint(next->entities_.end(), copy->getId(), copy);
    // Already in the copied counters; only its hp reports go to next.
    next->watchUnit(copy, true);
  }
  if (recycled != nullptr) {
    for (Entity* e : *recycled) Entity::release(e);
    recycled->clear();
  }
  for (const auto& entry : trigger_groups_) {
    TriggerGroup* copy = entry.second ? entry.second->clone(next) : nullptr;
    if (copy) next->trigger_groups_.emplace_hint(next->trigger_groups_.end(), copy->getUid(), copy);
  }
  // After the clones: they saw the new State's generator at its default seed.
  next->random_ = random_;
  // The State's own emitter is not copyable; nothing subscribes to it, so
  // each State starts with an empty one.
  next->target_stat_ = target_stat_;
  next->waves_ = waves_;
  next->kof_ = kof_;
  next->lion_ = lion_;
  next->record_ = record_;
  // The new State is the one queried from now on.
  next->takeScratchFrom(*this);
  return next;
}

uint64_t State::fullDigest() const {
  FieldRecorder r;
  recordFields(r);
  return r.digest();
}

std::string State::fullDigestHex() const {
  // Sixteen hex digits and the terminating null. Zero padding keeps the width fixed: 255 ends in
  // ff after fourteen zeros.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016" PRIx64, fullDigest());
  return buf;
}

// Anything added to a State that affects the battle has to be recorded here as well as copied in
// `cloneNext`; otherwise two States that differ only there give the same digest.
void State::recordFields(FieldRecorder& r) const {
  r.object("state");
  r.field("time", time_);
  r.field("random", random_);
  r.table(static_cast<const StateFields&>(*this));
  r.field("triggerGroups", trigger_groups_.size());
  r.object("state target statistics");
  r.table(target_stat_);
  r.object("state wave book");
  r.table(waves_);
  r.object("state KOF book");
  r.table(kof_);
  r.object("state lion book");
  r.table(lion_);
  r.object("state driver record");
  r.table(record_);
  for (const auto& entry : entities_) {
    if (entry.second) entry.second->recordFields(r);
  }
  // The groups roll back with the State (their shared triggers never change).
  for (const auto& entry : trigger_groups_) {
    if (!entry.second) continue;
    r.object("trigger group " + std::to_string(entry.first));
    r.table(*entry.second);
  }
}

// Swaps in the other State's work lists where they have more room, so capacity already grown is
// passed from step to step instead of being allocated again.
void State::takeScratchFrom(State& other) {
  if (&other == this) return;
  if (other.scratch_units_.capacity() > scratch_units_.capacity()) scratch_units_.swap(other.scratch_units_);
  if (other.trigger_group_snapshot_.capacity() > trigger_group_snapshot_.capacity()) {
    trigger_group_snapshot_.swap(other.trigger_group_snapshot_);
  }
}

// ---- entities and trigger groups ----

void State::addEntity(Entity* e) {
  if (!e) {
    glog.error("State::addEntity fail, entity not exist");
    return;
  }
  // Ids grow by one and are not reused: with the counter at 7 the new entity gets 8. That keeps
  // new entries at the table's end.
  ++entity_id_counter_;
  e->setId(entity_id_counter_);
  entities_[entity_id_counter_] = e;
  if (Unit* u = e->asUnit()) {
    // Counted by its present hp first, then watched for later changes. `onAddState` follows last,
    // when the entity has its id, is in the table and is counted.
    tallyUnit(*u, u->props()->curHp() > 0, 1, true);
    watchUnit(u, true);
  }
  e->onAddState();
}

void State::watchUnit(Entity* e, bool on) {
  if (e->kind() != EntityKind_Unit) return;
  if (Unit* u = e->asUnit()) u->props()->watchAlive(on ? u : nullptr);
}

// Adds (`sign` 1) or takes away (`sign` -1) one unit's share of its team's counters. `membership`
// is true only when the unit joins or leaves the State. A living fake unit counts in `units` and
// `alive` but not in `aliveCounted`; a living building that isn't fake misses only
// `aliveCountedNoBuildings`.
void State::tallyUnit(Unit& u, bool alive, int sign, bool membership) {
  TeamTally& t = team_tallies_[u.teamId()];
  if (membership) t.units += sign;
  if (!alive) {
    if (u.getProtoUnit()->iscrucial()) t.deadCrucial += sign;
    return;
  }
  t.alive += sign;
  if (u.isP()) t.alivePlayers += sign;
  if (u.isFakeUnit()) return;
  t.aliveCounted += sign;
  if (!u.isBuilding()) t.aliveCountedNoBuildings += sign;
}

// Takes the unit out under its old condition and puts it back under the new one, leaving `units`
// alone. It must run once per real change: a second report of the same death would lower `alive`
// again.
void State::onUnitAliveChanged(Unit& u, bool nowAlive) {
  tallyUnit(u, !nowAlive, -1, false);
  tallyUnit(u, nowAlive, 1, false);
}

// Looks up without inserting, so asking about an unknown team gives a default tally and adds no
// entry.
TeamTally State::teamTally(int teamId) const {
  auto it = team_tallies_.find(teamId);
  return it == team_tallies_.end() ? TeamTally() : it->second;
}

// Checks the running counters against a recount and returns an empty string when they agree, else
// the first team that differs. The recount uses a real State, so its destructor also runs
// `releaseHook`.
std::string State::teamTallyDifference() const {
  // A fresh walk into a scratch State's counters, then both ways round.
  State fresh(time_, nullptr);
  // Refills the shared scratch list, so this must not be called while someone is walking that
  // list.
  getUnits(scratch_units_);
  for (Unit* u : scratch_units_) fresh.tallyUnit(*u, u->props()->curHp() > 0, 1, true);
  auto describe = [](int team, const TeamTally& kept, const TeamTally& walked) {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "team %d: kept units=%d alive=%d counted=%d counted-no-buildings=%d players=%d dead-crucial=%d, "
                  "walked units=%d alive=%d counted=%d counted-no-buildings=%d players=%d dead-crucial=%d",
                  team, kept.units, kept.alive, kept.aliveCounted, kept.aliveCountedNoBuildings, kept.alivePlayers,
                  kept.deadCrucial, walked.units, walked.alive, walked.aliveCounted, walked.aliveCountedNoBuildings,
                  walked.alivePlayers, walked.deadCrucial);
    return std::string(buf);
  };
  // Teams are compared from both sides because either table may lack one. A team whose last unit
  // left keeps an entry of zeros, which equals the default tally of the recount.
  for (const auto& entry : team_tallies_) {
    const TeamTally walked = fresh.teamTally(entry.first);
    if (!(entry.second == walked)) return describe(entry.first, entry.second, walked);
  }
  for (const auto& entry : fresh.team_tallies_) {
    const TeamTally kept = teamTally(entry.first);
    if (!(kept == entry.second)) return describe(entry.first, kept, entry.second);
  }
  return std::string();
}

Entity* State::getEntityById(int id) const {
  // Ids are handed out in ascending order and few entities leave, so an
  // entity usually sits at its id's distance from the first: one look there
  // before the search (the rules ask for entities by id all the time).
  if (!entities_.empty()) {
    // With ids 1, 2, 3, 5, asking for 3 looks at offset 2 and hits. Asking for 5 gives offset 4,
    // past the four entries, and falls through to the search. The 64-bit subtraction can't
    // overflow for extreme ids.
    const auto first = entities_.begin();
    const int64_t at = static_cast<int64_t>(id) - first->first;
    if (at >= 0 && at < static_cast<int64_t>(entities_.size()) && first[at].first == id) return first[at].second;
  }
  auto it = entities_.find(id);
  return it == entities_.end() ? nullptr : it->second;
}

Unit* State::getUnitById(int id) const {
  Entity* e = getEntityById(id);
  return e != nullptr ? e->asUnit() : nullptr;
}

// `n` is a position, not an id, so the same number can mean another entity after a removal.
Entity* State::getEntityByIdx(int n) const {
  if (n < 0 || n >= static_cast<int>(entities_.size())) return nullptr;
  auto it = entities_.begin();
  std::advance(it, n);
  return it->second;
}

void State::removeDeadObjects() {
  for (auto it = trigger_groups_.begin(); it != trigger_groups_.end();) {
    if (it->second && it->second->isRemoved()) {
      TriggerGroup::release(it->second);
      it = trigger_groups_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = entities_.begin(); it != entities_.end();) {
    Entity* e = it->second;
    if (e && e->shouldRemove()) {
      // Erasing first yields the next valid iterator. The unit is still alive as an object for the
      // tally and is released last.
      it = entities_.erase(it);
      if (Unit* u = e->asUnit()) {
        // Hp at this moment picks the counters to lower. A unit that died earlier was already
        // moved to the dead side by `onUnitAliveChanged`, so it is taken from there.
        tallyUnit(*u, u->props()->curHp() > 0, -1, true);
        watchUnit(u, false);
      }
      e->release();
    } else {
      ++it;
    }
  }
}

// On success the State owns the group. A null or a uid already in use is refused, and the group
// stays with the caller.
void State::addTriggerGroup(TriggerGroup* g) {
  if (!g) return;
  if (trigger_groups_.count(g->getUid())) {
    glog.error("State::addTriggerGroup fail, already exist");
    return;
  }
  trigger_groups_[g->getUid()] = g;
}

TriggerGroup* State::getTriggerGroup(int uid) const {
  auto it = trigger_groups_.find(uid);
  return it == trigger_groups_.end() ? nullptr : it->second;
}

// Returns a copy of the pointers, so groups may be added while a caller walks it. The next call
// overwrites the same list.
std::vector<TriggerGroup*>& State::getTriggerGroups() {
  trigger_group_snapshot_.clear();
  for (const auto& entry : trigger_groups_) trigger_group_snapshot_.push_back(entry.second);
  return trigger_group_snapshot_;
}

int State::generateTriggerUid(ETriggerType type) {
  int index = type == TriggerType_Unit ? 1 : 0;
  // The type sits above the last six digits: type value 2 with its counter going to 7 gives
  // 2000007. Unit triggers have their own counter and the other types share one, kept apart by the
  // type part.
  return static_cast<int>(type) * 1000000 + ++trigger_uid_counters_[index];
}

// ---- events ----

void State::emit(const EmitParam& p) { TriggerDispatch::Instance()->emit(this, p); }

// Takes ownership: `p` must come from `new`, as the destructor deletes it.
void State::addEphemeralEvent(EmitParam* p) { ephemeral_events_.push_back(p); }

Emitter* State::getEventEmitter() const { return owner_ ? owner_->getEventEmitter() : nullptr; }

// ---- delays ----

void State::updateGameStartDelay(int dt) {
  bool was_started = isGameStarted();
  game_start_delay_ += dt;
  // Queued only on the step that crosses the limit, so the start event comes once.
  if (!was_started && isGameStarted()) addEphemeralEvent(new EvtOnBattleStartParam(time_));
}

bool State::isGameStarted() const {
  int pause = 100;
  if (owner_) {
    if (owner_->isPvpBattle() || owner_->isDuelBattle()) {
      pause = 5000;
    } else if (owner_->isKofBattle()) {
      pause = 2000;
    } else if (owner_->isMeleeBattle() || owner_->isTheatrePveBattle()) {
      pause = 5000;
    }
  }
  // Strictly greater: with the default pause of 100 and steps of 50 from 0, the totals 50 and 100
  // still wait and 150 starts the game.
  return game_start_delay_ > pause;
}

// In a KOF battle the start delay alone isn't enough; the round must have started too.
bool State::isFightStarted() const {
  if (!isGameStarted()) return false;
  if (owner_ && owner_->isKofBattle()) return isKofRoundStarted();
  return true;
}

int State::getLeftEscapeTime() const {
  if (!owner_) return 0;
  // Seconds turned to milliseconds, less the time passed: 180 at time 30000 leaves 150000. It goes
  // negative once the limit is past, and saturating arithmetic keeps huge settings from wrapping.
  return sat::sub(sat::mul(owner_->escapeAfterTime(), 1000), time_);
}

// ---- the State's own log ----

void State::pushWriteCommand(BtLogLevel level, const std::string& text) {
  auto* entry = new LogCommand();
  entry->time = time_;
  // Without an owner the entry carries an empty battle id.
  entry->battle = owner_ ? owner_->getBattleId() : std::string();
  entry->kind = LogCommand::kWrite;
  entry->level = level;
  entry->text = text;
  log_entries_.push_back(entry);
}

void State::writeLogs(const std::string& dir) const {
  if (dir.empty() || !owner_) return;
  std::string stem;
  // The battle id becomes part of a file name, so an id that fails the check writes nothing.
  if (!safeLogFileName(owner_->getBattleId(), &stem)) {
    glog.error("State::writeLogs refused battle id %s", owner_->getBattleId().c_str());
    return;
  }
  const std::string folder = makeLogDirectories(dir);
  // The folder as made above, so a directory written with backslashes names
  // the same place it was created in.
  std::ofstream out(folder + stem + "_state.log", std::ios::out | std::ios::trunc);
  if (!out) {
    printf("[ERROR] create battle log failed!!!\n");
    return;
  }
  for (const LogCommand* entry : log_entries_) out << entry->ToString() << '\n';
}

void State::logv(BtLogLevel level, const char* fmt, va_list args) {
  // Tested before formatting, so a disabled level costs almost nothing. Text over 2047 characters
  // is cut. The line goes to `glog`, not to this State's `log_entries_`.
  if (!glog.isLevelSet(level)) return;
  char buffer[2048];
  memset(buffer, 0, sizeof(buffer));
  vsnprintf(buffer, sizeof(buffer), fmt, args);
  glog.pushWriteCommand(level, buffer);
}

// Each use defines one printf-style method; `va_start` and `va_end` have to stay in that same
// function, around the call to `logv`.
#define ZELK_STATE_LOG(name, level)        \
  void State::name(const char* fmt, ...) { \
    va_list args;                          \
    va_start(args, fmt);                   \
    logv(level, fmt, args);                \
    va_end(args);                          \
  }
ZELK_STATE_LOG(debug, BT_LOG_DEBUG)
ZELK_STATE_LOG(info, BT_LOG_INFO)
ZELK_STATE_LOG(warn, BT_LOG_WARN)
ZELK_STATE_LOG(error, BT_LOG_ERROR)
ZELK_STATE_LOG(trace, BT_LOG_TRACE)
#undef ZELK_STATE_LOG

// ---- driver records ----

const std::vector<KilledUnit>& DriverRecord::kills() const {
  // Static, so the returned reference stays valid when there is no list yet.
  static const std::vector<KilledUnit> kNone;
  return killedUnits ? *killedUnits : kNone;
}

const WaveTables& DriverRecord::waveTables() const {
  static const WaveTables kNone;
  return waves ? *waves : kNone;
}

// Copies the list, appends and swaps the pointer. Copies of a record share the list, so appending
// in place would change the kills of earlier States too.
void DriverRecord::addKilledUnit(const KilledUnit& unit) {
  auto list = killedUnits ? std::make_shared<std::vector<KilledUnit>>(*killedUnits)
                          : std::make_shared<std::vector<KilledUnit>>();
  list->push_back(unit);
  killedUnits = std::move(list);
}

// Gives this record its own copy before handing out a writable reference, for the same reason.
// Each call copies again, so a reference from an earlier call no longer reaches the current
// tables.
WaveTables& DriverRecord::mutableWaves() {
  auto copy = waves ? std::make_shared<WaveTables>(*waves) : std::make_shared<WaveTables>();
  WaveTables& tables = *copy;
  waves = std::move(copy);
  return tables;
}

}  // namespace zelkbattle
