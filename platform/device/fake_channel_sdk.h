// Public: the fake channel SDK - the publisher's SDK bridge class
// "com/mavrel/framework/ChannelAPI", headless.
//
// Registered in the JavaVM while it lives (or until unregisterClass(), which
// makes it look like a build without the SDK), with its seven static
// methods. Every call is recorded with its method, signature and
// arguments. Its answers are settable:
//   - the init state getInitState answers (0: initialised); or
//     initAfterFrames(n): not initialised until n engine frames have run,
//     then initialised, and "CHANNEL_INIT_EVENT" is posted through the
//     activity;
//   - whether the permissions are granted, and what a permission request
//     answers on the next frame: "success" grants them, any other text is
//     the key of a refused permission; either is posted as
//     "CHANNEL_REQUEST_PREMISSIONS_EVENT".
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace device {

class FakeActivity;

class FakeChannelSdk {
 public:
  static constexpr const char* kClass = "com/mavrel/framework/ChannelAPI";
  static constexpr const char* kInitEvent = "CHANNEL_INIT_EVENT";
  static constexpr const char* kPermissionsEvent = "CHANNEL_REQUEST_PREMISSIONS_EVENT";

  struct Call {
    std::string method;
    std::string signature;
    std::vector<std::string> args;  // ints in decimal, strings as their text
  };

  // The activity posts the SDK's answers.
  explicit FakeChannelSdk(FakeActivity* activity);
  ~FakeChannelSdk();
  FakeChannelSdk(const FakeChannelSdk&) = delete;
  FakeChannelSdk& operator=(const FakeChannelSdk&) = delete;

  void registerClass();
  void unregisterClass();

  void setInitState(int state) { initState_ = state; }
  int initState() const { return initState_; }
  // Counts engine frames (the scheduler of the director alive now).
  void initAfterFrames(int frames);

  void setPermissionsGranted(bool granted) { granted_ = granted; }
  bool permissionsGranted() const { return granted_; }
  void setPermissionAnswer(const std::string& answer) { permissionAnswer_ = answer; }

  const std::vector<Call>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }

 private:
  void record(const char* method, const char* signature, std::vector<std::string> args);

  FakeActivity* activity_;
  int initState_ = 0;
  bool granted_ = true;
  std::string permissionAnswer_ = "success";
  std::vector<Call> calls_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace device
