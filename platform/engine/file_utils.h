// Public: the file layer - the engine's one way to find, read and write
// files, over real folders.
//
// Two roots are given at start: the package root (the application's own
// files; relative search paths hang off it) and the writable path (where
// the game may write). A relative file name is found by trying each search
// path in order, each as root + search path (an absolute search path is used
// as it is); with no search paths set, the package root alone is tried. The
// first existing file wins and its full path is cached by file name until
// the search paths change or purgeCachedEntries() runs. Absolute names are
// used as they are.
//
// Decryption: readers that the game's protected resources pass through
// (getDecryptedDataFromFile, and those built on it) hand the bytes to the
// decryption hook, which replaces them when it recognises an encrypted file.
// The plain readers never decrypt.
//
// Main thread, except the readers, which the worker threads of the task pool
// may call; the full-path cache has its own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vx {

// A byte buffer that owns its bytes.
class Data {
 public:
  Data() = default;
  explicit Data(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
  const unsigned char* getBytes() const { return bytes_.empty() ? nullptr : bytes_.data(); }
  size_t getSize() const { return bytes_.size(); }
  bool isNull() const { return bytes_.empty(); }
  void clear() { bytes_.clear(); }
  void copy(const unsigned char* bytes, size_t size) { bytes_.assign(bytes, bytes + size); }
  std::vector<unsigned char>& bytes() { return bytes_; }
  const std::vector<unsigned char>& bytes() const { return bytes_; }
  std::string toString() const { return std::string(bytes_.begin(), bytes_.end()); }

 private:
  std::vector<unsigned char> bytes_;
};

class FileUtils {
 public:
  // True when it decrypted bytes into *out; false to keep them as they are.
  using Decryptor = std::function<bool(const unsigned char* bytes, size_t size, Data* out)>;

  static FileUtils* getInstance();
  static void destroyInstance();

  // Both end in "/" (added when missing).
  void setDefaultResourceRootPath(const std::string& root);
  const std::string& getDefaultResourceRootPath() const { return root_; }
  void setWritablePath(const std::string& path);
  std::string getWritablePath() const { return writablePath_; }

  // Each stored with a trailing "/" (the empty path stays empty: the root).
  void setSearchPaths(const std::vector<std::string>& paths);
  void addSearchPath(const std::string& path, bool front = false);
  const std::vector<std::string>& getSearchPaths() const { return searchPaths_; }

  // The full path of an existing file, or "" when none is found.
  std::string fullPathForFilename(const std::string& filename) const;
  void purgeCachedEntries();
  // The missing-file notice (a log line) of fullPathForFilename.
  void setPopupNotify(bool notify) { popupNotify_ = notify; }
  bool isPopupNotify() const { return popupNotify_; }

  bool isFileExist(const std::string& filename) const;
  bool isAbsolutePath(const std::string& path) const { return !path.empty() && path[0] == '/'; }
  // Directories are taken as they are (absolute, or relative to the
  // process's working directory): they are places to write.
  bool isDirectoryExist(const std::string& dirPath) const;
  // With every missing parent; true when the directory exists afterwards.
  bool createDirectory(const std::string& dirPath);
  // With its contents; true when it is gone afterwards (also when it never was).
  bool removeDirectory(const std::string& dirPath);
  bool removeFile(const std::string& path);
  bool renameFile(const std::string& oldPath, const std::string& newPath);
  // -1 when the file is not found.
  int64_t getFileSize(const std::string& filename) const;

  // Whole-file reads through the search paths; empty when missing or unreadable.
  Data getDataFromFile(const std::string& filename) const;
  std::string getStringFromFile(const std::string& filename) const;
  Data getDecryptedDataFromFile(const std::string& filename) const;
  std::string getDecryptedStringFromFile(const std::string& filename) const;
  void setDecryptor(Decryptor decryptor) { decryptor_ = std::move(decryptor); }
  // Decrypts in place when the hook recognises the bytes; true then.
  bool decrypt(Data* data) const;

  // Writes the whole file (replacing it) at the path as given; true on success.
  bool writeStringToFile(const std::string& text, const std::string& fullPath);
  bool writeDataToFile(const Data& data, const std::string& fullPath);

  // Reads on the task pool's I/O thread; the callback runs on the main
  // thread with the bytes (empty when the read failed).
  void getDataFromFileAsync(const std::string& filename, std::function<void(Data)> callback);

 private:
  FileUtils() = default;
  std::string lookup(const std::string& filename, bool notify) const;
  std::string normalizeDir(const std::string& path) const;
  bool readWhole(const std::string& fullPath, Data* out) const;

  std::string root_ = "./";
  std::string writablePath_ = "./";
  std::vector<std::string> searchPaths_;
  bool popupNotify_ = true;
  Decryptor decryptor_;
  mutable std::mutex cacheMutex_;
  mutable std::unordered_map<std::string, std::string> fullPathCache_;
};

}  // namespace vx
