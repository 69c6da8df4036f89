// Public: the platform message box. There is no screen to show it on: the
// message and title go to the engine's log, and to a settable observer
// (tests, a host that wants to show it).
#pragma once

#include <functional>
#include <string>

namespace vx {

void MessageBox(const char* message, const char* title);
void setMessageBoxObserver(std::function<void(const std::string& message, const std::string& title)> observer);

}  // namespace vx
