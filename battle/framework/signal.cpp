/*
 * Stores handlers and calls them on dispatch; script references are only recorded.
 */
#include "battle/framework/signal.h"

namespace zelkbattle {

void Signal::add(const Handler& handler) {
  if (handler) handlers_.push_back(handler);
}

void Signal::addScriptHandler(int ref) {
  if (ref != 0) scriptHandlers_.push_back(ref);
}

void Signal::dispatch(const EmitParam& param) {
  // An add made by a handler could reallocate handlers_ mid-loop.
  const std::vector<Handler> handlers = handlers_;
  for (const Handler& h : handlers) h(param);
}

}  // namespace zelkbattle
