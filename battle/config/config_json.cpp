/*
 * Reads typed values out of parsed JSON and splits delimited text into numbers and strings. Most
 * readers start at findMember, which folds a non-object parent, a missing key and JSON null into
 * one null pointer, and then check the type before touching the value. Unusable values go through
 * passedOver, which counts them in the process-wide tally and hands back the fallback. The text
 * helpers build on splitString and stringToInt and do not touch the tally.
 */
#include "battle/config/config_json.h"

#include <cctype>
#include <limits>

namespace zelkbattle {

namespace {

// One immutable null that lives until the process ends, so getValue can return a reference even
// when there is no member to refer to.
const JsonValue& sharedNull() {
  static const JsonValue null_value;
  return null_value;
}

// Clamps instead of truncating: 3000000000 becomes 2147483647, where a plain cast would typically
// wrap to a negative number.
int32_t saturate(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// A present member that a reader could not use.
template <typename T>
T passedOver(T result) {
  // Returning the argument lets a caller count and yield its fallback in a single expression.
  ++jsonReadTally().wrongTypes;
  return result;
}

}  // namespace

JsonReadTally& jsonReadTally() {
  static JsonReadTally tally;
  return tally;
}

const JsonValue* findMember(const JsonValue& value, const char* key) {
  // RapidJSON asserts when FindMember is called on something that is not an object, so this test
  // has to come first.
  if (!value.IsObject()) return nullptr;
  auto it = value.FindMember(key);
  // The end check must precede the null check, because the end iterator may not be dereferenced.
  if (it == value.MemberEnd() || it->value.IsNull()) return nullptr;
  return &it->value;
}

const JsonValue* findObject(const JsonValue& value, const char* key) {
  const JsonValue* member = findMember(value, key);
  if (member == nullptr) return nullptr;
  // Absent and mistyped both give null, but only the mistyped member is counted.
  return member->IsObject() ? member : passedOver<const JsonValue*>(nullptr);
}

const JsonValue* findArray(const JsonValue& value, const char* key) {
  const JsonValue* member = findMember(value, key);
  if (member == nullptr) return nullptr;
  return member->IsArray() ? member : passedOver<const JsonValue*>(nullptr);
}

bool jsonToInt(const JsonValue& value, int32_t* out) {
  // The tests run from narrow to wide. A value reaching the IsUint64 branch has already failed
  // IsInt64, so it exceeds the signed 64-bit range and can only saturate upwards. On failure *out
  // stays untouched.
  if (value.IsInt()) {
    *out = value.GetInt();
  } else if (value.IsInt64()) {
    *out = saturate(value.GetInt64());
  } else if (value.IsUint64()) {
    *out = std::numeric_limits<int32_t>::max();
  } else {
    return false;  // fractions, strings and the rest are not integers
  }
  return true;
}

bool readIntId(const JsonValue& value, int32_t* id) {
  const JsonValue* member = findMember(value, "_id");
  if (member == nullptr) return false;
  // passedOver runs only when the conversion fails, and returns false, so the call both counts the
  // bad id and reports it.
  return jsonToInt(*member, id) || passedOver(false);
}

bool readStringId(const JsonValue& value, std::string* id) {
  const JsonValue* member = findMember(value, "_id");
  if (member == nullptr) return false;
  if (!member->IsString()) return passedOver(false);
  // Assigned with an explicit length, so a string containing an escaped NUL character is not cut
  // short.
  id->assign(member->GetString(), member->GetStringLength());
  return true;
}

int32_t getInt(const JsonValue& value, const char* key, int32_t def) {
  const JsonValue* member = findMember(value, key);
  int32_t out = def;
  if (member == nullptr) return def;
  // A value such as 1.5 or "7" gives def and adds one to the tally; a missing key gives def
  // without counting.
  return jsonToInt(*member, &out) ? out : passedOver(def);
}

NullInt getNullInt(const JsonValue& value, const char* key) {
  NullInt out;
  const JsonValue* member = findMember(value, key);
  // set becomes true only after a successful conversion; otherwise value keeps its 0, so callers
  // can tell an explicit 0 from none.
  if (member != nullptr) out.set = jsonToInt(*member, &out.value) || passedOver(false);
  return out;
}

bool getBool(const JsonValue& value, const char* key, bool def) {
  const JsonValue* member = findMember(value, key);
  if (member == nullptr) return def;
  return member->IsTrue();
}

NullBool getNullBool(const JsonValue& value, const char* key) {
  NullBool out;
  const JsonValue* member = findMember(value, key);
  if (member != nullptr) {
    out.value = member->IsTrue();
    out.set = true;
  }
  return out;
}

float getFloat(const JsonValue& value, const char* key, float def) {
  const JsonValue* member = findMember(value, key);
  if (member == nullptr) return def;
  // Integers pass as well as fractions, since GetDouble converts any JSON number.
  if (!member->IsNumber()) return passedOver(def);
  return static_cast<float>(member->GetDouble());
}

std::string getString(const JsonValue& value, const char* key, const std::string& def) {
  const JsonValue* member = findMember(value, key);
  if (member == nullptr) return def;
  if (!member->IsString()) return passedOver(def);
  return std::string(member->GetString(), member->GetStringLength());
}

NullString getNullString(const JsonValue& value, const char* key) {
  NullString out;
  const JsonValue* member = findMember(value, key);
  if (member == nullptr) return out;
  // The returned copy is still unset and empty, the same result as for a missing key, apart from
  // the count.
  if (!member->IsString()) return passedOver(out);
  out.value.assign(member->GetString(), member->GetStringLength());
  out.set = true;
  return out;
}

const JsonValue& getValue(const JsonValue& value, const char* key) {
  if (!value.IsObject()) return sharedNull();
  auto it = value.FindMember(key);
  // Lets callers chain into nested objects without checks: reading from the shared null finds no
  // member and gives the default. The reference into the document is valid only while the document
  // lives.
  return it == value.MemberEnd() ? sharedNull() : it->value;
}

std::vector<int32_t> getIntArray(const JsonValue& value, const char* key) {
  std::vector<int32_t> out;
  const JsonValue* array = findArray(value, key);
  if (array == nullptr) return out;
  out.reserve(array->Size());
  for (const JsonValue& element : array->GetArray()) {
    int32_t v = 0;
    // Bad elements are dropped, not replaced by 0, so later ones move up: [1, "x", 3] gives [1, 3]
    // and one count.
    if (jsonToInt(element, &v)) {
      out.push_back(v);
    } else {
      passedOver(0);
    }
  }
  return out;
}

int32_t stringToInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t magnitude = 0;
  // The limit is 2147483648, one above the int32 maximum, so that "-2147483648" is read exactly;
  // saturate trims the positive case to 2147483647.
  const int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > limit) magnitude = limit;  // keep reading digits, stay saturated
  }
  return saturate(negative ? -magnitude : magnitude);
}

std::vector<std::string> splitString(const std::string& text, const std::string& separators) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of(separators, start);
    if (end == std::string::npos) end = text.size();
    // Equal positions mean an empty piece, from adjacent or leading separators: ";a;;b;" with ";"
    // gives "a" and "b".
    if (end > start) pieces.emplace_back(text, start, end - start);
    start = end + 1;
  }
  return pieces;
}

std::vector<int32_t> splitToInts(const std::string& text, const std::string& separators) {
  std::vector<int32_t> out;
  // Pieces without leading digits are kept as 0, so "4;x;6" gives [4, 0, 6] and positions still
  // match the non-empty pieces.
  for (const std::string& piece : splitString(text, separators)) out.push_back(stringToInt(piece));
  return out;
}

std::vector<std::vector<int32_t>> splitToIntVectors(const std::string& text) {
  std::vector<std::vector<int32_t>> out;
  // Empty groups vanish, but a group made only of "|" stays as an empty list: "|;3" gives [[],
  // [3]].
  for (const std::string& group : splitString(text, ";")) out.push_back(splitToInts(group, "|"));
  return out;
}

std::map<int32_t, bool> splitToIntSet(const std::string& text) {
  std::map<int32_t, bool> out;
  // Duplicates merge and a piece without digits adds key 0: "5;x;5" gives keys 0 and 5.
  for (const std::string& piece : splitString(text, ";")) out[stringToInt(piece)] = true;
  return out;
}

std::map<int32_t, std::string> splitToIntStringMap(const std::string& text) {
  std::map<int32_t, std::string> out;
  for (const std::string& pair : splitString(text, ";")) {
    std::vector<std::string> parts = splitString(pair, "|");
    if (parts.size() != 2) continue;
    // A repeated key keeps its last text: "1|a;1|b" gives {1: b}.
    out[stringToInt(parts[0])] = parts[1];
  }
  return out;
}

}  // namespace zelkbattle
