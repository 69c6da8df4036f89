/*
 * Collects hits and deaths call by call and prints them as totals per pair of units. add() must
 * see the calls in order, since it tells a new death by comparing the units' health after a call
 * with the set already counted dead. It also stores teams and names while the units can be looked
 * up, as text() has no State to ask. text() applies the end time itself, so records past it may be
 * added.
 */
#include "tools/zelk-battle/fight_summary.h"

#include <cstdio>
#include <iterator>

#include "battle/config/battle_config.h"
#include "battle/config/config_buff.h"
#include "battle/framework/emit_param.h"
#include "battle/framework/property.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"

namespace zelktool {

void FightSummary::noteTeam(int unitId, const zelkbattle::State* state) {
  if (unitId == 0 || teams_.count(unitId) || state == nullptr) return;
  zelkbattle::Unit* u = state->getUnitById(unitId);
  // A unit not found leaves no entry, so a later record tries again; once found, its team stays as
  // first seen.
  if (u == nullptr) return;
  teams_[unitId] = u->teamId();
  // The display record of its NPC, when the configuration has one.
  const zelkbattle::ObjectConfig* npc =
      u->npcId() != 0 ? zelkbattle::BattleConfig::getInstance()->getObjectConfig(std::to_string(u->npcId())) : nullptr;
  if (npc != nullptr && !npc->getArmatureName().empty()) npcNames_[unitId] = npc->getArmatureName();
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
    hits_.push_back({h.getTime(), h.getCasterId(), h.getTargetId(), h.getDamage(), h.getIsCritical(), h.getIsMiss()});
    // A later blow in the call overwrites an earlier one; a miss cannot be the killing blow.
    if (!h.getIsMiss()) lastBlow[h.getTargetId()] = {h.getTime(), h.getTargetId(), h.getCasterId()};
  }
  if (state == nullptr) return;
  auto alive = [state](int id) {
    zelkbattle::Unit* u = state->getUnitById(id);
    return u != nullptr && u->props() != nullptr && u->props()->curHp() > 0;
  };
  // Units alive again leave the set first, so a revived unit can die a second time. Unit 7, dead
  // after call 10 and hit again in call 11, is skipped below; alive after call 12 and struck dead
  // in call 15, it gets a second entry.
  for (auto it = dead_.begin(); it != dead_.end();) it = alive(it->first) ? dead_.erase(it) : std::next(it);
  for (const auto& [target, blow] : lastBlow) {
    if (alive(target) || dead_.count(target)) continue;
    dead_[target] = 1;
    deaths_.push_back(blow);
  }
}

std::string FightSummary::name(int unitId) const {
  std::string out = "unit " + std::to_string(unitId);
  auto npc = npcNames_.find(unitId);
  if (npc != npcNames_.end()) out += " " + npc->second;
  auto team = teams_.find(unitId);
  if (team != teams_.end()) out += " (team " + std::to_string(team->second) + ")";
  return out;
}

std::string FightSummary::text(int endMs) const {
  struct Pair {
    int hits = 0, misses = 0, criticals = 0;
    long long damage = 0;
  };
  // The key is directed: 1 hitting 2 and 2 hitting 1 give two lines.
  std::map<std::pair<int, int>, Pair> pairs;
  int hits = 0;
  for (const Hit& h : hits_) {
    if (h.time > endMs) continue;
    Pair& p = pairs[{h.casterId, h.targetId}];
    // Three records with one miss give 2 hits and 1 missed; the miss adds no damage and stays out
    // of the headline total.
    if (h.miss) {
      ++p.misses;
      continue;
    }
    ++p.hits;
    ++hits;
    p.damage += h.damage;
    if (h.critical) ++p.criticals;
  }
  std::vector<Death> deaths;
  for (const Death& d : deaths_) {
    if (d.time <= endMs) deaths.push_back(d);
  }
  std::string out = "fight: " + std::to_string(hits) + " hits, " + std::to_string(deaths.size()) + " deaths\n";
  char line[256];
  for (const auto& [who, p] : pairs) {
    std::snprintf(line, sizeof line, "  %s hit %s %d times for %lld damage (%d critical, %d missed)\n",
                  name(who.first).c_str(), name(who.second).c_str(), p.hits, p.damage, p.criticals, p.misses);
    out += line;
  }
  for (const Death& d : deaths) {
    std::snprintf(line, sizeof line, "  %.2f s: %s killed by %s\n", d.time / 1000.0, name(d.unitId).c_str(),
                  name(d.killerId).c_str());
    out += line;
  }
  return out;
}

}  // namespace zelktool
