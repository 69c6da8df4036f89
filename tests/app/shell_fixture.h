// A package root and writable path of the test's own under the temp folder,
// the resource key set and the decryption under the file layer, an empty
// table cache and string table, and the engine's log captured.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/l10n.h"
#include "app/resource_cipher.h"
#include "app/table_cache.h"
#include "platform/engine/application.h"
#include "platform/engine/file_utils.h"
#include "platform/engine/log.h"
#include "platform/engine/user_default.h"

class ShellFilesTest : public ::testing::Test {
 protected:
  static constexpr const char* kKey = "k3y-of-11by";  // 11 bytes, zero-filled to 16 by the cipher

  void SetUp() override {
    root_ = ::testing::TempDir() + "zelk_app_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ + "res/data");
    std::filesystem::create_directories(root_ + "writable");
    vx::FileUtils* files = vx::FileUtils::getInstance();
    files->setDefaultResourceRootPath(root_);
    files->setWritablePath(root_ + "writable/");
    files->setSearchPaths({});
    vx::UserDefault::destroyInstance();
    setKey(kKey);
    ResourceCipher::installFileHook();
    TableCache::getInstance()->removeAllTables();
    L10N::getInstance()->clearCaches();
    vx::Application::facts().languageCode = "en";
    vx::setLogSink([this](const std::string& line) { log_.push_back(line); });
  }
  void TearDown() override {
    vx::setLogSink(nullptr);
    TableCache::getInstance()->removeAllTables();
    L10N::getInstance()->clearCaches();
    vx::UserDefault::destroyInstance();
    ResourceCipher::setKeyAndSign(nullptr, 0, nullptr, 0);
    vx::FileUtils::getInstance()->setDecryptor(nullptr);
    vx::FileUtils::destroyInstance();
    std::filesystem::remove_all(root_);
  }

  static void setKey(const std::string& key) {
    ResourceCipher::setKeyAndSign(key.data(), static_cast<int>(key.size()), ResourceCipher::kSign,
                                  static_cast<int>(std::char_traits<char>::length(ResourceCipher::kSign)));
  }

  void write(const std::string& relative, const std::string& bytes) {
    std::ofstream(root_ + relative, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    vx::FileUtils::getInstance()->purgeCachedEntries();
  }
  std::string read(const std::string& relative) {
    std::ifstream in(root_ + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The plain text written under the package root, protected by the encrypt
  // tool with the test key (given the way the tool reads it: a key file).
  void writeEncrypted(const std::string& relative, const std::string& plain) {
    write(relative + ".plain", plain);
    write(".key", std::string(kKey) + "\n");
    const std::string cmd = "env -u ZELK_RESOURCE_KEY ZELK_RESOURCE_KEY_FILE=" + root_ + ".key " ZELK_BINARY_DIR
                            "/tools/zelk-encrypt/zelk-encrypt " + root_ + relative + ".plain " + root_ + relative;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::filesystem::remove(root_ + relative + ".plain");
    ASSERT_EQ(read(relative).compare(0, 17, ResourceCipher::kSign), 0);
    vx::FileUtils::getInstance()->purgeCachedEntries();
  }
  bool logged(const std::string& part) const {
    for (const std::string& line : log_)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  std::string root_;
  std::vector<std::string> log_;
};
