// Public: the engine's side of the device bridge - the names of its Java
// classes, the calls native code makes on them, and the engine's own native
// entries (pause and resume reach the application delegate).
//
// The Java classes themselves are the device's: a FakeActivity registers
// them in the JavaVM. Every call here looks its method up, calls it,
// deletes the local references it was given and answers a neutral value
// (empty text, false) when the method is missing.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/device/java_vm.h"

namespace device {

// The engine's Java classes.
inline constexpr const char* kHelperClass = "org/vx/lib/VxHelper";
inline constexpr const char* kActivityClass = "org/vx/lib/VxActivity";
inline constexpr const char* kRendererClass = "org/vx/lib/VxRenderer";

// Calls a static method; the result kind's zero when it is missing. String
// arguments are converted safely and deleted afterwards; a string result is
// read and deleted.
JValue callStatic(const std::string& className, const std::string& name, const std::string& signature,
                  const std::vector<JValue>& args = {});
std::string callStaticString(const std::string& className, const std::string& name, const std::string& signature,
                             const std::vector<std::string>& args = {});

// The engine's helper calls.
std::string getExternalPathJNI();
std::string getExternalConfigJNI(const std::string& key);
std::string getPackageNameJNI();
std::string getVersionNameJNI();
std::string getVersionCodeJNI();
bool checkPermissionsJNI(const std::string& permission);
void requestPermissionsJNI(const std::string& permission);
void goAppSettingJNI();
// The activity's static "restartApp".
void restartAppJNI();
// The helper's "setKeepScreenOn" (Z): the screen stays on while set.
void setKeepScreenOnJNI(bool on);

// The engine's native entries: the renderer's "nativeOnPause" and
// "nativeOnResume" call the application's background and foreground
// handlers; "JNI_OnLoad" of the engine copies the package's facts (version
// name and code, package name) from the helper into the application facts.
void registerEngineNatives();
void loadPackageFacts();

// The library's load hook (JNI_OnLoad): set by the library, run when the
// activity loads it; answers the JNI version (-1 when no hook is set).
inline constexpr int32_t kJniVersion1_4 = 0x00010004;
void setOnLoad(std::function<int32_t()> hook);
int32_t runOnLoad();

}  // namespace device
