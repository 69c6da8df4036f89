// zelk-host running Lua socket scripts against the loopback peer: events,
// bodies with zero bytes, ids above 2^31, send(), keep-alive settings, the
// disconnect reason, server heartbeats kept from Lua, and the connect timeout.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/rnet/support/test_peer.h"

namespace {

// Runs the zelk-host program as a child process and judges it by its exit status and what it
// prints. runHost hands the peer's port to the script through the environment and separates the
// script's own lines from the rest, so that tests can compare whole event sequences in order.
// Where the peer's view matters, its recorded frames are checked after it has stopped.
// StalledListener stands in for the peer when the connection must stay pending, and the last test
// starts the program through its own helper because it writes its scripts itself.
struct HostRun {
  int status = -1;
  std::vector<std::string> lua;  // the script's own "lua:" lines, prefix removed
  std::string output;            // everything, for failure messages
};

// Blocks until the child closes its output, with --max-seconds as the bound on a script that never
// finishes. The status stays -1 when the pipe cannot be opened, and is also -1 when the child did
// not exit normally, so neither can pass for a real exit status.
HostRun runHost(const std::string& script, uint16_t port, int maxSeconds) {
  HostRun run;
  std::string command = "ZELK_PEER_PORT=" + std::to_string(port) + " " ZELK_BINARY_DIR "/tools/zelk-host/zelk-host " +
                        ZELK_SOURCE_DIR "/tests/rnet/lua/scripts/" + script + " --max-seconds " +
                        std::to_string(maxSeconds) + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    run.output += text;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // rfind with position 0 matches only at the start of the line. The five characters cut off are
    // "lua:" and the tab, so "lua:\tconnect\ttrue" is stored as "connect\ttrue".
    if (text.rfind("lua:\t", 0) == 0) run.lua.push_back(text.substr(5));
  }
  int raw = pclose(pipe);
  // pclose returns a wait status, not an exit code; WEXITSTATUS has meaning only once WIFEXITED
  // holds.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

TEST(ZelkHostSocket, ExchangeWithThePeer) {
  // The explicit length, 5 + 1 + 5 = 11, keeps the zero byte and what follows it; without it the
  // string would stop at "hello".
  const std::string hello("hello\0world", 11);
  rnet_test::TestPeer peer(rnet_test::Script()
                               .send(1, hello)
                               .send_heartbeat()
                               .send(4294967295u, "max")
                               .read(2)
                               .send(3, "bye")
                               .close());
  ASSERT_TRUE(peer.start());
  HostRun run = runHost("socket_exchange.lua", peer.port(), 20);
  ASSERT_EQ(run.status, 0) << run.output;
  // The id 4294967295 sent by the peer is expected as -1, the same 32 bits read as a signed
  // number.
  const std::vector<std::string> expected = {
      "connect\ttrue",
      "connect-again\tfalse",
      "connected\ttrue",
      "connect-result\t0\t127.0.0.1",
      "message\t1\t11\thello\\0world",  // the heartbeat in between is not reported
      "message\t-1\t3\tmax",
      "send\ttrue\ttrue\tfalse\tfalse",
      "message\t3\t3\tbye",
      "disconnected\tEnd of file\tfalse",
  };
  EXPECT_EQ(run.lua, expected) << run.output;
  peer.stop();
  std::vector<rnet_test::Frame> frames = peer.frames();
  ASSERT_EQ(frames.size(), 2u) << "the empty body was not sent";
  EXPECT_EQ(frames[0].id, 9u);
  EXPECT_EQ(frames[0].body, std::string("pong\0z", 6));
  EXPECT_EQ(frames[0].flags, 0);
  EXPECT_EQ(frames[1].id, 10u);
  EXPECT_EQ(frames[1].body, "12345");
}

TEST(ZelkHostSocket, KeepAliveSettingsReachTheSession) {
  rnet_test::Script silent;
  ASSERT_TRUE(rnet_test::named_script("silent", &silent));
  rnet_test::TestPeer peer(silent);
  ASSERT_TRUE(peer.start());
  HostRun run = runHost("socket_keepalive.lua", peer.port(), 20);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.lua, (std::vector<std::string>{"connected", "disconnected\t[]"}))
      << "a keep-alive timeout closes with an empty reason\n" << run.output;
  peer.stop();
  int heartbeats = 0;
  // A frame counts only if the low flag bit is set, the id is 0 and the body is "h"; the combined
  // condition adds 0 or 1.
  for (const auto& f : peer.frames()) heartbeats += (f.flags & 1) != 0 && f.id == 0 && f.body == "h";
  EXPECT_GE(heartbeats, 1) << "a 1 s interval sends keep-alive frames";
}

TEST(ZelkHostSocket, DisconnectReasons) {
  struct Case {
    const char* peerScript;
    std::vector<std::string> lines;
  };
  // The oversize case expects no message line: the connection ends before anything is delivered to
  // the script.
  const Case cases[] = {
      {"close", {"connected", "message\t2\t3", "disconnected\tEnd of file"}},
      {"oversize", {"connected", "disconnected\tmax recv body size"}},
  };
  for (const Case& c : cases) {
    rnet_test::Script script;
    ASSERT_TRUE(rnet_test::named_script(c.peerScript, &script));
    rnet_test::TestPeer peer(script);
    ASSERT_TRUE(peer.start());
    HostRun run = runHost("socket_reason.lua", peer.port(), 20);
    EXPECT_EQ(run.status, 0) << c.peerScript << "\n" << run.output;
    EXPECT_EQ(run.lua, c.lines) << c.peerScript << "\n" << run.output;
  }
}

// A listener whose accept queue is full: the kernel drops further SYNs, so
// a connect to it neither succeeds nor fails until its deadline.
class StalledListener {
 public:
  bool start() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Port 0 in the zeroed address lets the kernel choose a free one, and getsockname writes the
    // choice back into addr, which then also serves as the target of the filler connects. The
    // chain stops at the first failure, so nothing is bound on an invalid descriptor.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 0) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      return false;
    }
    port_ = ntohs(addr.sin_port);
    // Fill the queue: stop once a connect stays pending.
    for (int i = 0; i < 8; ++i) {
      int c = socket(AF_INET, SOCK_STREAM, 0);
      fcntl(c, F_SETFL, O_NONBLOCK);
      // Stored before the connect, so the destructor closes it whatever the outcome.
      fillers_.push_back(c);
      int rc = connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{c, POLLOUT, 0};
        // Zero means that 200 ms passed without the socket becoming writable or failing. Any other
        // result means this attempt was settled, so the loop adds another filler.
        if (poll(&p, 1, 200) == 0) return true;  // not writable: the handshake hangs
      }
    }
    return false;
  }
  ~StalledListener() {
    for (int c : fillers_) close(c);
    if (fd_ >= 0) close(fd_);
  }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::vector<int> fillers_;
};

TEST(ZelkHostSocket, ConnectTimeoutReachesOnlyTheHandler) {
  StalledListener listener;
  ASSERT_TRUE(listener.start()) << "could not stall a loopback listener";
  HostRun run = runHost("socket_timeout.lua", listener.port(), 20);
  ASSERT_EQ(run.status, 0) << run.output;
  // Comparing the whole list also proves that no connected or disconnected line was printed.
  EXPECT_EQ(run.lua, (std::vector<std::string>{"connect-result\t125\t127.0.0.1\ttrue"})) << run.output;
}

TEST(ZelkHostProgram, ExitStatuses) {
  // A script error exits 1 with the traceback; the time bound exits 3.
  char dir[] = "/tmp/zelk-host-test-XXXXXX";
  // mkdtemp replaces the X characters in place, so dir must be a writable array and the script
  // paths can be built only afterwards.
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string bad = std::string(dir) + "/bad.lua";
  std::string idle = std::string(dir) + "/idle.lua";
  FILE* f = std::fopen(bad.c_str(), "w");
  std::fputs("local function inner() error('broken') end\ninner()\n", f);
  std::fclose(f);
  f = std::fopen(idle.c_str(), "w");
  std::fputs("-- waits for nothing\n", f);
  std::fclose(f);
  // Appends to output instead of replacing it, hence the clear() between runs.
  auto status = [](const std::string& command, std::string* output) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    char buf[1024];
    while (std::fgets(buf, sizeof buf, pipe) != nullptr) *output += buf;
    int raw = pclose(pipe);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  const std::string host = ZELK_BINARY_DIR "/tools/zelk-host/zelk-host ";
  std::string out;
  EXPECT_EQ(status(host + bad, &out), 1);
  EXPECT_NE(out.find("bad.lua:1: broken"), std::string::npos) << out;
  EXPECT_NE(out.find("stack traceback:"), std::string::npos) << out;
  EXPECT_NE(out.find("in function 'inner'"), std::string::npos) << out;
  out.clear();
  // The idle script never ends the program by itself, so the 0.3 s bound has to.
  EXPECT_EQ(status(host + idle + " --max-seconds 0.3 --frame-ms 5", &out), 3) << out;
  out.clear();
  // The option comes without its value, which is a usage error with its own status.
  EXPECT_EQ(status(host + "--frame-ms", &out), 2) << out;
  std::remove(bad.c_str());
  std::remove(idle.c_str());
  // rmdir removes only an empty directory, so both scripts are deleted first.
  rmdir(dir);
}

}  // namespace
