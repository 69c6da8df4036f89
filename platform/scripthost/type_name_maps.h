// Public: the script host's two process-wide type-name maps.
//
// Every class registration of a module (battle, custom, db, ...) records the
// native class's run-time type name and its plain class name, each mapped to
// the Lua type name it is pushed under. Object pushes read the first map to
// give a native object the Lua type of its most derived registered class.
//
// Written only while modules register (start-up, main thread) and read
// without locking afterwards. Returned names stay valid for the whole process
// (an overwritten entry's old name included).
#pragma once

#include <string>
#include <string_view>
#include <typeinfo>

namespace scripthost {

class TypeNameMaps {
 public:
  // The key for a type: its type_info name without a leading '*' (GCC marks
  // types with internal linkage that way).
  static std::string_view nativeName(const std::type_info& type);

  static void setNative(std::string_view nativeTypeName, std::string_view luaType);
  static void setNative(const std::type_info& type, std::string_view luaType) {
    setNative(nativeName(type), luaType);
  }
  static void setClass(std::string_view className, std::string_view luaType);

  // The Lua type name, or nullptr when there is no entry.
  static const char* luaTypeOfNative(std::string_view nativeTypeName);
  static const char* luaTypeOf(const std::type_info& type) { return luaTypeOfNative(nativeName(type)); }
  static const char* luaTypeOfClass(std::string_view className);

  // Forgets every entry (tests; a process normally never needs it).
  static void clear();
};

}  // namespace scripthost
