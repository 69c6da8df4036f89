// Public: turns a host and port into a connected, registered session.
//
// Resolves the name, connects to the resolved addresses in order, guards both
// steps with deadlines (an expired deadline reports operation aborted, 125),
// builds the session with its codec and hands it to the manager. The timers
// and the resolver belong to the main-loop context, so every step completes
// there. Completions that arrive after the client is destroyed find it gone
// and do nothing.
#pragma once

#include <asio.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace rnet {

class IOServiceThreadManager;
class MessageFilterInterface;
class TCPSession;
class TCPSessionHandler;

class TCPClient {
 public:
  using HandlerFactory = std::function<std::shared_ptr<TCPSessionHandler>()>;
  using FilterFactory = std::function<std::shared_ptr<MessageFilterInterface>()>;
  using Endpoints = asio::ip::tcp::resolver::results_type;
  using ResolveCompletion = std::function<void(const asio::error_code&, const Endpoints&)>;
  using ConnectCompletion = std::function<void(const asio::error_code&)>;

  TCPClient(IOServiceThreadManager& manager, HandlerFactory handler_factory, FilterFactory filter_factory,
            int keepalive_timeout, int keepalive_interval, int compress_threshold);
  ~TCPClient();
  TCPClient(const TCPClient&) = delete;
  TCPClient& operator=(const TCPClient&) = delete;

  void setKeepAliveTime(int timeout, int interval);
  // For the sessions created afterwards (see TCPSession); 0: no limit.
  void setSendBacklogLimit(size_t bytes) { send_backlog_limit_ = bytes; }
  // A timeout of 0 or less arms no deadline.
  void async_resolve(const std::string& host, uint16_t port, ResolveCompletion completion, int timeout);
  void async_connect(const Endpoints& endpoints, ConnectCompletion completion, int timeout);
  // Blocking connect to one endpoint, registering the session on success.
  void connect(const asio::ip::tcp::endpoint& endpoint, asio::error_code& ec);

 private:
  // Handlers hold a weak reference to this token instead of `this`.
  using Token = std::shared_ptr<TCPClient*>;
  using WeakToken = std::weak_ptr<TCPClient*>;
  static TCPClient* lock(const WeakToken& token);

  void handle_resolver(const asio::error_code& ec, const Endpoints& endpoints, const ResolveCompletion& completion);
  void check_resolve_deadline(const asio::error_code& ec, uint64_t attempt);
  void handle_async_connect(const std::shared_ptr<TCPSession>& session, const asio::error_code& ec,
                            const ConnectCompletion& completion);
  void check_deadline(const asio::error_code& ec, const std::shared_ptr<TCPSession>& session, uint64_t attempt);
  void handle_connect(const std::shared_ptr<TCPSession>& session, asio::error_code ec,
                      const ConnectCompletion& completion);
  std::shared_ptr<TCPSession> make_session();

  IOServiceThreadManager& manager_;
  HandlerFactory handler_factory_;
  FilterFactory filter_factory_;
  int keepalive_timeout_;
  int keepalive_interval_;
  int compress_threshold_;
  size_t send_backlog_limit_;
  asio::steady_timer connect_deadline_;
  asio::steady_timer resolve_deadline_;
  asio::ip::tcp::resolver resolver_;

  Token token_;
  // A deadline acts only on the attempt it was armed for and only while that
  // attempt is still pending: an expiry queued in the same poll as the
  // attempt's own completion must not close a session that just connected.
  uint64_t resolve_attempt_ = 0;
  bool resolve_pending_ = false;
  uint64_t connect_attempt_ = 0;
  bool connect_pending_ = false;
  std::weak_ptr<TCPSession> connecting_;
};

}  // namespace rnet
