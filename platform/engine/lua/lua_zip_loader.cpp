/*
 * Reads one script from a zip archive held in memory, compiles it and stores the chunk in
 * package.preload without running it. loadScriptFromZip() loads and decrypts the file, then gives
 * minizip callbacks that read straight from that buffer, so the buffer must outlive the unzFile.
 * readEntry() inflates the entry under a size bound, and loadChunk() compiles the bytes before
 * preload is touched.
 */
#include "platform/engine/lua/lua_zip_loader.h"

#include <minizip/unzip.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/engine/file_utils.h"
#include "platform/engine/log.h"
#include "platform/engine/reader_limits.h"
#include "platform/scripthost/script_engine.h"
#include "platform/scripthost/script_error.h"
#include "platform/scripthost/value_conversion.h"

namespace vx::lua {

namespace {

// minizip reading from a buffer in memory.
struct MemoryFile {
  const unsigned char* data;
  size_t size;
  // Must stay at or below size: memRead() subtracts the two as unsigned values, and a larger pos
  // would wrap to a huge count.
  size_t pos = 0;
};

// The opaque pointer is the MemoryFile set in funcs, and it becomes the stream of the other
// callbacks. The path is ignored.
voidpf memOpen(voidpf opaque, const char*, int) { return opaque; }
uLong memRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* f = static_cast<MemoryFile*>(stream);
  // A read near the end comes back short: at pos 90 of 100, a request for 32 bytes copies 10.
  const size_t n = std::min<size_t>(size, f->size - f->pos);
  std::memcpy(buf, f->data + f->pos, n);
  f->pos += n;
  return static_cast<uLong>(n);
}
uLong memWrite(voidpf, voidpf, const void*, uLong) { return 0; }
long memTell(voidpf, voidpf stream) { return static_cast<long>(static_cast<MemoryFile*>(stream)->pos); }
long memSeek(voidpf, voidpf stream, uLong offset, int origin) {
  auto* f = static_cast<MemoryFile*>(stream);
  size_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_CUR: base = f->pos; break;
    case ZLIB_FILEFUNC_SEEK_END: base = f->size; break;
    default: base = 0; break;
  }
  // Seeking exactly to the end is allowed: with size 100 and pos 40, a relative offset of 60
  // passes and 61 is refused. offset is unsigned, so from the end only 0 passes.
  if (offset > f->size - std::min(base, f->size) ) return -1;
  f->pos = base + offset;
  return 0;
}
int memClose(voidpf, voidpf) { return 0; }
int memError(voidpf, voidpf) { return 0; }

// The entry's bytes; false when the archive has no such entry. The sizes in
// the entry's headers are claims of the archive: the bytes are read in
// pieces, and an entry that inflates past the bound is refused whatever its
// header says (out emptied, a log line).
bool readEntry(unzFile zip, const std::string& name, std::string* out) {
  // The 1 makes the name match case-sensitive.
  if (unzLocateFile(zip, name.c_str(), 1) != UNZ_OK) return false;
  unz_file_info info;
  if (unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  out->clear();
  const uint64_t limit = static_cast<uint64_t>(readerLimit(ReaderLimit::ZipMaxEntryBytes));
  if (info.uncompressed_size > limit) {
    log("LuaLoadScriptFromZIP: entry %s claims %llu bytes, more than the %llu allowed (%s)", name.c_str(),
        static_cast<unsigned long long>(info.uncompressed_size), static_cast<unsigned long long>(limit),
        readerLimitKey(ReaderLimit::ZipMaxEntryBytes));
    // True with out empty means "found but refused", which keeps the caller from going on to the
    // .luac entry.
    return true;
  }
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
  char piece[64 * 1024];
  int read = 0;
  bool tooLarge = false;
  while ((read = unzReadCurrentFile(zip, piece, sizeof piece)) > 0) {
    // Tested before the append, so out never grows past the limit; an entry of exactly limit bytes
    // still passes.
    if (out->size() + static_cast<size_t>(read) > limit) {
      tooLarge = true;
      break;
    }
    out->append(piece, static_cast<size_t>(read));
  }
  const int closed = unzCloseCurrentFile(zip);  // checks the CRC once the entry was read to its end
  if (tooLarge) {
    log("LuaLoadScriptFromZIP: entry %s inflates past the %llu bytes allowed (%s)", name.c_str(),
        static_cast<unsigned long long>(limit), readerLimitKey(ReaderLimit::ZipMaxEntryBytes));
    out->clear();
  } else if (read < 0 || out->size() != info.uncompressed_size || closed != UNZ_OK) {
    log("LuaLoadScriptFromZIP: entry %s is damaged", name.c_str());
    // Partial bytes are dropped, so a truncated script cannot reach the compiler; the caller
    // treats empty bytes as a failure.
    out->clear();
  }
  return true;
}

int loadChunk(lua_State* L, const std::string& bytes, const std::string& name) {
  scripthost::LuaStack& stack = scripthost::ScriptEngine::instance().stack();
  if (stack.state() == L) return stack.loadChunk(bytes.data(), bytes.size(), name.c_str());
  const int status = luaL_loadbuffer(L, bytes.data(), bytes.size(), name.c_str());
  // Removes the error message, so a failed load leaves nothing on the stack.
  if (status != 0) lua_pop(L, 1);
  return status;
}

int LuaLoadScriptFromZIP_body(lua_State* L, scripthost::ScriptError&) {
  std::string zipFile, moduleName;
  // Evaluated left to right: the archive is opened only once both arguments have been read as
  // strings.
  const bool ok = lua_gettop(L) >= 2 && scripthost::readString(L, 1, &zipFile) &&
                  scripthost::readString(L, 2, &moduleName) && loadScriptFromZip(L, zipFile, moduleName);
  lua_pushboolean(L, ok);
  return 1;
}

}  // namespace

bool loadScriptFromZip(lua_State* L, const std::string& zipFile, const std::string& moduleName) {
  FileUtils* files = FileUtils::getInstance();
  const std::string full = files->fullPathForFilename(zipFile);
  if (full.empty()) return false;
  Data data = files->getDataFromFile(full);
  if (data.isNull()) return false;
  // Must come before MemoryFile takes the pointer and size, which describe the plain bytes.
  files->decrypt(&data);  // a protected archive comes out plain
  MemoryFile memory{data.getBytes(), data.getSize()};
  zlib_filefunc_def funcs{memOpen, memRead, memWrite, memTell, memSeek, memClose, memError, &memory};
  unzFile zip = unzOpen2(full.c_str(), &funcs);
  if (zip == nullptr) {
    log("LuaLoadScriptFromZIP: %s is not a zip archive", full.c_str());
    return false;
  }
  std::string bytes;
  // The .luac entry is tried only when readEntry() answers false for .lua.
  const bool found = readEntry(zip, moduleName + ".lua", &bytes) || readEntry(zip, moduleName + ".luac", &bytes);
  unzClose(zip);
  if (!found) return false;
  if (bytes.empty()) {
    log("LuaLoadScriptFromZIP: %s of %s is empty", moduleName.c_str(), full.c_str());
    return false;
  }
  std::string name = moduleName;
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '.';
  }
  if (loadChunk(L, bytes, name) != 0) {
    log("LuaLoadScriptFromZIP: %s of %s does not compile", moduleName.c_str(), full.c_str());
    return false;
  }
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "preload");
  // The stack holds chunk, package, preload, so -3 is the chunk. lua_setfield consumes the copy,
  // and the final pop removes the three originals.
  lua_pushvalue(L, -3);
  lua_setfield(L, -2, name.c_str());
  lua_pop(L, 3);
  return true;
}

int LuaLoadScriptFromZIP(lua_State* L) { return scripthost::bind<LuaLoadScriptFromZIP_body>(L); }

}  // namespace vx::lua
