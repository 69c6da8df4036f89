// Public: the script-handler manager - which Lua function references belong
// to which native object, so that they are released with it.
//
// A native object that calls Lua functions back (a socket, a widget, an
// armature display) registers each reference here under its own address and
// a kind; when the object goes, removeObjectAllHandlers() releases them all.
// The manager works on the Lua state it is attached to (the script engine
// attaches its state on creation and detaches it before closing it); while
// detached it records nothing and releases nothing.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <vector>

#include <lua.hpp>

namespace scripthost {

enum class HandlerKind : int {
  Events = 0,   // the object's one events function (sockets, displays)
  Custom = 1,   // a listener that a binding installed on the object
  UrlOpen = 2,  // a rich text's URL handler
  Callback = 3, // a one-shot or repeated completion callback
};

class ScriptHandlerMgr {
 public:
  static ScriptHandlerMgr& instance();

  void attach(lua_State* L);
  // Forgets every entry without touching the Lua state (which is closing).
  void detach();
  lua_State* state() const { return state_; }

  // Adds the reference for the object (0 is ignored).
  void addObjectHandler(const void* object, int ref, HandlerKind kind);
  // The latest reference of that kind, 0 when none.
  int getObjectHandler(const void* object, HandlerKind kind) const;
  // Releases and removes the object's references of one kind.
  void removeObjectHandler(const void* object, HandlerKind kind);
  // Releases and removes every reference of the object.
  void removeObjectAllHandlers(const void* object);
  // Releases the reference wherever it is registered (and also when it is
  // registered nowhere).
  void removeHandlerByRef(int ref);
  size_t handlerCount(const void* object) const;

 private:
  struct Entry {
    const void* object;
    HandlerKind kind;
    int ref;
  };
  lua_State* state_ = nullptr;
  std::vector<Entry> entries_;  // few at a time; order of registration
};

}  // namespace scripthost
