/*
 * Turns each message box call into a log line and a call to one process-wide observer.
 */
#include "platform/engine/message_box.h"

#include "platform/engine/log.h"

namespace vx {
namespace {
std::function<void(const std::string&, const std::string&)>& observer() {
  static std::function<void(const std::string&, const std::string&)> o;
  return o;
}
}  // namespace

void setMessageBoxObserver(std::function<void(const std::string&, const std::string&)> o) { observer() = std::move(o); }

void MessageBox(const char* message, const char* title) {
  // Null text becomes an empty string, since building a std::string from a null pointer is
  // undefined.
  const std::string m = message != nullptr ? message : "";
  const std::string t = title != nullptr ? title : "";
  log("vx: message box [%s] %s", t.c_str(), m.c_str());
  if (observer()) observer()(m, t);
}

}  // namespace vx
