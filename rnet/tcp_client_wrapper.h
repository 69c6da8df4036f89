// Public: the client facade that the Lua socket class holds, one per socket.
//
// One connection at a time, a connection state (idle, connecting,
// connected), plain callbacks for the connection events, sending of
// (id, bytes) messages, keep-alive settings, and the static per-frame poll
// of the whole transport. Everything runs on the main thread: completions
// reach the callbacks only inside updateIOService(). There is no automatic
// reconnection.
//
// Destroying a facade while it is connecting or connected detaches it from
// its connection and closes the connection; late completions find it gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rnet/net_message.h"
#include "rnet/shared_callback.h"
#include "rnet/tcp_session_handler.h"

namespace rnet {

class IOServiceThreadManager;
class MessageFilterInterface;
class TCPClient;
class TcpClientWrapper;

// The handler the facade uses: forwards the events to its facade while
// attached to it.
class SessionHandle final : public TCPSessionHandler {
 public:
  explicit SessionHandle(TcpClientWrapper* owner) : owner_(owner) {}
  void on_connected() override;
  void on_message(NetMessage& message) override;
  void on_closed(const std::string& reason) override;
  // The facade is going away: no later event may reach it.
  void detach() { owner_ = nullptr; }
  TcpClientWrapper* owner() const { return owner_; }

 private:
  TcpClientWrapper* owner_;
};

class TcpClientWrapper {
 public:
  enum State { kIdle = 0, kConnecting = 1, kConnected = 2 };

  // The owner may destroy the facade or replace a callback from inside it:
  // each call holds its callable (see rnet/shared_callback.h).
  using ConnectedCallback = SharedCallback<void(TcpClientWrapper*)>;
  using ClosedCallback = SharedCallback<void(TcpClientWrapper*, const char* reason)>;
  using MessageCallback = SharedCallback<void(TcpClientWrapper*, uint32_t id, const char* body, uint32_t length)>;
  using HeartbeatCallback = SharedCallback<void(TcpClientWrapper*)>;
  // (error value, message text, address text); 0 on success.
  using ConnectResultCallback = std::function<void(int error, const std::string& message, const std::string& address)>;

  TcpClientWrapper();
  ~TcpClientWrapper();
  TcpClientWrapper(const TcpClientWrapper&) = delete;
  TcpClientWrapper& operator=(const TcpClientWrapper&) = delete;

  // Assigned directly by the owner; all start empty.
  ConnectedCallback connected_callback;
  ClosedCallback closed_callback;
  MessageCallback message_callback;
  HeartbeatCallback heartbeat_callback;

  // True when an attempt started (the result callback then runs exactly
  // once, inside a later updateIOService); false when not idle.
  bool connect(const std::string& host, uint16_t port, ConnectResultCallback result, int timeout_seconds);
  void send(const std::string& body, uint32_t id) { send(body.data(), static_cast<uint32_t>(body.size()), id); }
  void send(const char* data, uint32_t length, uint32_t id) {
    if (handler_) handler_->send(id, data, length);
  }
  void disconnect();
  bool isConnected() const { return state_ == kConnected; }
  bool isConnecting() const { return state_ == kConnecting; }
  int state() const { return state_; }
  // Reaches sessions only through a client created afterwards.
  void setCompressThreshold(unsigned threshold) { compress_threshold_ = threshold; }
  // Timeout 0 turns both checks off, interval 0 only the heartbeat.
  void setKeepAliveTime(unsigned timeout_seconds, unsigned interval_seconds);
  unsigned keepAliveTimeout() const { return keepalive_timeout_; }
  unsigned keepAliveInterval() const { return keepalive_interval_; }
  unsigned compressThreshold() const { return compress_threshold_; }

  // Frames queued behind the write in flight that make the session give up
  // on a peer that does not read (closing with TCPSession::kSendBacklogReason);
  // reaches sessions of connects started afterwards. 0: no limit.
  void setSendBacklogLimit(size_t bytes);
  size_t sendBacklogLimit() const { return send_backlog_limit_; }

  // Runs the ready completions of the transport on the calling thread,
  // delivering at most the update budget's messages for at most its time;
  // the rest waits, in order, for the next call.
  static void updateIOService();
  // The budget of every updateIOService() call, process-wide; 0 lifts a
  // bound. By default 256 messages and 4,000 microseconds: a frame loop
  // stays at its pace under a flood of messages.
  static void setUpdateBudget(unsigned max_messages, unsigned max_microseconds);
  static constexpr unsigned kDefaultBudgetMessages = 256;
  static constexpr unsigned kDefaultBudgetMicroseconds = 4000;
  // The process-wide manager (one thread, polled); null before the first connect.
  static IOServiceThreadManager* manager();

  void on_connected();
  // Inline: the handle's delivery of every message ends here. The owner may
  // destroy the facade from inside the callback: nothing touches it after
  // the call.
  void on_message(NetMessage& message) {
    if (message.is_heartbeat()) {
      if (heartbeat_callback) heartbeat_callback(this);
      return;
    }
    if (message_callback) message_callback(this, message.id(), message.data(), message.readable_bytes());
  }
  void on_closed(const std::string& reason);

  std::shared_ptr<TCPSessionHandler> createSessionHandler();
  std::shared_ptr<MessageFilterInterface> createMessageFilter();
  const std::shared_ptr<SessionHandle>& handler() const { return handler_; }

 private:
  void onResolveResult(const asio::error_code& ec, const asio::ip::tcp::resolver::results_type& endpoints,
                       int timeout, const ConnectResultCallback& result);
  void onConnectResult(const asio::error_code& ec, const std::string& address, const ConnectResultCallback& result);

  std::unique_ptr<TCPClient> client_;
  std::shared_ptr<SessionHandle> handler_;
  std::shared_ptr<MessageFilterInterface> codec_;
  int state_ = kIdle;
  unsigned compress_threshold_ = 0;
  unsigned keepalive_timeout_ = 20;
  unsigned keepalive_interval_ = 5;
  size_t send_backlog_limit_;
};

}  // namespace rnet
