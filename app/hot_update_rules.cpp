/*
 * Turns the raw values of a hot update into keys, texts and decisions: manager states and event
 * codes become localisation keys, byte counts a size text, and settings, clock and environment the
 * addresses to ask. The functions keep nothing between calls, so they can be used in any order. On
 * unusable input they fall back to a default key, an empty list or false, and the caller decides
 * what happens next.
 */
#include "app/hot_update_rules.h"

#include <rapidjson/document.h>

#include <cstdio>
#include <iterator>

#include "app/custom/custom_utils.h"
#include "platform/assets/assets_manager.h"
#include "platform/engine/log.h"
#include "platform/engine/outside_json.h"
#include "platform/engine/ui_widgets.h"

namespace hotupdate {

// Positions matter: kTipOfState picks from 0 to 9 and buttonKey adds 10 to its index, so a key
// inserted in the middle would shift both.
const char* const kTipKeys[14] = {
    "hotfix_tips_default",        "hotfix_tips_gettingversion", "hotfix_tips_gettingversionsuccess",
    "hotfix_tips_downloadmanifest", "hotfix_tips_downloadmanifestsuccessfully", "hotfix_tips_prepareupdate",
    "hotfix_tips_downloading",    "hotfix_tips_extracting",     "hotfix_tips_appupdate",
    "hotfix_tips_updatesuccessfully", "tips_ok",                "tips_cancel",
    "hotfix_msgbox_retry",        "hotfix_msgbox_gotostore"};

const char* const kErrorKeys[9] = {
    "hotfix_error_default",  "hotfix_error_manifestlost", "hotfix_error_downloadmanifest",
    "hotfix_error_parsemanifest", "hotfix_error_updating", "hotfix_error_timeout",
    "hotfix_error_nospace",  "hotfix_error_appupdate",    "hotfix_error_newversion"};

const char* tipKeyOfState(int state) {
  // state -> tip index: 0 default, 1-2 getting version, 3 got it, 4 getting
  // version, 5 manifest, 6 manifest done, 7 prepare, 8 downloading,
  // 9 extracting, 10 done, 11 default, 12 app update.
  static const int kTipOfState[13] = {0, 1, 1, 2, 1, 3, 4, 5, 6, 7, 9, 0, 8};
  return state >= 0 && state < 13 ? kTipKeys[kTipOfState[state]] : kTipKeys[0];
}

const char* buttonKey(int index) { return index >= 0 && index <= 3 ? kTipKeys[10 + index] : kTipKeys[10]; }

const char* errorKeyOfCode(int code) {
  // The codes have gaps and do not follow the order of kErrorKeys: code 4 takes the last key,
  // index 8, while code 8 takes index 4.
  switch (code) {
    case 1: return kErrorKeys[1];
    case 2: return kErrorKeys[2];
    case 3: return kErrorKeys[3];
    case 4: return kErrorKeys[8];
    case 8: return kErrorKeys[4];
    case 10: return kErrorKeys[5];
    case 11: return kErrorKeys[6];
    case 12: return kErrorKeys[7];
    default: return kErrorKeys[0];
  }
}

bool errorTakesDetail(int code) { return code == 4 || code == 8 || code == 10; }

std::string formatSizeText(int64_t total, int64_t downloaded) {
  if (total == 0) return "[-/-]";
  char text[96];
  // The total alone picks the unit, so both numbers share it: 524288 of 3145728 bytes gives
  // "[0.50MB/3.00MB]".
  if (total < 1048576) {
    std::snprintf(text, sizeof text, "[%.2fKB/%.2fKB]", static_cast<float>(downloaded) / 1024,
                  static_cast<float>(total) / 1024);
  } else {
    std::snprintf(text, sizeof text, "[%.2fMB/%.2fMB]", static_cast<float>(downloaded) / 1048576,
                  static_cast<float>(total) / 1048576);
  }
  return text;
}

std::vector<std::string> readCdnUrls(const std::string& text) {
  std::vector<std::string> urls;
  size_t start = 0;
  while (start <= text.size()) {
    // Without a further ";" find returns npos, which min cuts to the text's length, so the last
    // piece is read like the others; start then becomes size + 1 and ends the loop. "a;;b/" gives
    // "a/" and "b/".
    const size_t end = std::min(text.find(';', start), text.size());
    std::string piece = text.substr(start, end - start);
    if (!piece.empty()) {
      if (piece.back() != '/') piece += '/';
      urls.push_back(std::move(piece));
    }
    start = end + 1;
  }
  return urls;
}

bool isVersionText(const std::string& text) {
  int parts = 1;
  bool digit = false;
  // digit tells whether the current part has a digit yet, so "1..2" stops at its second dot and
  // "1." fails at the end; a fourth dot is refused because parts is already 4.
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && digit && parts < 4) {
      ++parts;
      digit = false;
    } else {
      return false;
    }
  }
  return digit;
}

const char* const kDownloadFailedKey = "hotfix_error_downloadfailed";

std::string downloadFailureReason(const std::string& assetId, const std::string& message) {
  std::string reason = message == vx::AssetsManager::kVerifyFailed ? std::string("MD5 mismatch") : message;
  if (reason.empty()) reason = "unknown reason";
  return assetId.empty() || reason.find(assetId) != std::string::npos ? reason : reason + " (" + assetId + ")";
}

bool parseClientVersionReply(const std::string& body, std::string* version) {
  rapidjson::Document doc;
  std::string error;
  if (!vx::parseOutsideJson(&doc, body, &error)) {
    vx::log("hot update: gate reply refused: %s", error.c_str());
    return false;
  }
  if (!doc.IsObject()) return false;
  const auto ret = doc.FindMember("ret");
  // IsInt comes before GetInt because RapidJSON asserts on a mismatched type; a "ret" holding "0"
  // as text is refused.
  if (ret == doc.MemberEnd() || !ret->value.IsInt() || ret->value.GetInt() != 0) return false;
  const auto data = doc.FindMember("data");
  if (data == doc.MemberEnd() || !data->value.IsObject()) return false;
  const auto text = data->value.FindMember("version");
  if (text == data->value.MemberEnd() || !text->value.IsString()) return false;
  // Built with its length, so a NUL inside the text is kept and isVersionText refuses it instead
  // of seeing a shortened version.
  const std::string value(text->value.GetString(), text->value.GetStringLength());
  if (!isVersionText(value)) return false;
  *version = value;
  return true;
}

int utcOffsetHours(const std::tm& local, const std::tm& utc) {
  // Local 01:00 against UTC 17:00 of the day before gives 1 - 17 = -16, and + 24 makes 8. The day
  // of the year restarts at 0 in January, so it is compared only within one year.
  int offset = local.tm_hour - utc.tm_hour;
  const bool sameYear = local.tm_year == utc.tm_year;
  if (sameYear ? local.tm_yday > utc.tm_yday : local.tm_year > utc.tm_year) offset += 24;
  else if (sameYear ? local.tm_yday < utc.tm_yday : local.tm_year < utc.tm_year) offset -= 24;
  return offset;
}

std::vector<std::string> gateHostKeys(const std::string& environment, const std::string& region) {
  std::vector<std::string> keys;
  using custom::Utils;
  // At most one environment key is added, and it stands first because the caller takes the first
  // key that has a value.
  if (Utils::endsWith(environment, "QN3TKivoPre")) keys.push_back("KivoPreGateHosts_" + region);
  else if (Utils::endsWith(environment, "QN3TKivoTest")) keys.push_back("KivoQAGateHosts_" + region);
  else if (Utils::endsWith(environment, "QN3TTest")) keys.push_back("InternalQAGateHosts_" + region);
  keys.push_back("GateHosts_" + region);
  return keys;
}

std::string clientVersionUrl(const std::string& host) {
  return host + (!host.empty() && host.back() == '/' ? "" : "/") + "getclientversion";
}

bool fileMatchesMd5(const std::string& path, const std::string& md5) {
  const std::string actual = vx::ui::md5HexOfFile(path);
  // An empty digest stands for an unreadable file; without the first test it would equal an empty
  // md5.
  return !actual.empty() && actual == md5;
}

}  // namespace hotupdate
