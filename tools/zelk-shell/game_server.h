// Internal to the zelk-shell tool: the in-process game server on 127.0.0.1.
//
// It plays the server's side of one battle over the transport's 9-byte
// frames: once a client connects it sends the start message, acknowledges
// every command the client sends (the command comes back with actualTime
// set to the client's time rounded down to a whole 50 ms step, so the
// client rewinds to it), and answers the verification message. Message ids
// (shared with the sample package's main.lua):
//   kStartId   server -> client  the start message (a battle2 start message)
//   kCommandId client -> server  battle2.C2S_InputCommand
//   kAckId     server -> client  battle2.S2C_InputCommand
//   kVerifyId  client -> server  battle2.C2S_Verify (frame count, winner)
//   kVerdictId server -> client  battle2.S2C_Verify, result 0 (accepted)
// Heartbeats are answered by nothing (the client only keeps the line
// alive); bodies that do not parse are logged and ignored.
//
// The server runs on a thread of its own and ends by itself: every wait is
// bounded by the run time given to start(). Its report lines go to
// standard output, prefixed "server: ".
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelkshell {

class GameServer {
 public:
  static constexpr uint32_t kStartId = 1001;
  static constexpr uint32_t kCommandId = 1002;
  static constexpr uint32_t kAckId = 1003;
  static constexpr uint32_t kVerifyId = 1004;
  static constexpr uint32_t kVerdictId = 1005;

  struct Verification {
    bool received = false;
    int32_t frameCount = 0;
    int32_t wonTeam = 0;
  };

  explicit GameServer(std::string startMessage);
  ~GameServer();  // stop()
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Binds 127.0.0.1 on a kernel-chosen port and starts the thread; false
  // (reason on standard error) when the socket cannot be set up.
  bool start(int maxRunMs);
  uint16_t port() const { return port_; }
  void stop();

  int commandsAcknowledged() const { return acknowledged_.load(); }
  Verification verification() const;

 private:
  void run(int maxRunMs);
  void serve(int fd, int64_t deadlineMs);
  bool sendFrame(int fd, uint32_t id, const std::string& body);
  void handle(int fd, uint32_t id, const std::string& body);

  std::string start_;
  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> acknowledged_{0};
  mutable std::mutex mutex_;
  Verification verification_;
};

}  // namespace zelkshell
