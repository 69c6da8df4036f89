// Public: the application - the delegate that the engine calls at launch
// and at the lifecycle changes, and the device and package facts it
// answers with.
//
// The facts (platform, language, version, package, ...) come from the
// device on a phone; here they are settable values that a host or a test
// fills before the game asks. The game's delegate derives from Application
// and overrides the handlers; exactly one application lives at a time.
#pragma once

#include <string>

namespace vx {

class Application {
 public:
  enum class Platform { OS_WINDOWS, OS_LINUX, OS_MAC, OS_ANDROID, OS_IPHONE, OS_IPAD, OS_UNKNOWN };

  struct Facts {
    Platform platform = Platform::OS_LINUX;
    std::string language = "english";  // the current language's name
    std::string languageCode = "en";
    std::string version = "1.0.0";      // the package's version name
    std::string versionCode = "1";
    std::string packageName = "com.zelk.game";
    std::string appPath;                // the application's own path
  };

  // The application alive now, or null.
  static Application* getInstance();

  Application();
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The engine's calls; the defaults do nothing (launch answers true).
  virtual bool applicationDidFinishLaunching() { return true; }
  virtual void applicationDidEnterBackground() {}
  virtual void applicationWillEnterForeground() {}
  virtual void applicationDidReceiveMemoryWarning() {}

  virtual Platform getTargetPlatform() const { return facts().platform; }
  virtual std::string getCurrentLanguage() const { return facts().language; }
  virtual std::string getCurrentLanguageCode() const { return facts().languageCode; }
  virtual std::string getVersion() const { return facts().version; }
  virtual std::string getVersionCode() const { return facts().versionCode; }
  virtual std::string getPackageName() const { return facts().packageName; }
  virtual std::string getAppPath() const { return facts().appPath; }
  // Opening a URL is the device's; here it is logged and refused.
  virtual bool openURL(const std::string& url);

  // The process's facts, shared by every application object.
  static Facts& facts();
};

}  // namespace vx
