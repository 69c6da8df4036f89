#include "rnet/tcp_client_wrapper.h"

#include <exception>

#include "rnet/io_service_thread_manager.h"
#include "rnet/log.h"
#include "rnet/message_filter.h"
#include "rnet/tcp_client.h"
#include "rnet/tcp_session.h"

namespace rnet {
namespace {

// Shared by every facade; created by the first connect and never destroyed,
// because completions of closed connections may still be queued on it.
IOServiceThreadManager* g_manager = nullptr;
unsigned g_budget_messages = TcpClientWrapper::kDefaultBudgetMessages;
unsigned g_budget_microseconds = TcpClientWrapper::kDefaultBudgetMicroseconds;

}  // namespace

void SessionHandle::on_connected() {
  if (owner_) owner_->on_connected();
}

void SessionHandle::on_message(NetMessage& message) {
  if (owner_) owner_->on_message(message);
}

void SessionHandle::on_closed(const std::string& reason) {
  if (owner_) owner_->on_closed(reason);
}

TcpClientWrapper::TcpClientWrapper() : send_backlog_limit_(TCPSession::kDefaultSendBacklogLimit) {}

// The client goes first: its pending resolve and connect completions then
// find it gone. A registered connection is detached and closed, so the
// events still to come for it stop at the handle.
TcpClientWrapper::~TcpClientWrapper() {
  client_.reset();
  if (handler_) {
    handler_->detach();
    handler_->close();
  }
  connected_callback = nullptr;
  closed_callback = nullptr;
  message_callback = nullptr;
  heartbeat_callback = nullptr;
  handler_.reset();
  codec_.reset();
}

IOServiceThreadManager* TcpClientWrapper::manager() { return g_manager; }

void TcpClientWrapper::updateIOService() {
  if (!g_manager) return;
  // The poll is called from the engine's frame: an exception escaping a
  // completion is logged here instead of unwinding the frame.
  try {
    g_manager->update();
  } catch (...) {
    RNET_LOG(Error) << "ERROR TcpClientWrapper::updateIOService exception: " << log::currentException();
  }
}

bool TcpClientWrapper::connect(const std::string& host, uint16_t port, ConnectResultCallback result,
                               int timeout_seconds) {
  if (!g_manager) {
    g_manager = new IOServiceThreadManager(1);
    g_manager->set_update_budget(g_budget_messages, g_budget_microseconds);
    g_manager->run(false);
  }
  if (state_ != kIdle) return false;
  if (!client_) {
    client_ = std::make_unique<TCPClient>(
        *g_manager, [this] { return createSessionHandler(); }, [this] { return createMessageFilter(); },
        static_cast<int>(keepalive_timeout_), static_cast<int>(keepalive_interval_),
        static_cast<int>(compress_threshold_));
  }
  client_->setSendBacklogLimit(send_backlog_limit_);
  state_ = kConnecting;
  client_->async_resolve(
      host, port,
      [this, timeout_seconds, result](const asio::error_code& ec, const TCPClient::Endpoints& endpoints) {
        onResolveResult(ec, endpoints, timeout_seconds, result);
      },
      timeout_seconds);
  return true;
}

void TcpClientWrapper::onResolveResult(const asio::error_code& ec, const asio::ip::tcp::resolver::results_type& endpoints,
                                       int timeout, const ConnectResultCallback& result) {
  if (!ec) {
    const std::string address = endpoints.empty() ? std::string() : endpoints.begin()->endpoint().address().to_string();
    RNET_LOG(Debug) << "async_connect resolve ip " << address;
    client_->async_connect(
        endpoints, [this, address, result](const asio::error_code& err) { onConnectResult(err, address, result); },
        timeout);
    return;
  }
  state_ = kIdle;
  RNET_LOG(Warn) << "async_resolve error " << ec.message() << " code:" << ec.value();
  if (result) result(ec.value(), ec.message(), std::string());
}

void TcpClientWrapper::onConnectResult(const asio::error_code& ec, const std::string& address,
                                       const ConnectResultCallback& result) {
  if (ec) {
    state_ = kIdle;
    RNET_LOG(Warn) << "async_connect error " << ec.message() << " code:" << ec.value();
  }
  if (result) result(ec.value(), ec.message(), address);
}

void TcpClientWrapper::disconnect() {
  if (handler_) handler_->close();
}

void TcpClientWrapper::setSendBacklogLimit(size_t bytes) { send_backlog_limit_ = bytes; }

void TcpClientWrapper::setUpdateBudget(unsigned max_messages, unsigned max_microseconds) {
  g_budget_messages = max_messages;
  g_budget_microseconds = max_microseconds;
  if (g_manager) g_manager->set_update_budget(max_messages, max_microseconds);
}

void TcpClientWrapper::setKeepAliveTime(unsigned timeout_seconds, unsigned interval_seconds) {
  keepalive_timeout_ = timeout_seconds;
  keepalive_interval_ = interval_seconds;
  if (client_) client_->setKeepAliveTime(static_cast<int>(timeout_seconds), static_cast<int>(interval_seconds));
}

// The owner may destroy this facade, and so the callback itself, from
// inside a callback: each call holds its callable until it returns, and
// nothing here touches the facade after the call.
void TcpClientWrapper::on_connected() {
  state_ = kConnected;
  if (connected_callback) connected_callback(this);
}

void TcpClientWrapper::on_closed(const std::string& reason) {
  state_ = kIdle;
  if (closed_callback) closed_callback(this, reason.c_str());
}

std::shared_ptr<TCPSessionHandler> TcpClientWrapper::createSessionHandler() {
  handler_ = std::make_shared<SessionHandle>(this);
  return handler_;
}

std::shared_ptr<MessageFilterInterface> TcpClientWrapper::createMessageFilter() {
  auto codec = std::make_shared<InternalMessageFilter>();
  codec_ = codec;
  return codec;
}

}  // namespace rnet
