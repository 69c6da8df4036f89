// Internal test support: runs the loopback peer from the command line.
//
//   rnet-test-peer SCENARIO [MAX_RUN_MS] [CONNECTIONS]
//
// Prints the port on the first line of standard output (flushed), serves up
// to CONNECTIONS connections (default 1) one after another with the named
// script (see named_script in test_peer.h), and exits after MAX_RUN_MS
// milliseconds at most (default 10000). Exit code 0 when the scenario ran,
// 2 for a bad argument, 1 when the socket could not be set up.
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/rnet/support/test_peer.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SCENARIO [MAX_RUN_MS] [CONNECTIONS]\n", argv[0]);
    return 2;
  }
  rnet_test::Script script;
  if (!rnet_test::named_script(argv[1], &script)) {
    std::fprintf(stderr, "unknown scenario: %s\n", argv[1]);
    return 2;
  }
  rnet_test::TestPeer::Options options;
  if (argc > 2) options.max_run_ms = std::atoi(argv[2]);
  if (argc > 3) options.max_connections = std::atoi(argv[3]);
  if (options.max_run_ms <= 0 || options.max_run_ms > 600000 || options.max_connections <= 0) {
    std::fprintf(stderr, "bad MAX_RUN_MS or CONNECTIONS\n");
    return 2;
  }
  rnet_test::TestPeer peer(script, options);
  if (!peer.start()) return 1;
  std::printf("%u\n", static_cast<unsigned>(peer.port()));
  std::fflush(stdout);
  while (!peer.finished()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  peer.stop();
  return 0;
}
