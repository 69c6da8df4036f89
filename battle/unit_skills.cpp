// The unit operations the skill rules call.
#include <algorithm>
#include <cstdlib>

#include "battle/battle_config.h"
#include "battle/buff.h"
#include "battle/config_buff.h"
#include "battle/skill.h"
#include "battle/state.h"
#include "battle/unit.h"
#include "battle/unit_fsm.h"
#include "battle/vocabulary.h"

namespace zelkbattle {

// A track's movement arrives with the movement rules: nothing to track.
int Unit::track(Skill*, int) { return 0; }

// The miss-target check of a move arrives with the hit reactions.
void Unit::moveMissTargetCheck() {}

// Units for which isP() holds keep no threat table. Stored values stay at zero or above: an entry
// of 50 given -80 would reach -30 and is held at 0, yet stays in the table, while a negative
// amount for an unknown id adds nothing.
void Unit::addThreat(int unitId, int64_t amount) {
  if (isP() || unitId == getId() || amount == 0) return;
  auto it = threats.find(unitId);
  if (it != threats.end()) {
    int64_t sum = 0;
    // An upward overflow sticks at the largest value rather than wrapping to a negative one, which
    // the clamp below would turn into no threat at all.
    if (__builtin_add_overflow(it->second, amount, &sum)) sum = amount > 0 ? INT64_MAX : 0;
    it->second = std::max<int64_t>(0, sum);
  } else if (amount > 0) {
    threats[unitId] = amount;
  }
}

bool Unit::withinRangeVision(Unit* other) const {
  if (other == nullptr) return true;
  // Widened before subtracting, so two far-apart 32-bit positions cannot overflow. The limit
  // itself still counts as in range.
  return std::llabs(static_cast<int64_t>(other->pos()) - pos()) <= proto().rangevision();
}

int Unit::getTauntTargetId() const {
  State* s = ctx();
  for (const auto& entry : buffs) {
    Buff* b = entry.second;
    if (b == nullptr || b->deceased()) continue;
    const BuffConfig* cfg = BattleConfig::getInstance()->getBuffConfig(b->buffId());
    if (cfg == nullptr || cfg->specialEffect() != 4) continue;
    Unit* taunter = s != nullptr ? s->getUnitById(b->casterId()) : nullptr;
    // The first live buff with this effect settles the answer: if its caster is gone or dead the
    // result is 0, and later buffs are not consulted.
    return taunter != nullptr && taunter->props()->curHp() > 0 ? taunter->getId() : 0;
  }
  return 0;
}

int Unit::execSubscribe(Instruction ins) {
  State* s = ctx();
  const int t = s != nullptr ? s->currentTime() : 0;
  Command* c = makeSkillCommand(t, ins.skillId, ins.targetId, 0);
  // Cancelled before the command is handled, so that a subscription made during handling is not
  // wiped here. `ins` is this call's own copy.
  cancelSubscribe();
  if (c == nullptr) return -1;
  if (s != nullptr) s->trace("execSubscribe start unit(%d) skillId(%d) targetId(%d)", getId(), ins.skillId, ins.targetId);
  const int r = UnitFsm::Instance()->handleSkillCommand(this, t, c, 0, 0);
  c->release();
  if (s != nullptr) s->trace("execSubscribe end");
  return r;
}

void Unit::resetBasicFailoverTime() {
  static const std::string kKey = KV_FAILOVER_TIME;
  basicFailoverTime = BattleConfig::getInstance()->getKVPairsValue(kKey, 0);
}

int Unit::getSkillCastTimes(int skillId) { return skillCastTimes[skillId]; }

}  // namespace zelkbattle
