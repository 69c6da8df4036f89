// Public: delayed release, counted in calls of the driver's progress.
//
// An object handed over with count n is released at the start of the
// (n + 1)-th countdown pass after it: the driver uses n = 5, so a sub-skill
// dropped during one progress call outlives the five calls that may still
// look at it. Belongs to the driver; does not roll back.
#pragma once

#include <cstdint>
#include <list>

namespace zelkbattle {

// An object the delayed release can end.
class RecyObject {
 public:
  virtual ~RecyObject() = default;
  virtual void release() = 0;
};

// One pending object; destroying the record releases the object.
class RecyObjInfo {
 public:
  RecyObjInfo(RecyObject* object, int count) : object(object), count(count) {}
  RecyObjInfo(const RecyObjInfo&) = delete;
  RecyObjInfo& operator=(const RecyObjInfo&) = delete;
  virtual ~RecyObjInfo() {
    if (object != nullptr) object->release();
  }

  RecyObject* object;
  int32_t count;
};

class ObjectRecycle {
 public:
  ObjectRecycle() = default;
  ObjectRecycle(const ObjectRecycle&) = delete;
  ObjectRecycle& operator=(const ObjectRecycle&) = delete;
  // Releases everything still pending, each exactly once.
  virtual ~ObjectRecycle();

  void addObject(RecyObject* object, int count);
  // One countdown pass, front to back: a record seen with count 0 is
  // removed and its object released; every other record counts down.
  void releaseTimeoutObjects();
  const std::list<RecyObjInfo*>& getObjects() const { return objects_; }

 private:
  std::list<RecyObjInfo*> objects_;
};

}  // namespace zelkbattle
