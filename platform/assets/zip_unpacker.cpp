/*
 * Unpacks one zip to disk in two passes over its directory. The first pass adds up the declared
 * entries and sizes and compares them with the budget and the free space; the second checks each
 * name, then streams the entry through one buffer while holding it to its declared size. The
 * budget's used counts grow only in the second pass and carry over to the next call with the same
 * budget, so several zips share one limit.
 */
#include "platform/assets/zip_unpacker.h"

#include <minizip/unzip.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/assets/manifest.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

struct ZipCloser {
  void operator()(void* zip) const { unzClose(zip); }
};
// Covers the early returns, where the result of fclose no longer matters; the success path closes
// the file itself to see that result.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// Space open to unprivileged processes: 1000 available blocks of 4096 bytes give 4096000. A failed
// query answers -1, which makes the caller skip the space check.
int64_t freeBytes(const std::string& folder) {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

}  // namespace

bool unpackZip(const std::string& zipPath, const std::string& folder, UnpackBudget* budget, std::string* error) {
  std::unique_ptr<void, ZipCloser> zip(unzOpen64(zipPath.c_str()));
  if (!zip) {
    *error = "not a zip archive";
    return false;
  }
  // The declared sizes first: a zip that cannot fit is refused before a byte
  // is written.
  int64_t declared = 0;
  int64_t entries = 0;
  for (int status = unzGoToFirstFile(zip.get()); status == UNZ_OK; status = unzGoToNextFile(zip.get())) {
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
      *error = "corrupt zip directory";
      return false;
    }
    // With maxEntries 100 and 98 already used, the second entry still passes and the third makes
    // 101 and is refused.
    if (++entries + budget->usedEntries > budget->maxEntries) {
      *error = "too large: more than " + std::to_string(budget->maxEntries) + " zip entries";
      return false;
    }
    declared += static_cast<int64_t>(info.uncompressed_size);
    if (declared + budget->usedBytes > budget->maxBytes) {
      *error = "too large: the zip declares " + std::to_string(declared) + " bytes, over the limit of " +
               std::to_string(budget->maxBytes - budget->usedBytes);
      return false;
    }
  }
  const int64_t room = freeBytes(folder);
  if (room >= 0 && declared > room) {
    *error = "not enough space: the zip needs " + std::to_string(declared) + " bytes, " + std::to_string(room) + " free";
    return false;
  }
  std::vector<char> buffer(1 << 16);
  for (int status = unzGoToFirstFile(zip.get()); status == UNZ_OK; status = unzGoToNextFile(zip.get())) {
    char name[1024];
    unz_file_info64 info;
    // The name must fit with its terminator, so 1023 bytes is the longest accepted; a longer one
    // would arrive truncated and the check below would judge a different name.
    if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.size_filename >= sizeof name) {
      *error = "corrupt zip entry";
      return false;
    }
    const std::string entry(name, info.size_filename);
    // A trailing slash marks a folder entry. It is dropped for the check only, so "a/b/" is judged
    // as "a/b".
    const bool isFolder = !entry.empty() && entry.back() == '/';
    if (!isSafeRelativePath(isFolder ? entry.substr(0, entry.size() - 1) : entry)) {
      *error = "refused name in zip: " + entry;
      return false;
    }
    ++budget->usedEntries;
    const fs::path target = fs::path(folder) / entry;
    std::error_code ec;
    if (isFolder) {
      fs::create_directories(target, ec);
      if (ec) {
        *error = "cannot create " + entry + ": " + ec.message();
        return false;
      }
      continue;
    }
    // The error code is not read here: if the parent is missing, opening the file below fails and
    // reports it.
    fs::create_directories(target.parent_path(), ec);
    if (fs::is_directory(fs::symlink_status(target, ec))) {
      *error = "zip entry " + entry + " names a folder";
      return false;
    }
    if (unzOpenCurrentFile(zip.get()) != UNZ_OK) {
      *error = "cannot read zip entry " + entry;
      return false;
    }
    std::unique_ptr<FILE, FileCloser> out(std::fopen(target.c_str(), "wb"));
    if (!out) {
      unzCloseCurrentFile(zip.get());
      *error = "cannot write " + entry;
      return false;
    }
    const int64_t limit = static_cast<int64_t>(info.uncompressed_size);
    int64_t written = 0;
    int n = 0;
    while ((n = unzReadCurrentFile(zip.get(), buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
      written += n;
      // Tested before the write, so no more than the declared bytes reach the file.
      if (written > limit) {
        unzCloseCurrentFile(zip.get());
        *error = "too large: zip entry " + entry + " holds more than the " + std::to_string(limit) + " bytes it declares";
        return false;
      }
      if (std::fwrite(buffer.data(), 1, static_cast<size_t>(n), out.get()) != static_cast<size_t>(n)) {
        unzCloseCurrentFile(zip.get());
        *error = "cannot write " + entry + " (disk full?)";
        return false;
      }
    }
    // After a full read, closing the entry also reports a checksum mismatch, so its status counts
    // as much as a read error or a short entry.
    const int closed = unzCloseCurrentFile(zip.get());
    if (n < 0 || closed != UNZ_OK || written != limit) {
      *error = "corrupt zip entry " + entry;
      return false;
    }
    // Buffered data may reach the disk only now, so a full disk can first show here. release()
    // keeps FileCloser from closing the file twice.
    if (std::fclose(out.release()) != 0) {
      *error = "cannot write " + entry + " (disk full?)";
      return false;
    }
    budget->usedBytes += written;
  }
  return true;
}

}  // namespace vx
