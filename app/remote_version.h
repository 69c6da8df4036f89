// Public: the resource-version store - the client version that the gate host
// announced, "1.0.0.1" until the first setRemoteVersion. Its last
// dot-separated part is the resource version, the rest the application's.
//
// Main thread only.
#pragma once

#include <string>

void setRemoteVersion(const std::string& version);
const std::string& getRemoteVersion();
// Up to (not including) the last "."; the whole text without a ".".
std::string getRemoteVersionAppPart();
// After the last "."; the whole text without a ".".
std::string getRemoteVersionResourcePart();
