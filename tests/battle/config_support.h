// Internal test support for the configuration suites: a loader that serves
// a text, and a capture of what the battle logger writes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "battle/config/battle_config.h"
#include "battle/support/logger.h"

namespace zelkbattle {
namespace testing_support {

class TextLoader : public FileLoader {
 public:
  explicit TextLoader(std::string text) : text_(std::move(text)) {}
  std::string readFile(const std::string& path) override {
    last_path = path;
    return text_;
  }
  void set(std::string text) { text_ = std::move(text); }
  std::string last_path;

 private:
  std::string text_;
};

// Routes every level of the global logger into a file of its own; `take`
// hands back the lines written since the previous call, tags included.
class LogCapture {
 public:
  LogCapture() {
    char tmpl[] = "/tmp/zelk_cfglog_XXXXXX";
    if (mkdtemp(tmpl) != nullptr) dir_ = tmpl;
    glog.stop();
    glog.setOutputConsole(false);
    glog.setLevel(31);
    glog.setWriteablePath(dir_);
    glog.start();
    glog.createBattleLog("cfg");
    glog.setCurrentBattleInfo("cfg", 0);
  }
  ~LogCapture() {
    glog.closeBattleLog("cfg");
    glog.stop();
    glog.setWriteablePath("");
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
  }

  std::vector<std::string> take() {
    glog.stop();  // drains the queue
    std::vector<std::string> all;
    std::ifstream in(dir_ + "/cfg_battle.log");
    for (std::string line; std::getline(in, line);) all.push_back(line);
    glog.start();
    glog.setCurrentBattleInfo("cfg", 0);
    std::vector<std::string> fresh(all.begin() + static_cast<long>(std::min(seen_, all.size())), all.end());
    seen_ = all.size();
    return fresh;
  }

 private:
  std::string dir_;
  size_t seen_ = 0;
};

inline std::string errorLine(const std::string& text) { return "[Error] 0 " + text; }
inline std::string infoLine(const std::string& text) { return "[Info]  0 " + text; }

}  // namespace testing_support
}  // namespace zelkbattle
