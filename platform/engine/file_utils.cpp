#include "platform/engine/file_utils.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/engine/async_task_pool.h"
#include "platform/engine/log.h"

namespace vx {
namespace fs = std::filesystem;
namespace {
FileUtils* g_fileUtils = nullptr;

bool isRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

FileUtils* FileUtils::getInstance() {
  if (g_fileUtils == nullptr) g_fileUtils = new FileUtils();
  return g_fileUtils;
}

void FileUtils::destroyInstance() {
  delete g_fileUtils;
  g_fileUtils = nullptr;
}

std::string FileUtils::normalizeDir(const std::string& path) const {
  if (path.empty() || path.back() == '/') return path;
  return path + "/";
}

void FileUtils::setDefaultResourceRootPath(const std::string& root) {
  root_ = normalizeDir(root.empty() ? "./" : root);
  purgeCachedEntries();
}

void FileUtils::setWritablePath(const std::string& path) { writablePath_ = normalizeDir(path.empty() ? "./" : path); }

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
  searchPaths_.clear();
  for (const std::string& p : paths) searchPaths_.push_back(normalizeDir(p));
  purgeCachedEntries();
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
  const std::string dir = normalizeDir(path);
  if (front) {
    searchPaths_.insert(searchPaths_.begin(), dir);
  } else {
    searchPaths_.push_back(dir);
  }
  purgeCachedEntries();
}

void FileUtils::purgeCachedEntries() {
  std::lock_guard<std::mutex> lock(cacheMutex_);
  fullPathCache_.clear();
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
  return lookup(filename, popupNotify_);
}

std::string FileUtils::lookup(const std::string& filename, bool notify) const {
  if (filename.empty()) return "";
  if (isAbsolutePath(filename)) return isRegularFile(filename) ? filename : "";
  {
    std::lock_guard<std::mutex> lock(cacheMutex_);
    auto it = fullPathCache_.find(filename);
    if (it != fullPathCache_.end()) return it->second;
  }
  auto tryBase = [&](const std::string& base) -> std::string {
    std::string candidate = (isAbsolutePath(base) ? base : root_ + base) + filename;
    return isRegularFile(candidate) ? candidate : "";
  };
  std::string found;
  if (searchPaths_.empty()) {
    found = tryBase("");
  } else {
    for (const std::string& base : searchPaths_) {
      found = tryBase(base);
      if (!found.empty()) break;
    }
  }
  if (found.empty()) {
    if (notify) log("vx: file not found: %s", filename.c_str());
    return "";
  }
  std::lock_guard<std::mutex> lock(cacheMutex_);
  fullPathCache_[filename] = found;
  return found;
}

bool FileUtils::isFileExist(const std::string& filename) const {
  return !lookup(filename, false).empty();  // a question is not a failure: no notice
}

bool FileUtils::isDirectoryExist(const std::string& dirPath) const {
  std::error_code ec;
  return !dirPath.empty() && fs::is_directory(dirPath, ec);
}

bool FileUtils::createDirectory(const std::string& dirPath) {
  if (dirPath.empty()) return false;
  std::error_code ec;
  fs::create_directories(dirPath, ec);
  return fs::is_directory(dirPath, ec);
}

bool FileUtils::removeDirectory(const std::string& dirPath) {
  if (dirPath.empty()) return false;
  std::error_code ec;
  fs::remove_all(dirPath, ec);
  purgeCachedEntries();
  return !fs::exists(dirPath, ec);
}

bool FileUtils::removeFile(const std::string& path) {
  std::error_code ec;
  const bool removed = fs::remove(path, ec);
  purgeCachedEntries();
  return removed && !ec;
}

bool FileUtils::renameFile(const std::string& oldPath, const std::string& newPath) {
  std::error_code ec;
  fs::rename(oldPath, newPath, ec);
  purgeCachedEntries();
  return !ec;
}

int64_t FileUtils::getFileSize(const std::string& filename) const {
  const std::string full = fullPathForFilename(filename);
  if (full.empty()) return -1;
  std::error_code ec;
  auto size = fs::file_size(full, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

bool FileUtils::readWhole(const std::string& fullPath, Data* out) const {
  std::ifstream in(fullPath, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  in.seekg(0, std::ios::beg);
  std::vector<unsigned char> bytes(static_cast<size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) return false;
  *out = Data(std::move(bytes));
  return true;
}

Data FileUtils::getDataFromFile(const std::string& filename) const {
  Data data;
  const std::string full = fullPathForFilename(filename);
  if (!full.empty() && !readWhole(full, &data)) log("vx: cannot read %s", full.c_str());
  return data;
}

std::string FileUtils::getStringFromFile(const std::string& filename) const {
  return getDataFromFile(filename).toString();
}

bool FileUtils::decrypt(Data* data) const {
  if (!decryptor_ || data->isNull()) return false;
  Data plain;
  if (!decryptor_(data->getBytes(), data->getSize(), &plain)) return false;
  *data = std::move(plain);
  return true;
}

Data FileUtils::getDecryptedDataFromFile(const std::string& filename) const {
  Data data = getDataFromFile(filename);
  decrypt(&data);
  return data;
}

std::string FileUtils::getDecryptedStringFromFile(const std::string& filename) const {
  return getDecryptedDataFromFile(filename).toString();
}

bool FileUtils::writeStringToFile(const std::string& text, const std::string& fullPath) {
  Data data;
  data.copy(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  return writeDataToFile(data, fullPath);
}

bool FileUtils::writeDataToFile(const Data& data, const std::string& fullPath) {
  // Written beside the target and renamed over it, so a crash never leaves
  // half a file where a whole one was.
  const std::string temp = fullPath + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    if (data.getSize() > 0) out.write(reinterpret_cast<const char*>(data.getBytes()), static_cast<std::streamsize>(data.getSize()));
    out.flush();
    if (!out) {
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), fullPath.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  purgeCachedEntries();
  return true;
}

void FileUtils::getDataFromFileAsync(const std::string& filename, std::function<void(Data)> callback) {
  auto result = std::make_shared<Data>();
  AsyncTaskPool::getInstance()->enqueue(
      AsyncTaskPool::TaskType::TASK_IO, [this, filename, result]() { *result = getDataFromFile(filename); },
      [callback = std::move(callback), result]() {
        if (callback) callback(std::move(*result));
      });
}

}  // namespace vx
