// Public: the channel SDK bridge - the shell's calls into the publisher's
// SDK, whose Java side is the class "com/mavrel/framework/ChannelAPI" with
// static methods, and the tracking-event format.
//
// Each wrapper looks its method up by name and signature; when the class or
// the method is missing (a build without the SDK) it answers its fallback:
// false for the two questions, nothing for the rest. The SDK answers
// asynchronously with the custom events kInitEvent (initialised; payload
// not read) and kPermissionsEvent ("success", or the localisation key of
// the permission that was refused), posted through the string-event entry.
//
// Main thread only.
#pragma once

#include <string>

namespace ChannelAPI {

inline constexpr const char* kClassName = "com/mavrel/framework/ChannelAPI";
inline constexpr const char* kInitEvent = "CHANNEL_INIT_EVENT";
inline constexpr const char* kPermissionsEvent = "CHANNEL_REQUEST_PREMISSIONS_EVENT";

void jumpToAppShop();
// True when the SDK reports 0 (initialised).
bool getInitState();
bool checkPermissions();
void requestPermissions();
void goAppSetting();
void setSDKLanguage(int language);
// One tracking event: the compact JSON object of trackingEventJson, handed
// to Java as one string.
void tivaneGameEvent(const std::string& eventName, int stateIndex, const std::string& url,
                     const std::string& errorMsg);

// {"eventName":..,"stateIndex":..,"url":..,"errorMsg":..}: no blanks; the
// quotation mark, the backslash and control characters escaped, every other
// byte copied as it is.
std::string trackingEventJson(const std::string& eventName, int stateIndex, const std::string& url,
                              const std::string& errorMsg);

}  // namespace ChannelAPI
