// Internal: one TCP connection's I/O-thread half.
//
// A session owns the socket and the frame codec. It reads whatever the
// socket has into its receive buffer and cuts frames from it (FrameReader),
// delivers complete messages to its handler on the main loop, writes framed
// bytes with at most one write in flight (later frames wait in the pending
// buffer and go out together; a write the non-blocking socket takes whole
// is done at once), checks the keep-alive once a second and
// closes the connection. Every member function runs on the session's I/O
// thread (on the main loop: on its thread, inside a poll or between two);
// the handlers of its reads and writes hold shared references to it.
//
// On the main loop each message is delivered as soon as it is cut, inside
// the completion that read it, and bytes already in the non-blocking socket
// are read at once; a read that would wait goes asynchronous. On a polled
// main loop a socket found empty gets its next read from the next update,
// before that update polls (nothing reads it between two updates), so that
// no read that can only fail runs between the deliveries and what the
// application does with them. Delivery stops
// when the update's budget is spent: the rest stays in the receive buffer
// (and in the kernel's, which slows the peer down) and goes on, in order, in
// the next update. A close asked for in on_message stops delivery at once.
// Elsewhere the messages of each read are posted to the main loop.
//
// The frames queued behind the write in flight are bounded: past the send
// backlog limit the peer is taken as not reading, and the session closes
// with kSendBacklogReason instead of holding ever more memory.
#pragma once

#include <asio.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "rnet/frame_reader.h"
#include "rnet/message_filter.h"
#include "rnet/net_message.h"

namespace rnet {

class IOServiceThread;
class IOServiceThreadManager;
class TCPSessionHandler;

// The memory of a session's read operation. One read is in flight at a
// time, and the main loop starts it between two polls, where asio's own
// recycling of operation memory does not reach: without this, every read
// started there would allocate.
class ReadOperationMemory {
 public:
  void* allocate(size_t bytes) {
    if (used_ || bytes > sizeof block_) return ::operator new(bytes);
    used_ = true;
    return block_;
  }
  void deallocate(void* p) {
    if (p == block_) {
      used_ = false;
    } else {
      ::operator delete(p);
    }
  }

 private:
  alignas(std::max_align_t) unsigned char block_[256];
  bool used_ = false;
};

template <class T>
struct ReadOperationAllocator {
  using value_type = T;
  explicit ReadOperationAllocator(ReadOperationMemory* m) : memory(m) {}
  template <class U>
  ReadOperationAllocator(const ReadOperationAllocator<U>& other) : memory(other.memory) {}
  T* allocate(size_t n) { return static_cast<T*>(memory->allocate(sizeof(T) * n)); }
  void deallocate(T* p, size_t) { memory->deallocate(p); }
  template <class U>
  bool operator==(const ReadOperationAllocator<U>& other) const {
    return memory == other.memory;
  }
  template <class U>
  bool operator!=(const ReadOperationAllocator<U>& other) const {
    return memory != other.memory;
  }
  ReadOperationMemory* memory;
};

class TCPSession : public std::enable_shared_from_this<TCPSession> {
 public:
  // How long a local close waits for a write in flight before abandoning it
  // (5 s unless changed; tests shorten it).
  static int close_drain_seconds();
  static void set_close_drain_seconds(int seconds);
  // Bytes that may wait behind the write in flight (frames the peer has not
  // taken yet) before the session gives up on the peer; 0: no limit.
  static constexpr size_t kDefaultSendBacklogLimit = 4 * 1024 * 1024;
  static constexpr const char* kSendBacklogReason = "send backlog limit exceeded";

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
  // The same for bytes already framed (`frames`, taken over and left
  // empty), followed by `messages`: all in one write.
  void post_outgoing(std::vector<char>& frames, const std::vector<NetMessage>& messages);
  // Whether the codec is the transport's own (InternalMessageFilter), whose
  // frames a handler may write itself.
  bool own_codec() const { return internal_codec_ != nullptr; }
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

  void set_send_backlog_limit(size_t bytes) { send_backlog_limit_ = bytes; }
  size_t send_backlog_limit() const { return send_backlog_limit_; }
  // Framed bytes waiting behind the write in flight.
  size_t send_backlog() const { return pending_buffer_.size(); }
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
  int pending_reads() const { return pending_reads_; }
  // Main loop, between two polls: starts the read that the last completion
  // left to this update (see IOServiceThreadManager::read_in_next_update).
  void resume_reading(std::shared_ptr<TCPSession> self);
  // Socket writes started over the session's life (batching makes this less
  // than the number of messages).
  uint64_t writes_started() const { return writes_started_; }

 private:
  // Reads made at once within one completion, at most, so that one busy
  // connection leaves the loop's other completions their turn.
  static constexpr int kDirectReadsPerCompletion = 64;

  // Cuts and delivers what is buffered, then reads on: at once while the
  // socket has bytes, asynchronously when it would wait. Runs with no read
  // in flight.
  void receive(std::shared_ptr<TCPSession> self);
  // Main loop: hands the cut message to the handler (looked up into
  // `handler` when empty). False when delivery must stop here (no handler,
  // a spent budget, or the handler asked for a close).
  bool deliver(const std::shared_ptr<TCPSession>& self, std::shared_ptr<TCPSessionHandler>& handler);
  // Main loop: the budget is spent; receive again in the next update.
  void defer(const std::shared_ptr<TCPSession>& self);
  void read_async(std::shared_ptr<TCPSession> self);
  void read_completed(std::shared_ptr<TCPSession> self, const asio::error_code& ec, size_t bytes);
  void read_failed(const asio::error_code& ec);
  // Frames were added to the pending buffer: starts the write, or checks
  // the backlog behind the write in flight.
  void queued_for_write();
  void start_write();
  void abandon_write();
  void close_abandoning(const std::string& reason);

  bool closed_ = true;
  int pending_reads_ = 0;
  int pending_writes_ = 0;
  uint32_t session_id_ = 0;
  std::shared_ptr<IOServiceThread> thread_;
  asio::ip::tcp::socket socket_;
  std::shared_ptr<MessageFilterInterface> codec_;
  // The same codec when it is the transport's own: its calls are then made
  // inline.
  InternalMessageFilter* internal_codec_;
  int64_t last_receive_ = std::numeric_limits<int64_t>::max();
  FrameReader reader_;
  // The message being delivered (main loop), its buffers reused frame after
  // frame; pending while a spent budget holds it back.
  NetMessage incoming_;
  bool incoming_pending_ = false;
  bool delivering_ = false;
  bool receive_deferred_ = false;
  bool read_deferred_ = false;  // the next update starts the read
  std::vector<char> writing_buffer_;
  std::vector<char> pending_buffer_;
  std::vector<NetMessage> received_;
  unsigned keepalive_timeout_;
  unsigned keepalive_interval_;
  unsigned compress_threshold_;
  int64_t last_send_ = 0;
  bool non_blocking_ = false;  // a read or write may be tried at once
  // The last read took less than the room it was offered: the socket had
  // nothing more then, so the next read goes through the reactor rather
  // than being tried at once and failing.
  bool socket_drained_ = false;
  size_t read_offered_ = 0;  // the room offered to the read in flight
  ReadOperationMemory read_memory_;
  size_t send_backlog_limit_ = kDefaultSendBacklogLimit;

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
