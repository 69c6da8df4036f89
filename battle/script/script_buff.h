// Public: `ScriptBuff`, one buff a buff grant formula asks for, and
// `ScriptHelper`, the conversions between C++ containers and the battle
// script's tables.
//
// Plain values handed from a formula to the buff creation of the same call;
// nothing here is kept in a world state.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace luabind {
class table;
}

namespace zelkbattle {

struct ScriptBuff {
  int32_t buffId = 0;
  int32_t time = 0;  // ms, before the target's buff-duration factors
  std::vector<int32_t> pars;
  int32_t layers = 1;  // at least 1
};

class ScriptHelper {
 public:
  // Element i (from 0) at key i + 1.
  static void intVectorToTable(const std::vector<int>& v, luabind::table& t);
  // Each value under its key written in decimal, as a string key.
  static void intMapToTable(const std::map<int, int>& m, luabind::table& t);
  static void setToTable(luabind::table& t, const char* key, int value);
  // 0 when absent.
  static int getFromTable(luabind::table& t, const char* key);
};

}  // namespace zelkbattle
