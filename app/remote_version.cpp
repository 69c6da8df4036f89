/*
 * Keeps one version text for the process and splits it at its last dot on request.
 */
#include "app/remote_version.h"

namespace {
std::string& stored() {
  static std::string version = "1.0.0.1";
  return version;
}
}  // namespace

void setRemoteVersion(const std::string& version) { stored() = version; }

const std::string& getRemoteVersion() { return stored(); }

std::string getRemoteVersionAppPart() {
  const size_t dot = stored().rfind('.');
  return dot == std::string::npos ? stored() : stored().substr(0, dot);
}

std::string getRemoteVersionResourcePart() {
  const size_t dot = stored().rfind('.');
  return dot == std::string::npos ? stored() : stored().substr(dot + 1);
}
