// Skill target selection: which units a skill may target, the caster's AI
// target levels, and the sort rules that pick one of them.
//
// Every walk is in entity id order and every draw comes from the State's
// generator. The lists are process-wide scratch buffers, cleared on each
// call and never shrunk, so selection allocates nothing once warm.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "battle/config/config_ai.h"
#include "battle/config/config_skill.h"
#include "battle/support/random.h"
#include "battle/world/battle_core.h"
#include "battle/world/damage.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"

namespace zelkbattle {

namespace {

// Subtracts in 64 bits, so positions at opposite ends of the int range still give the true
// distance. A missing entity gives 0.
int64_t dist(Entity* a, Entity* b) {
  return a != nullptr && b != nullptr ? std::llabs(static_cast<int64_t>(a->pos()) - b->pos()) : 0;
}

// The sort rules' tolerance of "nearer" and "farther": 0.05% of the map.
int64_t sortTolerance(State* s) {
  BattleCore* core = s->owner();
  // Cut to a whole number: a map of 10000 gives 5, and one shorter than 2000 gives 0, which leaves
  // only exact ties.
  return core != nullptr ? static_cast<int64_t>(core->getMapSize() * 0.0005) : 0;
}

// Maps a sort rule to the duty that compareDuty is asked for, for example sort 9 to duty 12. Sort
// 11 is absent because pickTarget handles it itself. On false, `duty` is left as it was.
bool dutyRule(int sort, int* duty) {
  switch (sort) {
    case 8: *duty = 11; return true;
    case 9: *duty = 12; return true;
    case 10: *duty = 31; return true;
    case 12: *duty = 13; return true;
    default: return false;
  }
}

// Keeps, in order, the candidates whose `value` equals the extreme one
// (`lowest` or highest) among those `counts` admits.
template <class Value, class Counts>
void keepExtreme(const std::vector<Unit*>& in, std::vector<Unit*>& out, bool lowest, Value value, Counts counts) {
  // A separate flag, since 0 is a legitimate value and cannot mark "nothing seen yet".
  bool found = false;
  int64_t best = 0;
  for (Unit* u : in) {
    if (!counts(u)) continue;
    const int64_t v = value(u);
    if (!found || (lowest ? v < best : v > best)) best = v;
    found = true;
  }
  if (!found) return;
  // The second pass calls `counts` and `value` again, so both must give the same answers as in the
  // first; otherwise the extreme unit could drop out.
  for (Unit* u : in) {
    if (counts(u) && value(u) == best) out.push_back(u);
  }
}

}  // namespace

// The returned list is one static buffer that the next call overwrites, so a caller that goes on
// selecting must copy it first, as pickReleaseTargetByInfos does.
std::vector<Unit*>& Skill::getEligibleTargetsByInfos(State* state, Unit* caster, SkillConfig* cfg, int buffCasterId,
                                                     int bounceBackTargetId, int followAttackTargetId,
                                                     bool checkVision, bool anyKind) {
  static std::vector<Unit*> eligible;
  eligible.clear();
  if (state == nullptr || cfg == nullptr) return eligible;
  const int kind = cfg->getTargetKind();
  // Only kinds 1 and 3 select units. `anyKind` lifts this for getTargetPointPriorityTargetPos,
  // which needs units to aim a point at.
  if (kind != 1 && kind != 3 && !anyKind) return eligible;
  if (caster == nullptr) return eligible;
  for (const auto& entry : state->getEntities()) {
    Entity* e = entry.second;
    // An entity's kind number defaults to the unit's: ask the class too.
    Unit* u = e != nullptr && e->kind() == EntityKind_Unit ? e->asUnit() : nullptr;
    if (u == nullptr) continue;
    if (checkVision && !caster->withinRangeVision(u)) continue;
    if (u->isInCompleteStealth()) continue;
    if (u->teamId() != caster->teamId() && (u->isInStealth() || u->isInDisguise())) continue;
    // The caster is exempt from the fake and neutral tests, so a fake or neutral unit can still
    // target itself.
    if (u->isFakeUnit() && u != caster && !cfg->getCanTargetFakeNpc()) continue;
    if (u->proto().isneutral() && u != caster) continue;
    if (!u->isEligibleTarget(cfg->getCanReleaseReaper())) continue;
    if (!isEligibleTarget(*state, cfg, u->getId(), caster->getId(), u->teamId(), caster->teamId(), buffCasterId,
                          bounceBackTargetId, followAttackTargetId)) {
      continue;
    }
    eligible.push_back(u);
  }
  return eligible;
}

std::vector<Unit*>& Skill::getEligibleTargets(bool anyKind) const {
  static std::vector<Unit*> taunted;
  if (owner_ != nullptr && state_ != nullptr && mSkillCfg != nullptr && !mSkillCfg->isBuffSkill()) {
    // A taunt replaces the whole list without any eligibility or vision test: a foe skill gets the
    // taunter, a self skill the caster.
    const int taunter = owner_->getTauntTargetId();
    if (taunter != 0) {
      taunted.clear();
      if (mSkillCfg->canTargetFoe()) {
        if (Unit* u = state_->getUnitById(taunter)) taunted.push_back(u);
      } else if (mSkillCfg->canTargetSelf()) {
        taunted.push_back(owner_);
      }
      // Returned even when empty, so a taunted caster does not fall back to the normal list here.
      // pickReleaseTargetByInfos does fall back.
      return taunted;
    }
  }
  return getEligibleTargetsByInfos(state_, owner_, mSkillCfg, 0, 0, 0, true, anyKind);
}

void Skill::getEligibleTargetsByPriority(std::vector<Unit*>& out) const {
  static std::vector<Unit*> high;
  static std::vector<Unit*> normal;
  static std::vector<Unit*> low;
  const std::vector<Unit*>& all = getEligibleTargets(false);
  // `out` is left untouched when nobody is eligible, so the caller must pass it in empty to
  // recognise that case.
  if (all.empty()) return;
  high.clear();
  normal.clear();
  low.clear();
  for (Unit* u : all) {
    if (u->isHighPriority()) {
      high.push_back(u);
    } else if (u->isLowPriority()) {
      low.push_back(u);
    } else {
      normal.push_back(u);
    }
  }
  // Only the best group that has members is used, never a mix: with no high, two normal and three
  // low units, the two normal ones come out.
  const std::vector<Unit*>& pick = !high.empty() ? high : !normal.empty() ? normal : low;
  out.assign(pick.begin(), pick.end());
}

Unit* Skill::pickTarget(State* state, Unit* caster, const std::vector<Unit*>& candidates, int sort, Random& random,
                        int masterMarkedTag) {
  if (state == nullptr) return nullptr;
  // A lone candidate is returned without applying the rule and without a draw, even if the rule
  // would have excluded it.
  if (candidates.size() < 2) return candidates.empty() ? nullptr : candidates.front();
  const int n = static_cast<int>(candidates.size());
  if (sort == 1) return candidates[static_cast<size_t>(random.rand(0, n - 1))];

  static std::vector<Unit*> kept;
  kept.clear();
  int duty = 0;
  switch (sort) {
    case 0:
    case 4: {
      const int64_t tol = sortTolerance(state);
      int64_t nearest = std::numeric_limits<int64_t>::max();
      int64_t farthest = std::numeric_limits<int64_t>::min();
      for (Unit* u : candidates) {
        nearest = std::min(nearest, dist(caster, u));
        farthest = std::max(farthest, dist(caster, u));
      }
      for (Unit* u : candidates) {
        const int64_t d = dist(caster, u);
        // With a tolerance of 5 and distances 100, 104 and 106, sort 0 keeps the first two and
        // sort 4 the last two.
        if (sort == 0 ? d <= nearest + tol : d >= farthest - tol) kept.push_back(u);
      }
      break;
    }
    case 2:
      keepExtreme(candidates, kept, true, [](Unit* u) { return u->hpPercent10K(); }, [](Unit*) { return true; });
      break;
    case 3:
      keepExtreme(candidates, kept, true, [](Unit* u) { return u->props()->curHp(); }, [](Unit*) { return true; });
      break;
    case 5:
    case 6:
      for (Unit* u : candidates) {
        // One test serves both rules: sort 5 keeps the units that carry the tag, sort 6 those that
        // do not.
        if (u->hasBuffTag(3, 0) == (sort == 5)) kept.push_back(u);
      }
      break;
    case 7:
      if (caster != nullptr) {
        // Only units with a threat of at least 1 compete. If there are none, nothing is kept and
        // the caller moves on to its next rule.
        keepExtreme(
            candidates, kept, false, [caster](Unit* u) { return caster->getThreat(u->getId()); },
            [caster](Unit* u) { return caster->getThreat(u->getId()) >= 1; });
      }
      break;
    case 11:
      // A tag of -1 means none is configured, which leaves the list empty.
      if (masterMarkedTag != -1) {
        const int casterId = caster != nullptr ? caster->getId() : 0;
        const int summonerId = caster != nullptr ? caster->getSummonerId() : 0;
        for (Unit* u : candidates) {
          // The mark may come from the caster or from its summoner, so a summoned unit follows its
          // master's mark. A summoner id of 0 is skipped rather than looked up.
          if (u->hasBuffTag(masterMarkedTag, casterId) ||
              (summonerId != 0 && u->hasBuffTag(masterMarkedTag, summonerId))) {
            kept.push_back(u);
          }
        }
      }
      break;
    default:
      if (!dutyRule(sort, &duty)) {
        state->error("unknown target sort type:%d !!!!", sort);
        return nullptr;
      }
      for (Unit* u : candidates) {
        if (u->compareDuty(duty)) kept.push_back(u);
      }
      break;
  }
  if (kept.empty()) return nullptr;
  // Draws even when one unit is left. Skipping that draw would shift every later result of the
  // generator.
  return kept[static_cast<size_t>(random.rand(0, static_cast<int>(kept.size()) - 1))];
}

// Levels are tried in order, and the first that matches any candidate narrows the list to its
// matches. On false, both `candidates` and `sortRules` are unchanged.
bool Skill::checkAiSkillTarget(SkillAiTargetLevelMgr* levels, State*, Unit*, SkillConfig* cfg,
                               std::vector<Unit*>& candidates, std::vector<TargetSortParam>& sortRules) {
  if (levels == nullptr || cfg == nullptr) return false;
  SkillAiTargetLevelInfo* info = levels->get(cfg->getId());
  if (info == nullptr) return false;
  static std::vector<Unit*> matches;
  for (std::vector<int32_t>& level : info->targetLevels) {
    matches.clear();
    for (Unit* u : candidates) {
      if (u->CheckNpcIDList(level)) matches.push_back(u);
    }
    if (matches.empty()) continue;
    candidates.assign(matches.begin(), matches.end());
    // A level table without rules of its own keeps the configured ones.
    if (!info->sortRules.empty()) sortRules = info->sortRules;
    return true;
  }
  return false;
}

Unit* Skill::pickReleaseTargetByInfos(State* state, Unit* caster, SkillConfig* cfg, int buffCasterId,
                                      int bounceBackTargetId, int followAttackTargetId, bool checkVision) {
  if (cfg == nullptr || state == nullptr) return nullptr;
  if (caster != nullptr && !cfg->isBuffSkill()) {
    const int taunter = caster->getTauntTargetId();
    if (taunter != 0) {
      if (cfg->canTargetFoe()) {
        // The taunter is returned without an eligibility test. If its id does not resolve, or the
        // skill targets neither foes nor self, the normal selection below runs.
        if (Unit* u = state->getUnitById(taunter)) return u;
      } else if (cfg->canTargetSelf()) {
        return caster;
      }
    }
  }
  static std::vector<Unit*> candidates;
  static std::vector<TargetSortParam> rules;
  const std::vector<Unit*>& eligible = getEligibleTargetsByInfos(state, caster, cfg, buffCasterId, bounceBackTargetId,
                                                                 followAttackTargetId, checkVision, false);
  // Copied because the AI levels narrow the candidates and may replace the rules, and neither
  // change may reach the shared buffer or the configuration.
  candidates.assign(eligible.begin(), eligible.end());
  rules.assign(cfg->targetSorts.begin(), cfg->targetSorts.end());
  if (!candidates.empty() && caster != nullptr && caster->getAiTargetLevels() != nullptr) {
    checkAiSkillTarget(caster->getAiTargetLevels(), state, caster, cfg, candidates, rules);
  }
  // Without rules the choice is sort 0, the nearest.
  if (rules.empty()) return pickTarget(state, caster, candidates, 0, state->random(), -1);
  // The tag comes from the configuration's own rules, not from a rule the
  // AI table put in.
  const int masterMarked = cfg->getTargetMasterMarkedId();
  // Later rules are fallbacks, not tie-breakers: with sorts 7 and 0, the nearest unit is taken
  // only if no candidate has threat. If every rule fails the result is null, even with candidates
  // present.
  for (const TargetSortParam& rule : rules) {
    if (Unit* u = pickTarget(state, caster, candidates, rule.by, state->random(), masterMarked)) return u;
  }
  return nullptr;
}

Unit* Skill::pickReleaseTarget(bool checkVision) const {
  return pickReleaseTargetByInfos(state_, owner_, mSkillCfg, 0, 0, 0, checkVision);
}

int Skill::getTargetPointPriorityTargetPos() const {
  if (owner_ == nullptr) return 0;
  static std::vector<Unit*> sorted;
  const std::vector<Unit*>& eligible = getEligibleTargets(true);
  if (eligible.empty()) return owner_->pos();
  sorted.assign(eligible.begin(), eligible.end());
  Unit* caster = owner_;
  // Units the caster faces come first, then the nearer ones: a faced unit at 300 precedes an
  // unfaced one at 100. The stable sort leaves ties in entity id order, which keeps the result
  // repeatable.
  std::stable_sort(sorted.begin(), sorted.end(), [caster](Unit* a, Unit* b) {
    if (a == nullptr || b == nullptr) return false;
    const bool fa = caster->isFaceTarget(a);
    const bool fb = caster->isFaceTarget(b);
    if (fa != fb) return fa;
    return dist(a, caster) < dist(b, caster);
  });
  const int p = sorted.front()->pos();
  // Only the first unit is tested against the reach. If it is too far, the caster's own position
  // is used and the units behind it in the order are not tried.
  return withInRangePoint(p, 100) ? p : owner_->pos();
}

}  // namespace zelkbattle
