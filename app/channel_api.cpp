#include "app/channel_api.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/device/java_vm.h"

namespace ChannelAPI {

namespace {

using device::JavaVM;
using device::JValue;

// Looks the method up, calls it, deletes the class reference; the fallback
// (a Void value) when the SDK's class or method is missing.
JValue call(const char* name, const char* signature, const std::vector<JValue>& args = {}) {
  JavaVM& vm = JavaVM::instance();
  device::StaticMethodInfo info;
  if (!vm.getStaticMethodInfo(&info, kClassName, name, signature)) return JValue();
  JValue result = vm.callStaticMethod(info.classID, info.methodID, args);
  vm.deleteLocalRef(info.classID);
  return result;
}

void writeString(rapidjson::Writer<rapidjson::StringBuffer>& writer, const std::string& text) {
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

}  // namespace

void jumpToAppShop() { call("jumpToAppShop", "()V"); }

bool getInitState() {
  const JValue state = call("getInitState", "()I");
  return state.kind() == JValue::Kind::Int && state.asInt() == 0;
}

bool checkPermissions() { return call("checkPermissions", "()Z").asBoolean(); }

void requestPermissions() { call("requestPermissions", "()V"); }

void goAppSetting() { call("goAppSetting", "()V"); }

void setSDKLanguage(int language) { call("setSDKLanguage", "(I)V", {JValue::integer(language)}); }

std::string trackingEventJson(const std::string& eventName, int stateIndex, const std::string& url,
                              const std::string& errorMsg) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("eventName");
  writeString(writer, eventName);
  writer.Key("stateIndex");
  writer.Int(stateIndex);
  writer.Key("url");
  writeString(writer, url);
  writer.Key("errorMsg");
  writeString(writer, errorMsg);
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

void tivaneGameEvent(const std::string& eventName, int stateIndex, const std::string& url,
                     const std::string& errorMsg) {
  JavaVM& vm = JavaVM::instance();
  device::StaticMethodInfo info;
  if (!vm.getStaticMethodInfo(&info, kClassName, "tivaneGameEvent", "(Ljava/lang/String;)V")) return;
  // The texts carry asset ids and server messages: bytes that are not UTF-8
  // are mended on the way into the Java string.
  const device::jstring json = device::toJavaString(trackingEventJson(eventName, stateIndex, url, errorMsg));
  vm.callStaticMethod(info.classID, info.methodID, {JValue::string(json)});
  vm.deleteLocalRef(json);
  vm.deleteLocalRef(info.classID);
}

}  // namespace ChannelAPI
