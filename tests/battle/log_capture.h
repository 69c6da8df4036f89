// Test support: collects what the battle logger writes during a scope.
#pragma once

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battle/support/logger.h"

namespace zelkbattle {

// Points glog at a battle file of its own for the capture's life; lines()
// stops the logger, so everything accepted before the call is there.
class LogCapture {
 public:
  explicit LogCapture(const std::string& name) : name_(name) {
    dir_ = std::string(::testing::TempDir()) + "zelk_capture_" + std::to_string(::getpid());
    glog.setWriteablePath(dir_);
    glog.setLevel(31);
    glog.setOutputConsole(false);
    glog.start();
    glog.createBattleLog(name_);
    glog.setCurrentBattleInfo(name_, 0);
  }
  ~LogCapture() {
    glog.closeBattleLog(name_);
    glog.stop();
  }

  std::vector<std::string> lines() {
    glog.stop();
    std::vector<std::string> out;
    std::ifstream in(dir_ + "/" + name_ + "_battle.log");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    glog.start();
    glog.setCurrentBattleInfo(name_, 0);
    return out;
  }
  // How many lines contain text.
  int count(const std::string& text) {
    int n = 0;
    for (const std::string& l : lines()) n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

 private:
  std::string name_;
  std::string dir_;
};

}  // namespace zelkbattle
