// The unit AI: NPC skill choice, partner and auto-battle play (retreats,
// moves, bot skills, basic attacks with retargeting, rolls) and the queries
// they are built from.
#include "battle/world/unit_ai.h"

#include <sys/time.h>

#include <cstdlib>
#include <string>

#include "battle/config/battle_config.h"
#include "battle/config/config_ai.h"
#include "battle/config/config_projectile.h"
#include "battle/config/config_skill.h"
#include "battle/framework/command.h"
#include "battle/support/logger.h"
#include "battle/support/saturating.h"
#include "battle/world/battle_core.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"

namespace zelkbattle {

namespace {

// The keys are built once: they outgrow the short-string buffer.
const std::string kRollInterval = "ai_roll_interval";
const std::string kRollRate = "ai_roll_rate";
const std::string kRollDelayMax = "ai_roll_delay_max";
const std::string kRetreatInterval = "ai_retreat_interval";
const std::string kRetreatPercent = "ai_retreat_percent";
const std::string kRetreatTime = "ai_retreat_time";
const std::string kMeleeGoHomeHp = "melee_gohome_hp";

// Intervals, rates and percentages are read afresh on each call, and the callers treat an interval
// or retreat percentage below 1 as switched off.
int kv(const std::string& key) { return BattleConfig::getInstance()->getKVPairsValue(key, 0); }

// A missing state or core gives size 0, so callers that subtract an edge margin must cope with a
// negative limit.
int mapSize(State* state) {
  BattleCore* core = state != nullptr ? state->owner() : nullptr;
  return core != nullptr ? core->getMapSize() : 0;
}

// One operand is widened before the subtraction, so two positions at opposite ends of the int
// range cannot overflow.
int64_t distanceOf(int a, int b) { return std::llabs(static_cast<int64_t>(a) - b); }

bool aliveUnit(Unit* u) { return u != nullptr && u->props() != nullptr && u->props()->curHp() > 0; }

// Foes left (smaller position) and right of the unit; those on its own
// position count in neither.
void countSides(const std::vector<Unit*>& foes, Unit* unit, int& left, int& right) {
  left = right = 0;
  for (Unit* f : foes) {
    if (f->pos() < unit->pos()) ++left;
    if (f->pos() > unit->pos()) ++right;
  }
}

// The target a skill of `sort` picks among its eligible candidates, falling
// back to the nearest one; null when there is none.
Unit* pickAiTarget(State* state, Random& random, Unit* unit, Skill* skill, int sort) {
  // The list is static to reuse its storage between calls. It is cleared first, and nothing may
  // keep a reference to it, since the next call overwrites it.
  static std::vector<Unit*> candidates;
  candidates.clear();
  skill->getEligibleTargetsByPriority(candidates);
  const int marked = skill->cfg() != nullptr ? skill->cfg()->getTargetMasterMarkedId() : -1;
  Unit* t = Skill::pickTarget(state, unit, candidates, sort, random, marked);
  // The fallback uses sort 0 and passes -1 in place of the marked id, so neither the requested
  // order nor the mark can empty the choice again.
  if (t == nullptr) t = Skill::pickTarget(state, unit, candidates, 0, random, -1);
  return t;
}

// Whether a boss's cast in progress marks a ground zone the unit should
// leave within `valve` ms; the zone and the way out when it does.
bool dangerZone(State* state, Unit* unit, Unit* boss, int valve, int64_t& low, int64_t& high, int& facing) {
  Skill* sk = boss->skillInProgress();
  if (sk == nullptr || !sk->getIsMarkTarget()) return false;
  if (!sk->duringChanting() && !sk->duringChanneling()) return false;
  // The unit reacts late on purpose: with a valve of 800, a cast whose current stage has 1200 ms
  // left is ignored, and one with 700 ms left counts. A sub-skill in progress must pass the same
  // test below.
  if (sk->getNextStateD() > valve || sk->hasAwaitSubSkill()) return false;
  Skill* sub = sk->currentSubSkill();
  if (sub != nullptr && sub->inProgress() && sub->getNextStateD() > valve) return false;
  DamageDef* def = sk->damageDef();
  if (def == nullptr) return false;
  // The bounds are computed in 64 bits, because position plus range plus margin could leave the
  // int range. Callers clamp them before use as positions.
  const int64_t r = def->range;
  constexpr int64_t kMargin = 10000;
  if (def->kind == 2 && sk->isTargetKindFollowPartyPoint()) {
    Unit* target = state->getUnitById(sk->targetId());
    // The zone follows the target while it can be found, otherwise it stays at the release
    // position. With centre 50000 and range 20000 the zone runs from 20000 to 80000, margin
    // included.
    const int64_t c = target != nullptr ? target->pos() : sk->releaseTarget().pos;
    low = c - r - kMargin;
    high = c + r + kMargin;
    facing = computeRetreatFacingBoss(state, unit, boss, sat::clamp(low), sat::clamp(high));
    return true;
  }
  if (!sk->isTargetKindNone()) return false;
  const int64_t p = boss->pos();
  if (def->kind == 2) {
    low = p - r - kMargin;
    high = p + r + kMargin;
  } else if (def->kind == 3) {
    // Kind 3 reaches out on the side the boss faces and leaves the margin behind it. A boss at
    // 50000 facing 0 with range 20000 covers 20000 to 60000.
    low = boss->face() == 0 ? p - r - kMargin : p - kMargin;
    high = boss->face() == 0 ? p + kMargin : p + r + kMargin;
  } else {
    return false;
  }
  facing = computeRetreatFacingNear(state, unit, sat::clamp(low), sat::clamp(high));
  return true;
}

BotAIConfig* botConfigOf(Unit* unit, const char* entry) {
  const int specialist = unit->proto().userbaseinfo().specialistid();
  BotAIConfig* cfg = BattleConfig::getInstance()->getBotAIConfig(specialist);
  // The error is logged here, so the entry points can simply return on null. The entry name tells
  // which of them was called.
  if (cfg == nullptr) glog.error("UnitAI::%s unit(%d) BotAIConfig null!!! specialistid(%d)", entry, unit->getId(), specialist);
  return cfg;
}

}  // namespace

// ---- queries ----

bool isUnitMoveState(Unit* unit) { return unit->isMoveState() && unit->isManualMoving(); }

// This is not the negation of isUnitMoveState: a unit for which just one of the two flags holds is
// in neither state, and rules that need a standing or a walking unit both pass it by.
bool isUnitStopState(Unit* unit) { return !unit->isMoveState() && !unit->isManualMoving(); }

// A basic attack in progress does not block a skill; any other skill in progress does.
bool isCanReleaseSkill(Unit* unit) {
  for (const auto& entry : unit->getSkills()) {
    Skill* s = entry.second;
    if (s != nullptr && !s->isBasicAttack() && s->inProgress()) return false;
  }
  return true;
}

bool reachMapEdge(State* state, int pos) {
  // The map size is widened before the subtraction. With size 0 any position counts as an edge, so
  // a moving unit would be told to stop.
  return pos >= static_cast<int64_t>(mapSize(state)) - 1000 || pos <= 1000;
}

// Results are appended to out, which is not cleared here, so callers that reuse a list must clear
// it first. Fake and neutral units are left out.
void getAliveUnitsByTeamId(State* state, int teamId, std::vector<Unit*>& out) {
  static std::vector<Unit*> units;
  units.clear();
  state->getUnits(units);
  for (Unit* u : units) {
    if (u->teamId() != teamId || u->isFakeUnit() || u->proto().isneutral()) continue;
    if (u->props()->curHp() >= 1) out.push_back(u);
  }
}

int getFoeNumInRangeVision(Unit* unit) {
  State* s = unit->ctx();
  if (s == nullptr) return 0;
  static std::vector<Unit*> units;
  units.clear();
  s->getAliveUnits(units);
  int n = 0;
  for (Unit* u : units) {
    if (u->teamId() == unit->teamId() || u->isFakeUnit() || u->proto().isneutral()) continue;
    if (unit->withinRangeVision(u)) ++n;
  }
  return n;
}

int getAttackFacing(State* state, const std::vector<Unit*>& foes, Unit* unit) {
  int left = 0, right = 0;
  countSides(foes, unit, left, right);
  // The initial facing survives when both sides hold equally many foes, or none. With foes on one
  // side the unit faces them; with foes on both it faces the side with fewer, so 3 left and 1
  // right gives 1.
  int face = unit->getInitFace();
  if (right > 0 && left == 0) face = 1;
  else if (left > 0 && right == 0) face = 0;
  else if (right < left) face = 1;
  else if (left < right) face = 0;
  const int64_t size = mapSize(state);
  // The map edges override the foe count, so a unit within 1000 of an edge is turned inward and
  // cannot be sent against the border.
  if (unit->pos() >= size - 1000) return 0;
  if (unit->pos() <= 1000) return 1;
  return face;
}

int getRetreatFacing(State* state, const std::vector<Unit*>& foes, Unit* unit) {
  int left = 0, right = 0;
  countSides(foes, unit, left, right);
  // The default is the reverse of the initial facing, and the counts then turn the unit away from
  // the larger group: 1 left and 3 right gives 0.
  int face = unit->getInitFace() != 0 ? 0 : 1;
  if (left < right) face = 0;
  else if (right < left) face = 1;
  const int64_t size = mapSize(state);
  // The edge band is 10000 here, against 1000 for attacking, so a retreat keeps some room to run.
  // On a map of 100000 a unit at 95000 goes left even if most foes are there.
  if (unit->pos() >= size - 10000) return 0;
  if (unit->pos() <= 10000) return 1;
  return face;
}

int computeRetreatFacingNear(State* state, Unit* unit, int low, int high) {
  // An exit that lies at the map edge is no exit, so the other side is taken before distances are
  // compared. Otherwise the nearer bound wins, and a tie keeps the current facing.
  if (low <= 1000) return 1;
  if (high >= static_cast<int64_t>(mapSize(state)) - 1000) return 0;
  const int64_t toLow = distanceOf(unit->pos(), low);
  const int64_t toHigh = distanceOf(unit->pos(), high);
  if (toLow < toHigh) return 0;
  if (toHigh < toLow) return 1;
  return unit->face();
}

int computeRetreatFacingBoss(State* state, Unit* unit, Unit* boss, int low, int high) {
  if (low <= 1000) return 1;
  if (high >= static_cast<int64_t>(mapSize(state)) - 1000) return 0;
  // Away from the map edges, the unit heads for the boss's side of the zone: one standing left of
  // the boss goes right, and one standing right of it goes left.
  if (unit->pos() < boss->pos()) return 1;
  if (unit->pos() > boss->pos()) return 0;
  return unit->face();
}

Unit* findBlockUnitBetweenTarget(Unit* unit, Unit* target) {
  State* s = unit->ctx();
  if (s == nullptr || target == nullptr) return nullptr;
  static std::vector<Unit*> blockers;
  blockers.clear();
  s->getUnitsWithBlock(blockers);
  // The ends are ordered first, so one inclusive range test serves both directions. The result is
  // the first match in list order, not the nearest blocker, and it can be the target itself.
  const int lo = std::min(unit->pos(), target->pos());
  const int hi = std::max(unit->pos(), target->pos());
  for (Unit* b : blockers) {
    // A unit is never in its own way (an All blocker would stand on its
    // own position, between the ends, and be its own target).
    if (b == unit) continue;
    const BlockType type = b->getBlockType();
    const bool sameTeam = b->teamId() == unit->teamId();
    // An All blocker stops either team, a FOE blocker stops the other team and a PAL blocker its
    // own. Tag 1024 makes a unit block the other team whatever its type.
    const bool blocks = type == BlockType_All || (!sameTeam && (type == BlockType_FOE || b->hasBuffTag(1024, 0))) ||
                        (sameTeam && type == BlockType_PAL);
    if (blocks && b->pos() >= lo && b->pos() <= hi) return b;
  }
  return nullptr;
}

bool hasSkills(const std::vector<int32_t>& ids, Unit* unit) {
  if (unit == nullptr) return false;
  // One missing skill rules out the whole set, so a combination is never offered in part. An empty
  // list passes.
  for (int id : ids) {
    if (unit->getSkill(id) == nullptr || !unit->hasSkillInProto(id)) return false;
  }
  return true;
}

std::vector<Skill*> botSkilltoSkills(Unit* unit, const BotAISkill* botSkill) {
  std::vector<Skill*> out;
  if (unit == nullptr || botSkill == nullptr) return out;
  for (int id : botSkill->skillIds) {
    if (Skill* s = unit->getSkill(id)) out.push_back(s);
  }
  return out;
}

bool canCastSkill(Unit* unit, const BotAISkill* botSkill) {
  std::vector<Skill*> list = botSkilltoSkills(unit, botSkill);
  // The null test must come first. For a null unit the list above is merely empty, and the short
  // circuit avoids the call.
  return unit != nullptr && unit->checkResoure(list, false);
}

void filterSkills(const BotAIConfig* cfg, Unit* unit, std::vector<BotAISkill*>& out) {
  out.clear();
  if (cfg == nullptr) return;
  for (BotAISkill* s : cfg->skills) {
    if (s != nullptr && hasSkills(s->skillIds, unit)) out.push_back(s);
  }
}

BotAISkill* randomBotSkill(const std::vector<BotAISkill*>& list, Random& random) {
  if (list.empty()) return nullptr;
  // Weights come from the configuration: the sum saturates rather than wraps.
  int total = 0;
  for (const BotAISkill* s : list) total = sat::add(total, s->weight);
  // The draw is used up weight by weight until it turns negative. With weights 3, 5 and 2 the draw
  // lies in 0 to 9; a draw of 4 becomes 1, then -4, and picks the second entry.
  int64_t r = random.rand(0, sat::sub(total, 1));
  for (BotAISkill* s : list) {
    r -= s->weight;
    if (r < 0) return s;
  }
  return nullptr;
}

// ---- UnitAI ----

UnitAI::UnitAI(BattleCore* core) : core_(core) {
  timeval tv;
  gettimeofday(&tv, nullptr);
  // The seconds are widened before being turned into milliseconds, so the product cannot overflow
  // a narrow time type. The seed keeps the low 32 bits.
  random_.setSeed(static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000u + tv.tv_usec / 1000));
}

int UnitAI::randNextSkillTime(int now, Random& random) {
  BattleConfig* cfg = BattleConfig::getInstance();
  return sat::add(now, random.rand(cfg->getBotSkillTickMin(), cfg->getBotSkillTickMax()));
}

void UnitAI::tryToRoll(int now, Random& random, Unit* unit) {
  const int interval = kv(kRollInterval);
  if (interval < 1) return;
  // Zero means no check has been made yet, so the first call always passes. Later calls wait out
  // the interval, computed in 64 bits so that a late time cannot wrap.
  if (unit->aiLastRollCheckTime != 0 && static_cast<int64_t>(now) < static_cast<int64_t>(unit->aiLastRollCheckTime) + interval) {
    return;
  }
  // The check time is stored before the chance is drawn, so a lost draw also costs a full
  // interval. A won draw merely plans the roll, and aiMove casts it once the time has passed.
  unit->aiLastRollCheckTime = now;
  if (random.roll100(kv(kRollRate))) {
    unit->aiPlannedRollTime = sat::add(now, random.rand(200, kv(kRollDelayMax)));
  }
}

Command* UnitAI::makeRetreatCommand(int now, State* state, Random& random, Unit* unit, int low, int high,
                                    int facing) {
  const int size = mapSize(state);
  // The exit bound is kept 1000 inside the map: on a map of 100000 a high bound of 120000 becomes
  // 99000.
  const int destination = clampToRange(facing != 0 ? high : low, 1000, sat::sub(size, 1000));
  // Clamping can move the destination to the other side of the unit, so the direction is taken
  // again from the real positions. The given facing counts just when the two are equal.
  int direction = facing;
  if (destination > unit->pos()) direction = 1;
  if (destination < unit->pos()) direction = 0;
  // aiMove reads both values to let the retreat run on until the destination is reached or the
  // retreat time is over.
  unit->aiRetreatDestination = destination;
  unit->aiLastRetreatTime = now;
  if (distanceOf(destination, unit->pos()) > 10000) tryToRoll(now, random, unit);
  return unit->makeMoveStartCommand(now, direction);
}

Command* UnitAI::tryCastSkill(int now, State* state, Random& random, Unit* unit, int sort, Skill* skill) {
  if (skill == nullptr || !unit->canApplySkill(skill, false, true)) return nullptr;
  int target = 0;
  if (skill->targetSelectionNeeded()) {
    Unit* t = pickAiTarget(state, random, unit, skill, sort);
    target = t != nullptr ? t->getId() : 0;
  }
  // For a point skill the target argument carries a position instead of a unit id, so this must
  // overwrite the id picked above.
  if (skill->isTargetKindPoint()) target = skill->getTargetPointPriorityTargetPos();
  int subSkill = 0;
  if (skill->getChannelType() == 6) {
    // While summons of this unit exist, a skill of channel type 6 is not cast at all. The caller
    // gets null, and the command time stays unchanged.
    if (state->hasSummons(unit->getId())) return nullptr;
    const std::vector<int> ids = skill->channelSubSkillIds();
    if (!ids.empty()) {
      // n + 1 outcomes: the last one casts no sub-skill.
      const int n = static_cast<int>(ids.size());
      const int k = random.rand(0, n);
      if (k >= 0 && k < n) subSkill = ids[static_cast<size_t>(k)];
    }
  }
  // The stamp is set just before the command is built, after the last refusal. aiBasicSkill holds
  // back for 100 ms after it, so a basic attack does not crowd the skill.
  unit->aiLastSkillCommandTime = now;
  return unit->makeSkillCommand(now, skill->id(), target, subSkill);
}

void UnitAI::npcAI(int now, State* state, Random& random, Unit* unit, AiCommandList& list) {
  // The AI acts when the battle time is a multiple of 50, so a clock step that skips those values
  // would skip the decisions too.
  if (now % 50 != 0 || state == nullptr || unit == nullptr) return;
  if (core_ != nullptr && (core_->isMeleeBattle() || core_->isZombieBattle()) && unit->speed() >= 1 &&
      !unit->isFakeUnit()) {
    const int foes = getFoeNumInRangeVision(unit);
    // In these two modes the unit walks while no foe is in vision and stops when one appears.
    // Either order ends the turn, so skills are considered on a later step.
    if (isUnitStopState(unit) && foes == 0) {
      list.push_back(unit->makeMoveStartCommand(now, unit->getInitFace()));
      return;
    }
    if (isUnitMoveState(unit) && foes >= 1) {
      list.push_back(unit->makeMoveStopCommand(now));
      return;
    }
  }
  if (!isCanReleaseSkill(unit)) return;
  static std::vector<AiSkill> entries;
  const int n = unit->getUsableSkills(true, entries, random);
  for (int i = 0; i < n; ++i) {
    const AiSkill& e = entries[static_cast<size_t>(i)];
    int target = 0;
    // A required NPC takes precedence over the summon limit, and that NPC becomes the target. An
    // entry whose condition fails is skipped, and the first one that passes is the single command
    // of this turn.
    if (e.config.npcId != 0) {
      Unit* needed = state->GetAliveNpc(e.config.npcId);
      if (needed == nullptr) continue;
      target = needed->getId();
    } else if (e.config.summonMax != 0) {
      // The unsigned comparison makes a negative limit very large: -1 becomes 4294967295, which in
      // practice is no limit.
      if (static_cast<uint32_t>(state->GetPalSummonNum(unit->teamId())) >= static_cast<uint32_t>(e.config.summonMax)) {
        continue;
      }
    }
    list.push_back(unit->makeSkillCommand(now, e.skill->id(), target, 0));
    return;
  }
}

void UnitAI::partnerAI(int now, State* state, Random& random, Unit* unit, AiCommandList& list) {
  if (state == nullptr || unit == nullptr) return;
  BotAIConfig* cfg = botConfigOf(unit, "partnerAI");
  if (cfg == nullptr) return;
  // Each stage ends the turn by a non-zero result or by adding a command. Both are tested, because
  // aiMove can return 1 with an empty list to keep the unit on its way.
  if (aiRetreat(now, state, random, unit, list, cfg) != 0 || !list.empty()) return;
  if (aiMove(now, state, random, unit, list, cfg) != 0 || !list.empty()) return;
  aiSkill(now, state, random, unit, list, cfg);
  if (list.empty()) aiBasicSkill(now, state, random, unit, list, cfg);
}

void UnitAI::roleAI(int now, State* state, Random& random, Unit* unit, AiCommandList& list) {
  if (state == nullptr || unit == nullptr) return;
  BotAIConfig* cfg = botConfigOf(unit, "roleAI");
  if (cfg == nullptr) return;
  // Going home in a melee battle outranks retreats, moves and skills. Outside melee battles this
  // stage returns 0 at once.
  if (aiMelee(now, random, unit, list) != 0 || !list.empty()) return;
  if (aiRetreat(now, state, random, unit, list, cfg) != 0 || !list.empty()) return;
  if (aiMove(now, state, random, unit, list, cfg) != 0 || !list.empty()) return;
  aiSkill(now, state, random, unit, list, cfg);
  if (list.empty()) aiBasicSkill(now, state, random, unit, list, cfg);
}

int UnitAI::aiMelee(int now, Random&, Unit* unit, AiCommandList& list) {
  if (core_ == nullptr || !core_->isMeleeBattle()) return 0;
  const int home = unit->proto().location();
  const int hp = unit->hpPercent10K();
  // Within 13500 of its home position a wounded unit that is walking stops to stay there; a unit
  // at full health is left alone. Farther out, low health sends a standing unit back against its
  // initial facing.
  if (distanceOf(unit->pos(), home) <= 13500) {
    if (hp >= 10000 || !unit->isManualMoving()) return 0;
    list.push_back(unit->makeMoveStopCommand(now));
    return 1;
  }
  if (hp < kv(kMeleeGoHomeHp) && isUnitStopState(unit)) {
    list.push_back(unit->makeMoveStartCommand(now, unit->getInitFace() != 0 ? 0 : 1));
    return 1;
  }
  return 0;
}

int UnitAI::aiRetreat(int now, State* state, Random& random, Unit* unit, AiCommandList& list, BotAIConfig*) {
  if (now % 100 != 0 || !isUnitStopState(unit)) return 0;
  static std::vector<Unit*> foes;
  foes.clear();
  getAliveUnitsByTeamId(state, state->getOtherTeamId(unit->teamId()), foes);

  BattleConfig* cfg = BattleConfig::getInstance();
  if (cfg->getRedCircleTickMax() >= 1 && now > unit->aiNextDangerCheckTime) {
    // The reaction time is drawn anew for each check, so the same cast may be noticed early or
    // late. The next check time is drawn even if no boss threatens.
    const int valve = random.rand(cfg->getRedCircleRetreatValveMin(), cfg->getRedCircleRetreatValveMax());
    unit->aiNextDangerCheckTime =
        random.rand(sat::add(now, cfg->getRedCircleTickMin()), sat::add(now, cfg->getRedCircleTickMax()));
    for (Unit* boss : foes) {
      if (!aliveUnit(unit)) break;
      if (!boss->isBoss()) continue;
      int64_t low = 0, high = 0;
      int facing = 0;
      if (!dangerZone(state, unit, boss, valve, low, high, facing)) continue;
      // A zone matters just when the unit stands inside it, bounds included. The first such boss
      // decides the retreat, and the others are not looked at.
      if (unit->pos() < low || unit->pos() > high) continue;
      list.push_back(makeRetreatCommand(now, state, random, unit, sat::clamp(low), sat::clamp(high), facing));
      return 1;
    }
  }

  const int interval = kv(kRetreatInterval);
  if (interval < 1 || static_cast<int64_t>(now) <= static_cast<int64_t>(unit->aiLastRetreatTime) + interval) return 0;
  const int loss = 10000 - unit->hpPercent10K();
  const int percent = kv(kRetreatPercent);
  if (percent < 1 || loss <= percent) return 0;
  // A retreat needs a loss above the last recorded one. With a percent of 3000, a loss of 4000
  // triggers it and staying at 4000 does not; healing to 3500 lowers the mark, so 3800 can trigger
  // again.
  if (unit->aiLargestHpLoss >= loss) {
    unit->aiLargestHpLoss = loss;
    return 0;
  }
  unit->aiLargestHpLoss = loss;
  // The time is stored before the weaker-target test, so choosing to fight on also uses up the
  // retreat interval.
  unit->aiLastRetreatTime = now;
  Unit* target = unit->getNextBasicTarget();
  if (target != nullptr && target->props()->curHp() < unit->props()->curHp()) return 0;  // finish it off first
  list.push_back(unit->makeMoveStartCommand(now, getRetreatFacing(state, foes, unit)));
  tryToRoll(now, random, unit);
  return 1;
}

int UnitAI::aiMove(int now, State* state, Random& random, Unit* unit, AiCommandList& list, BotAIConfig*) {
  if (now % 100 != 0) return 0;
  if (unit->aiPlannedRollTime != 0 && now > unit->aiPlannedRollTime) {
    // The plan is cleared before the roll is tried, so a roll still in cooldown is dropped rather
    // than kept for later.
    unit->aiPlannedRollTime = 0;
    Skill* roll = unit->skillRoll();
    if (roll != nullptr && !roll->inCD()) {
      if (Command* c = tryCastSkill(now, state, random, unit, 0, roll)) list.push_back(c);
      return 1;
    }
  }
  static std::vector<Unit*> foes;
  foes.clear();
  getAliveUnitsByTeamId(state, state->getOtherTeamId(unit->teamId()), foes);
  const int inVision = getFoeNumInRangeVision(unit);
  if (isUnitStopState(unit)) {
    // A standing unit sets off when foes are alive but none is in vision. With one in sight it
    // stays, and the skill stages take over.
    if (inVision != 0 || foes.empty()) return 0;
    list.push_back(unit->makeMoveStartCommand(now, getAttackFacing(state, foes, unit)));
    tryToRoll(now, random, unit);
    return 1;
  }
  if (reachMapEdge(state, unit->pos())) {
    list.push_back(unit->makeMoveStopCommand(now));
    return 1;
  }
  const int retreatTime = kv(kRetreatTime);
  if (retreatTime >= 1 && static_cast<int64_t>(now) <= static_cast<int64_t>(unit->aiLastRetreatTime) + retreatTime) {
    const int dest = unit->aiRetreatDestination;
    const bool short0 = unit->face() == 0 && unit->pos() > dest;
    const bool short1 = unit->face() != 0 && unit->pos() < dest;
    // The turn is held without a command while the retreat lasts. Facing 0 at 26000 with
    // destination 20000, the unit walks on; at 20000 it falls through. With no destination the
    // retreat time alone ends it.
    if (dest <= 0 || short0 || short1) return 1;  // still on the way out
  }
  if (inVision != 0 || foes.empty()) {
    list.push_back(unit->makeMoveStopCommand(now));
    return 1;
  }
  return 0;
}

int UnitAI::aiSkill(int now, State* state, Random& random, Unit* unit, AiCommandList& list, BotAIConfig* cfg) {
  if (now % 500 != 0) return 0;
  if (unit->aiNextBotSkillTime == 0) unit->aiNextBotSkillTime = randNextSkillTime(now, random);
  if (now <= unit->aiNextBotSkillTime) return 0;
  if (unit->aiBotSkill == nullptr) {
    static std::vector<BotAISkill*> choices;
    filterSkills(cfg, unit, choices);
    unit->aiBotSkill = randomBotSkill(choices, random);
    // Choosing takes a turn of its own, so casting starts on a later 500 ms beat.
    return 0;
  }
  BotAISkill* choice = unit->aiBotSkill;
  // Resources are checked for the whole combination before it is queued, so it is not begun when
  // the unit cannot pay for all of it.
  if (unit->aiPendingSkillIds.empty() && canCastSkill(unit, choice)) {
    unit->aiPendingSkillIds.assign(choice->skillIds.begin(), choice->skillIds.end());
  }
  int made = 0;
  if (!unit->aiPendingSkillIds.empty()) {
    const int id = unit->aiPendingSkillIds.front();
    // The id leaves the queue before the cast is tried. A refused skill is therefore dropped, not
    // retried, and cannot hold up those behind it.
    unit->aiPendingSkillIds.erase(unit->aiPendingSkillIds.begin());
    if (Command* c = tryCastSkill(now, state, random, unit, choice->by, unit->getSkill(id))) {
      list.push_back(c);
      unit->aiNextBotSkillTime = randNextSkillTime(now, random);
      made = 1;
    }
  }
  // An empty queue means the combination is finished or could not be paid for. Either way the
  // choice is dropped, and a later beat draws a new one.
  if (unit->aiPendingSkillIds.empty()) unit->aiBotSkill = nullptr;
  return made;
}

int UnitAI::aiBasicSkill(int now, State* state, Random& random, Unit* unit, AiCommandList& list, BotAIConfig* cfg) {
  if (now % 200 != 0) return 0;
  if (unit->aiLastSkillCommandTime != 0 && static_cast<int64_t>(now) - unit->aiLastSkillCommandTime < 100) return 0;
  if (Skill* busy = unit->skillInProgress()) {
    if (busy->isBasicAttack()) {
      Skill* sub = busy->currentSubSkill();
      // A basic attack may be followed up once its sub-skill has reached recovery; before that a
      // new command would cut it short. Other skills must be in recovery as a whole.
      if (sub != nullptr && sub->inProgress() && !sub->duringRecover()) return 0;
    } else if (!busy->duringRecover()) {
      return 0;
    }
  }
  Skill* basic = unit->basicAttackSkill();
  if (basic == nullptr) return 0;
  Unit* t = pickAiTarget(state, random, unit, basic, cfg != nullptr ? cfg->by : 0);
  if (t == nullptr) return 0;

  const int curId = unit->getNextBasicTargetId();
  Unit* cur = curId >= 1 ? state->getUnitById(curId) : nullptr;
  const bool curGone = !aliveUnit(cur);
  const int lastSwitch = unit->aiLastTargetSwitchTime;
  Unit* next = nullptr;
  // Switching is damped in steps. Within 500 ms of the last switch just a dead or missing target
  // is replaced; after that a blocker takes over at once, while a merely better target must wait
  // until 5000 ms have passed.
  if (lastSwitch != 0 && static_cast<int64_t>(now) - lastSwitch < 500) {
    if (curGone) next = t;
  } else if (Unit* blocker = findBlockUnitBetweenTarget(unit, t)) {
    next = blocker;
  } else if (curGone || (t->getId() != curId && (lastSwitch == 0 || static_cast<int64_t>(now) - lastSwitch > 4999))) {
    next = t;
  }
  if (next != nullptr) {
    list.push_back(unit->makeSetSkillTargetCommand(now, next->getId()));
    unit->aiLastTargetSwitchTime = now;
    t = next;
  }
  // A target farther than half the vision range, and in front of the unit, is a reason to close in
  // with a roll.
  if (distanceOf(t->pos(), unit->pos()) > unit->proto().rangevision() / 2 && unit->isFaceTarget(t)) {
    tryToRoll(now, random, unit);
  }
  if (unit->canApplySkill(basic, false, true)) list.push_back(unit->makeSkillCommand(now, basic->id(), t->getId(), 0));
  // The result stays 0 even when commands were added, so the list is what tells whether anything
  // was ordered.
  return 0;
}

}  // namespace zelkbattle
