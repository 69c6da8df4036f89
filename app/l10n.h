// Public: `L10N`, the process-wide table of localised texts, filled from
// "res/data/string.json" (a JSON object of key -> text, possibly protected),
// and the user's language choice: the setting "LANGUAGE", else the device's
// language, each named through the table "localization", and "EN" last.
//
// A key looked up without a text is stored as its own text, so a lookup
// always yields a stable reference. A load that fails (missing, undecryptable
// or malformed file) leaves the table as it was.
//
// Main thread only.
#pragma once

#include <string>
#include <unordered_map>

class L10N {
 public:
  static L10N* getInstance();

  // True when the file parsed and replaced the table.
  bool loadStringTable();
  // The text of key; the fallback is accepted and not used.
  const std::string& getString(const std::string& key, const std::string& fallback = std::string());
  std::string getUserSelectLang();
  std::string getAppDefaultLang();
  int getLanguageIndex();
  void setLanguage(const std::string& name) { currentLanguage_ = name; }
  const std::string& currentLanguage() const { return currentLanguage_; }
  void clearCaches() { table_.clear(); }
  size_t size() const { return table_.size(); }

  // The engine's number for the device language (the rows of "localization"
  // use the same numbers).
  static int deviceLanguageNumber();

 private:
  L10N() = default;
  std::string currentLanguage_;
  std::unordered_map<std::string, std::string> table_;
};

// "@string/<key>" becomes the text of key; every other text stays as it is.
std::string resolveStringReference(const std::string& text);
