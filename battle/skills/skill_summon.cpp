// Summons and teleport: how a skill's (or a projectile's) summon arguments
// turn into npcs or copies of a unit, where they stand and when they come,
// and how a skill moves its targets. The units themselves are made by the
// battle driver; a delayed summon waits in a settlement
// (battle/world/summon_settlement.h).
//
// Every draw is on the State's generator, in the server's order: group
// index, count, members, offset (copies: count, offset).
#include <algorithm>
#include <vector>

#include "battle/config/config_projectile.h"
#include "battle/config/config_skill.h"
#include "battle/config/config_vocab.h"
#include "battle/framework/emit_param.h"
#include "battle/support/saturating.h"
#include "battle/world/battle_core.h"
#include "battle/world/obj_factory.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"

namespace zelkbattle {

namespace {

// A first group id of -1 copies the summoner, -2 the target.
constexpr int kCopySummoner = -1;
constexpr int kCopyTarget = -2;
// The initialise script key of copies.
constexpr int kCopyScriptKey = -1;

// The most units (or copies) one summon argument brings. Each is a unit of
// the battle from then on: a configured count of millions would make them,
// or draw their members, without end within one step.
constexpr int kMaxSummonsPerArgument = 100;

int boundedCount(State* s, int count) {
  if (count <= kMaxSummonsPerArgument) return count;
  s->error("summon count %d is more than %d: %d summoned", count, kMaxSummonsPerArgument, kMaxSummonsPerArgument);
  return kMaxSummonsPerArgument;
}

// "summonNum", or a draw up to "summonNum2" when that is larger.
int drawCount(State* s, const SummonArg& arg) {
  return boundedCount(
      s, arg.summonNum < arg.summonNum2 ? s->random().rand(arg.summonNum, arg.summonNum2) : arg.summonNum);
}

// Away from the way the unit looks: behind a unit facing up the line. In 64
// bits: a configured offset and a position from anywhere in the int range.
int64_t behind(int pos, int face, int offset) {
  return face == 1 ? static_cast<int64_t>(pos) - offset : static_cast<int64_t>(pos) + offset;
}

}  // namespace

int Skill::clampToMap(State* state, int pos) {
  BattleCore* core = state != nullptr ? state->owner() : nullptr;
  if (core == nullptr) return pos;
  const int map = core->getMapSize();
  return std::clamp(pos, std::min(0, map), std::max(0, map));
}

int Skill::summonPosition(State* state, const UnitBaseProp& summoner, const UnitBaseProp& target, int targetPos,
                          const SummonArg& arg, int targetKind) {
  const int offset =
      arg.summonPos < arg.summonPos2 ? state->random().rand(arg.summonPos, arg.summonPos2) : arg.summonPos;
  const int map = state->owner() != nullptr ? state->owner()->getMapSize() : 0;
  int64_t pos = offset;
  switch (arg.summonKind) {
    case SUMMON_KIND_TARGET:
      if (targetKind == TARGET_KIND_POINT || targetKind == TARGET_KIND_FOLLOW_PARTY_POINT) {
        pos = static_cast<int64_t>(targetPos) + offset;
      } else {
        pos = behind(target.getPos(state), target.getFace(state), offset);
      }
      break;
    case SUMMON_KIND_SELF:
      pos = behind(summoner.getPos(state), summoner.getFace(state), offset);
      break;
    case SUMMON_KIND_SELF_BORDER:
      pos = summoner.initFace == 0 ? static_cast<int64_t>(map) - offset : offset;
      break;
    default:
      break;
  }
  // The map's ends are ints: saturating first clamps to the same place.
  return clampToMap(state, sat::clamp(pos));
}

int Skill::summonGroup(State* state, const UnitBaseProp& summoner, const UnitBaseProp& target, int targetPos,
                       const SummonArg& arg, int targetKind, bool& summoned) {
  BattleCore* core = state != nullptr ? state->owner() : nullptr;
  if (core == nullptr || arg.groupIds.empty()) return 0;
  Random& random = state->random();
  // A draw even when there is one group.
  const int groupId = arg.groupIds[static_cast<size_t>(random.rand(static_cast<int>(arg.groupIds.size())))];
  const std::vector<int> group = core->getSummonGroup(groupId);
  std::vector<int> npcIds;
  if (arg.summonType == SUMMON_TYPE_ALL) {
    npcIds = group;
  } else if (arg.summonType == SUMMON_TYPE_RANDOM && !group.empty()) {
    const int count = drawCount(state, arg);
    for (int i = 0; i < count; ++i) {
      npcIds.push_back(group[static_cast<size_t>(random.rand(static_cast<int>(group.size())))]);
    }
  }
  const int pos = summonPosition(state, summoner, target, targetPos, arg, targetKind);
  if (npcIds.empty()) return pos;
  summoned = true;
  if (arg.delayTime < 1) {
    for (int npcId : npcIds) {
      core->summonUnitById(state, npcId, pos, summoner.initFace, summoner.teamId, summoner.id, arg.liveTime,
                           arg.getSummonInitializeScript(npcId));
    }
  } else {
    state->addEntity(CObjFactory::Instance()->CreateSummonSettlement(state, std::move(npcIds), arg.delayTime, pos,
                                                                     summoner.initFace, summoner.teamId,
                                                                     summoner.id, arg));
  }
  return pos;
}

int Skill::summonCloneGroup(State* state, const UnitBaseProp& summoner, const UnitBaseProp& target, int targetPos,
                            int sourceId, const SummonArg& arg, int targetKind, bool& summoned) {
  if (state == nullptr || sourceId == 0) return 0;
  BattleCore* core = state->owner();
  if (core == nullptr || arg.groupIds.empty()) return 0;
  int count = 0;
  if (arg.summonType == SUMMON_TYPE_ALL) {
    count = boundedCount(state, arg.summonNum);
  } else if (arg.summonType == SUMMON_TYPE_RANDOM) {
    count = drawCount(state, arg);
  }
  const int pos = summonPosition(state, summoner, target, targetPos, arg, targetKind);
  summoned = true;  // also for a count of 0: the event still names the position
  const std::string& script = arg.getSummonInitializeScript(kCopyScriptKey);
  if (arg.delayTime > 0) {
    state->addEntity(CObjFactory::Instance()->CreateSummonCloneSettlement(
        state, sourceId, arg.delayTime, pos, summoner.initFace, summoner.id, arg.liveTime, count, script));
  } else {
    for (int i = 0; i < count; ++i) {
      core->summonUnitCloneById(state, sourceId, pos, summoner.initFace, summoner.id, arg.liveTime, script);
    }
  }
  return pos;
}

void Skill::summonGroups(State* state, const UnitBaseProp& summoner, const UnitBaseProp& target, int targetPos,
                         int now, const std::vector<SummonArg>& args, int targetKind, int causeId, int causeKind) {
  if (state == nullptr) return;
  std::vector<int> positions;
  for (const SummonArg& arg : args) {
    bool summoned = false;
    int pos = 0;
    const int first = arg.groupIds.empty() ? 0 : arg.groupIds.front();
    if (first == kCopySummoner) {
      pos = summonCloneGroup(state, summoner, target, targetPos, summoner.id, arg, targetKind, summoned);
    } else if (first == kCopyTarget) {
      pos = summonCloneGroup(state, summoner, target, targetPos, target.id, arg, targetKind, summoned);
    } else {
      pos = summonGroup(state, summoner, target, targetPos, arg, targetKind, summoned);
    }
    if (summoned) positions.push_back(pos);
  }
  if (positions.empty()) return;
  state->addEphemeralEvent(new EvtOnSummonParam(now, causeKind, causeId, summoner.id, std::move(positions)));
}

void Skill::summon(State* state, const UnitBaseProp& summoner, const UnitBaseProp& target, int targetPos, int now,
                   const std::vector<SummonArg>& args, int targetKind, int causeId, int causeKind) {
  if (args.empty()) return;
  summonGroups(state, summoner, target, targetPos, now, args, targetKind, causeId, causeKind);
}

void Skill::teleport(State* state, Unit* owner, const std::vector<Unit*>& targets, SkillConfig* cfg, int) {
  if (state == nullptr || owner == nullptr || cfg == nullptr) return;
  // Every position is kept on the battle line, whatever the configuration
  // or the unit's record says.
  auto moveAll = [&](auto positionOf) {
    for (Unit* u : targets) {
      if (u != nullptr) u->setPos(clampToMap(state, positionOf(u)));
    }
  };
  switch (cfg->getTeleportType()) {
    case TELEPORT_TOWN_PORTAL:
      moveAll([](Unit* u) { return u->getBornPos(); });
      break;
    case TELEPORT_POSITION: {
      const int to = cfg->getTeleportParam();
      moveAll([to](Unit*) { return to; });
      break;
    }
    case TELEPORT_NPC_BY_GROUP: {
      std::vector<Unit*> npcs;
      state->getNpcsByNpcGroup(cfg->getTeleportParam(), npcs);
      if (npcs.empty()) return;
      const int to = npcs[static_cast<size_t>(state->random().rand(static_cast<int>(npcs.size())))]->pos();
      moveAll([to](Unit*) { return to; });
      break;
    }
    default:
      break;
  }
}

}  // namespace zelkbattle
