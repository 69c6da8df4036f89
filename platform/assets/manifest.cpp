/*
 * Turns manifest JSON into a Manifest object, checks the names it holds as relative file paths,
 * and orders version texts. Parsing starts from an empty object, copies the top-level texts, then
 * builds one record per asset and marks those whose id or path fails the name check. Wrong types
 * inside a record fall back to defaults, while a wrong overall shape ends the parse with a reason.
 * The version functions are independent of the object and work on plain text.
 */
#include "platform/assets/manifest.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

#include "platform/engine/outside_json.h"

namespace vx {

bool isSafeRelativePath(const std::string& name) {
  if (name.empty() || name[0] == '/') return false;
  if (name.find('\\') != std::string::npos) return false;
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;  // NUL, line breaks
  if (name.find(':') != std::string::npos) return false;  // "C:", "file:"
  // Walks the parts between slashes and refuses only a part that is exactly "..": "a/../b" fails,
  // "a..b/c" passes. At the last part end is the name's size, so start moves past it and the loop
  // stops.
  size_t start = 0;
  while (start <= name.size()) {
    const size_t end = std::min(name.find('/', start), name.size());
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

namespace {

// Reads "%d.%d.%d.%d" the forgiving way: digits as far as they go, parts
// that are missing or do not start with a number read 0, values saturate.
std::array<long, 4> versionParts(const std::string& text) {
  std::array<long, 4> parts{0, 0, 0, 0};
  const char* p = text.c_str();
  for (long& part : parts) {
    char* end = nullptr;
    const long value = std::strtol(p, &end, 10);  // saturates out of range
    // No digits at this position leaves this part and all later ones 0, so "1.x.3" reads as 1, 0,
    // 0, 0.
    if (end == p) break;
    part = std::clamp(value, static_cast<long>(INT_MIN), static_cast<long>(INT_MAX));
    if (*end != '.') break;
    p = end + 1;
  }
  return parts;
}

// A missing member and one of another type both read as empty text. Copying by length keeps an
// embedded NUL, which the name check can then refuse instead of seeing a shortened name.
std::string textMember(const rapidjson::Value& object, const char* key) {
  const auto it = object.FindMember(key);
  if (it == object.MemberEnd() || !it->value.IsString()) return {};
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

}  // namespace

int compareVersions(const std::string& current, const std::string& remote) {
  const auto a = versionParts(current);
  const auto b = versionParts(remote);
  // The first differing part decides: "1.0.2" against "1.0.10" compares 2 with 10 as numbers and
  // gives -3.
  for (int i = 0; i < 4; ++i) {
    if (b[i] > a[i]) return -(i + 1);
    if (b[i] < a[i]) return i + 1;
  }
  return 0;
}

std::string normaliseAppVersion(const std::string& versionName) {
  const size_t dot = versionName.find('.');
  std::string text = versionName.substr(0, dot) + ".0." +
                     (dot == std::string::npos ? versionName : versionName.substr(dot + 1));
  // Count the dots, each search going on two past the last find; from three
  // finds on, cut before the last.
  size_t finds = 0;
  size_t last = 0;
  // Because the search skips a character, two adjacent dots count once: "1..2" becomes "1.0..2",
  // which has two finds and stays uncut.
  for (size_t q = text.find('.'); q != std::string::npos; q = text.find('.', q + 2)) {
    ++finds;
    last = q;
  }
  if (finds >= 3) text.resize(last);
  return text;
}

bool Manifest::parse(const std::string& json) {
  *this = Manifest();
  rapidjson::Document doc;
  if (!parseOutsideJson(&doc, json, &error_)) {
    error_ = "not JSON: " + error_;
    return false;
  }
  if (!doc.IsObject()) {
    error_ = "not a JSON object";
    return false;
  }
  version_ = textMember(doc, "version");
  packageUrl_ = textMember(doc, "packageUrl");
  if (!packageUrl_.empty() && packageUrl_.back() != '/') packageUrl_ += '/';
  remoteManifestUrl_ = textMember(doc, "remoteManifestUrl");
  remoteManifestUrlTemplate_ = textMember(doc, "remoteManifestUrlTemplate");
  remoteVersionUrl_ = textMember(doc, "remoteVersionUrl");
  const auto assets = doc.FindMember("assets");
  if (assets != doc.MemberEnd()) {
    if (!assets->value.IsObject()) {
      error_ = "\"assets\" is not an object";
      return false;
    }
    for (const auto& member : assets->value.GetObject()) {
      if (!member.value.IsObject()) {
        error_ = "an asset entry is not an object";
        return false;
      }
      ManifestAsset asset;
      asset.id.assign(member.name.GetString(), member.name.GetStringLength());
      const rapidjson::Value& entry = member.value;
      asset.md5 = textMember(entry, "md5");
      asset.path = textMember(entry, "path");
      if (asset.path.empty()) asset.path = asset.id;
      // A size that is missing or not a number stays 0, and a negative one is clamped to 0.
      const auto size = entry.FindMember("size");
      if (size != entry.MemberEnd() && size->value.IsNumber())
        asset.size = std::clamp(size->value.GetDouble(), 0.0, kMaxAssetSize);
      const auto compressed = entry.FindMember("compressed");
      asset.compressed = compressed != entry.MemberEnd() && compressed->value.IsBool() && compressed->value.GetBool();
      const auto order = entry.FindMember("decompressOrder");
      if (order != entry.MemberEnd() && order->value.IsInt()) asset.decompressOrder = order->value.GetInt();
      const auto state = entry.FindMember("downloadState");
      if (state != entry.MemberEnd() && state->value.IsInt()) asset.downloadState = state->value.GetInt();
      asset.pathRefused = !isSafeRelativePath(asset.id) || !isSafeRelativePath(asset.path);
      // A repeated id replaces the earlier entry, so the last one in the JSON wins.
      assets_[asset.id] = std::move(asset);
    }
  }
  // Reached only when every entry was read. A failed parse can leave some fields filled, so
  // callers must go by the result or isLoaded().
  json_ = json;
  loaded_ = true;
  return true;
}

}  // namespace vx
