// Test support: a small seeded battle and a probe entity that makes the
// world's generator and its commands matter.
//
// The probe is filed first (entity id 1), so when it updates nothing else of
// the step has run yet: it records the full-state digest of the world as the
// previous step left it (every field of the State and of every entity, and
// the probe's own accumulator), under the step's start time.
// It then draws from the state's generator every step, reads the commands
// addressed to it (a positive target value retargets its victim, -1 kills
// every unit of team 2, each costs extra draws and adds an event), and kills
// its victim (entity 3 unless retargeted) at 1200 ms.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battle/framework/emit_param.h"
#include "battle/framework/entity.h"
#include "battle/world/battle_core.h"
#include "battle/world/deal_damage.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "proto/battle2.pb.h"
#include "tests/battle/unit_desc.h"

namespace zelkbattle {
namespace testing {

// Owns a battle object that leaves through its own static release().
template <class T>
struct ReleaseDeleter {
  void operator()(T* object) const { T::release(object); }
};
using CorePtr = std::unique_ptr<BattleCore, ReleaseDeleter<BattleCore>>;
using StatePtr = std::unique_ptr<State, ReleaseDeleter<State>>;

constexpr int kProbeId = 1;
constexpr int kKillTime = 1200;

inline uint64_t mix(uint64_t h, int64_t v) {
  h ^= static_cast<uint64_t>(v);
  return h * 1099511628211ull;
}

using Digests = std::map<int, uint64_t>;

// Where set, the probe also files the narrow digest the battle was first
// pinned with (time, generator, identity, place and hit points, the units'
// state and dead count): the pin of the simulation itself.
inline Digests*& narrowDigestSink() {
  static Digests* sink = nullptr;
  return sink;
}

class Probe : public Entity {
 public:
  Probe(State* s, Digests* sink) : Entity(s, 0), sink_(sink) {}

  void release() override { delete this; }

  Entity* clone(State* next) override {
    auto* p = new Probe(next, sink_);
    p->setId(getId());
    p->setProps(*props());
    p->victim = victim;
    p->acc = acc;
    return p;
  }

  void update(int now, int, State* prev) override {
    State* s = ctx();
    // The probe is updated first: the State as the step before left it.
    EXPECT_EQ(s->teamTallyDifference(), "") << "at " << now << " ms";
    (*sink_)[now] = mix(s->fullDigest(), static_cast<int64_t>(acc));
    if (narrowDigestSink() != nullptr) (*narrowDigestSink())[now] = digest(*s);
    for (const Command& c : prev->commands()) {
      if (c.unitId != getId()) continue;
      for (int i = 0; i < 1 + (c.targetValue & 3); ++i) acc = acc * 31 + s->random().rand(1000);
      if (c.targetValue > 0) victim = c.targetValue;
      if (c.targetValue == -1) killTeam(s, 2, now);
      s->addEphemeralEvent(new EvtUnitTalkParam(now, getId(), "probe"));
    }
    acc = acc * 31 + s->random().rand(1000);
    if (now == kKillTime && victim != 0) kill(s, s->getUnitById(victim), now);
  }

  static uint64_t digest(const State& s) {
    // The probe is entity 1 of the State; its accumulator is its own.
    uint64_t h = 1469598103934665603ull;
    h = mix(h, s.currentTime());
    Random r = s.random();  // a copy: reading it must not draw
    h = mix(h, r.rand());
    h = mix(h, r.rand());
    for (const auto& entry : s.getEntities()) {
      Entity* e = entry.second;
      h = mix(h, e->getId());
      h = mix(h, e->kind());
      h = mix(h, e->teamId());
      h = mix(h, e->pos());
      h = mix(h, e->props()->curHp());
      if (auto* p = dynamic_cast<Probe*>(e)) h = mix(h, static_cast<int64_t>(p->acc));
      if (auto* u = dynamic_cast<Unit*>(e)) {
        h = mix(h, u->getState());
        h = mix(h, u->getManualMoveFlag());
        h = mix(h, u->getUnitStat()->getDeadTimes());
      }
    }
    return h;
  }

  static void kill(State* s, Unit* u, int now) {
    if (!u || u->props()->curHp() <= 0) return;
    u->setHp(0, false);
    u->dealDead(now, DealDamageInfo(), nullptr);
    (void)s;
  }

  static void killTeam(State* s, int team, int now) {
    std::vector<Unit*> units;
    s->getUnits(units);
    for (Unit* u : units) {
      if (u->teamId() == team) kill(s, u, now);
    }
  }

  int victim = 3;  // killed at 1200 unless a command retargets
  uint64_t acc = 0;

 private:
  Digests* sink_;
};

inline battle2::Unit npc(int team, int npcId, int location, int hp) {
  return testing_desc::npcDesc(npcId, team, location, testing_desc::towardFoes(team), hp);
}

// Team 1: one NPC (entity id 2); team 2: two NPCs (ids 3 and 4). Each team
// has a battle target with the default conditions and no revives.
inline battle2::BattleDesc smallBattle(const std::string& id, int battleTimeMs) {
  battle2::BattleDesc d;
  d.set_battleid(id);
  d.set_seed(20261226u);
  d.set_mapx(2000);
  if (battleTimeMs > 0) d.mutable_env()->set_battletime(battleTimeMs);
  *d.add_units() = npc(1, 1001, 100, 1000);
  *d.add_units() = npc(2, 2001, 1900, 800);
  *d.add_units() = npc(2, 2002, 1800, 600);
  for (int team : {1, 2}) d.add_bttargets()->set_teamid(team);
  return d;
}

// A driver with the probe as entity 1 and the description's units after it.
inline BattleCore* makeBattle(const battle2::BattleDesc& d, bool history, Digests* sink) {
  BattleCore* core = BattleCore::create(d, history);
  State* s = core->lastState();
  s->addEntity(new Probe(s, sink));
  core->createUnitsByDesc(s);
  return core;
}

inline Command* probeCommand(int actualTime, int targetValue) {
  return Command::create(kProbeId, 0, Cmd_Skill, 0, TargetType_None, targetValue, 0, actualTime, "", 0, 0, 0, 0,
                         0, 0, 0);
}

inline Command* unitCommand(int unitId, CmdID id, int actualTime, int targetValue) {
  return Command::create(unitId, 0, id, 0, TargetType_None, targetValue, 0, actualTime, "", 0, 0, 0, 0, 0, 0, 0);
}

}  // namespace testing
}  // namespace zelkbattle
