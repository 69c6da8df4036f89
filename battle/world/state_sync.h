// Public: the snapshot of boss hit points and revives left that the driver
// hands to its sync-state signal. Lives for one dispatch; never part of a
// world state.
#pragma once

#include <cstdint>
#include <map>

namespace zelkbattle {

class Entity;

class UnitSync {
 public:
  // The entity id and current hit points of the unit; 0 and 0 for null.
  explicit UnitSync(const Entity* unit);
  UnitSync(int id, int hp) : id_(id), hp_(hp) {}
  virtual ~UnitSync() = default;

  int id() const { return id_; }
  int hp() const { return hp_; }
  bool operator==(const UnitSync& o) const { return id_ == o.id_ && hp_ == o.hp_; }
  bool operator!=(const UnitSync& o) const { return !(*this == o); }

 private:
  int32_t id_ = 0;
  int32_t hp_ = 0;
};

class StateSync {
 public:
  StateSync() = default;
  StateSync(const StateSync&) = delete;
  StateSync& operator=(const StateSync&) = delete;
  virtual ~StateSync();

  // Files a snapshot of the unit under its id, replacing an earlier one.
  void addUnitSync(const Entity* unit);
  // Owned by the snapshot; null when there is none.
  UnitSync* getUnitSync(int id) const;
  std::map<int32_t, UnitSync*>& getUnitSyncs() { return unitSyncs_; }
  const std::map<int32_t, UnitSync*>& getUnitSyncs() const { return unitSyncs_; }
  std::map<int32_t, int32_t>& getReviveTimes() { return reviveTimes_; }
  const std::map<int32_t, int32_t>& getReviveTimes() const { return reviveTimes_; }

  int32_t actualTime = 0;

 private:
  std::map<int32_t, int32_t> reviveTimes_;
  std::map<int32_t, UnitSync*> unitSyncs_;
};

}  // namespace zelkbattle
