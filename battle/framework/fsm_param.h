// Public: the pooled state machine event parameters and their pools.
//
// Each parameter is reference counted; when its last reference goes, by
// whoever drops it (the caller, BehavioralFsm::handle or a client replacing
// its last parameter), it is destroyed and its block goes back to its pool.
// A pool block is never handed to plain delete.
//
// The object factory (CObjFactory) offers these same Create/Release
// operations and forwards them here, so that every parameter, however it
// was made, returns to the one pool its block came from.
#pragma once

#include <cstdint>

#include "battle/framework/fsm.h"
#include "battle/support/object_pool.h"

namespace zelkbattle {

class Command;
class Unit;

class EvtTickParam : public FsmParam {
 public:
  EvtTickParam(int now, int dt) : now(now), dt(dt) {}
  const EvtTickParam* asTick() const override { return this; }
  int32_t now;
  int32_t dt;  // the step length

 protected:
  void recycle() override;
};

class EvtCommandParam : public FsmParam {
 public:
  EvtCommandParam(int time, Command* command) : time(time), command(command) {}
  int32_t time;
  Command* command;  // not owned

 protected:
  void recycle() override;
};

class EvtConfirmParam : public FsmParam {
 public:
  EvtConfirmParam(int time, Unit* target, int targetValue)
      : time(time), target(target), targetValue(targetValue) {}
  int32_t time;
  Unit* target;  // not owned, may be null
  int32_t targetValue;

 protected:
  void recycle() override;
};

class EvtApplyParam : public FsmParam {
 public:
  explicit EvtApplyParam(int time) : time(time) {}
  int32_t time;

 protected:
  void recycle() override;
};

class EvtCancelParam : public FsmParam {
 protected:
  void recycle() override;
};

// Every data member of the parameters. Their values are fixed at creation
// and every State whose client recorded one shares the one object through
// its reference count, so nothing of a parameter is copied or rolled back.
struct EvtTickParamShape : FsmParam {
  int32_t now;
  int32_t dt;
};
ZELK_ASSERT_SHAPE(EvtTickParam, EvtTickParamShape);
struct EvtCommandParamShape : FsmParam {
  int32_t time;
  Command* command;  // borrowed
};
ZELK_ASSERT_SHAPE(EvtCommandParam, EvtCommandParamShape);
struct EvtConfirmParamShape : FsmParam {
  int32_t time;
  Unit* target;  // borrowed
  int32_t targetValue;
};
ZELK_ASSERT_SHAPE(EvtConfirmParam, EvtConfirmParamShape);
struct EvtApplyParamShape : FsmParam {
  int32_t time;
};
ZELK_ASSERT_SHAPE(EvtApplyParam, EvtApplyParamShape);
struct EvtCancelParamShape : FsmParam {};
ZELK_ASSERT_SHAPE(EvtCancelParam, EvtCancelParamShape);

class FsmParamPools {
 public:
  // Made on first use with 64 blocks per pool; lives as long as the process.
  static FsmParamPools* Instance();

  // One tick parameter is shared by every client ticked with the same
  // (now, dt): the cache holds a reference of its own, and every caller
  // receives one more.
  EvtTickParam* CreateEvtTickParam(int now, int dt);
  EvtCommandParam* CreateEvtCommandParam(int time, Command* command);
  EvtConfirmParam* CreateEvtConfirmParam(int time, Unit* target, int value);
  EvtApplyParam* CreateEvtApplyParam(int time);
  EvtCancelParam* CreateEvtCancelParam();

  // Destroy and take the block back whatever the count; false for null.
  bool ReleaseEvtTickParam(EvtTickParam* p) { return tick_.destroy(p); }
  bool ReleaseEvtCommandParam(EvtCommandParam* p) { return command_.destroy(p); }
  bool ReleaseEvtConfirmParam(EvtConfirmParam* p) { return confirm_.destroy(p); }
  bool ReleaseEvtApplyParam(EvtApplyParam* p) { return apply_.destroy(p); }
  bool ReleaseEvtCancelParam(EvtCancelParam* p) { return cancel_.destroy(p); }

  const ObjectAllocator<EvtTickParam>& tickPool() const { return tick_; }
  const ObjectAllocator<EvtCommandParam>& commandPool() const { return command_; }
  const ObjectAllocator<EvtConfirmParam>& confirmPool() const { return confirm_; }
  const ObjectAllocator<EvtApplyParam>& applyPool() const { return apply_; }
  const ObjectAllocator<EvtCancelParam>& cancelPool() const { return cancel_; }
  EvtTickParam* tickCache() const { return tickCache_; }

 private:
  FsmParamPools();

  ObjectAllocator<EvtTickParam> tick_;
  EvtTickParam* tickCache_ = nullptr;
  ObjectAllocator<EvtCommandParam> command_;
  ObjectAllocator<EvtConfirmParam> confirm_;
  ObjectAllocator<EvtApplyParam> apply_;
  ObjectAllocator<EvtCancelParam> cancel_;
};

}  // namespace zelkbattle
