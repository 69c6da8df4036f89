/*
 * Registers the most recently constructed application as the current one and keeps the shared
 * facts in a function-local static, independent of any application's lifetime.
 */
#include "platform/engine/application.h"

#include "platform/engine/log.h"

namespace vx {
namespace {
Application* g_application = nullptr;
}

Application* Application::getInstance() { return g_application; }

Application::Application() { g_application = this; }

Application::~Application() {
  // A newer application may have taken over the pointer.
  if (g_application == this) g_application = nullptr;
}

bool Application::openURL(const std::string& url) {
  log("vx: openURL %s (no browser here)", url.c_str());
  return false;
}

Application::Facts& Application::facts() {
  static Facts f;
  return f;
}

}  // namespace vx
