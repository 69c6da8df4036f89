// The statistics operations that read a live unit.
#include "battle/framework/battle_statistics.h"
#include "battle/world/unit.h"

namespace zelkbattle {

void BattleTargetStat::addDeadEvent(Unit* unit) {
  if (unit == nullptr) return;
  const int32_t teamId = unit->teamId();
  const int32_t unitId = unit->getId();
  auto team = dead_.find(teamId);
  // A unit is recorded once per team, at its first death; one that is revived and dies again
  // changes nothing. Using find() here avoids creating an empty team entry.
  if (team != dead_.end() && team->second.count(unitId) != 0) return;
  KilledUnit record;
  record.kind = unit->unitKind();
  record.teamId = teamId;
  record.npcId = unit->npcId();
  record.uid = unit->userId();
  const battle2::Unit* desc = unit->getProtoUnit();
  // Groups are copied by value, so the record does not depend on the unit living on.
  record.groups.assign(desc->groups().begin(), desc->groups().end());
  dead_[teamId].emplace(unitId, std::move(record));
}

void Unit2StatUnit(Unit* unit, battle2::StatUnit* out) {
  if (unit == nullptr || out == nullptr) return;
  const battle2::Unit* desc = unit->getProtoUnit();
  out->set_kind(desc->kind());
  out->set_npckind(desc->npckind());
  out->set_uid(desc->has_userbaseinfo() ? desc->userbaseinfo().uid() : 0);
  out->set_npcid(desc->npcid());
  out->set_teamid(desc->teamid());
  // Hit points are the live value; the other fields come from the unit's description.
  out->set_hp(unit->props() != nullptr ? unit->props()->curHp() : 0);
}

// The new entry belongs to `info_`; the helper only fills it in.
void BattleStat::addEndUnit(Unit* unit) { Unit2StatUnit(unit, info_.add_endunits()); }

}  // namespace zelkbattle
