// The driver's set-up, its queries and its destruction.
#include "battle/world/battle_core.h"

#include <algorithm>

#include "battle/config/battle_config.h"
#include "battle/config/config_json.h"
#include "battle/driver/battle_core_units.h"
#include "battle/script/script_manager.h"
#include "battle/support/logger.h"
#include "battle/support/saturating.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "battle/world/unit_ai.h"

namespace zelkbattle {

namespace {

// "5||7|" gives 5 and 7: runs of separators count as one, empty pieces go.
std::vector<int32_t> splitParams(const std::string& text) {
  return splitToInts(text, "|");
}

}  // namespace

// The core comes from new and is not kept alive by the list of live cores, which holds plain
// pointers.
BattleCore* BattleCore::create(const battle2::BattleDesc& desc, bool cloneEnabled) {
  return new BattleCore(desc, cloneEnabled);
}

namespace {
std::vector<const BattleCore*>& live() {
  static std::vector<const BattleCore*> cores;
  return cores;
}
}  // namespace

const std::vector<const BattleCore*>& BattleCore::liveCores() { return live(); }

BattleCore::BattleCore(const battle2::BattleDesc& desc, bool cloneEnabled)
    : clone_enabled_(cloneEnabled), desc_(desc) {
  live().push_back(this);
  init();
}

BattleCore::~BattleCore() {
  // The search can't come up empty, since the constructor enters the core in the list before
  // anything else in its body.
  live().erase(std::find(live().begin(), live().end(), this));
  glog.closeBattleLog(desc_.battleid());
  pending_unit_commands_.clear();
  pending_system_commands_.clear();
  // The list holds plain pointers, so clearing it alone would not release the commands.
  for (Command* c : user_commands_) c->release();
  user_commands_.clear();
  verify_list_.clear();
  for (State* s : history_) State::release(s);
  history_.clear();
  releaseRecycledEntities();
  // Walks over the addresses of the members so that the pointers themselves are set to null after
  // release.
  for (Signal** s : {&processed_signal_, &rewinded_signal_, &fast_forward_signal_, &sync_state_signal_}) {
    Signal::release(*s);
    *s = nullptr;
  }
  UnitAI::release(unit_ai_);
  unit_ai_ = nullptr;
  fresh_pos_.clear();
  progress_result_.clear();
}

// The order matters. While history_ is empty, record() means setup_record_, so the waves and the
// finish reason written here reach the first State when initialState copies that record. The
// battle targets must be read before it as well, because the revive counts come from them.
void BattleCore::init() {
  if (desc_.nextnpcs_size() > 0) {
    setNextNpcs(desc_.nextnpcs());
    setFormations(desc_.formations());
    setRefreshUnits(desc_.refreshunits());
    setHasNextNpcs(true);
  } else {
    setHasNextNpcs(false);
    clearNextNpcs();
    clearFormations();
    clearRefreshUnits();
  }
  has_refresh_battle_ = desc_.refreshbattle_size() > 0;
  current_time_ = 0;
  last_reliable_time_ = 0;
  record().finishReason = 0;
  initBattleConditions();
  initBattleBuffs();
  history_.push_back(initialState());
  processed_signal_ = new Signal();
  rewinded_signal_ = new Signal();
  fast_forward_signal_ = new Signal();
  sync_state_signal_ = new Signal();
  unit_ai_ = new UnitAI(this);
  glog.createBattleLog(desc_.battleid());
  battle_times_ = static_cast<uint32_t>(desc_.battletimes());
  // The scene is looked up by battle_times_, which therefore has to be set just above. Without a
  // scene the refresh settings keep their earlier values, but the teams are still found.
  if (isLionBattle()) {
    if (const SceneConfig* scene = BattleConfig::getInstance()->getSceneConfig(battle_times_)) {
      fresh_monster_time_ = static_cast<uint32_t>(scene->refreshInterval);
      initFreshPos(static_cast<uint32_t>(scene->monsterPos));
      limit_num_ = static_cast<uint32_t>(scene->refreshTimeLimitNormal);
    }
    for (const battle2::Unit& u : desc_.units()) {
      // If several units match, the team of the last one stays.
      if (u.kind() == battle2::UnitKind_Npc && u.npckind() == battle2::NpcKind_Npc) monster_team_id_ = u.teamid();
      if (u.kind() == battle2::UnitKind_Player) player_team_id_ = u.teamid();
    }
  }
  single_mode_ = desc_.issinglemode();
}

// Turns the described targets into end conditions by team. A losing condition is added to all
// targets, a winning one just where the description gave none. A plain target without conditions
// ends up with types 3 and 2, in a melee or zombie battle with 9 and 10.
void BattleCore::initBattleConditions() {
  const bool crucialRules = isMeleeBattle() || isZombieBattle();
  for (const battle2::BattleTarget& t : desc_.bttargets()) {
    BattleTarget target;
    target.targetStr = t.targetstr();
    for (const battle2::EndCond& e : t.conds()) {
      BattleEndCondition c;
      c.type = static_cast<uint32_t>(e.condition());
      c.params = splitParams(e.param());
      c.win = e.win() == 1;
      c.tips = e.tips() == 1;
      target.pushCondition(c);
    }
    BattleEndCondition lose;
    lose.type = crucialRules ? 9 : 3;
    target.pushCondition(lose);
    // This relies on pushCondition having filed the described winning conditions in winConds, so
    // it must come after the loop.
    if (target.winConds.empty()) {
      BattleEndCondition win;
      win.type = crucialRules ? 10 : 2;
      win.win = true;
      target.pushCondition(win);
    }
    target.reviveTimes = t.revivetimes();
    target.reviveMaxTimes = t.revivemaxtimes();
    battle_targets_.emplace(t.teamid(), std::move(target));  // the first target of a team wins
  }
}

void BattleCore::initBattleBuffs() {
  for (const battle2::BattleBuff& b : desc_.btbuffs()) battle_buffs_.emplace_back(b);
}

// Builds the State at time 0: the random seed of the description, no deaths and the starting
// revives for the teams. Copying the set-up record is what carries the values written before
// history_ existed into the battle.
State* BattleCore::initialState() {
  State* s = new State(0, this);
  s->random().setSeed(desc_.seed());
  for (const auto& team : getAllTeamIds()) {
    s->deadTimes()[team.first] = 0;
    s->leftReviveTimes()[team.first] = getInitReviveTime(team.first);
    if (isKofBattle()) s->kofUnitIndex()[team.first] = 0;
  }
  s->record() = setup_record_;
  return s;
}

// Any earlier positions go; a single entry under key 1 is left.
void BattleCore::initFreshPos(uint32_t pos) {
  fresh_pos_.clear();
  fresh_pos_[1] = static_cast<int32_t>(pos);
}

void BattleCore::setNextNpcs(const google::protobuf::RepeatedPtrField<battle2::NextRefreshNpc>& npcs) {
  record().mutableWaves().nextNpcs.assign(npcs.begin(), npcs.end());
}

void BattleCore::setFormations(const google::protobuf::RepeatedPtrField<battle2::Formation>& formations) {
  record().mutableWaves().formations.assign(formations.begin(), formations.end());
}

void BattleCore::setRefreshUnits(const google::protobuf::RepeatedPtrField<battle2::Unit>& units) {
  record().mutableWaves().refreshUnits.assign(units.begin(), units.end());
}

void BattleCore::clearNextNpcs() { record().mutableWaves().nextNpcs.clear(); }
void BattleCore::clearFormations() { record().mutableWaves().formations.clear(); }
void BattleCore::clearRefreshUnits() { record().mutableWaves().refreshUnits.clear(); }

// Picks the record that is current: that of the State being stepped, else of the newest in
// history_, else the set-up record. Writes made during a step thus belong to the State being
// built. Don't keep the reference across a step, as the next call may name another record.
DriverRecord& BattleCore::record() {
  if (stepping_) return stepping_->record();
  if (!history_.empty()) return history_.back()->record();
  return setup_record_;
}

// The cast lets both versions share one choice of record; the lookup itself changes nothing.
const DriverRecord& BattleCore::record() const { return const_cast<BattleCore*>(this)->record(); }

// ---- battle types ----

bool BattleCore::isPvpBattle() const {
  const int t = desc_.bttype();
  return t == 1 || t == 6 || t == 306;
}

// Covers all types of isPvpBattle plus 2, 3 and 5, so a type added there has to be added here too.
bool BattleCore::isPvpBattleBroadSense() const {
  const int t = desc_.bttype();
  return t == 1 || t == 2 || t == 3 || t == 5 || t == 6 || t == 306;
}

// ---- queries ----

Entity* BattleCore::getEntityById(int id) const {
  State* s = lastState();
  return s ? s->getEntityById(id) : nullptr;
}

Unit* BattleCore::getUnitById(int id) const {
  State* s = lastState();
  return s ? s->getUnitById(id) : nullptr;
}

// Returns the first unit with this user id, or null. The walk refills scratch_units_, so don't
// call it while going through that list.
Unit* BattleCore::getUnitByUserId(int userId) {
  State* s = lastState();
  if (!s) return nullptr;
  s->getUnits(scratch_units_);
  for (Unit* u : scratch_units_) {
    if (u->userId() == userId) return u;
  }
  return nullptr;
}

// A unit missing from the last State counts as not alive, like one with less than 1 hit point.
bool BattleCore::alive(int id) const {
  Unit* u = getUnitById(id);
  return u && u->props()->curHp() >= 1;
}

int BattleCore::getLeftReviveTimes(int team) const {
  State* s = lastState();
  return s ? s->getLeftReviveTimes(team) : 0;
}

int BattleCore::getDeadTimes(int team) const {
  State* s = lastState();
  return s ? s->getDeadTimes(team) : 0;
}

// Counts from the description, so deaths and summons during the battle don't change the number.
int BattleCore::getPlayerNum() const {
  int n = 0;
  for (const battle2::Unit& u : desc_.units()) {
    if (u.kind() == battle2::UnitKind_Player) ++n;
  }
  return n;
}

// Maps a team to itself, in rising order and without doubles: units of teams 2, 1 and 2 give 1 and
// 2. A team that first appears later in the battle is not in it.
std::map<int, int> BattleCore::getAllTeamIds() const {
  std::map<int, int> teams;
  for (const battle2::Unit& u : desc_.units()) teams[u.teamid()] = u.teamid();
  return teams;
}

// The number a team starts with, and 0 for a team without a target; getLeftReviveTimes gives what
// is left of it.
int BattleCore::getInitReviveTime(int team) const {
  auto it = battle_targets_.find(team);
  return it == battle_targets_.end() ? 0 : it->second.reviveTimes;
}

int BattleCore::getMaxReviveTime(int team) const {
  auto it = battle_targets_.find(team);
  return it == battle_targets_.end() ? 0 : it->second.reviveMaxTimes;
}

const std::string& BattleCore::getBattleTargetString(int team) const {
  // The function returns a reference, so the empty answer needs a string that outlives the call.
  static const std::string kEmpty;
  auto it = battle_targets_.find(team);
  return it == battle_targets_.end() ? kEmpty : it->second.targetStr;
}

int BattleCore::getGameLength() const {
  // Kills that grant time add to the record of the State, so a rewind takes
  // the extra time back with the kill.
  const int base = desc_.has_env() ? desc_.env().battletime() : 0;
  // The sum is made in 64 bits and then clamped, so a large addition can't wrap around. A base of
  // 300 with 60 added gives 360, and a description without env starts from 0.
  return sat::clamp(static_cast<int64_t>(base) + record().addedGameLength);
}

// With no scene for battle_times_ the answer is false for any id.
bool BattleCore::isCommMonster(uint32_t npcId) const {
  const SceneConfig* scene = BattleConfig::getInstance()->getSceneConfig(battle_times_);
  if (!scene) return false;
  return scene->normalMonsterLib.count(npcId) > 0;
}

// ---- units from the description ----

std::vector<int> BattleCore::createUnitsByDesc(State* s) { return BattleSpawner(*this).createUnitsByDesc(s); }

int BattleCore::refreshNextNpcsByIndex(State* s, int index, int faceDir, int teamId) {
  return BattleSpawner(*this).refreshNextNpcsByIndex(s, index, faceDir, teamId);
}

int BattleCore::randRefreshNpcId(State* s, const std::string& weightedIds) {
  return BattleSpawner(*this).randRefreshNpcId(s, weightedIds);
}

std::vector<int> BattleCore::getSummonGroup(int groupId) { return BattleSpawner(*this).getSummonGroup(groupId); }

int BattleCore::summonUnitById(State* s, int npcId, int location, int faceDir, int teamId, int summonerId,
                               int liveTime, const std::string& initScript) {
  return BattleSpawner(*this).summonUnitById(s, npcId, location, faceDir, teamId, summonerId, liveTime, initScript);
}

int BattleCore::summonUnitCloneById(State* s, int sourceId, int location, int faceDir, int summonerId,
                                    int liveTime, const std::string& initScript) {
  return BattleSpawner(*this).summonUnitCloneById(s, sourceId, location, faceDir, summonerId, liveTime,
                                                  initScript);
}

int BattleCore::transformUnitByNpcId(State* s, Unit* u, int npcId, bool keepHpShare, int hp10k, int phase) {
  return BattleSpawner(*this).transformUnitByNpcId(s, u, npcId, keepHpShare, hp10k, phase);
}

int BattleCore::transformUnitByUnitModelId(State* s, Unit* u, int unitModelId, bool keepHpShare, int hp10k,
                                           int phase) {
  return BattleSpawner(*this).transformUnitByUnitModelId(s, u, unitModelId, keepHpShare, hp10k, phase);
}

void BattleCore::addClientMonster(State* s, int npcId, int pos) {
  BattleSpawner(*this).addClientMonster(s, static_cast<uint32_t>(npcId), pos);
}

int BattleCore::calcRefreshPos(State* s, int teamId) { return BattleSpawner(*this).calcRefreshPos(s, teamId); }

void BattleCore::enableBots() { BattleSpawner(*this).enableBots(); }

}  // namespace zelkbattle
