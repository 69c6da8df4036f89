// Public: the application delegate `GameApplication` and the shell's
// environment: the store directory, the search paths, the configuration
// files, the versions.
//
// The delegate: the launch handler prepares the environment; background and
// foreground stop and start the animation and the sounds; a memory warning
// runs the memory-warning purge; each then announces itself to the scripts
// as a custom event (kBackgroundEvent, kForegroundEvent, kMemoryWarningEvent).
// Its version getters answer the hot update: the package's version name, the
// two parts of the remote version text (before and after its last "."), the
// stored resource version ("ResourceVersion" of the user defaults, else of
// the configuration), and the server environment the external
// configuration names under "ENV" (getPhoneName, for historical reasons).
//
// The environment: the store path is the writable path followed directly by
// the package name, fixed on first use; the external path is asked of the
// device on first use (again later only while it is empty).
// prepareEnvironment: store directory (created when missing), search paths,
// "config.plist" then "config_user.plist" (each when found), search paths
// again, a log of the three paths, the string table, the default font
// (configuration "DefaultFont", "ui2/fonts/ArialUnicodeMS.ttf" by default).
// initSearchPaths replaces the file layer's list with these 36 entries (L the
// user's language, S the store path + "/", A = S + "assets/", O = S +
// "obb/", "" the package itself; each "base" stands for base, base + "res/",
// base + "res/ui2/", base + "res/map/", base + "src/"):
//   A, O, "" each + "assets.multilanguage/" + L + "/" as a base (only when
//   L is not empty), then A, O, S as bases, the writable path, "" as a base.
// So updated files in the store shadow the package's, and language files
// the common ones.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include <lua.hpp>

#include "platform/engine/application.h"

class GameApplication : public vx::Application {
 public:
  static constexpr const char* kBackgroundEvent = "APP_ENTER_BACKGROUND_EVENT";
  static constexpr const char* kForegroundEvent = "APP_ENTER_FOREGROUND_EVENT";
  static constexpr const char* kMemoryWarningEvent = "APP_MEMORY_WARNING_EVENT";

  // The GL surface the delegate asks for.
  struct GLContextAttrs {
    int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8, depthBits = 24, stencilBits = 8;
  };

  bool applicationDidFinishLaunching() override;
  void applicationDidEnterBackground() override;
  void applicationWillEnterForeground() override;
  void applicationDidReceiveMemoryWarning() override;
  virtual GLContextAttrs initGLContextAttrs() const { return GLContextAttrs(); }

  virtual std::string getAppVersion() const;
  virtual std::string getRemoteAppVersion() const;
  virtual std::string getResourceVersion() const;
  virtual std::string getRemoteResourceVersion() const;
  virtual std::string getPhoneName() const;

  // The script host start (script_host_start.cpp): once per process, while
  // the launch's key holder exists; later calls return at once.
  static void delayInit();
};

// The shell's Lua functions in the engine's main module (RelaunchApp,
// RestartApp, CloseApp, GetStorePath, ...), in their registration order.
void register_shell_functions(lua_State* L);
// GetAppVersion's form of a version name: "1.2.3" -> "1.0.2", "3" -> "3.0.3".
std::string transformAppVersion(const std::string& version);

std::string getStorePath();
std::string getExternalPath();
void prepareEnvironment();
void initSearchPaths();
// The list initSearchPaths installs, for the language given.
std::vector<std::string> buildSearchPaths(const std::string& language);
void setApplicationVersion(const std::string& version);
void setResourceVersion(const std::string& version);
// Forgets the cached store and external paths (hosts and tests that move
// the writable path or the device).
void resetEnvironmentCaches();
