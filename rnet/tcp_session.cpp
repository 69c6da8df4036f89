#include "rnet/tcp_session.h"

#include <cassert>

#include "rnet/io_service_thread.h"
#include "rnet/io_service_thread_manager.h"
#include "rnet/log.h"
#include "rnet/session_clock.h"
#include "rnet/tcp_session_handler.h"

namespace rnet {
namespace {
int g_close_drain_seconds = 5;

// What a read or write tried at once on the non-blocking socket gives when
// the socket is not ready, or a signal came first: the asynchronous
// operation then waits (and retries the interrupted call by itself).
bool notReadyYet(const asio::error_code& error) {
  return error == asio::error::would_block || error == asio::error::try_again || error == asio::error::interrupted;
}
}  // namespace

int TCPSession::close_drain_seconds() { return g_close_drain_seconds; }
void TCPSession::set_close_drain_seconds(int seconds) { g_close_drain_seconds = seconds; }

TCPSession::TCPSession(std::shared_ptr<IOServiceThread> thread, std::shared_ptr<MessageFilterInterface> codec,
                       unsigned keepalive_timeout, unsigned keepalive_interval, unsigned compress_threshold)
    : thread_(std::move(thread)),
      socket_(thread_->context()),
      codec_(std::move(codec)),
      internal_codec_(dynamic_cast<InternalMessageFilter*>(codec_.get())),
      keepalive_timeout_(keepalive_timeout),
      keepalive_interval_(keepalive_interval),
      compress_threshold_(compress_threshold),
      drain_deadline_(thread_->context()) {}

TCPSession::~TCPSession() = default;

bool TCPSession::is_mainloop() const { return thread_->is_main_loop(); }

IOServiceThreadManager& TCPSession::manager() const { return thread_->manager(); }

void TCPSession::init(uint32_t session_id) {
  assert(thread_->on_thread());
  closed_ = false;
  session_id_ = session_id;
  thread_->sessions().add(shared_from_this());
  last_receive_ = session_clock_now();
  asio::error_code ignored;
  socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
  // Bytes already in the socket are read at once from a non-blocking socket
  // instead of through one more round trip of the context's queue each, and
  // a write the socket takes whole completes at once. Should the socket
  // refuse, every read and write stays asynchronous: a synchronous one must
  // never block the loop.
  asio::error_code ec;
  socket_.non_blocking(true, ec);
  non_blocking_ = !ec;
  receive(shared_from_this());
}

// Inline into receive(): it runs for every message the main loop receives.
[[gnu::always_inline]] inline bool TCPSession::deliver(const std::shared_ptr<TCPSession>& self,
                                                       std::shared_ptr<TCPSessionHandler>& handler) {
  IOServiceThreadManager& mgr = manager();
  if (!handler) handler = mgr.get_session_handler(session_id_);
  // Without a handler the message stays undelivered and nothing more is read.
  // Nor once the handler has asked for its close (from on_connected, say):
  // the close is the last word, as one asked for in on_message is.
  if (!handler || handler->closing() || handler->disposed()) return false;
  if (!mgr.take_delivery()) {
    defer(self);
    return false;
  }
  TCPSessionHandler* const to = handler.get();
  incoming_pending_ = false;
  delivering_ = true;
  try {
    to->on_message(incoming_);
  } catch (...) {
    // An exception from on_message still reaches the poll's caller; the
    // connection goes on receiving in a later completion, as it would
    // after a throwing delivery of its own.
    delivering_ = false;
    if (!closed_) asio::post(thread_->context(), [self] { self->receive(self); });
    throw;
  }
  delivering_ = false;
  // The handler may have closed the session from on_message (through a
  // nested poll), or asked for a close: then nothing more is delivered.
  return !closed_ && !to->closing() && !to->disposed();
}

// The reference that keeps the session alive travels from each read's
// completion to the next read, instead of being taken again from the weak
// self-reference for every read.
void TCPSession::receive(std::shared_ptr<TCPSession> self) {
  assert(thread_->on_thread());
  if (closed_) return;
  if (delivering_) {
    // Called from inside a delivery (a nested poll ran a deferred receive):
    // the delivery that runs goes on by itself.
    return;
  }
  const bool mainloop = is_mainloop();
  // Looked up once per completion; deliver() finds out when it has gone.
  std::shared_ptr<TCPSessionHandler> handler;
  bool stamped = false;
  if (incoming_pending_) {
    // Held back by a spent budget: the delivery is scheduled now.
    last_receive_ = session_clock_now();
    stamped = true;
    if (!deliver(self, handler)) return;
  }
  for (int direct = 0;;) {
    // Cut and deliver everything that is buffered.
    for (;;) {
      const FrameReader::Cut cut =
          internal_codec_ != nullptr ? reader_.cut(*internal_codec_, incoming_) : reader_.cut(*codec_, incoming_);
      if (cut == FrameReader::Cut::kNeedBytes) break;
      if (cut == FrameReader::Cut::kStopped) return;
      if (cut == FrameReader::Cut::kTooLarge) {
        closed_ = true;
        hanlde_close("max recv body size");
        return;
      }
      if (!stamped) {
        last_receive_ = session_clock_now();
        stamped = true;
      }
      if (!mainloop) {
        // Delivered on the main loop: the messages of this read travel
        // together, posted once.
        const bool was_empty = received_.empty();
        received_.push_back(incoming_);
        if (was_empty) asio::post(thread_->context(), [self] { session_stuff::PackMessageList(self); });
        continue;
      }
      incoming_pending_ = true;
      if (!deliver(self, handler)) return;
    }
    if (!non_blocking_ || socket_drained_ || direct >= kDirectReadsPerCompletion) break;
    ++direct;
    asio::error_code error;
    const size_t room = reader_.space_size();
    const size_t got = socket_.read_some(asio::buffer(reader_.space(), room), error);
    if (notReadyYet(error)) {
      // Wait for the bytes; an interrupted read is simply made again.
      socket_drained_ = error != asio::error::interrupted;
      break;
    }
    if (error) {
      read_failed(error);
      return;
    }
    socket_drained_ = got < room;
    reader_.commit(got);
  }
  if (socket_drained_ && mainloop && manager().main_loop_polled()) {
    // asio tries a read once before it waits; on the socket just emptied
    // that try can only fail, and here it would cost a system call between
    // the last delivery and the application's next sends. Nothing reads the
    // main loop's sockets between two updates anyway: the next update
    // starts the read, after its writes.
    if (!read_deferred_) {
      read_deferred_ = true;
      manager().read_in_next_update(std::move(self));
    }
    return;
  }
  read_async(std::move(self));
}

void TCPSession::resume_reading(std::shared_ptr<TCPSession> self) {
  assert(thread_->on_thread());
  read_deferred_ = false;
  // A session that closed meanwhile reads nothing more; one that is reading
  // or delivering already re-arms by itself.
  if (closed_ || pending_reads_ > 0 || delivering_ || receive_deferred_) return;
  read_async(std::move(self));
}

void TCPSession::defer(const std::shared_ptr<TCPSession>& self) {
  if (receive_deferred_) return;
  receive_deferred_ = true;
  manager().defer_to_next_update([self] {
    self->receive_deferred_ = false;
    self->receive(self);
  });
}

void TCPSession::read_async(std::shared_ptr<TCPSession> self) {
  ++pending_reads_;
  read_offered_ = reader_.space_size();
  auto completion = [self = std::move(self)](const asio::error_code& ec, size_t bytes) mutable {
    TCPSession* session = self.get();
    session->read_completed(std::move(self), ec, bytes);
  };
  socket_.async_read_some(asio::buffer(reader_.space(), read_offered_),
                          asio::bind_allocator(ReadOperationAllocator<char>(&read_memory_), std::move(completion)));
}

void TCPSession::handle_read(const asio::error_code& ec, size_t bytes) {
  read_completed(shared_from_this(), ec, bytes);
}

void TCPSession::read_completed(std::shared_ptr<TCPSession> self, const asio::error_code& ec, size_t bytes) {
  assert(thread_->on_thread());
  --pending_reads_;
  if (ec || closed_) {
    read_failed(ec);
    return;
  }
  socket_drained_ = bytes < read_offered_;
  reader_.commit(bytes);
  receive(std::move(self));
}

void TCPSession::read_failed(const asio::error_code& ec) {
  std::string reason;
  if (ec) {
    reason = ec.message();
    RNET_LOG(Warn) << "TCPSession::handle_read: error " << reason;
  }
  closed_ = true;
  hanlde_close(reason);
}

void TCPSession::post_message_list(const std::vector<NetMessage>& messages) {
  assert(thread_->on_thread());
  if (closed_ || messages.empty()) return;
  const uint32_t n = codec_->write(messages, pending_buffer_, compress_threshold_);
  if (n == 0) return;
  queued_for_write();
}

void TCPSession::post_outgoing(std::vector<char>& frames, const std::vector<NetMessage>& messages) {
  assert(thread_->on_thread());
  if (closed_) {
    frames.clear();  // as the messages are, by the caller
    return;
  }
  bool queued = false;
  if (!frames.empty()) {
    // Taken over whole when nothing waits: the handler gets the session's
    // emptied buffer back, so no buffer is allocated or copied.
    if (pending_buffer_.empty()) {
      pending_buffer_.swap(frames);
    } else {
      pending_buffer_.insert(pending_buffer_.end(), frames.begin(), frames.end());
    }
    frames.clear();
    queued = true;
  }
  if (!messages.empty() && codec_->write(messages, pending_buffer_, compress_threshold_) != 0) queued = true;
  if (queued) queued_for_write();
}

void TCPSession::queued_for_write() {
  if (writing_buffer_.empty()) {
    start_write();
    last_send_ = session_clock_now();
    return;
  }
  // A peer that keeps its connection up (heartbeats included) but takes
  // nothing would have the frames behind the write in flight pile up
  // without end.
  if (send_backlog_limit_ != 0 && pending_buffer_.size() > send_backlog_limit_) {
    RNET_LOG(Warn) << "TCPSession::post_message_list: " << kSendBacklogReason << " (" << pending_buffer_.size()
                   << " bytes queued)";
    close_abandoning(kSendBacklogReason);
  }
}

void TCPSession::start_write() {
  writing_buffer_.swap(pending_buffer_);
  ++pending_writes_;
  ++writes_started_;
  size_t written = 0;
  if (non_blocking_) {
    // Tried at once: a write the socket takes whole completes here, without
    // a completion of its own (and the pass of the context's queue before
    // it). What the socket does not take goes on asynchronously.
    asio::error_code error;
    written = socket_.write_some(asio::buffer(writing_buffer_), error);
    if (!error && written == writing_buffer_.size()) {
      hanlde_write(error, written);
      return;
    }
    if (notReadyYet(error)) {
      written = 0;
    } else if (error) {
      // Reported by a completion, as an asynchronous write would report it:
      // the caller may be walking the thread's sessions.
      auto self = shared_from_this();
      asio::post(thread_->context(), [self, error] { self->hanlde_write(error, 0); });
      return;
    }
  }
  auto self = shared_from_this();
  asio::async_write(socket_, asio::buffer(writing_buffer_.data() + written, writing_buffer_.size() - written),
                    [self](const asio::error_code& ec, size_t bytes) { self->hanlde_write(ec, bytes); });
}

void TCPSession::hanlde_write(const asio::error_code& ec, size_t /*bytes*/) {
  assert(thread_->on_thread());
  --pending_writes_;
  if (!ec && !closed_) {
    writing_buffer_.clear();
    if (!pending_buffer_.empty()) start_write();
    return;
  }
  if (!ec && draining_ && !write_abandoned_ && !pending_buffer_.empty()) {
    // A local close flushes what the handler queued behind the write in
    // flight (its messages sent just before the close) before it completes.
    writing_buffer_.clear();
    start_write();
    return;
  }
  std::string reason;
  if (write_abandoned_) {
    // The cancellation was ours: the close keeps the reason it began with.
    reason = close_reason_;
  } else if (ec) {
    reason = ec.message();
    RNET_LOG(Warn) << "TCPSession::hanlde_write: error " << reason;
  } else {
    // The write drained after closing had begun (for example on a read
    // error): the close still reports why it began.
    reason = close_reason_;
  }
  closed_ = true;
  hanlde_close(reason);
}

bool TCPSession::check_keep_alive() {
  assert(thread_->on_thread());
  if (keepalive_timeout_ == 0) return true;
  const int64_t now = session_clock_now();
  if (keepalive_interval_ != 0) {
    const int64_t s = (now - last_send_) / 1000000000;
    if (s > static_cast<int64_t>(keepalive_interval_)) {
      std::vector<NetMessage> beat;
      beat.push_back(NetMessage::heartbeat());
      post_message_list(beat);
    }
  }
  const int64_t r = (now - last_receive_) / 1000000000;
  return static_cast<uint64_t>(r) < static_cast<uint64_t>(keepalive_timeout_);
}

void TCPSession::close() {
  assert(thread_->on_thread());
  if (closed_) return;
  closed_ = true;
  draining_ = true;
  hanlde_close(std::string());
}

void TCPSession::close_unresponsive() {
  assert(thread_->on_thread());
  close_abandoning(std::string());
}

void TCPSession::close_abandoning(const std::string& reason) {
  if (pending_writes_ > 0) abandon_write();  // also ends a drain already under way
  if (closed_) return;
  closed_ = true;
  hanlde_close(reason);
}

void TCPSession::abandon_write() {
  if (write_abandoned_) return;
  write_abandoned_ = true;
  asio::error_code ignored;
  socket_.cancel(ignored);
}

void TCPSession::hanlde_close(const std::string& reason) {
  assert(thread_->on_thread());
  if (!closing_started_) {
    closing_started_ = true;
    close_reason_ = reason;
  }
  if (pending_writes_ > 0) {
    // The write's completion finishes the close. A peer that stopped reading
    // would keep that completion away for ever, so the wait is bounded.
    if (!drain_armed_ && !write_abandoned_) {
      drain_armed_ = true;
      auto self = shared_from_this();
      drain_deadline_.expires_after(std::chrono::seconds(g_close_drain_seconds));
      drain_deadline_.async_wait([self](const asio::error_code& ec) {
        if (!ec && self->pending_writes_ > 0) self->abandon_write();
      });
    }
    return;
  }
  if (!thread_->sessions().get(session_id_)) return;

  // Messages read on another thread whose posting to the main loop is still
  // queued go ahead of the close, as they came before it.
  if (!received_.empty() && !is_mainloop()) session_stuff::PackMessageList(shared_from_this());
  IOServiceThreadManager* manager = &thread_->manager();
  const uint32_t id = session_id_;
  asio::post(manager->get_main_thread()->context(),
             [manager, id, reason] { manager->on_session_closed(id, reason); });

  drain_deadline_.cancel();
  asio::error_code ec;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  socket_.close(ec);
  if (ec && ec != asio::error::not_connected) RNET_LOG(Warn) << ec.message();
  // The socket is closed, so a read in flight ends aborted without touching
  // the receive buffer: the buffers go now, not with the last completion
  // that still holds the session.
  std::vector<char>().swap(pending_buffer_);
  std::vector<char>().swap(writing_buffer_);
  reader_.release();
  thread_->sessions().remove(session_id_);
}

namespace session_stuff {

bool SendMessageListDirectly(const std::shared_ptr<TCPSession>& session) {
  std::shared_ptr<TCPSessionHandler> handler = session->manager().get_session_handler(session->session_id());
  if (!handler) return false;
  // Delivered from a local list: a handler may send or close from inside
  // on_message, and the session's list must not change under the loop.
  std::vector<NetMessage> batch;
  batch.swap(session->received());
  for (NetMessage& message : batch) handler->on_message(message);
  batch.clear();
  if (session->received().empty()) session->received().swap(batch);  // keep the capacity
  return !handler->closing() && !handler->disposed();
}

void PackMessageList(const std::shared_ptr<TCPSession>& session) {
  if (session->received().empty()) return;
  auto list = std::make_shared<std::vector<NetMessage>>();
  list->swap(session->received());
  IOServiceThreadManager* manager = &session->manager();
  const uint32_t id = session->session_id();
  asio::post(manager->get_main_thread()->context(),
             [manager, id, list] { SendMessageListToHandler(*manager, id, list); });
}

namespace {

// Delivers the held messages of the session while the budget lasts; what is
// left waits for the next update.
void DeliverHeld(IOServiceThreadManager& manager, uint32_t session_id) {
  auto& held = manager.held_messages();
  auto it = held.find(session_id);
  if (it == held.end()) return;
  std::shared_ptr<TCPSessionHandler> handler = manager.get_session_handler(session_id);
  if (!handler) {
    held.erase(it);
    return;
  }
  // The list is kept by this frame: on_message may end the session, and
  // its entry with it.
  std::shared_ptr<std::vector<NetMessage>> list = it->second.list;
  while (it->second.next < list->size()) {
    // A handler that asked for its close hears nothing read after that.
    if (handler->closing() || handler->disposed()) break;
    if (!manager.take_delivery()) {
      manager.defer_to_next_update([&manager, session_id] { DeliverHeld(manager, session_id); });
      return;
    }
    NetMessage& message = (*list)[it->second.next++];
    try {
      handler->on_message(message);
    } catch (...) {
      // The exception reaches the poll's caller; the messages after this
      // one (and the close that waits behind them) go on in the next
      // update, as a throwing delivery on the main loop's own connection
      // goes on reading.
      manager.defer_to_next_update([&manager, session_id] { DeliverHeld(manager, session_id); });
      throw;
    }
    it = held.find(session_id);
    if (it == held.end() || it->second.list != list) return;
  }
  held.erase(it);
}

}  // namespace

void SendMessageListToHandler(IOServiceThreadManager& manager, uint32_t session_id,
                              const std::shared_ptr<std::vector<NetMessage>>& messages) {
  if (!manager.get_session_handler(session_id) || messages->empty()) return;
  auto& held = manager.held_messages();
  auto it = held.find(session_id);
  if (it != held.end()) {
    // Earlier messages of the session still wait: these go behind them.
    auto& list = *it->second.list;
    list.insert(list.end(), std::make_move_iterator(messages->begin()), std::make_move_iterator(messages->end()));
    return;
  }
  held.emplace(session_id, IOServiceThreadManager::HeldMessages{messages, 0});
  DeliverHeld(manager, session_id);
}

}  // namespace session_stuff

}  // namespace rnet
