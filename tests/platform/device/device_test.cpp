// The device's Java side: signatures, lookups and calls with their checks,
// the string conversion to Java, and the fake activity and channel SDK.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/device/engine_java.h"
#include "platform/device/fake_activity.h"
#include "platform/device/fake_channel_sdk.h"
#include "platform/device/java_vm.h"
#include "platform/engine/application.h"
#include "platform/engine/director.h"
#include "platform/engine/event.h"
#include "platform/engine/event_dispatcher.h"

namespace {

using device::JavaVM;
using device::JValue;
using Kind = JValue::Kind;

// Gives each test a fresh virtual machine and director. Both are shared by the whole process, so
// classes, local references, JNI errors or scheduled work left by one test would otherwise show up
// in the counts of the next.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    JavaVM::reset();
    vx::Director::destroyInstance();
  }
  // Besides the two shared objects this clears the load hook and the application facts, which
  // loading the library changes and which neither of the resets above is relied on to restore.
  void TearDown() override {
    vx::Director::destroyInstance();
    JavaVM::reset();
    device::setOnLoad(nullptr);
    vx::Application::facts() = vx::Application::Facts();
  }
  JavaVM& vm() { return JavaVM::instance(); }
};

TEST(DeviceSignature, ParsesTheKindsTheBridgeCarries) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<Kind> args;
    Kind result;
  };
  // The refused texts cover a missing result, a void argument, kinds the bridge does not carry,
  // text after the result and a list that is not closed.
  const Case cases[] = {
      {"()V", true, {}, Kind::Void},
      {"()I", true, {}, Kind::Int},
      {"()Z", true, {}, Kind::Boolean},
      {"(I)V", true, {Kind::Int}, Kind::Void},
      {"(Ljava/lang/String;)V", true, {Kind::String}, Kind::Void},
      {"(ILjava/lang/String;Z)Ljava/lang/String;", true, {Kind::Int, Kind::String, Kind::Boolean}, Kind::String},
      {"", false, {}, Kind::Void},
      {"()", false, {}, Kind::Void},
      {"(V)V", false, {}, Kind::Void},        // void is no argument
      {"(J)V", false, {}, Kind::Void},        // long: not carried
      {"(Ljava/lang/Object;)V", false, {}, Kind::Void},
      {"()VV", false, {}, Kind::Void},
      {"(I", false, {}, Kind::Void},
  };
  for (const Case& c : cases) {
    device::Signature sig;
    EXPECT_EQ(device::Signature::parse(c.text, &sig), c.ok) << c.text;
    // For a refused text only the answer counts, and the contents of sig are not looked at.
    if (!c.ok) continue;
    EXPECT_EQ(sig.args, c.args) << c.text;
    EXPECT_EQ(sig.result, c.result) << c.text;
  }
}

TEST_F(DeviceTest, StaticMethodsAreFoundByClassNameAndSignature) {
  std::vector<int> seen;
  // The method notes its argument and returns the double, so the test can tell a call that ran
  // from one that was refused.
  ASSERT_TRUE(vm().registerStaticMethod("a/B", "f", "(I)I", [&](const std::vector<JValue>& args) {
    seen.push_back(args[0].asInt());
    return JValue::integer(args[0].asInt() * 2);
  }));
  // Refused because of the long argument. This is the first of the three errors counted further
  // down.
  EXPECT_FALSE(vm().registerStaticMethod("a/B", "g", "(J)V", nullptr));

  device::StaticMethodInfo info;
  EXPECT_FALSE(vm().getStaticMethodInfo(&info, "a/C", "f", "(I)I"));  // no such class
  EXPECT_FALSE(vm().getStaticMethodInfo(&info, "a/B", "f", "()I"));   // other signature
  EXPECT_FALSE(vm().getStaticMethodInfo(&info, "a/B", "h", "(I)I"));  // no such method
  // A lookup that fails must not leave a class reference behind, whichever part of it did not
  // match.
  EXPECT_EQ(vm().liveLocalRefs(), 0u);

  // A successful lookup hands the caller a local reference to the class, which the caller has to
  // delete.
  ASSERT_TRUE(vm().getStaticMethodInfo(&info, "a/B", "f", "(I)I"));
  EXPECT_EQ(vm().liveLocalRefs(), 1u);  // the class
  EXPECT_EQ(vm().callStaticMethod(info.classID, info.methodID, {JValue::integer(21)}).asInt(), 42);
  // Wrong arguments are a JNI error, not a call.
  EXPECT_EQ(vm().callStaticMethod(info.classID, info.methodID, {}).kind(), Kind::Int);
  // A boolean does not pass for an int: the method does not run, and the answer is the zero of the
  // declared result kind.
  EXPECT_EQ(vm().callStaticMethod(info.classID, info.methodID, {JValue::boolean(true)}).asInt(), 0);
  // Only the correct call got through to the method.
  EXPECT_EQ(seen, std::vector<int>{21});
  EXPECT_EQ(vm().jniErrors().size(), 3u);  // the refused registration and the two calls

  // A class unloaded after the lookup runs nothing.
  vm().unregisterClass("a/B");
  EXPECT_FALSE(vm().hasClass("a/B"));
  // With the class gone the result is Void, whereas the refused calls above still gave the
  // declared Int.
  EXPECT_EQ(vm().callStaticMethod(info.classID, info.methodID, {JValue::integer(1)}).kind(), Kind::Void);
  EXPECT_EQ(seen.size(), 1u);
  // The reference from the lookup still counts after the class is unregistered, so it has to be
  // released by hand.
  vm().deleteLocalRef(info.classID);
  EXPECT_EQ(vm().liveLocalRefs(), 0u);
}

TEST_F(DeviceTest, AResultOfTheWrongKindIsAJniError) {
  vm().registerStaticMethod("a/B", "f", "()Z", [](const std::vector<JValue>&) { return JValue::integer(1); });
  // The method returns the integer 1 where a boolean is declared. It is not converted to true: the
  // caller gets false and one error is recorded.
  EXPECT_FALSE(device::callStatic("a/B", "f", "()Z").asBoolean());
  EXPECT_EQ(vm().jniErrors().size(), 1u);
  // callStatic makes the lookup itself and has to release the class reference even when the result
  // is refused.
  EXPECT_EQ(vm().liveLocalRefs(), 0u);
}

TEST_F(DeviceTest, NewStringUtfRefusesIllFormedBytesAsACheckingVmDoes) {
  const device::jstring good = vm().newStringUTF("Caf\xC3\xA9 \xF0\x9F\x98\x80");  // é and an emoji (a surrogate pair)
  ASSERT_NE(good, 0u);
  // The text comes back byte for byte, the four-byte emoji included.
  EXPECT_EQ(vm().getStringUTFChars(good), "Caf\xC3\xA9 \xF0\x9F\x98\x80");
  vm().deleteLocalRef(good);
  EXPECT_TRUE(vm().jniErrors().empty());
  // Ill-formed bytes give the null reference 0 and a recorded error, so there is nothing to delete
  // here.
  EXPECT_EQ(vm().newStringUTF("id\x80\xFF"), 0u);
  ASSERT_EQ(vm().jniErrors().size(), 1u);
  EXPECT_NE(vm().jniErrors()[0].find("NewStringUTF"), std::string::npos);
}

// Bytes of 0x80 and above that are not UTF-8 (asset ids, server texts)
// reach Java as U+FFFD, one per ill-formed sequence, never as a JNI error.
TEST_F(DeviceTest, TheConversionToJavaReplacesIllFormedSequences) {
  const std::string kFffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  // In a literal a hex escape swallows every hex digit that follows it, which is why the text
  // after one goes on with a letter such as z or l. Writing a digit or a letter from a to f there
  // would change the byte.
  const Case cases[] = {
      {"plain", "plain"},
      {"h\xC3\xA9llo", "h\xC3\xA9llo"},              // well-formed stays
      {"a\x80z", "a" + kFffd + "z"},                  // lone continuation byte
      {"a\xFFz", "a" + kFffd + "z"},                  // never a UTF-8 byte
      {"a\xC3z", "a" + kFffd + "z"},                  // cut sequence
      {"a\xC0\xAFz", "a" + kFffd + "z"},              // overlong "/"
      {"a\xED\xA0\x80z", "a" + kFffd + "z"},          // a surrogate
      {"a\xF4\x90\x80\x80z", "a" + kFffd + "z"},      // above U+10FFFF
      {"end\xE2\x82", "end" + kFffd},                 // cut at the end
      {"\x93\x94", kFffd + kFffd},                    // Latin-1 quotes
  };
  for (const Case& c : cases) {
    // Each text is checked twice, once through the plain conversion and once through a Java string
    // and back. The three bytes of the surrogate make one replacement, while the two lone quote
    // bytes make two.
    EXPECT_EQ(device::toValidUtf8(c.in), c.out) << c.in;
    const device::jstring s = device::toJavaString(c.in);
    ASSERT_NE(s, 0u) << c.in;
    EXPECT_EQ(device::fromJavaString(s), c.out) << c.in;
    vm().deleteLocalRef(s);
  }
  EXPECT_TRUE(vm().jniErrors().empty());
  EXPECT_EQ(vm().liveLocalRefs(), 0u);
}

TEST_F(DeviceTest, TheActivityAnswersTheEngineHelperAndRecordsRestarts) {
  device::FakeActivity activity;
  activity.answers().externalPath = "/ext/files";
  activity.answers().externalConfig["ENV"] = "qa2";
  activity.answers().permissions["CAMERA"] = true;
  EXPECT_EQ(device::getExternalPathJNI(), "/ext/files");
  EXPECT_EQ(device::getExternalConfigJNI("ENV"), "qa2");
  // A key without an answer gives an empty string, and a permission that was not set counts as
  // refused.
  EXPECT_EQ(device::getExternalConfigJNI("REGION"), "");
  EXPECT_TRUE(device::checkPermissionsJNI("CAMERA"));
  EXPECT_FALSE(device::checkPermissionsJNI("STORAGE"));
  device::requestPermissionsJNI("STORAGE");
  device::goAppSettingJNI();
  device::restartAppJNI();
  EXPECT_EQ(activity.permissionRequests(), std::vector<std::string>{"STORAGE"});
  EXPECT_EQ(activity.appSettingOpens(), 1);
  EXPECT_EQ(activity.restartRequests(), 1);
  // The helper functions release whatever references they take, also those for the strings they
  // return.
  EXPECT_EQ(vm().liveLocalRefs(), 0u);
  EXPECT_TRUE(vm().jniErrors().empty());
}

TEST_F(DeviceTest, WithoutTheActivityTheHelperCallsAnswerNeutrally) {
  { device::FakeActivity gone; }
  // The activity has been made and destroyed again, so the calls find nobody to answer. They must
  // return empty or false, and the restart must simply do nothing.
  EXPECT_EQ(device::getExternalPathJNI(), "");
  EXPECT_FALSE(device::checkPermissionsJNI("CAMERA"));
  device::restartAppJNI();
  EXPECT_EQ(vm().liveLocalRefs(), 0u);
}

TEST_F(DeviceTest, TheActivityDrivesTheLibraryThroughItsNatives) {
  // Records the two life-cycle calls in order, so that pause and resume on the activity can be
  // followed through to the application.
  struct Delegate : vx::Application {
    std::vector<std::string> calls;
    void applicationDidEnterBackground() override { calls.push_back("background"); }
    void applicationWillEnterForeground() override { calls.push_back("foreground"); }
  } app;
  device::FakeActivity activity;
  activity.answers().versionName = "3.4.5";
  activity.answers().packageName = "com.zelk.test";
  std::vector<std::string> natives;
  // The hook stands in for the library's load function. It runs inside loadLibrary, registers the
  // native methods that the activity calls later, and returns the JNI version that loadLibrary
  // passes on.
  device::setOnLoad([&] {
    vm().registerNative(device::kRendererClass, "nativeInit", "(II)V", [&](const std::vector<JValue>& a) {
      natives.push_back("surface " + std::to_string(a[0].asInt()) + "x" + std::to_string(a[1].asInt()));
      return JValue();
    });
    vm().registerNative(device::kHelperClass, "nativeDispathEventString", "(Ljava/lang/String;Ljava/lang/String;)V",
                        [&](const std::vector<JValue>& a) {
                          natives.push_back(device::fromJavaString(a[0].asString()) + "=" +
                                            device::fromJavaString(a[1].asString()));
                          return JValue();
                        });
    vm().registerNative(device::kHelperClass, "getLuaStackString", "(I)Ljava/lang/String;",
                        [&](const std::vector<JValue>& a) {
                          // The native returns a new Java string built from its number, so an
                          // argument of 2 gives "stack 2".
                          return JValue::string(device::toJavaString("stack " + std::to_string(a[0].asInt())));
                        });
    return device::kJniVersion1_4;
  });
  EXPECT_EQ(activity.loadLibrary(), device::kJniVersion1_4);
  device::setOnLoad(nullptr);
  // Loading has copied the version and package name from the activity's answers into the facts, so
  // the answers have to be set before loadLibrary is called.
  EXPECT_EQ(vx::Application::facts().version, "3.4.5");
  EXPECT_EQ(vx::Application::facts().packageName, "com.zelk.test");

  activity.surfaceCreated(1280, 800);
  activity.pause();
  activity.resume();
  activity.dispatchEventString("CHANNEL_INIT_EVENT", "");
  EXPECT_EQ(activity.luaStackString(2), "stack 2");
  // The event has an empty second string, hence the entry that ends in the equals sign.
  EXPECT_EQ(natives, (std::vector<std::string>{"surface 1280x800", "CHANNEL_INIT_EVENT="}));
  EXPECT_EQ(app.calls, (std::vector<std::string>{"background", "foreground"}));
  EXPECT_TRUE(vm().jniErrors().empty());
  // No memory-warning entry was registered: an unsatisfied link.
  activity.memoryWarning();
  ASSERT_EQ(vm().jniErrors().size(), 1u);
  EXPECT_NE(vm().jniErrors()[0].find("nativeOnMemoryWarning"), std::string::npos);
  EXPECT_EQ(vm().liveLocalRefs(), 0u);
}

TEST_F(DeviceTest, TheSdkRecordsCallsAndPostsItsAnswersOnLaterFrames) {
  device::FakeActivity activity;
  device::FakeChannelSdk sdk(&activity);
  std::vector<std::string> posted;
  // Registered directly, without loading a library, so the events posted by the SDK end up in
  // posted.
  vm().registerNative(device::kHelperClass, "nativeDispathEventString", "(Ljava/lang/String;Ljava/lang/String;)V",
                      [&](const std::vector<JValue>& a) {
                        posted.push_back(device::fromJavaString(a[0].asString()) + ":" +
                                         device::fromJavaString(a[1].asString()));
                        return JValue();
                      });
  vx::Director* director = vx::Director::getInstance();

  // The countdown runs on the director's frames: after two of them the state is still not 0, and
  // the third brings both the state 0 and the event.
  sdk.initAfterFrames(3);
  // Every use of this goes through the SDK's Java class and is recorded as a call, which counts
  // towards the total checked below.
  const auto initState = [] { return device::callStatic(device::FakeChannelSdk::kClass, "getInitState", "()I").asInt(); };
  EXPECT_NE(initState(), 0);
  director->mainLoop(0.016f);
  director->mainLoop(0.016f);
  EXPECT_NE(initState(), 0);
  EXPECT_TRUE(posted.empty());
  director->mainLoop(0.016f);
  EXPECT_EQ(initState(), 0);
  EXPECT_EQ(posted, std::vector<std::string>{"CHANNEL_INIT_EVENT:"});
  director->mainLoop(0.016f);
  EXPECT_EQ(posted.size(), 1u);  // once

  sdk.setPermissionsGranted(false);
  // The answer has to be chosen before the request is made. It is posted on the next frame.
  sdk.setPermissionAnswer("PermissionStorage");
  device::callStatic(device::FakeChannelSdk::kClass, "requestPermissions", "()V");
  EXPECT_EQ(posted.size(), 1u);  // not inside the call
  director->mainLoop(0.016f);
  EXPECT_EQ(posted.back(), "CHANNEL_REQUEST_PREMISSIONS_EVENT:PermissionStorage");
  // An answer other than "success" leaves the permissions as they were, not granted.
  EXPECT_FALSE(sdk.permissionsGranted());
  sdk.setPermissionAnswer("success");
  device::callStatic(device::FakeChannelSdk::kClass, "requestPermissions", "()V");
  director->mainLoop(0.016f);
  EXPECT_EQ(posted.back(), "CHANNEL_REQUEST_PREMISSIONS_EVENT:success");
  EXPECT_TRUE(sdk.permissionsGranted());

  // Three state queries and two permission requests make five, so index 3 is the first request.
  ASSERT_EQ(sdk.calls().size(), 5u);
  EXPECT_EQ(sdk.calls()[0].method, "getInitState");
  EXPECT_EQ(sdk.calls()[3].method, "requestPermissions");
  EXPECT_EQ(sdk.calls()[3].signature, "()V");

  sdk.unregisterClass();
  EXPECT_FALSE(vm().hasClass(device::FakeChannelSdk::kClass));
  // Without the class the call gives Void although its signature declares an int, and the SDK
  // records nothing more.
  EXPECT_EQ(device::callStatic(device::FakeChannelSdk::kClass, "getInitState", "()I").kind(), Kind::Void);
  EXPECT_EQ(sdk.calls().size(), 5u);
  EXPECT_EQ(vm().liveLocalRefs(), 0u);
}

}  // namespace
