#include "platform/scripthost/type_name_maps.h"

#include <map>
#include <set>

namespace scripthost {
namespace {

// Lua type names are interned and never freed, so a pointer handed out
// stays valid (and names what it named) even when its entry is overwritten.
const std::string* intern(std::string_view name) {
  static std::set<std::string, std::less<>> names;
  auto it = names.find(name);
  if (it == names.end()) it = names.emplace(name).first;
  return &*it;
}

// std::less<> lets lookups take a string_view without building a string.
using NameMap = std::map<std::string, const std::string*, std::less<>>;

NameMap& nativeMap() {
  static NameMap map;
  return map;
}

NameMap& classMap() {
  static NameMap map;
  return map;
}

void put(NameMap& map, std::string_view key, std::string_view value) {
  auto it = map.find(key);
  if (it == map.end()) {
    map.emplace(std::string(key), intern(value));
  } else {
    it->second = intern(value);
  }
}

const char* get(const NameMap& map, std::string_view key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : it->second->c_str();
}

}  // namespace

std::string_view TypeNameMaps::nativeName(const std::type_info& type) {
  std::string_view name = type.name();
  if (!name.empty() && name.front() == '*') name.remove_prefix(1);
  return name;
}

void TypeNameMaps::setNative(std::string_view nativeTypeName, std::string_view luaType) {
  if (!nativeTypeName.empty() && nativeTypeName.front() == '*') nativeTypeName.remove_prefix(1);
  put(nativeMap(), nativeTypeName, luaType);
}

void TypeNameMaps::setClass(std::string_view className, std::string_view luaType) {
  put(classMap(), className, luaType);
}

const char* TypeNameMaps::luaTypeOfNative(std::string_view nativeTypeName) {
  if (!nativeTypeName.empty() && nativeTypeName.front() == '*') nativeTypeName.remove_prefix(1);
  return get(nativeMap(), nativeTypeName);
}

const char* TypeNameMaps::luaTypeOfClass(std::string_view className) { return get(classMap(), className); }

void TypeNameMaps::clear() {
  nativeMap().clear();
  classMap().clear();
}

}  // namespace scripthost
