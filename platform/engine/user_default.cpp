/*
 * Keeps settings as text in one map, loaded from an XML file when the single instance is built.
 * The typed getters parse that text on each read, and the typed setters format their value and
 * pass it through set(), which checks the key and marks the store dirty. Nothing reaches the disk
 * until flush() rewrites the whole file, either on request or from destroyInstance() when changes
 * are pending.
 */
#include "platform/engine/user_default.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <tinyxml2.h>

#include "platform/engine/file_utils.h"
#include "platform/engine/log.h"

namespace vx {
namespace {
UserDefault* g_userDefault = nullptr;
constexpr const char* kRoot = "userDefaultRoot";
}  // namespace

UserDefault* UserDefault::getInstance() {
  if (g_userDefault == nullptr) g_userDefault = new UserDefault();
  return g_userDefault;
}

void UserDefault::destroyInstance() {
  // The flush must come before the delete, which drops the map. A later getInstance() builds a new
  // store from the file.
  if (g_userDefault != nullptr && g_userDefault->dirty_) g_userDefault->flush();
  delete g_userDefault;
  g_userDefault = nullptr;
}

UserDefault::UserDefault() : filePath_(FileUtils::getInstance()->getWritablePath() + FILE_NAME) {
  tinyxml2::XMLDocument doc;
  if (doc.LoadFile(filePath_.c_str()) != tinyxml2::XML_SUCCESS) return;  // first start: no file yet
  const tinyxml2::XMLElement* root = doc.FirstChildElement(kRoot);
  if (root == nullptr) {
    log("vx: %s has no %s element; starting empty", filePath_.c_str(), kRoot);
    return;
  }
  for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
    // GetText() is null for an element without text, and a std::string cannot be built from null,
    // so such an entry loads as "". If a name occurs twice, the later element wins.
    values_[e->Name()] = e->GetText() != nullptr ? e->GetText() : "";
  }
}

const std::string* UserDefault::find(const char* key) const {
  if (key == nullptr) return nullptr;
  auto it = values_.find(key);
  // The pointer refers into the map, so it holds only until that entry is erased.
  return it == values_.end() ? nullptr : &it->second;
}

void UserDefault::set(const char* key, std::string value) {
  // Keys become element names in the file: only names XML can hold are kept.
  if (key == nullptr || *key == '\0') return;
  for (const char* c = key; *c != '\0'; ++c) {
    // A digit passes only after the first character: "level2" is kept, "2level" is refused.
    const bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || *c == '_' || *c == '.' || *c == '-' ||
                    (c != key && *c >= '0' && *c <= '9');
    if (!ok) {
      log("vx: user default key \"%s\" is not a valid name; ignored", key);
      return;
    }
  }
  values_[key] = std::move(value);
  dirty_ = true;
}

bool UserDefault::getBoolForKey(const char* key, bool defaultValue) const {
  const std::string* v = find(key);
  if (v == nullptr) return defaultValue;
  if (*v == "true") return true;
  if (*v == "false") return false;
  // Only the exact words count, so a stored "1" gives the default.
  return defaultValue;
}

int UserDefault::getIntegerForKey(const char* key, int defaultValue) const {
  const std::string* v = find(key);
  if (v == nullptr || v->empty()) return defaultValue;
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an older error would otherwise reject a
  // good number.
  errno = 0;
  long n = std::strtol(v->c_str(), &end, 10);
  // The whole text must be a number: "12abc" gives the default. So does "3000000000", which a
  // 64-bit long holds but an int does not.
  if (*end != '\0' || errno != 0 || n < -2147483647L - 1 || n > 2147483647L) return defaultValue;
  return static_cast<int>(n);
}

float UserDefault::getFloatForKey(const char* key, float defaultValue) const {
  return static_cast<float>(getDoubleForKey(key, defaultValue));
}

double UserDefault::getDoubleForKey(const char* key, double defaultValue) const {
  const std::string* v = find(key);
  if (v == nullptr || v->empty()) return defaultValue;
  char* end = nullptr;
  double d = std::strtod(v->c_str(), &end);
  return *end == '\0' ? d : defaultValue;
}

std::string UserDefault::getStringForKey(const char* key, const std::string& defaultValue) const {
  const std::string* v = find(key);
  return v == nullptr ? defaultValue : *v;
}

void UserDefault::setBoolForKey(const char* key, bool value) { set(key, value ? "true" : "false"); }
void UserDefault::setIntegerForKey(const char* key, int value) { set(key, std::to_string(value)); }
void UserDefault::setFloatForKey(const char* key, float value) { setDoubleForKey(key, value); }

void UserDefault::setDoubleForKey(const char* key, double value) {
  char buffer[40];
  // Seventeen significant digits bring back the same double when read: 0.1 is stored as
  // 0.10000000000000001.
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  set(key, buffer);
}

void UserDefault::setStringForKey(const char* key, const std::string& value) { set(key, value); }

void UserDefault::deleteValueForKey(const char* key) {
  // Deleting an absent key leaves the store unmarked, so it causes no write.
  if (key != nullptr && values_.erase(key) > 0) dirty_ = true;
}

bool UserDefault::flush() {
  tinyxml2::XMLDocument doc;
  doc.InsertEndChild(doc.NewDeclaration());
  tinyxml2::XMLElement* root = doc.NewElement(kRoot);
  doc.InsertEndChild(root);
  for (const auto& [key, value] : values_) {
    tinyxml2::XMLElement* e = doc.NewElement(key.c_str());
    e->SetText(value.c_str());
    root->InsertEndChild(e);
  }
  tinyxml2::XMLPrinter printer;
  doc.Print(&printer);
  // CStrSize() counts the terminating null, which must not end up in the file.
  if (!FileUtils::getInstance()->writeStringToFile(std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1)), filePath_)) {
    log("vx: cannot write %s", filePath_.c_str());
    return false;
  }
  // Cleared only after a successful write, so a failed one is tried again by destroyInstance().
  dirty_ = false;
  return true;
}

}  // namespace vx
