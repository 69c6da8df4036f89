// Protected resources: the tool's files round-trip, the edges of the sign
// and of the length rule, a wrong key, decryption off; the client file
// loader hands whole (binary) files to Lua.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/resource_cipher.h"
#include "battle/config/battle_config.h"
#include "battle/lua/battle_glue.h"
#include "platform/engine/file_utils.h"
#include "tests/battle/lua/lua_fixture.h"

namespace {

const std::string kKey = "k3y-of-11by";  // 11 bytes: zero-filled to 16
const std::string kSign = ResourceCipher::kSign;

std::string tempPath(const std::string& name) { return ::testing::TempDir() + "zelk_cipher_" + name; }

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class CipherTest : public LuaModuleTest {
 protected:
  void SetUp() override {
    LuaModuleTest::SetUp();
    ResourceCipher::setKeyAndSign(kKey.data(), static_cast<int>(kKey.size()), kSign.data(), static_cast<int>(kSign.size()));
    // Under the engine's file layer, as the application's start-up puts it.
    ResourceCipher::installFileHook();
  }
  void TearDown() override {
    ResourceCipher::setKeyAndSign(nullptr, 0, nullptr, 0);
    LuaModuleTest::TearDown();
  }
  static std::string decrypt(const std::string& bytes) {
    std::string out = "untouched";
    return ResourceCipher::decryptData(bytes.data(), bytes.size(), &out) ? out : "plain:" + out;
  }
};

TEST_F(CipherTest, FilesOfTheToolRoundTripAtEveryLengthAroundAWord) {
  const std::string in = tempPath("plain.bin"), out = tempPath("enc.bin"), keyFile = tempPath("key");
  writeFile(keyFile, kKey + "\n");
  for (size_t n : {0, 1, 3, 4, 5, 7, 8, 9, 1000}) {
    std::string plain;
    for (size_t i = 0; i < n; ++i) plain += static_cast<char>((i * 37) & 0xff);  // zero bytes included
    writeFile(in, plain);
    const std::string cmd = "env -u ZELK_RESOURCE_KEY ZELK_RESOURCE_KEY_FILE=" + keyFile + " " ZELK_BINARY_DIR
                            "/tools/zelk-encrypt/zelk-encrypt " + in + " " + out;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::string enc = readFile(out);
    EXPECT_EQ(enc, ResourceCipher::encrypt(plain, kKey));
    EXPECT_EQ(enc.size(), kSign.size() + 4 * ((n + 3) / 4 + 1));
    EXPECT_EQ(decrypt(enc), plain) << n;
  }
}

TEST_F(CipherTest, SignEdgesLengthRuleAndWrongKey) {
  EXPECT_EQ(decrypt(kSign), "plain:untouched");                             // only the sign: not longer than it
  EXPECT_EQ(decrypt(kSign.substr(0, 10) + "Xsomething-else-entirely"), "plain:untouched");
  EXPECT_EQ(decrypt("no sign here at all"), "plain:untouched");
  // One word after the sign is not decrypted; its value is the length: valid only for m-7 <= L <= m-4.
  EXPECT_EQ(decrypt(kSign + std::string("\0\0\0\0", 4)), "");
  EXPECT_EQ(decrypt(kSign + std::string("\x01\0\0\0", 4)), "");  // L = 1 > m - 4 = 0: empty
  // A wrong key: the length word is garbage, the result empty (not an error).
  EXPECT_EQ(decrypt(ResourceCipher::encrypt("secret config", "another key")), "");
  // Length words at the edges: m = 8 bytes of ciphertext, L = 1 (m - 7) and L = 4 (m - 4) are valid.
  std::string out;
  const std::string four = ResourceCipher::encrypt("abcd", kKey).substr(kSign.size());  // m = 8, L = 4
  EXPECT_TRUE(ResourceCipher::decryptPayload(four.data(), four.size(), kKey, &out));
  EXPECT_EQ(out, "abcd");
  const std::string one = ResourceCipher::encrypt("a", kKey).substr(kSign.size());  // m = 8, L = 1 = m - 7
  EXPECT_TRUE(ResourceCipher::decryptPayload(one.data(), one.size(), kKey, &out));
  EXPECT_EQ(out, "a");
  EXPECT_FALSE(ResourceCipher::decryptPayload(four.data(), four.size(), "other", &out));
}

TEST_F(CipherTest, DecryptionOffLeavesProtectedFilesAsTheyAre) {
  const std::string enc = ResourceCipher::encrypt("plain text", kKey);
  ResourceCipher::setKeyAndSign(nullptr, 0, nullptr, 0);
  EXPECT_FALSE(ResourceCipher::enabled());
  EXPECT_EQ(decrypt(enc), "plain:untouched");
  setenv("ZELK_RESOURCE_KEY", kKey.c_str(), 1);
  EXPECT_TRUE(ResourceCipher::configureFromEnvironment());
  unsetenv("ZELK_RESOURCE_KEY");
  EXPECT_EQ(decrypt(enc), "plain text");
}

TEST_F(CipherTest, ClientFileLoaderHandsWholeFilesToLuaAndDecryptsProtectedOnes) {
  const std::string binary = tempPath("binary.dat"), protectedFile = tempPath("protected.dat");
  writeFile(binary, std::string("ab\0cd", 5));
  writeFile(protectedFile, ResourceCipher::encrypt(std::string("x\0y", 3), kKey));
  EXPECT_EQ(eval("return #battle.ClientFileLoader:getInstance():load('" + binary + "')"), "5");
  EXPECT_EQ(eval("return battle.ClientFileLoader:getInstance():load('" + protectedFile + "') == 'x\\0y'"), "true");
  EXPECT_EQ(eval("return '[' .. battle.ClientFileLoader:getInstance():load('/no/such/file') .. ']'"), "[]");
  // destory on any loader ends the process-wide one; the store forgets it.
  run("own = battle.ClientFileLoader:new() inst = battle.ClientFileLoader:getInstance()"
      " battle.BattleConfig:getInstance():setFileLoader(inst)");
  EXPECT_EQ(zelkbattle::BattleConfig::getInstance()->getFileLoader(), ClientFileLoader::current());
  run("own:destory()");
  EXPECT_EQ(ClientFileLoader::current(), nullptr);
  EXPECT_EQ(zelkbattle::BattleConfig::getInstance()->getFileLoader(), nullptr);
  EXPECT_EQ(eval("return inst:load('x')"), "error: ClientFileLoader object was released and cannot be used any more");
  EXPECT_EQ(eval("return #own:load('" + binary + "')"), "5");  // the new one still lives
}

// A relative name is found through the engine's search paths as every
// resource is; absolute names and names from the working directory are
// read as they stand.
TEST_F(CipherTest, ClientFileLoaderFindsRelativeNamesThroughTheSearchPaths) {
  const std::string dir = ::testing::TempDir() + "zelk_search_path/";
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  writeFile(dir + "zelk_found_by_search.dat", ResourceCipher::encrypt("found", kKey));
  vx::FileUtils* files = vx::FileUtils::getInstance();
  const std::vector<std::string> before = files->getSearchPaths();
  files->addSearchPath(dir);
  files->purgeCachedEntries();
  EXPECT_EQ(eval("return battle.ClientFileLoader:getInstance():load('zelk_found_by_search.dat')"), "found");
  EXPECT_EQ(eval("return battle.ClientFileLoader:getInstance():load('" + dir + "zelk_found_by_search.dat')"),
            "found");
  // The working directory's files as before (the tests run from the source tree).
  EXPECT_EQ(eval("return #battle.ClientFileLoader:getInstance():load('samples/config/config.json') > 0"), "true");
  EXPECT_EQ(eval("return '[' .. battle.ClientFileLoader:getInstance():load('zelk_no_such_file.dat') .. ']'"), "[]");
  files->setSearchPaths(before);
  files->purgeCachedEntries();
}

}  // namespace
