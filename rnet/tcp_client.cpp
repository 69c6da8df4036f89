#include "rnet/tcp_client.h"

#include <stdexcept>
#include <string>

#include "rnet/io_service_thread.h"
#include "rnet/io_service_thread_manager.h"
#include "rnet/log.h"
#include "rnet/message_filter.h"
#include "rnet/tcp_session.h"
#include "rnet/tcp_session_handler.h"

namespace rnet {

TCPClient::TCPClient(IOServiceThreadManager& manager, HandlerFactory handler_factory, FilterFactory filter_factory,
                     int keepalive_timeout, int keepalive_interval, int compress_threshold)
    : manager_(manager),
      handler_factory_(std::move(handler_factory)),
      filter_factory_(std::move(filter_factory)),
      keepalive_timeout_(keepalive_timeout),
      keepalive_interval_(keepalive_interval),
      compress_threshold_(compress_threshold),
      send_backlog_limit_(TCPSession::kDefaultSendBacklogLimit),
      connect_deadline_(manager.get_main_thread()->context()),
      resolve_deadline_(manager.get_main_thread()->context()),
      resolver_(manager.get_main_thread()->context()),
      token_(std::make_shared<TCPClient*>(this)) {}

// Expire the token first: the cancellations below queue completions that
// must find the client gone. The session being connected is closed so its
// connect completes (aborted) and releases it.
TCPClient::~TCPClient() {
  token_.reset();
  connect_deadline_.cancel();
  resolve_deadline_.cancel();
  resolver_.cancel();
  if (auto session = connecting_.lock()) {
    auto thread = session->thread();
    asio::post(thread->context(), [session] {
      asio::error_code ignored;
      session->socket().cancel(ignored);
      session->socket().close(ignored);
    });
  }
}

TCPClient* TCPClient::lock(const WeakToken& token) {
  Token alive = token.lock();
  return alive ? *alive : nullptr;
}

void TCPClient::setKeepAliveTime(int timeout, int interval) {
  keepalive_timeout_ = timeout;
  keepalive_interval_ = interval;
}

void TCPClient::async_resolve(const std::string& host, uint16_t port, ResolveCompletion completion, int timeout) {
  const uint64_t attempt = ++resolve_attempt_;
  resolve_pending_ = true;
  WeakToken weak = token_;
  resolver_.async_resolve(
      host, std::to_string(port), asio::ip::resolver_base::address_configured,
      [weak, completion](const asio::error_code& ec, const Endpoints& endpoints) {
        if (TCPClient* self = lock(weak)) self->handle_resolver(ec, endpoints, completion);
      });
  resolve_deadline_.cancel();
  if (timeout > 0) {
    resolve_deadline_.expires_after(std::chrono::seconds(timeout));
    resolve_deadline_.async_wait([weak, attempt](const asio::error_code& ec) {
      if (TCPClient* self = lock(weak)) self->check_resolve_deadline(ec, attempt);
    });
  }
}

void TCPClient::handle_resolver(const asio::error_code& ec, const Endpoints& endpoints,
                                const ResolveCompletion& completion) {
  resolve_pending_ = false;
  resolve_deadline_.cancel();
  if (completion) completion(ec, endpoints);
}

void TCPClient::check_resolve_deadline(const asio::error_code& ec, uint64_t attempt) {
  if (!ec) {
    if (attempt == resolve_attempt_ && resolve_pending_) resolver_.cancel();
    return;
  }
  // Cancelled: the resolve finished in time, which is the usual case.
  RNET_LOG(Debug) << "check_resolve_deadline error " << ec.message();
}

std::shared_ptr<TCPSession> TCPClient::make_session() {
  auto codec = filter_factory_();
  auto thread = manager_.get_min_load_thread();
  auto session = std::make_shared<TCPSession>(thread, codec, static_cast<unsigned>(keepalive_timeout_),
                                              static_cast<unsigned>(keepalive_interval_),
                                              static_cast<unsigned>(compress_threshold_));
  session->set_send_backlog_limit(send_backlog_limit_);
  return session;
}

void TCPClient::async_connect(const Endpoints& endpoints, ConnectCompletion completion, int timeout) {
  auto session = make_session();
  const uint64_t attempt = ++connect_attempt_;
  connect_pending_ = true;
  connecting_ = session;
  WeakToken weak = token_;
  asio::io_context* main = &manager_.get_main_thread()->context();
  // The connect completes on the session's thread; the client and its
  // timers belong to the main loop, so anything else goes there first.
  asio::async_connect(
      session->socket(), endpoints,
      [weak, session, completion, main](const asio::error_code& ec, const asio::ip::tcp::endpoint&) {
        if (session->is_mainloop()) {
          if (TCPClient* self = lock(weak)) self->handle_async_connect(session, ec, completion);
          return;
        }
        asio::post(*main, [weak, session, ec, completion] {
          if (TCPClient* self = lock(weak)) self->handle_async_connect(session, ec, completion);
        });
      });
  connect_deadline_.cancel();
  if (timeout > 0) {
    connect_deadline_.expires_after(std::chrono::seconds(timeout));
    connect_deadline_.async_wait([weak, session, attempt](const asio::error_code& ec) {
      if (TCPClient* self = lock(weak)) self->check_deadline(ec, session, attempt);
    });
  }
}

void TCPClient::check_deadline(const asio::error_code& ec, const std::shared_ptr<TCPSession>& session,
                               uint64_t attempt) {
  if (ec) {
    RNET_LOG(Debug) << "check_deadline error " << ec.message();  // cancelled: connected in time
    return;
  }
  if (attempt != connect_attempt_ || !connect_pending_) return;
  RNET_LOG(Info) << "check_deadline timeout";
  // The socket belongs to the session's thread: close it there.
  asio::post(session->thread()->context(), [session] {
    asio::error_code ignored;
    session->socket().cancel(ignored);
    session->socket().close(ignored);
  });
}

// Main loop (the connect completion has been brought here already).
void TCPClient::handle_async_connect(const std::shared_ptr<TCPSession>& session, const asio::error_code& ec,
                                     const ConnectCompletion& completion) {
  connect_deadline_.cancel();
  handle_connect(session, ec, completion);
}

void TCPClient::handle_connect(const std::shared_ptr<TCPSession>& session, asio::error_code ec,
                               const ConnectCompletion& completion) {
  connect_pending_ = false;
  connecting_.reset();
  if (!ec) {
    // Registering calls the handler's on_connected, which may end the
    // application's facade and with it this client: look again afterwards.
    WeakToken weak = token_;
    try {
      session->set_keepalive_timeout(static_cast<unsigned>(keepalive_timeout_));
      auto handler = handler_factory_();
      manager_.on_session_connected(session, handler);
    } catch (const std::runtime_error& e) {
      RNET_LOG(Warn) << "handle_connect socket runtime_error :" << e.what();
      ec = asio::error_code(108, asio::system_category());
    } catch (...) {
      // Any other exception (from on_connected, say) fails the attempt
      // alike: left to unwind, it would leave the completion uncalled and
      // the facade connecting for ever.
      RNET_LOG(Warn) << "handle_connect exception :" << log::currentException();
      ec = asio::error_code(108, asio::system_category());
    }
    if (!lock(weak)) return;
  } else {
    RNET_LOG(Warn) << "handle_connect error " << ec.message();
  }
  // Last: the completion may destroy this client.
  if (completion) completion(ec);
}

void TCPClient::connect(const asio::ip::tcp::endpoint& endpoint, asio::error_code& ec) {
  auto session = make_session();
  session->socket().connect(endpoint, ec);
  handle_connect(session, ec, nullptr);
}

}  // namespace rnet
