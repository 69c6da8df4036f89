/*
 * Turns unit records into live units of a State, for the opening line-up, refresh waves, summons,
 * clones and client monsters, and turns existing units into others. The usual path finds a record
 * by a predicate, copies it, patches the copy, has the factory build the unit, sets its flags and
 * adds it to the State. The battle description, map size and newest State are read through core_.
 * Random choices draw from the State's own generator, so adding, dropping or reordering a draw
 * shifts what later draws give. Failure is mostly reported by a 0 or an empty list.
 */
#include "battle/driver/battle_core_units.h"

#include <algorithm>
#include <memory>

#include "battle/config/battle_config.h"
#include "battle/framework/property.h"
#include "battle/script/script_manager.h"
#include "battle/support/logger.h"
#include "battle/world/battle_core.h"
#include "battle/world/obj_factory.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "battle/world/wave_rules.h"

namespace zelkbattle {
namespace {

// Records without user info read as 0, so they compare equal to each other when a transform
// matches by uid.
int64_t recordUid(const battle2::Unit& rec) {
  return rec.has_userbaseinfo() ? rec.userbaseinfo().uid() : 0;
}

// The battle logger prints a player id as the low 32 bits.
int logUid(const battle2::Unit& rec) { return static_cast<int>(recordUid(rec)); }

// The first match wins and null means none. The result points into the searched container, so
// callers that need other field values change a copy.
template <typename Records, typename Match>
const battle2::Unit* findRecord(const Records& records, Match match) {
  for (const battle2::Unit& r : records) {
    if (match(r)) return &r;
  }
  return nullptr;
}

// The summoner's root: its own final summoner when it is itself a summon.
int finalSummonerOf(Unit* summoner, int summonerId) {
  // Unit 3, no summon itself, summons unit 7: the root of 7 is 3. When 7, now a summon, summons 9,
  // the summoner of 9 is 7 but its root is again 3.
  return summoner->isSummon() ? summoner->getFinalSummonerId() : summonerId;
}

}  // namespace

Unit* BattleSpawner::createUnit(State* s, const battle2::Unit& rec) {
  return CObjFactory::Instance()->CreateUnit(s, rec);
}

// Must run before createUnit, which reads the record. The script is given the source unit's
// properties and a separate copy, and only the copy goes into the record. Without a script or
// source properties the record keeps its own.
void BattleSpawner::applyInitScript(const std::string& initScript, Unit* from, battle2::Unit& rec) {
  if (initScript.empty() || from == nullptr || from->props() == nullptr) return;
  Property copy(*from->props());
  Script::InitializeSummonUnitProperty(initScript, from->props(), copy);
  // Cleared first, so that no property of the template survives beside the computed ones.
  rec.mutable_prop()->Clear();
  copy.copyAttributesTo(*rec.mutable_prop());
}

// Ids come back in record order, but a record that yields no unit leaves no gap, so position i in
// the result need not be record i.
std::vector<int> BattleSpawner::createUnitsByDesc(State* s) {
  glog.setCurrentBattleInfo(core_.getBattleId(), core_.getCurrentTime());
  std::vector<int> ids;
  if (s == nullptr) return ids;
  const battle2::BattleDesc& desc = core_.getDesc();
  const std::vector<int> floatLv = BattleConfig::getInstance()->getFloatLvPropPercent();
  for (const battle2::Unit& rec : desc.units()) {
    Unit* u = createUnit(s, rec);
    if (u == nullptr) continue;
    if (!u->isP() && !u->isPartner() && desc.isfloatlv() && !floatLv.empty()) {
      // The draw is used directly as an index, which is why an empty list is ruled out above. It
      // comes before the props check, so a unit without properties still uses up a draw.
      const int n = s->random().rand(static_cast<int>(floatLv.size()));
      if (u->props() != nullptr) u->props()->refreshByFloatLv(floatLv[n]);
    }
    s->addEntity(u);
    ids.push_back(u->getId());
    glog.info("Unit: team=%d kind=%d uid=%d npcid=%d ai=%d", rec.teamid(), rec.kind(), logUid(rec),
              rec.npcid(), rec.ai());
  }
  // Goes over the records, not the created units, so a record that gave no unit is listed here
  // too.
  for (const battle2::Unit& rec : desc.units()) {
    for (const battle2::Skill& sk : rec.skills()) {
      glog.info("Skill: uid=%d npcid=%d sklid=%d lv=%d csid=%d speed=%d", logUid(rec), rec.npcid(),
                sk.id(), sk.level(), sk.classskillid(), rec.prop().baspeed());
    }
    for (const battle2::StartBuff& sb : rec.startbuffs()) {
      glog.info("StartBuff: uid=%d npcid=%d startbuffid=%d", logUid(rec), rec.npcid(), sb.id());
    }
  }
  return ids;
}

// Draws one of the wave's formations, then fills its slots one by one, each with an npc chosen
// from the slot's text. A slot that fails at any stage is skipped and the rest still spawn; 1
// means at least one unit was added.
int BattleSpawner::refreshNextNpcsByIndex(State* s, int index, int faceDir, int teamId) {
  if (s == nullptr) return 0;
  // Held for the whole spawn: the record shares its tables and replaces
  // them, rather than changing them, when a refresh battle loads new ones.
  const std::shared_ptr<const WaveTables> held = s->record().waves;
  const WaveTables& tables = held ? *held : s->record().waveTables();
  // The server guarantees the index; outside data must still not read past
  // the table.
  if (index < 0 || index >= static_cast<int>(tables.nextNpcs.size())) {
    glog.error("BattleCore::refreshNextNpcsByIndex index %d outside %d waves", index,
               static_cast<int>(tables.nextNpcs.size()));
    return 0;
  }
  const battle2::NextRefreshNpc& wave = tables.nextNpcs[static_cast<size_t>(index)];
  if (wave.formationids_size() == 0) return 0;
  // Drawn before the formation is looked up, so an id that matches no formation has still used a
  // draw.
  const int k = s->random().rand(wave.formationids_size());
  s->trace("BattleCore::refreshNextUnitsById rand count index:%d", k);
  const int formationId = wave.formationids(k);
  const std::vector<int> floatLv = BattleConfig::getInstance()->getFloatLvPropPercent();

  const battle2::Formation* formation = nullptr;
  for (const battle2::Formation& f : tables.formations) {
    if (f.id() == formationId) {
      formation = &f;
      break;
    }
  }
  if (formation == nullptr) return 0;
  const battle2::Formation& chosen = *formation;
  const std::vector<battle2::Unit>& refreshUnits = tables.refreshUnits;
  const int n = chosen.locs_size();
  const int mapX = core_.getMapSize();
  const bool floatLevels = core_.getDesc().isfloatlv() && !floatLv.empty();

  bool created = false;
  for (int i = 0; i < n; ++i) {
    // Both i and n count empty slots too, so a slot that spawns nothing leaves a gap and does not
    // move its neighbours.
    const int x = formationSlotPosition(mapX, wave.pos(), n, i, chosen.space(), faceDir);
    if (chosen.locs(i).empty()) continue;
    const int npc = randRefreshNpcId(s, chosen.locs(i));
    if (npc < 1) continue;
    const battle2::Unit* rec =
        findRecord(refreshUnits, [npc](const battle2::Unit& r) { return r.npcid() == npc; });
    if (rec == nullptr) continue;
    // The templates are shared and may serve several slots, so facing, place and team are set on a
    // copy.
    battle2::Unit copy = *rec;
    copy.set_facedir(faceDir);
    copy.set_location(x);
    copy.set_teamid(teamId);
    Unit* u = createUnit(s, copy);
    if (u == nullptr) continue;
    u->setIsRefresh(true);
    // Every refreshed unit takes a float level here, whereas the opening line-up leaves out isP
    // units and partners. The order per slot is fixed: the npc choice first, then this draw, and
    // only once the unit exists.
    if (floatLevels) {
      const int m = s->random().rand(static_cast<int>(floatLv.size()));
      s->trace("BattleCore::refreshNextUnitsById rand floatLvIndex:%d", m);
      if (u->props() != nullptr) u->props()->refreshByFloatLv(floatLv[m]);
    }
    s->addEntity(u);
    s->info("Unit:refreshNextUnitsById team=%d kind=%d uid=%d npcid=%d ai=%d", teamId, copy.kind(),
            logUid(copy), npc, copy.ai());
    created = true;
  }
  return created ? 1 : 0;
}

// Returns 0 when there is nothing to spawn; the caller treats any id below 1 that way. Malformed
// pieces are logged, one error each, and the valid ones still take part.
int BattleSpawner::randRefreshNpcId(State* s, std::string text) {
  const RefreshNpcChoice parsed = parseRefreshNpcChoice(text);
  // A single id needs no draw, so it leaves the generator as it was.
  if (parsed.single) return parsed.singleId;
  for (int i = 0; i < parsed.badPieces; ++i) glog.error("BattleCore::randRefreshNpcId npcIds error!!!!");
  // No valid piece: nothing to spawn (and no draw, as an all-zero list).
  if (parsed.npcIds.empty() || s == nullptr) return 0;
  // Weights whose sum leaves 32 bits have no defined pick; spawn nothing.
  if (parsed.weightsOverflow) {
    glog.error("BattleCore::randRefreshNpcId weights overflow: %s", text.c_str());
    return 0;
  }
  // The index picked from the weights is applied to the ids, so the two lists must stay parallel:
  // with ids 101 and 102, index 1 gives 102.
  return parsed.npcIds[static_cast<size_t>(s->calcWeightN(parsed.weights))];
}

// An unknown group gives an empty list. The error is logged through the newest State, so it is
// dropped when there is none.
std::vector<int> BattleSpawner::getSummonGroup(int groupId) {
  for (const battle2::SummonGroup& g : core_.getDesc().groups()) {
    if (g.groupid() == groupId) return std::vector<int>(g.npcid().begin(), g.npcid().end());
  }
  if (State* last = core_.lastState()) last->error("not found groupId(%d) in this battle!!!", groupId);
  return {};
}

// The summoner must be in this State. It supplies the properties for the init script and the
// summoner links, but the team comes from the argument.
int BattleSpawner::summonUnitById(State* s, int npcId, int location, int faceDir, int teamId,
                                  int summonerId, int liveTime, const std::string& initScript) {
  if (s == nullptr) return 0;
  Unit* summoner = s->getUnitById(summonerId);
  if (summoner == nullptr) return 0;
  const battle2::Unit* rec = findRecord(core_.getDesc().summonunits(),
                                        [npcId](const battle2::Unit& r) { return r.npcid() == npcId; });
  if (rec == nullptr || npcId < 1) return 0;
  battle2::Unit copy = *rec;
  copy.set_facedir(faceDir);
  copy.set_location(location);
  copy.set_teamid(teamId);
  applyInitScript(initScript, summoner, copy);
  Unit* u = createUnit(s, copy);
  if (u == nullptr) return 0;
  u->setSummonerId(summonerId);
  u->setFinalSummonerId(finalSummonerOf(summoner, summonerId));
  s->addEntity(u);
  // A live time below 1 adds no such buff, so no time limit is set here.
  if (liveTime >= 1) u->addKillSelfBuff(liveTime);
  s->info("Unit: team=%d kind=%d uid=%d npcid=%d ai=%d", copy.teamid(), copy.kind(), logUid(copy),
          copy.npcid(), copy.ai());
  return 1;
}

// The template is the source's own prototype record, not one from the battle description. The init
// script works from the source's properties, while team and summoner links come from the summoner.
int BattleSpawner::summonUnitCloneById(State* s, int sourceId, int location, int faceDir,
                                       int summonerId, int liveTime, const std::string& initScript) {
  if (s == nullptr) return 0;
  Unit* summoner = s->getUnitById(summonerId);
  Unit* source = s->getUnitById(sourceId);
  if (summoner == nullptr || source == nullptr) return 0;
  if (summoner->getProtoUnit() == nullptr || source->getProtoUnit() == nullptr) return 0;
  battle2::Unit copy = *source->getProtoUnit();
  copy.set_fakenpc(1);
  copy.set_npckind(static_cast<battle2::ENpcKind>(1));
  copy.set_location(location);
  // A clone of an enemy therefore fights on the summoner's side.
  copy.set_teamid(summoner->getProtoUnit()->teamid());
  copy.set_facedir(faceDir);
  copy.set_canrevive(false);
  copy.set_ai(99);
  copy.set_kind(static_cast<battle2::EUnitKind>(2));
  // The clone must not carry the player's id. The check matters because the mutable accessor would
  // otherwise create the user info in a record that has none.
  if (copy.has_userbaseinfo()) copy.mutable_userbaseinfo()->set_uid(0);
  applyInitScript(initScript, source, copy);
  Unit* u = createUnit(s, copy);
  if (u == nullptr) return 0;
  u->setSummonerId(summonerId);
  u->setFinalSummonerId(finalSummonerOf(summoner, summonerId));
  u->setIsSummonerClone(true);
  s->addEntity(u);
  if (liveTime >= 1) u->addKillSelfBuff(liveTime);
  s->info("Clone Unit: team=%d kind=%d uid=%d npcid=%d ai=%d", copy.teamid(), copy.kind(),
          logUid(copy), copy.npcid(), copy.ai());
  return 1;
}

int BattleSpawner::transformUnitByNpcId(State* s, Unit* u, int npcId, bool keepHpShare, int hp10k,
                                        int phase) {
  if (s == nullptr || u == nullptr || npcId == 0) return 0;
  const int64_t uid = recordUid(*u->getProtoUnit());
  // The uid keeps players apart: if records with npcid 5 exist for uids 11 and 22, a unit of uid
  // 22 gets the second.
  auto match = [npcId, uid](const battle2::Unit& r) { return r.npcid() == npcId && recordUid(r) == uid; };
  const battle2::Unit* rec = findRecord(core_.getDesc().summonunits(), match);
  // Summon records take precedence; the opening units are searched only when none of those match.
  if (rec == nullptr) rec = findRecord(core_.getDesc().units(), match);
  if (rec == nullptr) return 0;
  const battle2::Unit target = *rec;
  const int r = u->transformTo(s, target, keepHpShare, hp10k, phase) ? 1 : 0;
  s->info("Unit transform: kind=%d uid=%d npcid=%d ai=%d", target.kind(), static_cast<int>(uid), npcId,
          target.ai());
  return r;
}

// Unlike the search by npc id, this one ignores the uid and tries the opening units first, so the
// first record with the model wins, whoever owns it. A unit that already has the model is left
// alone and gives 0.
int BattleSpawner::transformUnitByUnitModelId(State* s, Unit* u, int unitModelId, bool keepHpShare,
                                              int hp10k, int phase) {
  if (s == nullptr || u == nullptr) return 0;
  if (u->unitModelId() == unitModelId) return 0;
  auto match = [unitModelId](const battle2::Unit& r) { return r.unitmodelid() == unitModelId; };
  const battle2::Unit* rec = findRecord(core_.getDesc().units(), match);
  if (rec == nullptr) rec = findRecord(core_.getDesc().summonunits(), match);
  if (rec == nullptr) return 0;
  const battle2::Unit target = *rec;
  const int r = u->transformTo(s, target, keepHpShare, hp10k, phase) ? 1 : 0;
  s->info("Unit transform: kind=%d uid=%d unit model id=%d ai=%d", target.kind(), logUid(target),
          unitModelId, target.ai());
  return r;
}

// Adds at most one monster. The opening units are tried first; the server refresh units follow
// when no record matches there or its unit cannot be created.
void BattleSpawner::addClientMonster(State* s, uint32_t npcId, int pos) {
  if (s == nullptr) return;
  auto match = [npcId](const battle2::Unit& r) {
    return r.kind() == 2 && static_cast<uint32_t>(r.npcid()) == npcId;
  };
  for (const auto* records : {&core_.getDesc().units(), &core_.getDesc().serverrefreshunits()}) {
    const battle2::Unit* rec = findRecord(*records, match);
    if (rec == nullptr) continue;
    Unit* u = createUnit(s, *rec);
    if (u == nullptr) continue;
    u->setIsRefresh(true);
    u->setPos(pos);
    s->addEntity(u);
    return;
  }
}

// Finds the lowest position among the team's standing buildings, capped at the map size, which is
// also the answer when there are none. On a map of 3000 with buildings at 2400 (hp 10) and 1800
// (hp 0), the result is 2400.
int BattleSpawner::calcRefreshPos(State* s, int teamId) {
  int best = core_.getMapSize();
  if (s == nullptr) return best;
  static std::vector<Unit*> units;
  s->getUnits(units);
  for (Unit* u : units) {
    const battle2::Unit* rec = u->getProtoUnit();
    if (rec->buildingtype() >= 1 && rec->teamid() == teamId && u->props() != nullptr &&
        u->props()->curHp() >= 1) {
      best = std::min(best, u->pos());
    }
  }
  // The static list is emptied so that it holds no unit pointers between calls.
  units.clear();
  return best;
}

// Switches bots in the newest State, the one the next step starts from; without a State it does
// nothing.
void BattleSpawner::enableBots() {
  State* last = core_.lastState();
  if (last == nullptr) return;
  static std::vector<Unit*> units;
  last->getUnits(units);
  for (Unit* u : units) {
    if (u->isBot()) u->switchAutoBattle(true, 6666);
  }
  units.clear();
}

}  // namespace zelkbattle
