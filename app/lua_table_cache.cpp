#include <new>
#include <string>

#include "app/lua_shell_modules.h"
#include "app/table_cache.h"
#include "platform/scripthost/binding_registry.h"
#include "platform/scripthost/script_error.h"
#include "platform/scripthost/typed_binding.h"
#include "platform/scripthost/value_conversion.h"

namespace {

using scripthost::ArgCountStyle;
using scripthost::ScriptError;

constexpr const char* kRowType = "vx.Row";
// Registry key of the weak table row pointer -> its datum, so one row is one
// Lua value while Lua holds it (the datum keeps the row's table, hence the
// address, alive; a collected datum leaves the table before it is finalised).
char kRowsKey;

// What a Row datum holds: the row and a share of its table.
struct RowHandle {
  TableCache::Table table;
  const csv::Row* row;
};

int Row_gc(lua_State* L) {
  static_cast<RowHandle*>(lua_touserdata(L, 1))->~RowHandle();
  return 0;
}

void pushRowCache(lua_State* L) {  // [-0, +1]
  lua_pushlightuserdata(L, &kRowsKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_newtable(L);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, &kRowsKey);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

void pushRow(lua_State* L, const TableCache::Table& table, const csv::Row* row) {  // [-0, +1]
  pushRowCache(L);
  lua_pushlightuserdata(L, const_cast<csv::Row*>(row));
  lua_rawget(L, -2);
  if (!lua_isnil(L, -1)) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  void* storage = lua_newuserdata(L, sizeof(RowHandle));
  new (storage) RowHandle{table, row};
  luaL_getmetatable(L, kRowType);
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, const_cast<csv::Row*>(row));
  lua_pushvalue(L, -2);
  lua_rawset(L, -4);
  lua_remove(L, -2);
}

// The row of a Row datum at idx; null for anything else.
const csv::Row* toRow(lua_State* L, int idx) {
  void* p = lua_touserdata(L, idx);
  if (p == nullptr || !lua_getmetatable(L, idx)) return nullptr;
  luaL_getmetatable(L, kRowType);
  const bool isRow = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return isRow ? static_cast<RowHandle*>(p)->row : nullptr;
}

const scripthost::MethodSpec* binding(lua_State* L) { return scripthost::runningSpec(L); }

bool invalid(lua_State* L, ScriptError& err) {
  scripthost::setInvalidArguments(err, binding(L)->errorName);
  return false;
}

bool countIn(lua_State* L, ScriptError& err, int low, int high) {
  const int n = scripthost::argCount(L);
  if (n >= low && n <= high) return true;
  scripthost::setArgCountError(err, binding(L)->label, n, low, ArgCountStyle::Static);
  return false;
}

// The table name at position 2 (a text or a number).
bool readName(lua_State* L, ScriptError& err, std::string* name) {
  const int type = lua_type(L, 2);
  if ((type != LUA_TSTRING && type != LUA_TNUMBER) || !scripthost::readString(L, 2, name)) return invalid(L, err);
  return true;
}

// Calls the predicate at idx with the row; *truth is its first result.
// False, with the predicate's error in err, when it raised.
bool test(lua_State* L, ScriptError& err, int idx, const TableCache::Table& table, const csv::Row* row, bool* truth) {
  lua_pushvalue(L, idx);
  pushRow(L, table, row);
  if (lua_pcall(L, 1, 1, 0) != 0) {
    err.set("%s", lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)");
    lua_pop(L, 1);
    return false;
  }
  *truth = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return true;
}

// TableCache:getCacheValue(name, key | predicate) -> Row | nil  [-0, +1]
int TableCache_getCacheValue(lua_State* L, ScriptError& err) {
  std::string name;
  if (!countIn(L, err, 2, 2) || !readName(L, err, &name)) return 0;
  // Our own share: a predicate may clear the cache while we walk the rows.
  const TableCache::Table table = TableCache::getInstance()->getTable(name);
  const int type = lua_type(L, 3);
  if (table == nullptr || (type != LUA_TFUNCTION && type != LUA_TSTRING && type != LUA_TNUMBER)) {
    lua_pushnil(L);
    return 1;
  }
  if (type == LUA_TFUNCTION) {
    for (const auto& row : table->rows()) {
      bool truth = false;
      if (!test(L, err, 3, table, row.get(), &truth)) return 0;
      if (truth) {
        pushRow(L, table, row.get());
        return 1;
      }
    }
    lua_pushnil(L);
    return 1;
  }
  lua_pushvalue(L, 3);  // a number becomes its text on the copy, not on the argument
  size_t length = 0;
  const char* bytes = lua_tolstring(L, -1, &length);
  const csv::Row* row = table->getRow(std::string(bytes, length));
  lua_pop(L, 1);
  if (row == nullptr) {
    lua_pushnil(L);
  } else {
    pushRow(L, table, row);
  }
  return 1;
}

// TableCache:getCacheValues(name [, predicate]) -> {Row, ...} | nil  [-0, +1]
int TableCache_getCacheValues(lua_State* L, ScriptError& err) {
  std::string name;
  if (!countIn(L, err, 1, 2) || !readName(L, err, &name)) return 0;
  const TableCache::Table table = TableCache::getInstance()->getTable(name);
  if (table == nullptr) {
    lua_pushnil(L);
    return 1;
  }
  const bool filtered = scripthost::argCount(L) == 2 && lua_type(L, 3) == LUA_TFUNCTION;
  lua_newtable(L);
  const int result = lua_gettop(L);
  int n = 0;
  for (const auto& row : table->rows()) {
    bool truth = true;
    if (filtered && !test(L, err, 3, table, row.get(), &truth)) return 0;
    if (!truth) continue;
    pushRow(L, table, row.get());
    lua_rawseti(L, result, ++n);
  }
  return 1;
}

// TableCache:getCache(name) -> {key = Row} | nil  [-0, +1]
int TableCache_getCache(lua_State* L, ScriptError& err) {
  std::string name;
  if (!countIn(L, err, 1, 1) || !readName(L, err, &name)) return 0;
  const TableCache::Table table = TableCache::getInstance()->getTable(name);
  if (table == nullptr) {
    lua_pushnil(L);
    return 1;
  }
  lua_newtable(L);
  for (const auto& row : table->rows()) {
    scripthost::pushString(L, row->key());
    pushRow(L, table, row.get());
    lua_rawset(L, -3);
  }
  return 1;
}

// TableCache:addCache(name [, nil])  [-0, +0]
// With a name only the table is read from its file again (replaced, or
// removed when the file is gone). Scripts have no table objects to store:
// an explicit nil does nothing, any other second value is refused.
int TableCache_addCache(lua_State* L, ScriptError& err) {
  std::string name;
  if (!countIn(L, err, 1, 2) || !readName(L, err, &name)) return 0;
  if (scripthost::argCount(L) == 2) {
    if (!lua_isnil(L, 3)) invalid(L, err);
    return 0;
  }
  TableCache* cache = TableCache::getInstance();
  cache->addTable(name, cache->loadTable(name));
  return 0;
}

// TableCache:removeCache(name)  [-0, +0]
int TableCache_removeCache(lua_State* L, ScriptError& err) {
  std::string name;
  if (!countIn(L, err, 1, 1) || !readName(L, err, &name)) return 0;
  TableCache::getInstance()->removeTable(name);
  return 0;
}

// TableCache:removeAllCache()  [-0, +0]
int TableCache_removeAllCache(lua_State* L, ScriptError& err) {
  if (!countIn(L, err, 0, 0)) return 0;
  TableCache::getInstance()->removeAllTables();
  return 0;
}

// row:getValue(column) -> text | nil  [-0, +1]
int Row_getValue(lua_State* L, ScriptError& err) {
  const csv::Row* row = toRow(L, 1);
  if (row == nullptr) return invalid(L, err);
  if (!scripthost::checkArgCount(L, err, binding(L)->label, 1)) return 0;
  std::string column;
  const int type = lua_type(L, 2);
  if ((type != LUA_TSTRING && type != LUA_TNUMBER) || !scripthost::readString(L, 2, &column)) return invalid(L, err);
  const std::string& value = row->getValue(column);
  if (value.empty()) {
    lua_pushnil(L);
  } else {
    scripthost::pushString(L, value);
  }
  return 1;
}

// row:getValues() -> {column = text}, empty values left out  [-0, +1]
int Row_getValues(lua_State* L, ScriptError& err) {
  const csv::Row* row = toRow(L, 1);
  if (row == nullptr) return invalid(L, err);
  if (!scripthost::checkArgCount(L, err, binding(L)->label, 0)) return 0;
  lua_newtable(L);
  const std::vector<std::string>& header = row->getHeader();
  for (size_t i = 0; i < header.size(); ++i) {
    const std::string& value = row->getValueAt(i);
    if (value.empty()) continue;
    scripthost::pushString(L, header[i]);
    scripthost::pushString(L, value);
    lua_rawset(L, -3);
  }
  return 1;
}

// row:dump([label]) -> row  [-0, +1]
int Row_dump(lua_State* L, ScriptError& err) {
  const csv::Row* row = toRow(L, 1);
  if (row == nullptr) return invalid(L, err);
  std::string label;
  if (lua_gettop(L) != 2 || lua_type(L, 2) != LUA_TSTRING || !scripthost::readString(L, 2, &label)) label.clear();
  row->dump(label);
  lua_settop(L, 1);
  return 1;
}

#define TC_F(name) {#name, scripthost::bind<TableCache_##name>, "vx.TableCache:" #name, "lua_vx_TableCache_" #name}
#define ROW_F(lua, name) {lua, scripthost::bind<Row_##name>, "vx.Row:" #name, "lua_vx_Row_" #name}

const scripthost::MethodSpec kTableCacheFunctions[] = {
    TC_F(getCacheValue), TC_F(getCacheValues), TC_F(getCache), TC_F(addCache), TC_F(removeCache), TC_F(removeAllCache),
    {nullptr, nullptr, nullptr, nullptr}};

const scripthost::MethodSpec kRowMethods[] = {ROW_F("getValue", getValue), ROW_F("getValues", getValues),
                                              ROW_F("dump", dump), ROW_F(".get", getValue),
                                              {nullptr, nullptr, nullptr, nullptr}};

#undef TC_F
#undef ROW_F

}  // namespace

int register_all_table_cache(lua_State* L) {
  lua_getglobal(L, scripthost::kMainModule);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, scripthost::kMainModule);
  }
  lua_newtable(L);
  scripthost::registerMethods(L, kTableCacheFunctions);
  lua_setfield(L, -2, "TableCache");

  luaL_newmetatable(L, kRowType);
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, Row_gc);
  lua_setfield(L, -2, "__gc");
  scripthost::registerMethods(L, kRowMethods);
  lua_setfield(L, -2, "Row");
  lua_pop(L, 1);

  pushRowCache(L);
  lua_pop(L, 1);
  return 0;
}
