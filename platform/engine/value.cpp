/*
 * Reads a dynamic value as whichever kind the caller asks for. Each scalar conversion switches on
 * the stored kind and falls back to false, 0 or "" for nothing, lists and maps. The switches
 * depend on Type listing its kinds in the order of the variant's alternatives, because getType()
 * casts the index.
 */
#include "platform/engine/value.h"

#include <cstdio>
#include <cstdlib>

namespace vx {

const Value Value::Null;

bool Value::asBool() const {
  switch (getType()) {
    case Type::BOOLEAN: return std::get<bool>(v_);
    case Type::INTEGER: return std::get<int64_t>(v_) != 0;
    case Type::DOUBLE: return std::get<double>(v_) != 0.0;
    case Type::STRING: {
      const std::string& s = std::get<std::string>(v_);
      if (s == "true") return true;
      if (s == "false" || s.empty()) return false;
      // Other text counts by its leading number: "2" is true, "0.0" and "abc" are false.
      return std::strtod(s.c_str(), nullptr) != 0.0;
    }
    default: return false;
  }
}

int Value::asInt() const {
  switch (getType()) {
    case Type::BOOLEAN: return std::get<bool>(v_) ? 1 : 0;
    case Type::INTEGER: return static_cast<int>(std::get<int64_t>(v_));
    case Type::DOUBLE: {
      const double d = std::get<double>(v_);
      // Out-of-range doubles saturate instead of being undefined.
      if (!(d == d)) return 0;
      if (d >= 2147483647.0) return 2147483647;
      if (d <= -2147483648.0) return -2147483647 - 1;
      // Truncates toward zero: -2.9 gives -2.
      return static_cast<int>(d);
    }
    case Type::STRING: return static_cast<int>(std::strtol(std::get<std::string>(v_).c_str(), nullptr, 10));
    default: return 0;
  }
}

double Value::asDouble() const {
  switch (getType()) {
    case Type::BOOLEAN: return std::get<bool>(v_) ? 1.0 : 0.0;
    case Type::INTEGER: return static_cast<double>(std::get<int64_t>(v_));
    case Type::DOUBLE: return std::get<double>(v_);
    case Type::STRING: return std::strtod(std::get<std::string>(v_).c_str(), nullptr);
    default: return 0.0;
  }
}

std::string Value::asString() const {
  switch (getType()) {
    case Type::BOOLEAN: return std::get<bool>(v_) ? "true" : "false";
    case Type::INTEGER: return std::to_string(std::get<int64_t>(v_));
    case Type::DOUBLE: {
      char buffer[32];
      // Seven significant digits keep text short but can round: 1234567.8 becomes "1234568".
      std::snprintf(buffer, sizeof buffer, "%.7g", std::get<double>(v_));
      return buffer;
    }
    case Type::STRING: return std::get<std::string>(v_);
    default: return "";
  }
}

const ValueVector& Value::asValueVector() const {
  // Static, so the returned reference stays valid after the call.
  static const ValueVector kEmpty;
  return getType() == Type::VECTOR ? std::get<ValueVector>(v_) : kEmpty;
}

const ValueMap& Value::asValueMap() const {
  static const ValueMap kEmpty;
  return getType() == Type::MAP ? std::get<ValueMap>(v_) : kEmpty;
}

}  // namespace vx
