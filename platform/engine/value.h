// Public: Value - the engine's dynamic value (configuration entries, plist
// contents): nothing, a boolean, an integer, a double, a string, a list or a
// map of values. Conversions between the kinds follow what a settings file
// reader expects: numbers parse from strings, "true"/"false" and numbers
// read as booleans; anything that does not convert gives 0, false or "".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace vx {

class Value;
using ValueVector = std::vector<Value>;
using ValueMap = std::map<std::string, Value>;

class Value {
 public:
  enum class Type { NONE, BOOLEAN, INTEGER, DOUBLE, STRING, VECTOR, MAP };

  Value() = default;
  explicit Value(bool v) : v_(v) {}
  explicit Value(int v) : v_(static_cast<int64_t>(v)) {}
  explicit Value(int64_t v) : v_(v) {}
  explicit Value(double v) : v_(v) {}
  explicit Value(const char* v) : v_(std::string(v)) {}
  explicit Value(std::string v) : v_(std::move(v)) {}
  explicit Value(ValueVector v) : v_(std::move(v)) {}
  explicit Value(ValueMap v) : v_(std::move(v)) {}

  Type getType() const { return static_cast<Type>(v_.index()); }
  bool isNull() const { return getType() == Type::NONE; }

  bool asBool() const;
  int asInt() const;
  double asDouble() const;
  float asFloat() const { return static_cast<float>(asDouble()); }
  std::string asString() const;
  // Empty for values of another kind.
  const ValueVector& asValueVector() const;
  const ValueMap& asValueMap() const;

  bool operator==(const Value& o) const { return v_ == o.v_; }

  static const Value Null;

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, ValueVector, ValueMap> v_;
};

}  // namespace vx
