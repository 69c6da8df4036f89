/*
 * Connects the application's life cycle to the engine and sets up its file environment at start.
 * prepareEnvironment creates the store directory, installs the search paths, loads the
 * configuration and then the strings and the default font, in an order where each step relies on
 * the earlier ones. The store and external paths are kept in one shared record until
 * resetEnvironmentCaches clears it. Version strings pass through the user defaults, with the
 * configuration as the fallback for the resource version.
 */
#include "app/game_application.h"

#include "app/l10n.h"
#include "app/remote_version.h"
#include "app/ui_hooks.h"
#include "platform/device/engine_java.h"
#include "platform/engine/audio_engine.h"
#include "platform/engine/configuration.h"
#include "platform/engine/director.h"
#include "platform/engine/event_dispatcher.h"
#include "platform/engine/file_utils.h"
#include "platform/engine/log.h"
#include "platform/engine/user_default.h"

namespace {

constexpr const char* kResourceVersionKey = "ResourceVersion";
constexpr const char* kDefaultFont = "ui2/fonts/ArialUnicodeMS.ttf";

struct Environment {
  bool storeKnown = false;
  std::string storePath;
  std::string externalPath;
};

Environment& environment() {
  static Environment e;
  return e;
}

// Falls back to the static facts when no application object exists, so the store path can be
// worked out without one.
std::string packageName() {
  const vx::Application* app = vx::Application::getInstance();
  return app != nullptr ? app->getPackageName() : vx::Application::facts().packageName;
}

void dispatch(const char* eventName) { vx::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(eventName); }

// Tails are joined without a separator, so base must be empty or end in a slash. An empty base
// gives relative paths, the first of them the empty string.
void appendFive(std::vector<std::string>* paths, const std::string& base) {
  for (const char* tail : {"", "res/", "res/ui2/", "res/map/", "src/"}) paths->push_back(base + tail);
}

}  // namespace

void GameApplication::applicationDidEnterBackground() {
  vx::Director::getInstance()->stopAnimation();
  vx::AudioEngine::pauseAll();
  // Sent last, so listeners run with animation and audio already paused; on the way back they
  // likewise run after both have resumed.
  dispatch(kBackgroundEvent);
}

void GameApplication::applicationWillEnterForeground() {
  vx::Director::getInstance()->startAnimation();
  vx::AudioEngine::resumeAll();
  dispatch(kForegroundEvent);
}

void GameApplication::applicationDidReceiveMemoryWarning() {
  // The scene manager's purge, in its fixed order: each step may free what a
  // later one then finds unused.
  vx::Director::getInstance()->purgeCachedData();
  dispatch(kMemoryWarningEvent);
}

std::string GameApplication::getAppVersion() const { return getVersion(); }

std::string GameApplication::getRemoteAppVersion() const { return getRemoteVersionAppPart(); }

// A stored version wins over the configured one. An empty stored string counts as not set, and
// with neither present the result is empty.
std::string GameApplication::getResourceVersion() const {
  std::string stored = vx::UserDefault::getInstance()->getStringForKey(kResourceVersionKey);
  if (!stored.empty()) return stored;
  const vx::Value& configured = vx::Configuration::getInstance()->getValue(kResourceVersionKey);
  return configured.isNull() ? std::string() : configured.asString();
}

std::string GameApplication::getRemoteResourceVersion() const { return getRemoteVersionResourcePart(); }

std::string GameApplication::getPhoneName() const { return device::getExternalConfigJNI("ENV"); }

// The result has no trailing slash; callers add it. A flag marks it as known, so the path is
// worked out once until the caches are reset.
std::string getStorePath() {
  Environment& e = environment();
  if (!e.storeKnown) {
    e.storePath = vx::FileUtils::getInstance()->getWritablePath() + packageName();
    e.storeKnown = true;
  }
  return e.storePath;
}

std::string getExternalPath() {
  Environment& e = environment();
  // An empty answer is not remembered, so the device is asked again on the next call.
  if (e.externalPath.empty()) e.externalPath = device::getExternalPathJNI();
  return e.externalPath;
}

void resetEnvironmentCaches() { environment() = Environment(); }

std::vector<std::string> buildSearchPaths(const std::string& language) {
  const std::string store = getStorePath() + "/";
  const std::string assets = store + "assets/";
  const std::string obb = store + "obb/";
  std::vector<std::string> paths;
  // With a language: 15 language paths, 15 general ones, the writable path and 5 relative ones, 36
  // in all; without one, 21.
  paths.reserve(36);
  if (!language.empty()) {
    // Language folders go ahead of the general ones so that a translated file is found before the
    // common file of the same name. For language "de" the list starts with the store's
    // "assets/assets.multilanguage/de/".
    for (const std::string& base : {assets, obb, std::string()})
      appendFive(&paths, base + "assets.multilanguage/" + language + "/");
  }
  for (const std::string& base : {assets, obb, store}) appendFive(&paths, base);
  paths.push_back(vx::FileUtils::getInstance()->getWritablePath());
  appendFive(&paths, std::string());
  return paths;
}

void initSearchPaths() {
  vx::FileUtils::getInstance()->setSearchPaths(buildSearchPaths(L10N::getInstance()->getUserSelectLang()));
}

void prepareEnvironment() {
  vx::FileUtils* files = vx::FileUtils::getInstance();
  const std::string storeDir = getStorePath() + "/";
  if (!files->isDirectoryExist(storeDir)) files->createDirectory(storeDir);

  // The plist names below are relative and are looked up through these paths, so they must be
  // installed before the loop.
  initSearchPaths();
  vx::Configuration* config = vx::Configuration::getInstance();
  for (const char* plist : {"config.plist", "config_user.plist"}) {
    if (files->isFileExist(plist)) config->loadConfigFile(plist);
  }
  // The configuration may have changed what the language depends on.
  initSearchPaths();

  vx::log("===>writable path: %s", files->getWritablePath().c_str());
  vx::log("===>store path: %s", getStorePath().c_str());
  vx::log("===>external path: %s", getExternalPath().c_str());

  // Needs the final search paths, as the string table belongs to the language they were built for.
  L10N::getInstance()->loadStringTable();
  UIHooks::setDefaultTTFFile(config->getValue("DefaultFont", vx::Value(kDefaultFont)).asString());
}

void setApplicationVersion(const std::string& version) {
  vx::UserDefault* defaults = vx::UserDefault::getInstance();
  defaults->setStringForKey("ApplicationVersion", version);
  defaults->flush();
}

void setResourceVersion(const std::string& version) {
  vx::UserDefault* defaults = vx::UserDefault::getInstance();
  defaults->setStringForKey(kResourceVersionKey, version);
  defaults->flush();
  // Keeps the fallback in step with the stored value. After setting an empty version,
  // getResourceVersion reaches the configuration and finds the empty string there too, not the
  // version loaded at start.
  vx::Configuration::getInstance()->setValue(kResourceVersionKey, vx::Value(version));
}
