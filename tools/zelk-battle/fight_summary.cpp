#include "tools/zelk-battle/fight_summary.h"

#include <cstdio>
#include <iterator>

#include "battle/framework/emit_param.h"
#include "battle/framework/property.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"

namespace zelktool {

void FightSummary::noteTeam(int unitId, const zelkbattle::State* state) {
  if (unitId == 0 || teams_.count(unitId) || state == nullptr) return;
  if (zelkbattle::Unit* u = state->getUnitById(unitId)) teams_[unitId] = u->teamId();
}

void FightSummary::add(const std::vector<zelkbattle::EmitParam*>& events, const zelkbattle::State* state) {
  std::map<int, Death> lastBlow;  // target id -> the last blow of this call
  for (const zelkbattle::EmitParam* event : events) {
    const auto* hit = dynamic_cast<const zelkbattle::EvtOnHitParam*>(event);
    if (hit == nullptr) continue;
    const zelkbattle::HitParam& h = *hit->getHitPar();
    // A heal is a hit of negative damage: not part of "who hit whom".
    if (h.getCasterId() == 0 || h.getDamage() < 0) continue;
    noteTeam(h.getCasterId(), state);
    noteTeam(h.getTargetId(), state);
    Pair& p = pairs_[{h.getCasterId(), h.getTargetId()}];
    if (h.getIsMiss()) {
      ++p.misses;
      continue;
    }
    ++p.hits;
    p.damage += h.getDamage();
    if (h.getIsCritical()) ++p.criticals;
    lastBlow[h.getTargetId()] = {h.getTime(), h.getTargetId(), h.getCasterId()};
  }
  if (state == nullptr) return;
  auto alive = [state](int id) {
    zelkbattle::Unit* u = state->getUnitById(id);
    return u != nullptr && u->props() != nullptr && u->props()->curHp() > 0;
  };
  for (auto it = dead_.begin(); it != dead_.end();) it = alive(it->first) ? dead_.erase(it) : std::next(it);
  for (const auto& [target, blow] : lastBlow) {
    if (alive(target) || dead_.count(target)) continue;
    dead_[target] = 1;
    deaths_.push_back(blow);
  }
}

std::string FightSummary::name(int unitId) const {
  auto it = teams_.find(unitId);
  if (it == teams_.end()) return "unit " + std::to_string(unitId);
  return "unit " + std::to_string(unitId) + " (team " + std::to_string(it->second) + ")";
}

std::string FightSummary::text() const {
  std::string out;
  int hits = 0;
  for (const auto& [who, p] : pairs_) hits += p.hits;
  out += "fight: " + std::to_string(hits) + " hits, " + std::to_string(deaths_.size()) + " deaths\n";
  char line[256];
  for (const auto& [who, p] : pairs_) {
    std::snprintf(line, sizeof line, "  %s hit %s %d times for %lld damage (%d critical, %d missed)\n",
                  name(who.first).c_str(), name(who.second).c_str(), p.hits, p.damage, p.criticals, p.misses);
    out += line;
  }
  for (const Death& d : deaths_) {
    std::snprintf(line, sizeof line, "  %.2f s: %s killed by %s\n", d.time / 1000.0, name(d.unitId).c_str(),
                  name(d.killerId).c_str());
    out += line;
  }
  return out;
}

}  // namespace zelktool
