// zelk-host with the shell's modules: tables, the language table and a
// script's file read, all protected by the encrypt tool, load with the key
// from the setting the cipher reads; with another key they come back as
// nothing at all.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const char kScript[] = R"(
local TC = vx.TableCache
local row = TC:getCacheValue("items", "1")
print("lua:", row and row:getValue("name") or "nil", #(TC:getCacheValues("items") or {}))
print("lua:", L10N.getUserSelectLang())
print("lua:", vx.FileUtils:getInstance():getStringFromFile("res/data/note.txt") or "nil")
vx.exit(0)
)";

class ZelkHostShell : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "zelk_app_host_" + std::to_string(::getpid()) + "/";
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ + "res/data");
    write("main.lua", kScript);
    write("key", "right-key\n");
    encrypt("res/data/items.csv", "id,name\n1,2\na,b\n0,1\n1,0\n");
    encrypt("res/data/localization.csv", "id,key\n0\nEN-from-table\n0,0\n");
    encrypt("res/data/note.txt", "a protected note");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + name, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  void encrypt(const std::string& name, const std::string& plain) {
    write("plain", plain);
    const std::string cmd = "env -u ZELK_RESOURCE_KEY ZELK_RESOURCE_KEY_FILE=" + dir_ + "key " ZELK_BINARY_DIR
                            "/tools/zelk-encrypt/zelk-encrypt " + dir_ + "plain " + dir_ + name;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  // The script's "lua:" lines, run with the key in the environment.
  std::vector<std::string> run(const std::string& key, std::string* output) {
    const std::string command = "env -u ZELK_RESOURCE_KEY_FILE ZELK_RESOURCE_KEY=" + key + " " ZELK_BINARY_DIR
                                "/tools/zelk-host/zelk-host " + dir_ + "main.lua --max-seconds 20 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<std::string> lua;
    if (pipe == nullptr) return lua;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
      std::string text(line);
      *output += text;
      if (!text.empty() && text.back() == '\n') text.pop_back();
      if (text.rfind("lua:\t", 0) == 0) lua.push_back(text.substr(5));
    }
    const int raw = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << *output;
    return lua;
  }

  std::string dir_;
};

TEST_F(ZelkHostShell, ProtectedFilesLoadWithTheKeySetting) {
  std::string output;
  EXPECT_EQ(run("right-key", &output),
            (std::vector<std::string>{"b\t2", "EN-from-table", "a protected note"}))
      << output;
}

TEST_F(ZelkHostShell, AnotherKeyGivesNoTableAndNoText) {
  std::string output;
  EXPECT_EQ(run("wrong-key", &output), (std::vector<std::string>{"nil\t0", "EN", "nil"})) << output;
  EXPECT_NE(output.find("===>cannot decrypt res/data/items.csv: wrong key or damaged file"), std::string::npos)
      << output;
}

}  // namespace
