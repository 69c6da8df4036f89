// Test support for the trigger suites: a State without a driver, units and
// buffs made from a small configuration, and an action that writes down
// what it heard.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battle/config/battle_config.h"
#include "battle/world/battle_buff.h"
#include "battle/world/buff.h"
#include "battle/world/obj_factory.h"
#include "battle/world/state.h"
#include "battle/world/trigger.h"
#include "battle/world/unit.h"
#include "battle_fixture.h"
#include "config_support.h"

namespace zelkbattle {
namespace testing {

// Writes down the event's name (or its label for the owner-internal events)
// and, when set, runs a hook.
class Recorder : public TriggerAction {
 public:
  Recorder(std::vector<std::string>* heard, std::string label) : heard_(heard), label_(std::move(label)) {}
  void exec(State* s, const EmitParam* p) override {
    heard_->push_back(label_.empty() && p ? p->getName() : label_);
    if (hook) hook(s, p);
  }
  std::function<void(State*, const EmitParam*)> hook;

 private:
  std::vector<std::string>* heard_;
  std::string label_;
};

// A condition with a fixed answer and repeat count.
class Fixed : public TriggerCondition {
 public:
  Fixed(bool answer, int repeat = 1, int* checks = nullptr) : answer_(answer), repeat_(repeat), checks_(checks) {}
  bool check(State*, const EmitParam*) override {
    if (checks_) ++*checks_;
    return answer_;
  }
  int getDoFrequency() override { return repeat_; }

 private:
  bool answer_;
  int repeat_;
  int* checks_;
};

inline Recorder* listen(TriggerGroup* g, ETriggerEvent event, std::vector<std::string>* heard,
                        const std::string& label = "") {
  auto* t = new Trigger(event, nullptr, nullptr);
  auto* r = new Recorder(heard, label);
  t->addAction(r);
  g->addTrigger(t);
  return r;
}

class TriggerTest : public ::testing::Test {
 protected:
  explicit TriggerTest(std::string config) : loader_(std::move(config)) {}
  void SetUp() override {
    BattleConfig::getInstance()->setFileLoader(&loader_);
    BattleConfig::getInstance()->load("");
  }
  void TearDown() override {
    state_.reset();
    BattleConfig::destory();
  }
  Unit* unit(int team = 1, int location = 500, int npcId = 0) {
    battle2::Unit rec = npc(team, npcId ? npcId : 10 + team, location, 10000);
    rec.mutable_prop()->set_bahp(10000);
    Unit* u = CObjFactory::Instance()->CreateUnit(state_.get(), rec);
    state_->addEntity(u);
    u->props()->set_mpmax(100);
    return u;
  }
  // A buff of `id` cast by `caster`, attached to `bearer`; the one kept.
  Buff* attach(Unit* bearer, int id, Entity* caster, int extPar = 0, int life = 5000) {
    Buff* b = CObjFactory::Instance()->CreateBuff(state_.get(), id, UnitBaseProp(caster), Property(), life, {}, true,
                                                  extPar, 1);
    const int uid = b->getUid();
    attachBuff(bearer, b);
    return bearer->getBuff(uid);
  }

  testing_support::TextLoader loader_;
  StatePtr state_{new State(0, nullptr)};
};

}  // namespace testing
}  // namespace zelkbattle
