/*
 * Copies units' ids and hit points into heap records owned by the snapshot, which frees them on
 * replacement or destruction.
 */
#include "battle/world/state_sync.h"

#include "battle/framework/entity.h"

namespace zelkbattle {

UnitSync::UnitSync(const Entity* unit) {
  if (unit == nullptr) return;
  id_ = unit->getId();
  hp_ = unit->props() != nullptr ? unit->props()->curHp() : 0;
}

StateSync::~StateSync() {
  for (auto& entry : unitSyncs_) delete entry.second;
  unitSyncs_.clear();
  reviveTimes_.clear();
}

void StateSync::addUnitSync(const Entity* unit) {
  UnitSync* sync = new UnitSync(unit);
  UnitSync*& slot = unitSyncs_[sync->id()];
  // A new slot starts null, so a first filing deletes nothing.
  delete slot;
  slot = sync;
}

UnitSync* StateSync::getUnitSync(int id) const {
  auto it = unitSyncs_.find(id);
  return it == unitSyncs_.end() ? nullptr : it->second;
}

}  // namespace zelkbattle
