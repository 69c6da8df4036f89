// zelk-host running a scene script inside the engine's main loop: actions,
// a synthetic touch and a custom event reach the script, and the nodes end
// where the actions put them.
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(ZelkHostEngine, SceneScriptRunsInTheMainLoop) {
  const std::string command = ZELK_BINARY_DIR "/tools/zelk-host/zelk-host " ZELK_SOURCE_DIR
                              "/tests/platform/engine/scripts/scene_demo.lua --max-seconds 20 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> lua;
  std::string output;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    output += text;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.rfind("lua:\t", 0) == 0) lua.push_back(text.substr(5));
  }
  const int raw = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(raw)) << output;
  EXPECT_EQ(WEXITSTATUS(raw), 0) << output;
  const std::vector<std::string> expected = {
      "count-error\tfalse\ttrue",
      "type-error\tfalse\ttrue",
      "moved\t110.0,20.0",
      "touch-began\t150.0,50.0\t40.0,30.0\ttrue",
      "touch-ended\t150.0,50.0",
      "custom\tDEMO_EVENT\tpayload",
      "final\tbox\t110.0,20.0\tother\t-50.0,40.0\t90.0\t0",
  };
  EXPECT_EQ(lua, expected) << output;
}

}  // namespace
