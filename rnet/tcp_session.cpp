#include "rnet/tcp_session.h"

#include <cassert>
#include <iostream>

#include "rnet/io_service_thread.h"
#include "rnet/io_service_thread_manager.h"
#include "rnet/session_clock.h"
#include "rnet/tcp_session_handler.h"

namespace rnet {
namespace {
int g_close_drain_seconds = 5;
}

int TCPSession::close_drain_seconds() { return g_close_drain_seconds; }
void TCPSession::set_close_drain_seconds(int seconds) { g_close_drain_seconds = seconds; }

TCPSession::TCPSession(std::shared_ptr<IOServiceThread> thread, std::shared_ptr<MessageFilterInterface> codec,
                       unsigned keepalive_timeout, unsigned keepalive_interval, unsigned compress_threshold)
    : thread_(std::move(thread)),
      socket_(thread_->context()),
      codec_(std::move(codec)),
      keepalive_timeout_(keepalive_timeout),
      keepalive_interval_(keepalive_interval),
      compress_threshold_(compress_threshold),
      drain_deadline_(thread_->context()) {}

TCPSession::~TCPSession() = default;

bool TCPSession::is_mainloop() const { return thread_->is_main_loop(); }

IOServiceThreadManager& TCPSession::manager() const { return thread_->manager(); }

void TCPSession::init(uint32_t session_id) {
  assert(thread_->in_thread());
  closed_ = false;
  session_id_ = session_id;
  thread_->sessions().add(shared_from_this());
  last_receive_ = session_clock_now();
  asio::error_code ignored;
  socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
  // Bytes already in the socket are read at once from a non-blocking socket
  // instead of through one more round trip of the context's queue each.
  // Should the socket refuse, every read stays asynchronous: a synchronous
  // read must never block the loop.
  asio::error_code ec;
  socket_.non_blocking(true, ec);
  direct_reads_ = !ec;
  start_read(shared_from_this());
}

// The reference that keeps the session alive travels from each read's
// completion to the next read, instead of being taken again from the weak
// self-reference twice per frame.
void TCPSession::start_read(std::shared_ptr<TCPSession> self) {
  const uint32_t n = next_read_size();
  if (n == 0) return;
  read_buffer_.resize(n);
  read_async(std::move(self), 0);
}

// The length is checked before anything is read or allocated for the body.
uint32_t TCPSession::next_read_size() {
  const uint32_t n = codec_->bytes_wanna_read();
  if (n > kMaxBodySize) {
    closed_ = true;
    hanlde_close("max recv body size");
    return 0;
  }
  return n;
}

// Reads the rest of the read buffer from `offset` on.
void TCPSession::read_async(std::shared_ptr<TCPSession> self, size_t offset) {
  ++pending_reads_;
  asio::async_read(socket_, asio::buffer(read_buffer_.data() + offset, read_buffer_.size() - offset),
                   [self = std::move(self)](const asio::error_code& ec, size_t bytes) mutable {
                     TCPSession* session = self.get();
                     session->read_completed(std::move(self), ec, bytes);
                   });
}

void TCPSession::handle_read(const asio::error_code& ec, size_t bytes) {
  read_completed(shared_from_this(), ec, bytes);
}

void TCPSession::read_completed(std::shared_ptr<TCPSession> self, const asio::error_code& ec, size_t /*bytes*/) {
  assert(thread_->in_thread());
  --pending_reads_;
  asio::error_code error = ec;
  // Each pass consumes one full read buffer: the completed asynchronous read
  // first, then reads made at once while bytes are there. The bound keeps a
  // peer that never stops sending from holding the loop.
  for (int direct = 0;; ++direct) {
    if (error || closed_) {
      std::string reason;
      if (error) {
        reason = error.message();
        std::cerr << "TCPSession::handle_read: error " << reason << std::endl;
      }
      closed_ = true;
      hanlde_close(reason);
      return;
    }

    const bool was_empty = received_.empty();
    const size_t held = received_.size();
    // A compressed body that does not inflate is dropped by the codec; the
    // stream stays in step, so reading simply goes on.
    codec_->read(read_buffer_, received_);
    const bool completed = received_.size() > held;
    // Whether the next frame may be read at once: not after a message whose
    // delivery is still to run (posted, or held for a missing handler), nor
    // after on_message asked for a close.
    bool read_on = !completed;
    if (was_empty && completed) {
      last_receive_ = session_clock_now();
      if (is_mainloop()) {
        // This completion already runs inside the main loop's poll, which
        // is where delivery belongs: one more posted completion per message
        // would only add a queue round trip.
        try {
          read_on = session_stuff::SendMessageListDirectly(self);
        } catch (...) {
          // An exception from on_message still reaches the poll's caller,
          // and the connection goes on reading as it would after a throwing
          // delivery of its own.
          if (!closed_) start_read(std::move(self));
          throw;
        }
        // The handler may have closed the session from on_message (through
        // a nested poll): then there is nothing left to read.
        if (closed_) return;
      } else {
        asio::post(thread_->context(), [self] { session_stuff::PackMessageList(self); });
      }
    }

    if (!read_on || !direct_reads_ || direct >= kDirectReadsPerCompletion) {
      start_read(std::move(self));
      return;
    }
    const uint32_t n = next_read_size();
    if (n == 0) return;
    read_buffer_.resize(n);
    const size_t got = socket_.read_some(asio::buffer(read_buffer_), error);
    // Nothing there yet, or a signal came first (the asynchronous read
    // retries that one by itself): wait for the bytes.
    if (error == asio::error::would_block || error == asio::error::try_again || error == asio::error::interrupted) {
      read_async(std::move(self), 0);
      return;
    }
    if (!error && got < n) {
      read_async(std::move(self), got);
      return;
    }
  }
}

void TCPSession::post_message_list(const std::vector<NetMessage>& messages) {
  assert(thread_->in_thread());
  if (closed_ || messages.empty()) return;
  const uint32_t n = codec_->write(messages, pending_buffer_, compress_threshold_);
  if (n != 0 && writing_buffer_.empty()) {
    start_write();
    last_send_ = session_clock_now();
  }
}

void TCPSession::start_write() {
  writing_buffer_.swap(pending_buffer_);
  ++pending_writes_;
  ++writes_started_;
  auto self = shared_from_this();
  asio::async_write(socket_, asio::buffer(writing_buffer_),
                    [self](const asio::error_code& ec, size_t bytes) { self->hanlde_write(ec, bytes); });
}

void TCPSession::hanlde_write(const asio::error_code& ec, size_t /*bytes*/) {
  assert(thread_->in_thread());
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
    std::cerr << "TCPSession::hanlde_write: error " << reason << std::endl;
  } else {
    // The write drained after closing had begun (for example on a read
    // error): the close still reports why it began.
    reason = close_reason_;
  }
  closed_ = true;
  hanlde_close(reason);
}

bool TCPSession::check_keep_alive() {
  assert(thread_->in_thread());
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
  assert(thread_->in_thread());
  if (closed_) return;
  closed_ = true;
  draining_ = true;
  hanlde_close(std::string());
}

void TCPSession::close_unresponsive() {
  assert(thread_->in_thread());
  if (pending_writes_ > 0) abandon_write();  // also ends a drain already under way
  if (closed_) return;
  closed_ = true;
  hanlde_close(std::string());
}

void TCPSession::abandon_write() {
  if (write_abandoned_) return;
  write_abandoned_ = true;
  asio::error_code ignored;
  socket_.cancel(ignored);
}

void TCPSession::hanlde_close(const std::string& reason) {
  assert(thread_->in_thread());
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

  IOServiceThreadManager* manager = &thread_->manager();
  const uint32_t id = session_id_;
  asio::post(manager->get_main_thread()->context(),
             [manager, id, reason] { manager->on_session_closed(id, reason); });

  drain_deadline_.cancel();
  asio::error_code ec;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  socket_.close(ec);
  if (ec && ec != asio::error::not_connected) std::cerr << ec.message() << std::endl;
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

void SendMessageListToHandler(IOServiceThreadManager& manager, uint32_t session_id,
                              const std::shared_ptr<std::vector<NetMessage>>& messages) {
  std::shared_ptr<TCPSessionHandler> handler = manager.get_session_handler(session_id);
  if (!handler) return;
  for (NetMessage& message : *messages) handler->on_message(message);
}

}  // namespace session_stuff

}  // namespace rnet
