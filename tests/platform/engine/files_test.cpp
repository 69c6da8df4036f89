// The file layer's search order, cache and writable path; user defaults
// that survive a restart; plist configuration; decrypting reads.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/engine/configuration.h"
#include "platform/engine/file_utils.h"
#include "platform/engine/user_default.h"

namespace {

namespace fs = std::filesystem;
using vx::FileUtils;

// Exercises file lookup, stored user defaults and plist configuration against real files in a
// temporary folder. SetUp makes a package root and a writable folder and points a new FileUtils
// instance at them, and write() puts the input files in place. FileUtils, UserDefault and
// Configuration are process-wide singletons, so TearDown destroys them before the next test, and
// the folder is deleted last.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zelk_engine_files_XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern has to be a writable array and is
    // copied to dir_ only after the call.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    root_ = dir_ + "/package/";
    writable_ = dir_ + "/writable/";
    fs::create_directories(root_);
    fs::create_directories(writable_);
    // Drops search paths and cached lookups that an earlier test in the same process may have
    // left.
    FileUtils::destroyInstance();
    files = FileUtils::getInstance();
    files->setDefaultResourceRootPath(root_);
    files->setWritablePath(writable_);
    files->setPopupNotify(false);
  }
  void TearDown() override {
    // Destroying UserDefault saves unflushed values to the writable path, so it comes before
    // FileUtils is destroyed and before the folder is removed.
    vx::UserDefault::destroyInstance();
    vx::Configuration::destroyInstance();
    FileUtils::destroyInstance();
    fs::remove_all(dir_);
  }
  void write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk when write()
    // returns.
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string dir_, root_, writable_;
  FileUtils* files = nullptr;
};

TEST_F(FilesTest, SearchPathsAreTriedInOrder) {
  write(root_ + "res/a.txt", "res a");
  write(root_ + "a.txt", "root a");
  write(root_ + "b.txt", "root b");
  write(writable_ + "store/assets/a.txt", "updated a");

  EXPECT_EQ(files->getStringFromFile("a.txt"), "root a") << "no search paths: the package root";
  // a.txt exists under all three paths and b.txt only under the last, so one list shows both
  // shadowing and fall-through. "res" is relative to the package root.
  files->setSearchPaths({writable_ + "store/assets", "res", ""});
  EXPECT_EQ(files->getStringFromFile("a.txt"), "updated a") << "an absolute search path shadows the package";
  EXPECT_EQ(files->getStringFromFile("b.txt"), "root b") << "falls through to the root";
  // The path was given without a closing slash, and the layer adds it.
  EXPECT_EQ(files->getSearchPaths()[0], writable_ + "store/assets/");
  EXPECT_EQ(files->getSearchPaths()[2], "") << "the empty path stays the root";

  // The full path is cached until a purge.
  fs::remove(writable_ + "store/assets/a.txt");
  // The file is gone, yet the old path still comes back. Code that adds or removes files must
  // purge before it relies on a lookup.
  EXPECT_EQ(files->fullPathForFilename("a.txt"), writable_ + "store/assets/a.txt");
  files->purgeCachedEntries();
  // After the purge the search starts again and stops at "res", ahead of the a.txt in the root.
  EXPECT_EQ(files->fullPathForFilename("a.txt"), root_ + "res/a.txt");
  EXPECT_EQ(files->fullPathForFilename("missing.txt"), "");
  EXPECT_FALSE(files->isFileExist("missing.txt"));
  EXPECT_TRUE(files->getDataFromFile("missing.txt").isNull());
  EXPECT_EQ(files->getFileSize("b.txt"), 6);
}

TEST_F(FilesTest, WritesDirectoriesAndRemoval) {
  const std::string store = writable_ + "com.zelk.game/";
  EXPECT_FALSE(files->isDirectoryExist(store));
  // One call creates the missing parent folders too, as store itself did not exist.
  EXPECT_TRUE(files->createDirectory(store + "assets/res/"));
  EXPECT_TRUE(files->isDirectoryExist(store + "assets/res"));
  EXPECT_TRUE(files->writeStringToFile("x", store + "assets/res/f.txt"));
  EXPECT_EQ(files->getStringFromFile(store + "assets/res/f.txt"), "x");
  EXPECT_FALSE(fs::exists(store + "assets/res/f.txt.tmp"));
  EXPECT_TRUE(files->removeDirectory(store + "assets/"));
  EXPECT_FALSE(files->isDirectoryExist(store + "assets"));
  EXPECT_TRUE(files->removeDirectory(store + "obb/")) << "a missing folder is already gone";
  // Writing a file, unlike createDirectory, does not create missing folders and reports failure.
  EXPECT_FALSE(files->writeStringToFile("x", dir_ + "/no/such/dir/f.txt"));
}

TEST_F(FilesTest, DecryptingReadsUseTheHookAndPlainReadsDoNot) {
  write(root_ + "secret.bin", "SIGN:payload");
  write(root_ + "plain.txt", "payload");
  files->setDecryptor([](const unsigned char* bytes, size_t size, vx::Data* out) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    // rfind with position 0 tests for a prefix. Returning false declines the file, and
    // getDecryptedStringFromFile then gives its bytes unchanged, as for plain.txt.
    if (text.rfind("SIGN:", 0) != 0) return false;
    const std::string plain = "decrypted " + text.substr(5);
    out->copy(reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
    return true;
  });
  EXPECT_EQ(files->getDecryptedStringFromFile("secret.bin"), "decrypted payload");
  EXPECT_EQ(files->getDecryptedStringFromFile("plain.txt"), "payload");
  EXPECT_EQ(files->getStringFromFile("secret.bin"), "SIGN:payload");
}

TEST_F(FilesTest, UserDefaultsSurviveARestart) {
  {
    vx::UserDefault* d = vx::UserDefault::getInstance();
    EXPECT_EQ(d->getStringForKey("ApplicationVersion"), "");
    // The default 7 comes back only while the key is absent. Below, a stored 0 must win over the
    // same default.
    EXPECT_EQ(d->getIntegerForKey("isObbDecompressed", 7), 7);
    // The characters <, & and > are XML markup, so the value survives the restart only if it is
    // escaped on writing and restored on reading.
    d->setStringForKey("ApplicationVersion", "1.2.3 <&>");
    d->setIntegerForKey("isObbDecompressed", 0);
    d->setBoolForKey("AM.isMuteMusic", true);
    d->setFloatForKey("AM.MusicVolumeMax", 0.5f);
    // A key with a space is not stored: the read after the restart gives its default "none".
    d->setStringForKey("bad key", "refused");
    EXPECT_TRUE(d->flush());
    // Set after the flush, so only the save made by destroyInstance can bring it to the file.
    d->setStringForKey("unflushed", "kept by destroyInstance");
  }
  vx::UserDefault::destroyInstance();  // the host stops
  vx::UserDefault* d = vx::UserDefault::getInstance();
  EXPECT_EQ(d->getFilePath(), writable_ + "UserDefault.xml");
  EXPECT_EQ(d->getStringForKey("ApplicationVersion"), "1.2.3 <&>");
  EXPECT_EQ(d->getIntegerForKey("isObbDecompressed", 7), 0);
  EXPECT_TRUE(d->getBoolForKey("AM.isMuteMusic"));
  EXPECT_FLOAT_EQ(d->getFloatForKey("AM.MusicVolumeMax", 1.0f), 0.5f);
  EXPECT_EQ(d->getStringForKey("unflushed"), "kept by destroyInstance");
  EXPECT_EQ(d->getStringForKey("bad key", "none"), "none");
  EXPECT_EQ(d->getIntegerForKey("ApplicationVersion", -1), -1) << "text that is no integer gives the default";
  d->deleteValueForKey("AM.isMuteMusic");
  EXPECT_FALSE(d->getBoolForKey("AM.isMuteMusic"));
}

TEST_F(FilesTest, DamagedUserDefaultsFileStartsEmpty) {
  // A file that cannot be parsed counts as having no values, so the caller's default is returned.
  write(writable_ + "UserDefault.xml", "<not closed");
  EXPECT_EQ(vx::UserDefault::getInstance()->getStringForKey("ApplicationVersion", "none"), "none");
}

TEST_F(FilesTest, PlistsLoadIntoTheConfigurationInOrder) {
  // The XML declaration must be the very first text of the document, so it follows the raw
  // string's opening bracket with no line break.
  write(root_ + "config.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>EntryScript</key><string>main.lua</string>
  <key>DisableHotfix</key><true/>
  <key>ResourceVersion</key><integer>12</integer>
  <key>Scale</key><real>0.75</real>
  <key>CDNUpdateUrl</key><array><string>a</string><string>b</string></array>
  <key>Nested</key><dict><key>k</key><string>v</string></dict>
</dict></plist>)");
  // Loaded second, this file overrides DisableHotfix and adds Publisher; keys it does not mention,
  // such as EntryScript, keep their first values.
  write(root_ + "config_user.plist", R"(<plist><dict>
  <key>DisableHotfix</key><false/>
  <key>Publisher</key><string>develop</string>
</dict></plist>)");
  write(root_ + "broken.plist", "<plist><dict><key>x</key>");
  vx::Configuration* c = vx::Configuration::getInstance();
  EXPECT_TRUE(c->loadConfigFile("config.plist"));
  EXPECT_TRUE(c->loadConfigFile("config_user.plist"));
  EXPECT_FALSE(c->loadConfigFile("missing.plist"));
  // A failed load returns false and leaves the values loaded earlier in place, as the checks below
  // show.
  EXPECT_FALSE(c->loadConfigFile("broken.plist"));
  EXPECT_EQ(c->getValue("EntryScript").asString(), "main.lua");
  EXPECT_FALSE(c->getValue("DisableHotfix").asBool()) << "the later file wins";
  // The plist stores an integer, and asString gives its decimal text.
  EXPECT_EQ(c->getValue("ResourceVersion").asString(), "12");
  EXPECT_FLOAT_EQ(c->getValue("Scale").asFloat(), 0.75f);
  EXPECT_EQ(c->getValue("CDNUpdateUrl").asValueVector().size(), 2u);
  EXPECT_EQ(c->getValue("Nested").asValueMap().at("k").asString(), "v");
  EXPECT_EQ(c->getValue("Absent", vx::Value("default")).asString(), "default");
  EXPECT_TRUE(c->getValue("Absent").isNull());
}

}  // namespace
