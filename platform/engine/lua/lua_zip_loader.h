// Public: LuaLoadScriptFromZIP(zipFile, moduleName) -> bool, the global that
// loads one script out of a zip archive into package.preload.
//
// The archive is read through the engine's search paths and decrypted by
// the file layer's decryption hook when it is a protected file; the entry
// moduleName .. ".lua" is taken, else moduleName .. ".luac"; its bytes load
// through the script host's chunk loader (which decodes encrypted chunks)
// under the module name with every "/" and "\" turned into "." ("ui/main"
// becomes package.preload["ui.main"]). Every failure - fewer than two
// arguments, no archive, no such entry, an empty entry, a chunk that does
// not compile, an entry past reader.zip.maxEntryBytes (by its header or by
// what it inflates to; read in pieces, never allocated from the header) -
// answers false (the last three with a log line); true means the chunk is
// in package.preload.
#pragma once

#include <string>

#include <lua.hpp>

namespace vx::lua {

// The native operation; a false answer leaves package.preload alone.
bool loadScriptFromZip(lua_State* L, const std::string& zipFile, const std::string& moduleName);
int LuaLoadScriptFromZIP(lua_State* L);

}  // namespace vx::lua
