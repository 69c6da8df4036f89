/*
 * Parses plist XML into a ValueMap and merges the result into a lazily created settings store. The
 * text goes through parsePlistDictionary, where readDict and readValue call each other down the
 * nested containers. loadConfigFile then moves the pairs into values_ and calls applyReaderLimits
 * once they are in place.
 */
#include "platform/engine/configuration.h"

#include <cstdlib>

#include <tinyxml2.h>

#include "platform/engine/file_utils.h"
#include "platform/engine/log.h"
#include "platform/engine/reader_limits.h"

namespace vx {
namespace {
Configuration* g_configuration = nullptr;

// A plist nests one dict per level; a bound keeps a hostile file from
// exhausting the stack.
constexpr int kMaxDepth = 64;

bool readValue(const tinyxml2::XMLElement* e, int depth, Value* out);

// Walks the siblings in pairs: for key, integer, key, true it reads the integer, sets key to it,
// and the loop step lands on the second key. A key with no sibling after it ends the walk.
bool readDict(const tinyxml2::XMLElement* dict, int depth, ValueMap* out) {
  if (depth > kMaxDepth) return false;
  for (const tinyxml2::XMLElement* key = dict->FirstChildElement(); key != nullptr;
       key = key->NextSiblingElement()) {
    if (std::string(key->Name()) != "key") continue;
    const tinyxml2::XMLElement* value = key->NextSiblingElement();
    if (value == nullptr) break;
    Value v;
    // A refused value drops just this entry, also when it is a dict 65 levels below the root. A
    // repeated key keeps its last readable value.
    if (readValue(value, depth + 1, &v)) (*out)[key->GetText() != nullptr ? key->GetText() : ""] = std::move(v);
    key = value;
  }
  return true;
}

bool readValue(const tinyxml2::XMLElement* e, int depth, Value* out) {
  const std::string name = e->Name();
  // GetText gives null for an empty element, so an empty string element reads as "" and an empty
  // integer as 0.
  const char* text = e->GetText() != nullptr ? e->GetText() : "";
  if (name == "string") {
    *out = Value(std::string(text));
  } else if (name == "integer") {
    *out = Value(static_cast<int64_t>(std::strtoll(text, nullptr, 10)));
  } else if (name == "real") {
    *out = Value(std::strtod(text, nullptr));
  } else if (name == "true") {
    *out = Value(true);
  } else if (name == "false") {
    *out = Value(false);
  } else if (name == "dict") {
    ValueMap map;
    if (!readDict(e, depth, &map)) return false;
    *out = Value(std::move(map));
  } else if (name == "array") {
    if (depth > kMaxDepth) return false;
    ValueVector list;
    for (const tinyxml2::XMLElement* item = e->FirstChildElement(); item != nullptr; item = item->NextSiblingElement()) {
      Value v;
      // Refused items leave no gap: integer 1, date, integer 3 gives two items, with 3 at index 1.
      if (readValue(item, depth + 1, &v)) list.push_back(std::move(v));
    }
    *out = Value(std::move(list));
  } else {
    return false;  // <data>, <date> and unknown kinds are not settings
  }
  return true;
}
}  // namespace

bool parsePlistDictionary(const std::string& text, ValueMap* out) {
  tinyxml2::XMLDocument doc;
  if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return false;
  const tinyxml2::XMLElement* plist = doc.FirstChildElement("plist");
  const tinyxml2::XMLElement* dict = plist != nullptr ? plist->FirstChildElement("dict") : doc.FirstChildElement("dict");
  if (dict == nullptr) return false;
  ValueMap map;
  if (!readDict(dict, 0, &map)) return false;
  *out = std::move(map);
  return true;
}

Configuration* Configuration::getInstance() {
  if (g_configuration == nullptr) g_configuration = new Configuration();
  return g_configuration;
}

void Configuration::destroyInstance() {
  delete g_configuration;
  g_configuration = nullptr;
}

bool Configuration::loadConfigFile(const std::string& filename) {
  FileUtils* files = FileUtils::getInstance();
  const std::string full = files->fullPathForFilename(filename);
  if (full.empty()) return false;
  ValueMap map;
  if (!parsePlistDictionary(files->getStringFromFile(full), &map)) {
    log("vx: %s is not a plist dictionary", full.c_str());
    return false;
  }
  // Replaces whole values: a nested dict in the later file takes the place of the earlier one,
  // with no merge of their keys.
  for (auto& [key, value] : map) values_[key] = std::move(value);
  applyReaderLimits();
  return true;
}

const Value& Configuration::getValue(const std::string& key, const Value& defaultValue) const {
  auto it = values_.find(key);
  return it == values_.end() ? defaultValue : it->second;
}

void Configuration::setValue(const std::string& key, const Value& value) { values_[key] = value; }

}  // namespace vx
