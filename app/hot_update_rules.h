// Public: the hot update's small rules - texts, the gate reply, the CDN list,
// the region's time-zone offset and the gate host's settings key - kept apart
// from the update layer so that each can be checked on its own.
//
// Main thread or any thread: nothing here holds state.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace hotupdate {

// Localisation keys of the tips (index 0-13) and errors (0-8), in order.
extern const char* const kTipKeys[14];
extern const char* const kErrorKeys[9];

// The tip key of an asset manager state (0-12; any other: the default tip).
const char* tipKeyOfState(int state);
// The key of button index 0-3 ("tips_ok" for any other).
const char* buttonKey(int index);
// The error key of an event code, and whether the code's text takes a blank
// and a detail after it (4, 8, 10).
const char* errorKeyOfCode(int code);
bool errorTakesDetail(int code);

// "[-/-]", "[%.2fKB/%.2fKB]" below 1 MiB of total, else "[%.2fMB/%.2fMB]";
// downloaded first.
std::string formatSizeText(int64_t total, int64_t downloaded);

// The setting "CDNUpdateUrl" split at ";": empty pieces dropped, each piece
// ending in "/", order kept.
std::vector<std::string> readCdnUrls(const std::string& text);

// The gate's reply to "getclientversion": accepted only as JSON whose "ret"
// is the integer 0 and whose "data" object has a "version" of one to four
// dot-separated decimal parts. Other members are ignored.
bool parseClientVersionReply(const std::string& body, std::string* version);
bool isVersionText(const std::string& text);

// Whole hours from UTC: the local hour minus the UTC hour of one moment,
// +24 when the local date is a day later, -24 when a day earlier (across a
// year's end too); minutes are ignored.
int utcOffsetHours(const std::tm& local, const std::tm& utc);

// The settings keys to try for the gate host, in order: the one of the
// environment's suffix ("QN3TKivoPre", "QN3TKivoTest", "QN3TTest"), when
// one matches, then "GateHosts_" + region.
std::vector<std::string> gateHostKeys(const std::string& environment, const std::string& region);
// host + "/" (when it has none) + "getclientversion".
std::string clientVersionUrl(const std::string& host);

// The dialogs' reason of a failed asset or zip: the manager's message with
// the verify failure named "MD5 mismatch", then the asset in brackets
// ("MD5 mismatch (main.lua)", "HTTP status 404 (a.png)").
extern const char* const kDownloadFailedKey;  // "hotfix_error_downloadfailed"
std::string downloadFailureReason(const std::string& assetId, const std::string& message);

// The lowercase hex MD5 of the file equals md5 exactly; false for a file
// that cannot be read.
bool fileMatchesMd5(const std::string& path, const std::string& md5);

}  // namespace hotupdate
