/*
 * Plays the server end of a single battle connection on the loopback interface. start() opens the
 * listening socket and launches a thread on run(), which accepts one client and hands it to
 * serve(). There the incoming bytes are cut into the units the codec asks for, and decoded
 * messages go to handle(), which answers through sendFrame(). The owner's thread and the server's
 * thread share the stop flag and the acknowledgement count as atomics, and the verification under
 * a mutex.
 */
#include "tools/zelk-shell/game_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "proto/battle2.pb.h"
#include "rnet/message_filter.h"
#include "rnet/net_message.h"

namespace zelkshell {
namespace {

// Steady clock, so a change of the wall clock cannot move a deadline.
int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Waits for fd to become readable, at most until the deadline or a stop.
bool waitReadable(int fd, int64_t deadlineMs, const std::atomic<bool>& stop) {
  // Polls in slices of at most 20 ms so a stop is noticed soon: with 50 ms left it waits 20, 20
  // and then about 10.
  while (!stop.load()) {
    const int64_t left = deadlineMs - nowMs();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left < 20 ? left : 20));
    // A hang-up or socket error also counts as readable here; the accept or recv that follows
    // reports it.
    if (n > 0) return true;
    // An interrupted poll goes round again with the remaining time worked out afresh.
    if (n < 0 && errno != EINTR) return false;
  }
  return false;
}

}  // namespace

GameServer::GameServer(std::string startMessage) : start_(std::move(startMessage)) {}

// Destroying a std::thread that is still joinable would terminate the process, and the thread uses
// this object's members.
GameServer::~GameServer() { stop(); }

bool GameServer::start(int maxRunMs) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listenFd_ < 0) {
    std::perror("zelk-shell: server socket");
    return false;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; getsockname below reads the choice back into addr.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 1) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("zelk-shell: server bind");
    ::close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  // Written before the thread exists and not changed afterwards, so port() needs no lock.
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this, maxRunMs] { run(maxRunMs); });
  return true;
}

// The order matters: the flag ends the waits, the join ensures the thread no longer uses
// listenFd_, and only then is it closed. A second call finds no thread and no descriptor left.
void GameServer::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
}

GameServer::Verification GameServer::verification() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return verification_;
}

// One deadline covers both the wait for a client and the whole conversation, so a late client gets
// only the time that remains.
void GameServer::run(int maxRunMs) {
  const int64_t deadline = nowMs() + maxRunMs;
  if (!waitReadable(listenFd_, deadline, stop_)) return;
  const int fd = ::accept(listenFd_, nullptr, nullptr);
  if (fd < 0) return;
  serve(fd, deadline);
  ::close(fd);
}

bool GameServer::sendFrame(int fd, uint32_t id, const std::string& body) {
  rnet::InternalMessageFilter codec;
  std::vector<rnet::NetMessage> messages(1, rnet::NetMessage(body.data(), static_cast<unsigned>(body.size())));
  messages[0].set_id(id);
  std::vector<char> bytes;
  codec.write(messages, bytes, 0);
  size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take only part of the frame, hence the loop; MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE that would end the process.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

void GameServer::serve(int fd, int64_t deadline) {
  // Each report line is printed before its frame goes out, so it comes
  // before whatever the client prints about that frame.
  std::printf("server: start message sent (%zu bytes)\n", start_.size());
  if (!sendFrame(fd, kStartId, start_)) return;
  // One codec serves the whole connection, because it remembers between units whether a header or
  // a body comes next.
  rnet::InternalMessageFilter codec;
  std::vector<char> pending;
  std::vector<rnet::NetMessage> out;
  char chunk[4096];
  while (waitReadable(fd, deadline, stop_)) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return;  // the client closed
    // TCP keeps no message borders, so leftovers stay in pending. If the codec wants 9 bytes and
    // then 20, a first chunk of 12 yields the header and leaves 3 waiting for 17 more.
    pending.insert(pending.end(), chunk, chunk + n);
    // One unit at a time, as the codec asks: a header, then its body.
    for (;;) {
      const uint32_t want = codec.bytes_wanna_read();
      // Checked before waiting for the bytes, so an announced size above the limit cannot make
      // pending grow towards it.
      if (want > rnet::kMaxBodySize) {
        std::printf("server: a frame announces %u bytes; closing\n", want);
        return;
      }
      // A want of 0 has to leave the loop too, since it would take nothing from pending and spin.
      if (want == 0 || pending.size() < want) break;
      std::vector<char> unit(pending.begin(), pending.begin() + want);
      pending.erase(pending.begin(), pending.begin() + want);
      out.clear();
      if (codec.read(unit, out) < 0) continue;
      for (const rnet::NetMessage& m : out) {
        if (!m.is_heartbeat()) handle(fd, m.id(), std::string(m.data(), m.readable_bytes()));
      }
    }
  }
}

void GameServer::handle(int fd, uint32_t id, const std::string& body) {
  if (id == kCommandId) {
    battle2::C2S_InputCommand in;
    if (!in.ParseFromString(body)) {
      std::printf("server: a command that does not parse (%zu bytes); ignored\n", body.size());
      return;
    }
    battle2::S2C_InputCommand ack;
    *ack.mutable_cmd() = in.cmd();
    // Integer division drops the remainder: 1234 / 50 is 24, giving 1200. Zero and negative times
    // become 0.
    const int32_t placed = in.clienttime() > 0 ? in.clienttime() / 50 * 50 : 0;
    ack.mutable_cmd()->set_actualtime(placed);
    ack.set_result(0);
    std::printf("server: command %d of unit %d (client time %d ms) acknowledged at %d ms\n",
                static_cast<int>(in.cmd().cmdid()), in.cmd().unitid(), in.clienttime(), placed);
    // Counts only acknowledgements handed to the socket in full.
    if (sendFrame(fd, kAckId, ack.SerializeAsString())) ++acknowledged_;
  } else if (id == kVerifyId) {
    battle2::C2S_Verify in;
    if (!in.ParseFromString(body)) {
      std::printf("server: a verification that does not parse (%zu bytes); ignored\n", body.size());
      return;
    }
    {
      // Stored before the verdict is sent, so a client that closes on the verdict finds it already
      // recorded. The block frees the lock before the printing and sending.
      std::lock_guard<std::mutex> lock(mutex_);
      verification_ = {true, in.count(), in.wonteam()};
    }
    battle2::S2C_Verify verdict;
    verdict.set_result(0);
    std::printf("server: verification: %d frames, winner %d; answered %d\n", in.count(), in.wonteam(),
                verdict.result());
    sendFrame(fd, kVerdictId, verdict.SerializeAsString());
  } else {
    std::printf("server: message %u (%zu bytes) not expected; ignored\n", id, body.size());
  }
}

}  // namespace zelkshell
