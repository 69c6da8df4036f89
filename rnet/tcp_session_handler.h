// Public: the application's half of a connection.
//
// A handler lives on the main-loop thread. It knows its session only by id
// and thread id; what it sends is queued and flushed later, so all messages
// sent in one main-loop turn go out in one socket write: between two
// updates the flush runs at the start of the next one, inside an update it
// is a posted completion. With the transport's own codec a plain send is
// framed into the outgoing bytes as it is made, and the flush hands those
// bytes to the session whole. The manager attaches it (init) before
// on_connected and detaches it (dispose) after on_closed.
#pragma once

#include <asio.hpp>

#include <cassert>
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

class TCPSessionHandler : public std::enable_shared_from_this<TCPSessionHandler> {
 public:
  TCPSessionHandler() = default;
  virtual ~TCPSessionHandler() = default;
  TCPSessionHandler(const TCPSessionHandler&) = delete;
  TCPSessionHandler& operator=(const TCPSessionHandler&) = delete;

  virtual void on_connected() = 0;
  virtual void on_message(NetMessage& message) = 0;
  virtual void on_closed(const std::string& reason) = 0;

  void init(uint32_t session_id, uint32_t thread_id, IOServiceThreadManager* manager,
            const asio::ip::tcp::endpoint& remote);
  void dispose();

  // Main loop. Queues a copy of the message (empty bodies are ignored) and
  // posts the flush when the queue was empty. After dispose it drops the
  // message: a detached handler never gets a session again.
  void send(const NetMessage& message);
  // The same, taking the message over instead of copying it.
  void send(NetMessage&& message);
  // The same for a message of flags 0 with this id and these n bytes as
  // body. With the session's codec the transport's own (see
  // frame_sends_with) and no message queued ahead of it, its frame is
  // written into the outgoing bytes at once: no message is built, and the
  // flush hands the bytes over whole. Otherwise it is built in its place in
  // the queue. Inline: the facade sends through it.
  void send(uint32_t id, const char* data, unsigned n) {
    if (!takes(n)) return;
    if (frame_sends_ && outgoing_.empty() && (frame_threshold_ == 0 || n <= frame_threshold_)) {
      const bool first = outgoing_frames_.empty();
      AppendFrame(outgoing_frames_, 0, id, data, n);
      if (first) schedule_flush();
      return;
    }
    outgoing_.emplace_back(data, n).set_id(id);
    queued();
  }
  // Set by the manager when the session frames with the transport's own
  // codec and compresses bodies above `compress_threshold` (0: none): sends
  // of plain bodies are then framed as they are made.
  void frame_sends_with(unsigned compress_threshold) {
    frame_sends_ = true;
    frame_threshold_ = compress_threshold;
  }
  // Main loop. Flushes what is queued, then closes the session.
  void close();
  // Main loop. Takes ownership of a heap message and posts it on its own.
  void post(NetMessage* message);
  void heartbeat();

  uint32_t session_id() const { return session_id_; }
  uint32_t thread_id() const { return thread_id_; }
  const asio::ip::tcp::endpoint& remote_endpoint() const { return remote_; }
  IOServiceThreadManager* manager() const { return manager_; }
  // What waits for the flush: the frames written at once go out first,
  // then the messages queued behind them.
  std::vector<NetMessage>& outgoing() { return outgoing_; }
  std::vector<char>& outgoing_frames() { return outgoing_frames_; }
  bool has_outgoing() const { return !outgoing_.empty() || !outgoing_frames_.empty(); }
  bool disposed() const { return disposed_; }
  // True once close() asked the session to close: a session then reads no
  // further frame ahead of that request.
  bool closing() const { return closing_; }

 private:
  std::shared_ptr<IOServiceThread> session_thread() const;
  // Whether a send of `bytes` body bytes joins the outgoing list (main loop).
  bool takes(unsigned bytes) const {
    assert(on_main_loop());
    return bytes != 0 && !disposed_;
  }
  // For debug checks: no manager yet, or on its main-loop thread.
  bool on_main_loop() const;
  // After a message joined the outgoing list: the first message behind an
  // empty list asks for the flush; later ones go out with it.
  void queued() {
    if (outgoing_.size() == 1 && outgoing_frames_.empty()) schedule_flush();
  }
  // Asks for the flush of the outgoing list, which has just become non-empty.
  void schedule_flush();
  // A completion for the session was posted (post, close): a flush asked
  // for before the next update must then be posted behind it.
  void posted();

  uint32_t session_id_ = 0;
  uint32_t thread_id_ = 0;
  asio::ip::tcp::endpoint remote_{asio::ip::address_v4(), 0};
  IOServiceThreadManager* manager_ = nullptr;
  std::vector<NetMessage> outgoing_;
  std::vector<char> outgoing_frames_;
  bool frame_sends_ = false;
  unsigned frame_threshold_ = 0;
  bool disposed_ = false;
  bool closing_ = false;
  // The count of updates begun when this handler last posted a completion.
  uint64_t posted_in_update_ = std::numeric_limits<uint64_t>::max();
};

// Handler to session: flushing and closing through posted completions.
namespace session_handler_stuff {
// Main loop: the flush that a send asks for: SendMessageListDirectly when
// the session runs on the main loop, PackMessageList otherwise.
void FlushMessageList(const std::shared_ptr<TCPSessionHandler>& handler);
// Main loop: hands the outgoing list to the session, when both exist.
void SendMessageListDirectly(const std::shared_ptr<TCPSessionHandler>& handler);
// Main loop: moves the outgoing list to the session's thread.
void PackMessageList(const std::shared_ptr<TCPSessionHandler>& handler);
void PackMessage(const std::shared_ptr<TCPSessionHandler>& handler, NetMessage* message);
// Session's thread: `frames` (may be null) go out first, then `messages`.
void SendMessageListToSession(const std::shared_ptr<IOServiceThread>& thread, uint32_t session_id,
                              const std::shared_ptr<std::vector<char>>& frames,
                              const std::shared_ptr<std::vector<NetMessage>>& messages);
void CloseSession(const std::shared_ptr<IOServiceThread>& thread, uint32_t session_id);
}  // namespace session_handler_stuff

}  // namespace rnet
