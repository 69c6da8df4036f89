/*
 * Reads the string file into one in-memory table, answers text lookups from it, and works out
 * which language name applies. A load passes size, parse, root and entry-count checks before the
 * old table is touched. Language numbers come from the user setting or the device code and become
 * names through the table cache, so finding a language name does not need the string table.
 */
#include "app/l10n.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstring>

#include "app/resource_cipher.h"
#include "app/table_cache.h"
#include "platform/engine/application.h"
#include "platform/engine/file_utils.h"
#include "platform/engine/log.h"
#include "platform/engine/outside_json.h"
#include "platform/engine/reader_limits.h"
#include "platform/engine/user_default.h"

namespace {

constexpr const char* kStringFile = "res/data/string.json";
constexpr const char* kMarker = "@string/";
const std::string kEmpty;

// The engine numbers languages in this order; the device reports a code.
const char* const kLanguageCodes[] = {"en", "zh", "fr", "it", "de", "es", "nl", "ru", "ko", "ja",
                                      "hu", "pt", "ar", "nb", "pl", "tr", "uk", "ro", "bg"};

std::string languageName(int number) {
  return TableCache::getInstance()->getTableValue("localization", std::to_string(number), "key");
}

}  // namespace

L10N* L10N::getInstance() {
  // Never deleted, so references handed out by getString are not cut short by static destruction
  // at exit.
  static L10N* instance = new L10N();
  return instance;
}

bool L10N::loadStringTable() {
  const std::string path = vx::FileUtils::getInstance()->fullPathForFilename(kStringFile);
  vx::log("====>load string json from %s", path.c_str());
  std::string text;
  // Bounded before parsing: a file of tiny entries takes some twenty times
  // its size once parsed and tabled.
  const int64_t maxBytes = vx::readerLimit(vx::ReaderLimit::StringsMaxBytes);
  if (!path.empty() && vx::FileUtils::getInstance()->getFileSize(path) > maxBytes) {
    vx::log("===>%s not loaded: larger than %lld bytes (%s)", kStringFile, static_cast<long long>(maxBytes),
            vx::readerLimitKey(vx::ReaderLimit::StringsMaxBytes));
    return false;
  }
  if (!path.empty()) ResourceCipher::readResource(path, &text);
  // Measured again because the text read may differ in size from the file on disk.
  if (static_cast<int64_t>(text.size()) > maxBytes) {
    vx::log("===>%s not loaded: larger than %lld bytes (%s)", kStringFile, static_cast<long long>(maxBytes),
            vx::readerLimitKey(vx::ReaderLimit::StringsMaxBytes));
    return false;
  }
  rapidjson::Document doc;
  // A downloaded file nested a million deep must not exhaust the stack.
  std::string error;
  if (!vx::parseOutsideJson(&doc, text, &error)) {
    vx::log("===>%s not loaded: %s", kStringFile, error.c_str());
    return false;
  }
  if (!doc.IsObject()) {
    vx::log("===>%s not loaded: the root is not an object", kStringFile);
    return false;
  }
  const int64_t maxEntries = vx::readerLimit(vx::ReaderLimit::StringsMaxEntries);
  // Counts each member, so repeated names and values that are not texts use up the limit too.
  if (static_cast<int64_t>(doc.MemberCount()) > maxEntries) {
    vx::log("===>%s not loaded: more than %lld entries (%s)", kStringFile, static_cast<long long>(maxEntries),
            vx::readerLimitKey(vx::ReaderLimit::StringsMaxEntries));
    return false;
  }
  // Clearing also drops keys that getString stored as their own text, so the new file can supply
  // them. It ends every reference getString returned earlier.
  table_.clear();
  table_.reserve(doc.MemberCount());
  size_t skipped = 0;
  for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
    if (!it->value.IsString()) {
      ++skipped;
      continue;
    }
    // emplace keeps the first of a repeated name.
    table_.emplace(std::string(it->name.GetString(), it->name.GetStringLength()),
                   std::string(it->value.GetString(), it->value.GetStringLength()));
  }
  if (skipped != 0) vx::log("===>%s: %zu entries are not texts and were left out", kStringFile, skipped);
  return true;
}

const std::string& L10N::getString(const std::string& key, const std::string&) {
  if (key.empty()) return kEmpty;
  // Without an entry for "ok" this adds "ok" -> "ok" and size() grows by one. Later insertions
  // leave returned references valid.
  return table_.try_emplace(key, key).first->second;
}

std::string L10N::getUserSelectLang() {
  const int n = vx::UserDefault::getInstance()->getIntegerForKey("LANGUAGE", -1);
  std::string name = languageName(n);
  return name.empty() ? getAppDefaultLang() : name;
}

std::string L10N::getAppDefaultLang() {
  std::string name = languageName(deviceLanguageNumber());
  return name.empty() ? "EN" : name;
}

int L10N::getLanguageIndex() {
  const int n = vx::UserDefault::getInstance()->getIntegerForKey("LANGUAGE", -1);
  // Only -1 falls back here: a stored 40 is returned even if it has no name, where
  // getUserSelectLang would go on to the device language.
  return n != -1 ? n : deviceLanguageNumber();
}

int L10N::deviceLanguageNumber() {
  const std::string code = vx::Application::facts().languageCode;
  for (size_t i = 0; i < sizeof kLanguageCodes / sizeof kLanguageCodes[0]; ++i) {
    // The position is the number: "de" gives 4. The match is exact, so "DE" would end at 0.
    if (code == kLanguageCodes[i]) return static_cast<int>(i);
  }
  return 0;  // the engine reads an unknown device language as English
}

std::string resolveStringReference(const std::string& text) {
  const size_t n = std::strlen(kMarker);
  // "@string/ok" matches on its first 8 characters and looks up "ok"; a bare "@string/" gives an
  // empty key and so an empty text.
  if (text.compare(0, n, kMarker) != 0) return text;
  return L10N::getInstance()->getString(text.substr(n));
}
