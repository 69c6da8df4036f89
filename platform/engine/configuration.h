// Public: the configuration store - key/value settings loaded from plist
// files ("config.plist", then "config_user.plist" over it).
//
// loadConfigFile reads a plist whose root is a dictionary; every key of it
// is set over what the store holds (a later file wins). Values keep their
// plist kinds: string, integer, real, true/false, array, dict.
//
// Main thread only.
#pragma once

#include <string>

#include "platform/engine/value.h"

namespace vx {

class Configuration {
 public:
  static Configuration* getInstance();
  static void destroyInstance();

  // False (store untouched) when the file is missing or is not a plist dictionary.
  bool loadConfigFile(const std::string& filename);
  // The stored value, or defaultValue when the key is absent.
  const Value& getValue(const std::string& key, const Value& defaultValue = Value::Null) const;
  void setValue(const std::string& key, const Value& value);
  bool hasKey(const std::string& key) const { return values_.count(key) != 0; }
  void clear() { values_.clear(); }

 private:
  Configuration() = default;
  ValueMap values_;
};

// Reads a plist document's root dictionary; false when the text is not one.
bool parsePlistDictionary(const std::string& text, ValueMap* out);

}  // namespace vx
