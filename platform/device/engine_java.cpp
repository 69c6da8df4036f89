/*
 * Wraps the JavaVM's static method calls in plain C++ functions and connects the engine's pause
 * and resume entries to the application. The wrappers all end in callStatic, which looks the
 * method up by class, name and signature on each call; the text variants add the conversion of
 * strings and the deletion of their references. The load hook is kept here as well, set through
 * setOnLoad and run by runOnLoad. The Java classes must be registered before loadPackageFacts, or
 * the facts it reads stay as they were.
 */
#include "platform/device/engine_java.h"

#include "platform/engine/application.h"

namespace device {

JValue callStatic(const std::string& className, const std::string& name, const std::string& signature,
                  const std::vector<JValue>& args) {
  JavaVM& vm = JavaVM::instance();
  StaticMethodInfo info;
  if (!vm.getStaticMethodInfo(&info, className, name, signature)) return JValue();
  JValue result = vm.callStaticMethod(info.classID, info.methodID, args);
  // The lookup hands out a local reference to the class; the call above still needs it, so it is
  // deleted only afterwards.
  vm.deleteLocalRef(info.classID);
  return result;
}

// Argument references live until the call has returned, and the result is copied into a
// std::string before its own reference goes.
std::string callStaticString(const std::string& className, const std::string& name, const std::string& signature,
                             const std::vector<std::string>& args) {
  JavaVM& vm = JavaVM::instance();
  std::vector<JValue> values;
  values.reserve(args.size());
  for (const std::string& arg : args) values.push_back(JValue::string(toJavaString(arg)));
  const JValue result = callStatic(className, name, signature, values);
  for (const JValue& v : values) vm.deleteLocalRef(v.asString());
  std::string text = vm.getStringUTFChars(result.asString());
  vm.deleteLocalRef(result.asString());
  return text;
}

namespace {
// For helper methods that take one string; the caller picks the kind of result to read, such as
// asBoolean for a signature ending in Z.
JValue callWithText(const char* name, const char* signature, const std::string& text) {
  JavaVM& vm = JavaVM::instance();
  const jstring s = toJavaString(text);
  const JValue result = callStatic(kHelperClass, name, signature, {JValue::string(s)});
  vm.deleteLocalRef(s);
  return result;
}
}  // namespace

std::string getExternalPathJNI() { return callStaticString(kHelperClass, "getExternalPath", "()Ljava/lang/String;"); }

std::string getExternalConfigJNI(const std::string& key) {
  return callStaticString(kHelperClass, "getExternalConfig", "(Ljava/lang/String;)Ljava/lang/String;", {key});
}

std::string getPackageNameJNI() { return callStaticString(kHelperClass, "getPackageName", "()Ljava/lang/String;"); }
std::string getVersionNameJNI() { return callStaticString(kHelperClass, "getVersionName", "()Ljava/lang/String;"); }
std::string getVersionCodeJNI() { return callStaticString(kHelperClass, "getVersionCode", "()Ljava/lang/String;"); }

bool checkPermissionsJNI(const std::string& permission) {
  return callWithText("checkPermissions", "(Ljava/lang/String;)Z", permission).asBoolean();
}

void requestPermissionsJNI(const std::string& permission) {
  callWithText("requestPermissions", "(Ljava/lang/String;)V", permission);
}

void goAppSettingJNI() { callStatic(kHelperClass, "goAppSetting", "()V"); }

void restartAppJNI() { callStatic(kActivityClass, "restartApp", "()V"); }

void setKeepScreenOnJNI(bool on) { callStatic(kHelperClass, "setKeepScreenOn", "(Z)V", {JValue::boolean(on)}); }

void registerEngineNatives() {
  JavaVM& vm = JavaVM::instance();
  vm.registerNative(kRendererClass, "nativeOnPause", "()V", [](const std::vector<JValue>&) {
    // The application is looked up at each call, so an event that arrives while there is none is
    // ignored.
    if (vx::Application* app = vx::Application::getInstance()) app->applicationDidEnterBackground();
    return JValue();
  });
  vm.registerNative(kRendererClass, "nativeOnResume", "()V", [](const std::vector<JValue>&) {
    if (vx::Application* app = vx::Application::getInstance()) app->applicationWillEnterForeground();
    return JValue();
  });
}

namespace {
// A function-local static is built on first use, so the hook can be set even from another file's
// static initializer.
std::function<int32_t()>& onLoad() {
  static std::function<int32_t()> hook;
  return hook;
}
}  // namespace

void setOnLoad(std::function<int32_t()> hook) { onLoad() = std::move(hook); }
// Calling an empty std::function would throw, hence the test.
int32_t runOnLoad() { return onLoad() ? onLoad()() : -1; }

void loadPackageFacts() {
  vx::Application::Facts& facts = vx::Application::facts();
  facts.platform = vx::Application::Platform::OS_ANDROID;
  // An empty answer, as from a missing method, leaves the fact's earlier value in place.
  if (std::string v = getVersionNameJNI(); !v.empty()) facts.version = v;
  if (std::string v = getVersionCodeJNI(); !v.empty()) facts.versionCode = v;
  if (std::string v = getPackageNameJNI(); !v.empty()) facts.packageName = v;
}

}  // namespace device
