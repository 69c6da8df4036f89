// Internal: one TCP connection's I/O-thread half.
//
// A session owns the socket and the frame codec. It reads exactly the bytes
// the codec asks for, collects complete messages for delivery to its handler
// on the main loop, writes framed bytes with at most one write in flight
// (later frames wait in the pending buffer and go out together), checks the
// keep-alive once a second and closes the connection. Every member function
// runs on the session's I/O thread; the handlers of its reads and writes
// hold shared references to it.
//
// On the main loop, frames that are already in the socket are read at once
// from the non-blocking socket and delivered inside the completion that
// found them, up to a bound; a read that would wait goes asynchronous. A
// close asked for in on_message stops that at once, so no frame is read
// ahead of it. Elsewhere each completed message ends the completion, since
// its delivery is posted to the main loop.
#pragma once

#include <asio.hpp>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "rnet/message_filter.h"
#include "rnet/net_message.h"

namespace rnet {

class IOServiceThread;
class IOServiceThreadManager;

class TCPSession : public std::enable_shared_from_this<TCPSession> {
 public:
  // How long a local close waits for a write in flight before abandoning it
  // (5 s unless changed; tests shorten it).
  static int close_drain_seconds();
  static void set_close_drain_seconds(int seconds);

  TCPSession(std::shared_ptr<IOServiceThread> thread, std::shared_ptr<MessageFilterInterface> codec,
             unsigned keepalive_timeout, unsigned keepalive_interval, unsigned compress_threshold);
  ~TCPSession();
  TCPSession(const TCPSession&) = delete;
  TCPSession& operator=(const TCPSession&) = delete;

  // Opens the session under its id and issues the first read.
  void init(uint32_t session_id);
  void handle_read(const asio::error_code& ec, size_t bytes);
  void hanlde_write(const asio::error_code& ec, size_t bytes);
  // Frames the messages and writes them, or queues them behind the write in
  // flight.
  void post_message_list(const std::vector<NetMessage>& messages);
  // False when the peer is to be treated as dead. May send a heartbeat.
  bool check_keep_alive();
  // Local close: the write in flight and the frames queued behind it are
  // still written (for at most close_drain_seconds()), then the handler
  // hears the empty reason.
  void close();
  // Close of a peer found dead: a write in flight is abandoned at once, since
  // a peer that stopped reading would never let it complete.
  void close_unresponsive();
  void hanlde_close(const std::string& reason);

  void set_keepalive_timeout(unsigned seconds) { keepalive_timeout_ = seconds; }
  void set_keepalive_interval(unsigned seconds) { keepalive_interval_ = seconds; }
  unsigned keepalive_timeout() const { return keepalive_timeout_; }
  unsigned keepalive_interval() const { return keepalive_interval_; }
  unsigned compress_threshold() const { return compress_threshold_; }
  bool is_mainloop() const;
  bool is_closed() const { return closed_; }

  uint32_t session_id() const { return session_id_; }
  asio::ip::tcp::socket& socket() { return socket_; }
  const std::shared_ptr<IOServiceThread>& thread() const { return thread_; }
  IOServiceThreadManager& manager() const;
  std::vector<NetMessage>& received() { return received_; }
  int pending_writes() const { return pending_writes_; }
  // Socket writes started over the session's life (batching makes this less
  // than the number of messages).
  uint64_t writes_started() const { return writes_started_; }

 private:
  // Reads made at once within one completion, at most.
  static constexpr int kDirectReadsPerCompletion = 64;

  void start_read(std::shared_ptr<TCPSession> self);
  // Bytes the codec wants next; 0 when reading stops, including the close
  // for an announced body above the limit.
  uint32_t next_read_size();
  void read_async(std::shared_ptr<TCPSession> self, size_t offset);
  void read_completed(std::shared_ptr<TCPSession> self, const asio::error_code& ec, size_t bytes);
  void start_write();
  void abandon_write();

  bool closed_ = true;
  int pending_reads_ = 0;
  int pending_writes_ = 0;
  uint32_t session_id_ = 0;
  std::shared_ptr<IOServiceThread> thread_;
  asio::ip::tcp::socket socket_;
  std::shared_ptr<MessageFilterInterface> codec_;
  int64_t last_receive_ = std::numeric_limits<int64_t>::max();
  std::vector<char> read_buffer_;
  std::vector<char> writing_buffer_;
  std::vector<char> pending_buffer_;
  std::vector<NetMessage> received_;
  unsigned keepalive_timeout_;
  unsigned keepalive_interval_;
  unsigned compress_threshold_;
  int64_t last_send_ = 0;
  bool direct_reads_ = false;  // the socket is non-blocking: a read may be tried at once

  // Closing with a write in flight: the reason the close began with, whether
  // the write may drain, and the deadline that bounds the drain.
  std::string close_reason_;
  bool closing_started_ = false;
  bool draining_ = false;  // a local close: queued frames still go out
  bool write_abandoned_ = false;
  asio::steady_timer drain_deadline_;
  bool drain_armed_ = false;
  uint64_t writes_started_ = 0;
};

// Session to handler: delivery of received messages on the main loop.
namespace session_stuff {
// Main loop: hands the session's received messages to its handler, in order.
// True when they were delivered and the handler has not asked for a close
// meanwhile.
bool SendMessageListDirectly(const std::shared_ptr<TCPSession>& session);
// Session's thread: moves the received messages to the main loop.
void PackMessageList(const std::shared_ptr<TCPSession>& session);
// Main loop: hands the list to the handler of the session id, when there is one.
void SendMessageListToHandler(IOServiceThreadManager& manager, uint32_t session_id,
                              const std::shared_ptr<std::vector<NetMessage>>& messages);
}  // namespace session_stuff

}  // namespace rnet
