// Public: the shell's Lua modules, in the order the script host start
// registers them:
//
//   L10N (global table)  getString(key [, fallback]), setLanguage(name),
//                        clearCaches(), getUserSelectLang(), getAppDefaultLang()
//   vx.TableCache        getCacheValue(name, key | predicate) -> Row | nil,
//                        getCacheValues(name [, predicate]) -> {Row...} | nil,
//                        getCache(name) -> {key = Row} | nil, addCache(name [, nil]),
//                        removeCache(name), removeAllCache()  (called with ":")
//   vx.Row               row:getValue(column) / row:get(column) -> text | nil,
//                        row:getValues() -> {column = text}, row:dump([label])
//
// A Row in Lua holds its table: it stays readable after the table leaves the
// cache (removeCache, a reloading addCache, removeAllCache), with the values
// the table had, and the table is freed when the last such row is collected.
// The same row comes back as the same Lua value while Lua holds it.
#pragma once

#include <lua.hpp>

int luaopen_L10N_luabinding(lua_State* L);
int register_all_table_cache(lua_State* L);
// vxui.Helper:setDefaultTTFFont(path): UIHooks::setDefaultTTFFile (after the
// engine's UI module).
int register_ui_helper_additions(lua_State* L);
// All of the above.
void register_all_app_shell(lua_State* L);
