// Public: the one-operation file reader through which the configuration store
// reads config.json, and the native loader that reads plain files.
#pragma once

#include <string>

namespace zelkbattle {

// The application supplies the implementation and keeps it alive while the
// store may reload. Not deleted through this interface.
class FileLoader {
 public:
  // The whole content; empty when the file cannot be read.
  virtual std::string readFile(const std::string& path) = 0;

 protected:
  ~FileLoader() = default;
};

// Reads the file as it is on disk (no decryption).
class PlainFileLoader final : public FileLoader {
 public:
  std::string readFile(const std::string& path) override;
};

}  // namespace zelkbattle
