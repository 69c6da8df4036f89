// The channel SDK bridge against the fake SDK: each wrapper's Java method,
// signature, arguments and result, the fallbacks without the SDK, the
// tracking JSON, and the bytes that are not UTF-8 on their way into Java.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/channel_api.h"
#include "platform/device/fake_activity.h"
#include "platform/device/fake_channel_sdk.h"
#include "platform/device/java_vm.h"
#include "platform/engine/director.h"
#include "platform/engine/event_dispatcher.h"

namespace {

using Call = device::FakeChannelSdk::Call;

class ChannelApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device::JavaVM::reset();
    activity_ = std::make_unique<device::FakeActivity>();
    sdk_ = std::make_unique<device::FakeChannelSdk>(activity_.get());
  }
  void TearDown() override {
    sdk_.reset();
    activity_.reset();
    vx::Director::destroyInstance();
    device::JavaVM::reset();
  }
  // Every wrapper leaves no reference behind and raises no JNI error.
  void expectCleanBridge() {
    EXPECT_EQ(device::JavaVM::instance().liveLocalRefs(), 0u);
    EXPECT_TRUE(device::JavaVM::instance().jniErrors().empty());
  }

  std::unique_ptr<device::FakeActivity> activity_;
  std::unique_ptr<device::FakeChannelSdk> sdk_;
};

struct WrapperCase {
  const char* label;
  std::function<bool()> call;  // the wrapper; its result (false for none)
  Call expected;               // what the SDK sees
  bool result;                 // with the SDK's default answers
};

std::vector<WrapperCase> wrappers() {
  return {
      {"jumpToAppShop", [] { ChannelAPI::jumpToAppShop(); return false; }, {"jumpToAppShop", "()V", {}}, false},
      {"getInitState", [] { return ChannelAPI::getInitState(); }, {"getInitState", "()I", {}}, true},
      {"checkPermissions", [] { return ChannelAPI::checkPermissions(); }, {"checkPermissions", "()Z", {}}, true},
      {"requestPermissions", [] { ChannelAPI::requestPermissions(); return false; },
       {"requestPermissions", "()V", {}}, false},
      {"goAppSetting", [] { ChannelAPI::goAppSetting(); return false; }, {"goAppSetting", "()V", {}}, false},
      {"setSDKLanguage", [] { ChannelAPI::setSDKLanguage(-7); return false; }, {"setSDKLanguage", "(I)V", {"-7"}},
       false},
      {"tivaneGameEvent",
       [] { ChannelAPI::tivaneGameEvent("ResReq", 1, "http://cdn.test/res/", "-1"); return false; },
       {"tivaneGameEvent",
        "(Ljava/lang/String;)V",
        {R"({"eventName":"ResReq","stateIndex":1,"url":"http://cdn.test/res/","errorMsg":"-1"})"}},
       false},
  };
}

TEST_F(ChannelApiTest, EachWrapperReachesTheSdkWithItsMethodSignatureAndArguments) {
  for (const WrapperCase& w : wrappers()) {
    sdk_->clearCalls();
    EXPECT_EQ(w.call(), w.result) << w.label;
    ASSERT_EQ(sdk_->calls().size(), 1u) << w.label;  // one Java call, no other
    const Call& got = sdk_->calls()[0];
    EXPECT_EQ(got.method, w.expected.method) << w.label;
    EXPECT_EQ(got.signature, w.expected.signature) << w.label;
    EXPECT_EQ(got.args, w.expected.args) << w.label;
    expectCleanBridge();
  }
}

TEST_F(ChannelApiTest, WithoutTheSdkEveryWrapperFallsBack) {
  sdk_->unregisterClass();
  for (const WrapperCase& w : wrappers()) {
    EXPECT_FALSE(w.call()) << w.label;  // getInitState and checkPermissions answer false
    expectCleanBridge();
  }
  EXPECT_TRUE(sdk_->calls().empty());
}

TEST_F(ChannelApiTest, TheAnswersOfTheSdkAreRead) {
  sdk_->setInitState(2);
  EXPECT_FALSE(ChannelAPI::getInitState());  // only 0 is initialised
  sdk_->setInitState(0);
  EXPECT_TRUE(ChannelAPI::getInitState());
  sdk_->setPermissionsGranted(false);
  EXPECT_FALSE(ChannelAPI::checkPermissions());
  expectCleanBridge();
}

TEST(ChannelTrackingJson, IsCompactWithTheStringsEscaped) {
  struct Case {
    const char* eventName;
    int stateIndex;
    const char* url;
    const char* errorMsg;
    const char* json;
  };
  const Case cases[] = {
      {"UpdateAsset", 2, "", "-1", R"({"eventName":"UpdateAsset","stateIndex":2,"url":"","errorMsg":"-1"})"},
      {"ResDec", -3, "u", "x", R"({"eventName":"ResDec","stateIndex":-3,"url":"u","errorMsg":"x"})"},
      {"ResReq", 3, "http://a/b?c=d", "said \"no\"\nthen \\ and \t\x01",
       R"({"eventName":"ResReq","stateIndex":3,"url":"http://a/b?c=d","errorMsg":"said \"no\"\nthen \\ and \t\u0001"})"},
      // Bytes of 0x80 and above are copied as they are (the Java side mends them).
      {"ResReq", 1, "", "caf\xC3\xA9 \xFF", "{\"eventName\":\"ResReq\",\"stateIndex\":1,\"url\":\"\",\"errorMsg\":\"caf\xC3\xA9 \xFF\"}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChannelAPI::trackingEventJson(c.eventName, c.stateIndex, c.url, c.errorMsg), c.json) << c.json;
}

// Asset ids and server messages may carry bytes that are not UTF-8: the Java
// string gets U+FFFD for them, where a checking VM would abort the process.
TEST_F(ChannelApiTest, ATrackingEventWithBytesThatAreNotUtf8ReachesJavaMended) {
  ChannelAPI::tivaneGameEvent("ResDec", 3, "http://cdn.test/\xE9t\xE9/", "bad \x80\xC3 id \xC3\xA9");
  ASSERT_EQ(sdk_->calls().size(), 1u);
  EXPECT_EQ(sdk_->calls()[0].args[0],
            "{\"eventName\":\"ResDec\",\"stateIndex\":3,\"url\":\"http://cdn.test/\xEF\xBF\xBDt\xEF\xBF\xBD/\","
            "\"errorMsg\":\"bad \xEF\xBF\xBD\xEF\xBF\xBD id \xC3\xA9\"}");
  expectCleanBridge();
}

TEST_F(ChannelApiTest, TheSdkAnswersArriveAsCustomEvents) {
  std::vector<std::string> heard;
  vx::Director* director = vx::Director::getInstance();
  device::JavaVM::instance().registerNative(
      "org/vx/lib/VxHelper", "nativeDispathEventString", "(Ljava/lang/String;Ljava/lang/String;)V",
      [&](const std::vector<device::JValue>& a) {
        // What the shell's string-event entry does with them.
        director->getEventDispatcher()->dispatchCustomEvent(device::fromJavaString(a[0].asString()));
        heard.push_back(device::fromJavaString(a[0].asString()) + ":" + device::fromJavaString(a[1].asString()));
        return device::JValue();
      });
  sdk_->initAfterFrames(2);
  EXPECT_FALSE(ChannelAPI::getInitState());
  director->mainLoop(0.016f);
  director->mainLoop(0.016f);
  EXPECT_TRUE(ChannelAPI::getInitState());
  sdk_->setPermissionsGranted(false);
  sdk_->setPermissionAnswer("PermissionPhone");
  ChannelAPI::requestPermissions();
  director->mainLoop(0.016f);
  EXPECT_EQ(heard, (std::vector<std::string>{std::string(ChannelAPI::kInitEvent) + ":",
                                             std::string(ChannelAPI::kPermissionsEvent) + ":PermissionPhone"}));
  EXPECT_FALSE(ChannelAPI::checkPermissions());
  expectCleanBridge();
}

}  // namespace
