// The shell's files (shell_fixture.h) on the fake device, for the tests that
// start the application: the device's Java side, the director, the
// configuration and the environment caches start anew, and the helpers that
// drive the screen and read the log.
#pragma once

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "app/game_application.h"
#include "platform/device/java_vm.h"
#include "platform/engine/configuration.h"
#include "platform/engine/director.h"
#include "platform/engine/node.h"
#include "tests/app/shell_fixture.h"

class DeviceShellTest : public ShellFilesTest {
 protected:
  void SetUp() override {
    ShellFilesTest::SetUp();
    device::JavaVM::reset();
    vx::Director::destroyInstance();
    vx::Configuration::destroyInstance();
    resetEnvironmentCaches();
  }

  // The parts of samples/app under the package root.
  void copySample(std::initializer_list<const char*> parts) {
    const std::filesystem::path sample = std::filesystem::path(ZELK_SOURCE_DIR) / "samples/app";
    for (const char* part : parts)
      std::filesystem::copy(sample / part, std::filesystem::path(root_) / part,
                            std::filesystem::copy_options::recursive |
                                std::filesystem::copy_options::overwrite_existing);
  }
  // Shows the log of a failed case (call it first in TearDown).
  void printLogOnFailure() const {
    if (HasFailure())
      for (const std::string& line : log_) std::fprintf(stderr, "log: %s\n", line.c_str());
  }
  // A touch that begins and ends at the widget's centre, and one frame.
  static void tap(vx::Node* widget) {
    const vx::Vec2 at = widget->convertToWorldSpace(
        vx::Vec2(widget->getContentSize().width / 2, widget->getContentSize().height / 2));
    vx::Director* director = vx::Director::getInstance();
    director->queueTouch(vx::EventTouch::EventCode::BEGAN, 1, at);
    director->queueTouch(vx::EventTouch::EventCode::ENDED, 1, at);
    director->mainLoop(1.0f / 60.0f);
  }
  // Index of the first log line containing part, or -1.
  int logIndex(const std::string& part) const {
    for (size_t i = 0; i < log_.size(); ++i)
      if (log_[i].find(part) != std::string::npos) return static_cast<int>(i);
    return -1;
  }
};
