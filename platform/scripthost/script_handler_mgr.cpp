/*
 * Keeps a flat list, in registration order, that ties native object addresses to Lua function
 * references. Lookups scan it; removals take the matching entries out first and only then pass
 * their references to FunctionRefs::release(), so the list is already consistent when Lua is
 * touched. Attaching and detaching both empty it without releasing anything.
 */
#include "platform/scripthost/script_handler_mgr.h"

#include <algorithm>

#include "platform/scripthost/function_refs.h"

namespace scripthost {

ScriptHandlerMgr& ScriptHandlerMgr::instance() {
  static ScriptHandlerMgr mgr;
  return mgr;
}

void ScriptHandlerMgr::attach(lua_State* L) {
  entries_.clear();
  state_ = L;
}

void ScriptHandlerMgr::detach() {
  entries_.clear();
  state_ = nullptr;
}

void ScriptHandlerMgr::addObjectHandler(const void* object, int ref, HandlerKind kind) {
  // Zero must stay out of the list because getObjectHandler() returns it for "none"; negative
  // references are dropped too.
  if (ref <= 0 || state_ == nullptr) return;
  entries_.push_back(Entry{object, kind, ref});
}

int ScriptHandlerMgr::getObjectHandler(const void* object, HandlerKind kind) const {
  // Scans from the newest entry: after adding 5 and then 8 for one object and kind, this returns
  // 8, while 5 stays registered until removed.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->object == object && it->kind == kind) return it->ref;
  }
  return 0;
}

void ScriptHandlerMgr::removeObjectHandler(const void* object, HandlerKind kind) {
  // Collect first: releasing touches Lua, and nothing may re-enter mid-erase.
  std::vector<int> refs;
  auto keep = std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    if (e.object != object || e.kind != kind) return false;
    // The reference is saved here because remove_if may overwrite the entry before erase() runs.
    refs.push_back(e.ref);
    return true;
  });
  entries_.erase(keep, entries_.end());
  if (state_ != nullptr) {
    for (int ref : refs) FunctionRefs::release(state_, ref);
  }
}

void ScriptHandlerMgr::removeObjectAllHandlers(const void* object) {
  std::vector<int> refs;
  auto keep = std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    if (e.object != object) return false;
    refs.push_back(e.ref);
    return true;
  });
  entries_.erase(keep, entries_.end());
  if (state_ != nullptr) {
    for (int ref : refs) FunctionRefs::release(state_, ref);
  }
}

void ScriptHandlerMgr::removeHandlerByRef(int ref) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.ref == ref; }),
                 entries_.end());
  // Releases once, however many entries held the reference.
  if (state_ != nullptr) FunctionRefs::release(state_, ref);
}

size_t ScriptHandlerMgr::handlerCount(const void* object) const {
  return static_cast<size_t>(
      std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.object == object; }));
}

}  // namespace scripthost
