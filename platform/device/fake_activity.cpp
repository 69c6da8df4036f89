/*
 * Plays the Java side of the bridge in both directions. Calls from native code land in lambdas
 * registered with the JavaVM, which read answers_ or record the request in the counters and lists;
 * the driving methods go the other way and call native entries by class, name and signature.
 * loadLibrary() has to run before pause() and resume(), since it registers the entries they call.
 */
#include "platform/device/fake_activity.h"

#include "platform/device/engine_java.h"
#include "platform/device/java_vm.h"

namespace device {

namespace {
// Java strings made on the Java side are always well-formed; the bridge's
// conversion keeps them so.
JValue javaString(const std::string& text) { return JValue::string(toJavaString(text)); }
}  // namespace

FakeActivity::FakeActivity() { registerClasses(); }

// The registered lambdas hold this object's address, so they must leave the JavaVM before the
// object goes. The renderer's entries do not refer to the activity.
FakeActivity::~FakeActivity() {
  JavaVM::instance().unregisterClass(kHelperClass);
  JavaVM::instance().unregisterClass(kActivityClass);
}

void FakeActivity::registerClasses() {
  JavaVM& vm = JavaVM::instance();
  // Builds a handler from a pointer to a text field. The field is read at call time, so a change
  // made through answers() shows in the next call.
  const auto text = [this](std::string Answers::*field) {
    return [this, field](const std::vector<JValue>&) { return javaString(answers_.*field); };
  };
  vm.registerStaticMethod(kHelperClass, "getExternalPath", "()Ljava/lang/String;", text(&Answers::externalPath));
  vm.registerStaticMethod(kHelperClass, "getVersionName", "()Ljava/lang/String;", text(&Answers::versionName));
  vm.registerStaticMethod(kHelperClass, "getVersionCode", "()Ljava/lang/String;", text(&Answers::versionCode));
  vm.registerStaticMethod(kHelperClass, "getPackageName", "()Ljava/lang/String;", text(&Answers::packageName));
  vm.registerStaticMethod(kHelperClass, "getExternalConfig", "(Ljava/lang/String;)Ljava/lang/String;",
                          [this](const std::vector<JValue>& args) {
                            auto it = answers_.externalConfig.find(fromJavaString(args[0].asString()));
                            // An unknown key answers an empty string, the same as a key set to
                            // empty text.
                            return javaString(it == answers_.externalConfig.end() ? std::string() : it->second);
                          });
  vm.registerStaticMethod(kHelperClass, "checkPermissions", "(Ljava/lang/String;)Z",
                          [this](const std::vector<JValue>& args) {
                            auto it = answers_.permissions.find(fromJavaString(args[0].asString()));
                            return JValue::boolean(it != answers_.permissions.end() && it->second);
                          });
  vm.registerStaticMethod(kHelperClass, "requestPermissions", "(Ljava/lang/String;)V",
                          [this](const std::vector<JValue>& args) {
                            // Only recorded: the request grants nothing, and checkPermissions
                            // keeps answering from answers_.permissions until the test changes it.
                            permissionRequests_.push_back(fromJavaString(args[0].asString()));
                            return JValue();
                          });
  vm.registerStaticMethod(kHelperClass, "goAppSetting", "()V", [this](const std::vector<JValue>&) {
    ++appSettingOpens_;
    return JValue();
  });
  vm.registerStaticMethod(kHelperClass, "setKeepScreenOn", "(Z)V", [this](const std::vector<JValue>& args) {
    keepScreenOn_ = args[0].asBoolean();
    return JValue();
  });
  vm.registerStaticMethod(kActivityClass, "restartApp", "()V", [this](const std::vector<JValue>&) {
    // Nothing restarts here; the caller sees the request through restartRequests().
    ++restartRequests_;
    return JValue();
  });
}

// The facts are copied before the hook runs, so the hook already sees the version and package
// name. They are a snapshot: answers changed later reach them only through another load. Without a
// hook the result is -1.
int FakeActivity::loadLibrary() {
  registerEngineNatives();
  loadPackageFacts();
  return runOnLoad();
}

// registerEngineNatives adds only the pause and resume entries to this class, so "nativeInit" must
// be registered separately before this call.
void FakeActivity::surfaceCreated(int width, int height) {
  JavaVM::instance().callNative(kRendererClass, "nativeInit", "(II)V",
                                {JValue::integer(width), JValue::integer(height)});
}

void FakeActivity::pause() { JavaVM::instance().callNative(kRendererClass, "nativeOnPause", "()V", {}); }

void FakeActivity::resume() { JavaVM::instance().callNative(kRendererClass, "nativeOnResume", "()V", {}); }

void FakeActivity::memoryWarning() {
  JavaVM::instance().callNative(kActivityClass, "nativeOnMemoryWarning", "()V", {});
}

void FakeActivity::dispatchEventString(const std::string& name, const std::string& data) {
  JavaVM& vm = JavaVM::instance();
  const JValue n = javaString(name);
  const JValue d = javaString(data);
  // The entry is found by its exact text, so the spelling here has to match the registered name.
  // Both strings are deleted only after the call has returned.
  vm.callNative(kHelperClass, "nativeDispathEventString", "(Ljava/lang/String;Ljava/lang/String;)V", {n, d});
  vm.deleteLocalRef(n.asString());
  vm.deleteLocalRef(d.asString());
}

std::string FakeActivity::luaStackString(int level) {
  JavaVM& vm = JavaVM::instance();
  const JValue s = vm.callNative(kHelperClass, "getLuaStackString", "(I)Ljava/lang/String;", {JValue::integer(level)});
  // The text is copied out first, because the reference it is read from is deleted on the next
  // line.
  std::string text = vm.getStringUTFChars(s.asString());
  vm.deleteLocalRef(s.asString());
  return text;
}

}  // namespace device
