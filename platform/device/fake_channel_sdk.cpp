/*
 * Answers calls to the Java class kClass through lambdas registered in the JavaVM, which record a
 * call and then reply from this object's state. Plain answers return at once; the permission
 * result and the end of a counted initialisation come later, through the director's main-thread
 * queue or its scheduler, and leave as event strings through the activity. The lambdas hold a raw
 * this, so destruction has to withdraw the methods and the scheduled counter first.
 */
#include "platform/device/fake_channel_sdk.h"

#include <memory>
#include <utility>

#include "platform/device/fake_activity.h"
#include "platform/device/java_vm.h"
#include "platform/engine/director.h"

namespace device {

namespace {
constexpr const char* kInitKey = "FakeChannelSdk.init";
}

FakeChannelSdk::FakeChannelSdk(FakeActivity* activity) : activity_(activity) { registerClass(); }

FakeChannelSdk::~FakeChannelSdk() {
  unregisterClass();
  // exists() is asked first so that an SDK destroyed after the director touches no scheduler.
  if (vx::Director::exists()) vx::Director::getInstance()->getScheduler()->unscheduleAllForTarget(this);
}

void FakeChannelSdk::record(const char* method, const char* signature, std::vector<std::string> args) {
  calls_.push_back(Call{method, signature, std::move(args)});
}

void FakeChannelSdk::registerClass() {
  JavaVM& vm = JavaVM::instance();
  const auto plain = [this](const char* name) {
    return [this, name](const std::vector<JValue>&) {
      record(name, "()V", {});
      return JValue();
    };
  };
  vm.registerStaticMethod(kClass, "jumpToAppShop", "()V", plain("jumpToAppShop"));
  vm.registerStaticMethod(kClass, "goAppSetting", "()V", plain("goAppSetting"));
  vm.registerStaticMethod(kClass, "getInitState", "()I", [this](const std::vector<JValue>&) {
    record("getInitState", "()I", {});
    return JValue::integer(initState_);
  });
  vm.registerStaticMethod(kClass, "checkPermissions", "()Z", [this](const std::vector<JValue>&) {
    record("checkPermissions", "()Z", {});
    return JValue::boolean(granted_);
  });
  vm.registerStaticMethod(kClass, "requestPermissions", "()V", [this](const std::vector<JValue>&) {
    record("requestPermissions", "()V", {});
    // The SDK answers later, on the engine's thread, as the system dialog closes.
    // The queue outlives this object: the answer checks it is still there.
    const std::string answer = permissionAnswer_;
    // The answer is copied at request time: a setPermissionAnswer() before delivery changes later
    // requests only.
    vx::Director::runOnMainThread([this, answer, alive = std::weak_ptr<bool>(alive_)] {
      if (alive.expired()) return;
      if (answer == "success") granted_ = true;
      if (activity_ != nullptr) activity_->dispatchEventString(kPermissionsEvent, answer);
    });
    return JValue();
  });
  vm.registerStaticMethod(kClass, "setSDKLanguage", "(I)V", [this](const std::vector<JValue>& args) {
    // args[0] is present and an int because callStaticMethod checks the arguments before a body
    // runs.
    record("setSDKLanguage", "(I)V", {std::to_string(args[0].asInt())});
    return JValue();
  });
  vm.registerStaticMethod(kClass, "tivaneGameEvent", "(Ljava/lang/String;)V", [this](const std::vector<JValue>& args) {
    record("tivaneGameEvent", "(Ljava/lang/String;)V", {fromJavaString(args[0].asString())});
    return JValue();
  });
}

void FakeChannelSdk::unregisterClass() { JavaVM::instance().unregisterClass(kClass); }

void FakeChannelSdk::initAfterFrames(int frames) {
  if (frames <= 0) {
    initState_ = 0;
    if (activity_ != nullptr) activity_->dispatchEventString(kInitEvent, "");
    return;
  }
  initState_ = 1;
  auto left = std::make_shared<int>(frames);
  vx::Director::getInstance()->getScheduler()->schedule(
      [this, left](float) {
        // With frames = 3 the count goes 2, 1, 0, and the third tick finishes.
        if (--*left > 0) return;
        // The state turns 0 before the event is dispatched, so a listener that asks getInitState
        // finds initialisation done.
        initState_ = 0;
        vx::Director::getInstance()->getScheduler()->unschedule(kInitKey, this);
        if (activity_ != nullptr) activity_->dispatchEventString(kInitEvent, "");
      },
      this, 0.0f, false, kInitKey);
}

}  // namespace device
