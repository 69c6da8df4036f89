// Public: BaseObject - the root of every runtime object, and the object pools.
//
// Objects are borrowed from a pool per class (borrowObject<T>()) and given
// back with returnToPool(), which clears them (_onClear) so the next borrower
// finds the class's defaults. The pools take no lock: they belong to the main
// thread. A thread that builds objects the main thread cannot reach yet (the
// asynchronous skeleton load) opens a PrivateScope: inside it borrowObject
// allocates fresh objects and returnToPool deletes them, so the worker never
// touches the shared pools. Such objects are ordinary heap objects; handed
// to the main thread, they later return to its pools like any other.
//
// Type indices: a hash of the class's native type name, computed once and
// cut to 53 bits (a Lua number holds it exactly).
#pragma once

#include <cstddef>
#include <typeinfo>

namespace dragonBones {

// 53 bits: a type index goes through a script's number and back unchanged.
inline constexpr std::size_t kTypeIndexMask = (std::size_t{1} << 53) - 1;

#define DRAGONBONES_BIND_CLASS_TYPE(CLASS)                                      \
 public:                                                                        \
  static std::size_t getTypeIndex() {                                           \
    static const std::size_t typeIndex = typeid(CLASS).hash_code() & kTypeIndexMask; \
    return typeIndex;                                                           \
  }                                                                             \
  std::size_t getClassTypeIndex() const override { return CLASS::getTypeIndex(); }

class BaseObject {
 public:
  // While one lives on a thread, that thread's objects bypass the pools.
  class PrivateScope {
   public:
    PrivateScope();
    ~PrivateScope();
    PrivateScope(const PrivateScope&) = delete;
    PrivateScope& operator=(const PrivateScope&) = delete;

   private:
    bool previous_;
  };
  static bool isPrivateThread();

  template <class T>
  static T* borrowObject() {
    if (!isPrivateThread()) {
      if (BaseObject* pooled = takeFromPool(T::getTypeIndex())) return static_cast<T*>(pooled);
    }
    return new T();
  }
  // 0 keeps no objects of the class; the default keeps every one.
  static void setMaxCount(std::size_t classTypeIndex, std::size_t maxCount);
  // Deletes the pooled objects of one class, or of every class for 0.
  static void clearPool(std::size_t classTypeIndex = 0);
  static std::size_t pooledCount(std::size_t classTypeIndex);

  virtual ~BaseObject() = default;
  BaseObject(const BaseObject&) = delete;
  BaseObject& operator=(const BaseObject&) = delete;

  virtual std::size_t getClassTypeIndex() const = 0;
  // Clears the object and keeps it for the next borrower (or deletes it).
  void returnToPool();
  // Told of every object given back on the main thread, before it is
  // cleared: a script binding forgets the values it handed out of it, so a
  // script holding one gets an error instead of a recycled object.
  static void (*returnHook)(BaseObject*);

  const unsigned hashCode;

 protected:
  BaseObject();
  // Back to the class's defaults, giving back whatever the object owns.
  virtual void _onClear() = 0;

 private:
  static BaseObject* takeFromPool(std::size_t classTypeIndex);
};

}  // namespace dragonBones
