// Public: the fake activity - the game's Android activity and the engine's
// Java helper, headless.
//
// While it lives it registers the engine's Java classes (kHelperClass,
// kActivityClass) in the JavaVM with answers a test or a host sets: the
// external path, the external configuration ("ENV", ...), the package's
// version name and code and its name, and the permissions by name. It
// records what native code asked of it ("restartApp", permission requests,
// the settings page), and it drives the library the way the Java side does:
// loading it, reporting the GL surface, pausing and resuming, memory
// warnings, posting named events with a text, and asking for the script
// call-stack text. Each drive calls the native entry the library
// registered; a missing entry is recorded as a JNI error.
//
// Main thread only; one activity at a time.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace device {

class FakeActivity {
 public:
  struct Answers {
    std::string externalPath = "/sdcard/Android/data/com.zelk.game/files";
    std::map<std::string, std::string> externalConfig{{"ENV", "release"}};
    std::string versionName = "1.0.0";
    std::string versionCode = "1";
    std::string packageName = "com.zelk.game";
    // Unknown permissions are refused.
    std::map<std::string, bool> permissions;
  };

  FakeActivity();
  ~FakeActivity();
  FakeActivity(const FakeActivity&) = delete;
  FakeActivity& operator=(const FakeActivity&) = delete;

  Answers& answers() { return answers_; }

  // -- the Java side driving the library ----------------------------------
  // System.loadLibrary: the engine's natives, the package facts, then the
  // library's load hook; answers the hook's JNI version.
  int loadLibrary();
  // The renderer's onSurfaceCreated: "nativeInit" (width, height).
  void surfaceCreated(int width, int height);
  void pause();
  void resume();
  // The activity's "nativeOnMemoryWarning".
  void memoryWarning();
  // The helper's "nativeDispathEventString" (name, data).
  void dispatchEventString(const std::string& name, const std::string& data);
  // The helper's "getLuaStackString" (level).
  std::string luaStackString(int level);

  // -- what native code asked -----------------------------------------------
  int restartRequests() const { return restartRequests_; }
  const std::vector<std::string>& permissionRequests() const { return permissionRequests_; }
  int appSettingOpens() const { return appSettingOpens_; }
  bool keepScreenOn() const { return keepScreenOn_; }

 private:
  void registerClasses();

  Answers answers_;
  int restartRequests_ = 0;
  std::vector<std::string> permissionRequests_;
  int appSettingOpens_ = 0;
  bool keepScreenOn_ = false;
};

}  // namespace device
