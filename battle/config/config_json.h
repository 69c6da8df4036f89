// Public: the JSON value readers and text splitters every configuration
// record reader uses.
//
// config.json is downloaded data, so every reader checks the JSON type before
// it reads: a member of the wrong type is treated exactly like a missing one
// and nothing here can assert or read outside the value. Integers outside the
// signed 32-bit range saturate.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <rapidjson/document.h>

namespace zelkbattle {

using JsonValue = rapidjson::Value;

// Optional configuration values: a value and whether the file set it.
struct NullInt {
  int32_t value = 0;
  bool set = false;
};
struct NullBool {
  bool value = false;
  bool set = false;
};
struct NullString {
  std::string value;
  bool set = false;
};

// What the readers passed over since the tally was last reset: members of
// the wrong type (read as missing). A load resets it first and reads it
// after, so the tools can say what a configuration lost. Loads are
// single-threaded, so one process-wide tally serves.
struct JsonReadTally {
  int wrongTypes = 0;
};
JsonReadTally& jsonReadTally();

// The member `key` of an object, or null when `value` is no object, the member
// is missing or it is JSON null.
const JsonValue* findMember(const JsonValue& value, const char* key);
// An object member, or null when it is missing or of another type.
const JsonValue* findObject(const JsonValue& value, const char* key);
const JsonValue* findArray(const JsonValue& value, const char* key);
// The "_id" of a keyed record: false (the element files nothing) when it is
// missing or of the wrong type.
bool readIntId(const JsonValue& value, int32_t* id);
bool readStringId(const JsonValue& value, std::string* id);
// The integer of a JSON number that is an integer, saturated to int32.
bool jsonToInt(const JsonValue& value, int32_t* out);

int32_t getInt(const JsonValue& value, const char* key, int32_t def);
NullInt getNullInt(const JsonValue& value, const char* key);
bool getBool(const JsonValue& value, const char* key, bool def);
NullBool getNullBool(const JsonValue& value, const char* key);
float getFloat(const JsonValue& value, const char* key, float def);
std::string getString(const JsonValue& value, const char* key, const std::string& def);
NullString getNullString(const JsonValue& value, const char* key);
// The member itself (even JSON null), or one shared null value.
const JsonValue& getValue(const JsonValue& value, const char* key);
// The integers of an array member in order; elements of other types are left out.
std::vector<int32_t> getIntArray(const JsonValue& value, const char* key);

// atoi's reading (leading blanks, sign, digits), saturated to int32 instead of
// overflowing; 0 without digits.
int32_t stringToInt(const std::string& text);
// Every character of `separators` separates; empty pieces are dropped.
std::vector<std::string> splitString(const std::string& text, const std::string& separators);
std::vector<int32_t> splitToInts(const std::string& text, const std::string& separators);
// "1|2;3" -> [[1, 2], [3]].
std::vector<std::vector<int32_t>> splitToIntVectors(const std::string& text);
std::map<int32_t, bool> splitToIntSet(const std::string& text);
// "1|a;2|b" -> {1: a, 2: b}; pairs that are not exactly two pieces are skipped.
std::map<int32_t, std::string> splitToIntStringMap(const std::string& text);

}  // namespace zelkbattle
