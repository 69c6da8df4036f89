// The peer program keeps its command-line contract: the port on the first
// line, the named scenario served, and an exit of its own accord.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/rnet/loopback_fixture.h"

namespace rnet_test {
namespace {

TEST(PeerProgram, PrintsItsPortServesTheScenarioAndExits) {
  const std::string command = std::string(ZELK_BINARY_DIR) + "/tests/rnet/rnet-test-peer greet 5000";
  FILE* program = ::popen(command.c_str(), "r");
  ASSERT_NE(program, nullptr);
  char line[32] = {0};
  ASSERT_NE(std::fgets(line, sizeof line, program), nullptr);
  const int port = std::atoi(line);
  ASSERT_GT(port, 0);

  RecordingClient rc;
  ASSERT_TRUE(rc.connect_and_wait(static_cast<uint16_t>(port)));
  rc.client.send("back", 8);
  ASSERT_TRUE(poll_until([&] { return rc.messages.size() == 2; }));
  EXPECT_EQ(rc.messages[0].body, "hello");
  EXPECT_EQ(rc.messages[1].body, "back");
  rc.client.disconnect();
  ASSERT_TRUE(poll_until([&] { return !rc.closed_reasons.empty(); }));
  const int status = ::pclose(program);  // returns once the program has ended
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PeerProgram, RejectsAnUnknownScenario) {
  const std::string command = std::string(ZELK_BINARY_DIR) + "/tests/rnet/rnet-test-peer no-such 1000 2>/dev/null";
  FILE* program = ::popen(command.c_str(), "r");
  ASSERT_NE(program, nullptr);
  const int status = ::pclose(program);
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
}  // namespace rnet_test
