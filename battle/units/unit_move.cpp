// How a unit walks, is pushed and follows a skill's track on the battle
// line, and how blocking units stop all of these movements.
//
// Sums and products of positions, speeds and times saturate (see
// battle/support/saturating.h): any value that fits is the plain 32-bit one.
#include <algorithm>
#include <vector>

#include "battle/config/config_projectile.h"
#include "battle/support/saturating.h"
#include "battle/world/battle_core.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/trigger_param.h"
#include "battle/world/unit.h"

namespace zelkbattle {

namespace {

// The blockers of one walk. Only the walk itself reads it and nothing it
// calls moves a unit, so one process-wide list serves every call and a warm
// step takes no allocation for it.
std::vector<Unit*>& blockerScratch() {
  static std::vector<Unit*> units;
  return units;
}

bool blocksMover(Unit* blocker, Unit* mover) {
  if (blocker == mover) return false;
  const bool foe = isFoe(blocker, mover);
  const bool breach = blocker->hasBuffTag(1024, 0);
  switch (blocker->getBlockType()) {
    case BlockType_All: return true;
    case BlockType_FOE: return foe;
    case BlockType_PAL: return !foe || breach;
    case BlockType_None: return foe && breach;
  }
  return false;
}

int mapSizeOf(State* s) {
  BattleCore* core = s != nullptr ? s->owner() : nullptr;
  return core != nullptr ? core->getMapSize() : 0;
}

bool hasDriver(State* s) { return s != nullptr && s->owner() != nullptr; }

// Where a track ends, or false when there is nothing to follow: a point
// track's recorded point, else a place beside, behind or on the release
// target.
bool trackDestination(Unit* self, Skill* skill, const TrackConfig& track, int* out) {
  if (skill->isTrackTargetPoint()) {
    *out = skill->getTrackTargetPos();
    return true;
  }
  State* s = self->ctx();
  Unit* target = s != nullptr ? s->getUnitById(skill->targetId()) : nullptr;
  if (target == nullptr) return false;
  const int there = target->pos();
  int dest = there;
  switch (track.location) {
    case 0: dest = sat::add(there, sat::mul(track.distance, target->factor())); break;
    case 1: dest = sat::sub(there, sat::mul(track.distance, target->factor())); break;
    case 2:
      dest = sat::sub(there, sat::mul(track.distance, Unit::getFactorByFace(self->getUnitFaceByTargetPos(there))));
      break;
    default: break;
  }
  if (hasDriver(s)) dest = clampToRange(dest, 0, mapSizeOf(s));
  *out = dest;
  return true;
}

// Every executed movement tells the triggers how far the unit went.
void reportMove(Unit* u, int from, int to) {
  State* s = u->ctx();
  if (s == nullptr) return;
  s->emit(TriggerUnitMoveSpaceChangedParam(s, u->getId(), u->npcId(), sat::clamp(sat::distance(from, to))));
}

}  // namespace

int Unit::fixMovePosWithBlock(int target) {
  State* s = ctx();
  if (s == nullptr) return target;
  const int here = pos();
  const int lo = std::min(here, target);
  const int hi = std::max(here, target);
  std::vector<Unit*>& blockers = blockerScratch();
  blockers.clear();
  s->getUnitsWithBlock(blockers);
  const bool downwards = here >= target;
  int64_t best = hasDriver(s) ? static_cast<int64_t>(mapSizeOf(s)) + 1 : 1;
  bool found = false;
  int result = target;
  for (Unit* b : blockers) {
    if (!blocksMover(b, this)) continue;
    const int64_t p = b->pos();
    const int64_t r = b->rangeCollision();
    int64_t edge;
    if (lo <= p + r && p + r <= hi) {
      edge = p + r;
    } else if (lo <= p - r && p - r <= hi) {
      edge = p - r;
    } else {
      continue;
    }
    // Edges lie within [lo, hi], so both distances are at least 0.
    const int64_t d = downwards ? here - edge : edge - here;
    if (d < best) {
      best = d;
      found = true;
      result = static_cast<int>(downwards ? edge + 1 : edge - 1);
    }
  }
  return found ? result : target;
}

int Unit::calMovePos(int dt) {
  State* s = ctx();
  if (!hasDriver(s)) return 0;
  const int step = sat::mul(sat::mul(dt, factor()), speed());
  return clampToRange(fixMovePosWithBlock(sat::add(pos(), step)), 0, mapSizeOf(s));
}

void Unit::move(int dt) {
  const int from = pos();
  const int to = calMovePos(dt);
  reportMove(this, from, to);
  setPos(to);
  moveMissTargetCheck();
}

void Unit::moveToTargetPos(int dt, int targetPos) {
  const int from = pos();
  const int to = clampToRange(calMovePos(dt), from, targetPos);
  reportMove(this, from, to);
  setPos(to);
  moveMissTargetCheck();
}

void Unit::moveAbsolutely(int distance, int factor) {
  if (distance == 0) return;
  const int from = pos();
  const int fixed = fixMovePosWithBlock(sat::add(from, sat::mul(distance, factor)));
  State* s = ctx();
  if (hasDriver(s)) {
    const int to = clampToRange(fixed, 0, mapSizeOf(s));
    reportMove(this, from, to);
    setPos(to);
  }
  moveMissTargetCheck();
}

void Unit::handlePassiveMovement(int dt) { moveAbsolutely(absSpeed(), dt); }

int Unit::calTrackPos(Skill* skill, int dt) {
  const int here = pos();
  TrackConfig* track = skill != nullptr && skill->cfg() != nullptr ? skill->trackCfg() : nullptr;
  if (track == nullptr) return here;
  int dest = 0;
  if (!trackDestination(this, skill, *track, &dest)) return here;
  if (track->speed == 0) return fixMovePosWithBlock(dest);
  const int f = getFactorByFace(getUnitFaceByTargetPos(dest));
  const int step = sat::add(here, sat::mul(sat::mul(dt, f), track->speed));
  return clampToRange(fixMovePosWithBlock(step), here, dest);
}

int Unit::track(Skill* skill, int dt) {
  TrackConfig* track = skill != nullptr && skill->cfg() != nullptr ? skill->trackCfg() : nullptr;
  if (track == nullptr) return 0;
  int dest = 0;
  if (!trackDestination(this, skill, *track, &dest)) return 0;
  State* s = ctx();
  const bool unitTrack = !skill->isTrackTargetPoint();
  auto faceTarget = [&] {
    if (unitTrack) faceTo(s->getUnitById(skill->targetId()));
  };
  const int from = pos();
  if (track->speed == 0) {
    const int fixed = fixMovePosWithBlock(dest);
    const int to = hasDriver(s) ? clampToRange(fixed, 0, mapSizeOf(s)) : fixed;
    reportMove(this, from, to);
    setPos(to);
    faceTarget();
    return fixed == dest ? 2 : 3;
  }
  setFace(getUnitFaceByTargetPos(dest));
  const int step = sat::add(from, sat::mul(sat::mul(dt, factor()), track->speed));
  const int fixed = fixMovePosWithBlock(step);
  const int to = clampToRange(fixed, from, dest);
  reportMove(this, from, to);
  setPos(to);
  trackTotalDistance = sat::sub(dest, skill->getTrackOriginPos());
  trackCurrentDistance = sat::sub(to, skill->getTrackOriginPos());
  if (to != dest && fixed == step) return 1;
  faceTarget();
  trackTotalDistance = 0;
  trackCurrentDistance = 0;
  return to != dest ? 3 : 2;
}

}  // namespace zelkbattle
