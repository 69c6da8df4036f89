// Public: the user-defaults store - small settings that survive a restart
// ("ApplicationVersion", "AM.isMuteMusic", ...).
//
// Kept in memory and persisted as an XML file, "UserDefault.xml" in the
// writable path, read when the store is first used. flush() writes the file
// (through a temporary file renamed over it); destroyInstance() flushes
// what is unsaved. A getter returns its default when the key is absent or
// its text does not read as that kind.
//
// Main thread only.
#pragma once

#include <map>
#include <string>

namespace vx {

class UserDefault {
 public:
  static constexpr const char* FILE_NAME = "UserDefault.xml";

  static UserDefault* getInstance();
  static void destroyInstance();

  bool getBoolForKey(const char* key, bool defaultValue = false) const;
  int getIntegerForKey(const char* key, int defaultValue = 0) const;
  float getFloatForKey(const char* key, float defaultValue = 0.0f) const;
  double getDoubleForKey(const char* key, double defaultValue = 0.0) const;
  std::string getStringForKey(const char* key, const std::string& defaultValue = "") const;

  void setBoolForKey(const char* key, bool value);
  void setIntegerForKey(const char* key, int value);
  void setFloatForKey(const char* key, float value);
  void setDoubleForKey(const char* key, double value);
  void setStringForKey(const char* key, const std::string& value);
  void deleteValueForKey(const char* key);

  // False when the file could not be written.
  bool flush();
  const std::string& getFilePath() const { return filePath_; }

 private:
  UserDefault();
  const std::string* find(const char* key) const;
  void set(const char* key, std::string value);

  std::string filePath_;
  std::map<std::string, std::string> values_;
  bool dirty_ = false;
};

}  // namespace vx
