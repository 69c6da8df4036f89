// Public: reference counting of the engine's objects and the autorelease
// pool that the frame drains.
//
// A Ref starts with one reference, owned by whoever created it. create()
// functions hand the object to the pool with autorelease(): the pool gives
// that reference back at the end of the frame, so an object that nobody
// retained by then (a parent, an action manager, a Lua user datum) goes away.
//
// Reference counts are not atomic: retain and release on the main thread
// only. A worker may create an object and hand it, unshared, to the main
// thread (the HTTP client's responses).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx {

class Ref {
 public:
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  void retain();
  // Deletes the object when the last reference goes.
  void release();
  // Hands one reference to the current autorelease pool; returns this.
  Ref* autorelease();
  unsigned int getReferenceCount() const { return referenceCount_; }

  // Live Ref objects in the process (leak checks in tests).
  static int64_t liveCount();

 protected:
  Ref();
  virtual ~Ref();

 private:
  unsigned int referenceCount_ = 1;
};

// The pool of references given back at the end of each frame. Objects
// autoreleased while the pool drains (from a destructor) are drained too.
class AutoreleasePool {
 public:
  static AutoreleasePool& getInstance();

  void addObject(Ref* object) { objects_.push_back(object); }
  void clear();
  bool contains(const Ref* object) const;
  size_t size() const { return objects_.size(); }

 private:
  std::vector<Ref*> objects_;
  std::vector<Ref*> draining_;
};

// Shorthand for create() functions: `new T` already holds the one reference.
template <class T>
T* autoreleased(T* object) {
  if (object != nullptr) object->autorelease();
  return object;
}

}  // namespace vx
