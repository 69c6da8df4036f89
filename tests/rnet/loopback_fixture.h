// Internal test support: bounded polling of the transport and a facade whose
// events are recorded, for the loopback tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rnet/io_service_thread.h"
#include "rnet/io_service_thread_manager.h"
#include "rnet/log.h"
#include "rnet/session_clock.h"
#include "rnet/tcp_client_wrapper.h"
#include "rnet/tcp_session.h"
#include "tests/rnet/support/test_peer.h"

namespace rnet_test {

// Polls the process-wide transport until pred holds or the time is up.
template <class Pred>
bool poll_until(Pred pred, int timeout_ms = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    rnet::TcpClientWrapper::updateIOService();
    if (pred()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

inline void poll_for(int ms) {
  poll_until([] { return false; }, ms);
}

// The transport's lines of every level while it lives, one per line, in
// place of standard error and the default threshold.
class LogCapture {
 public:
  LogCapture() : was_(rnet::log::level()) {
    rnet::log::setLevel(rnet::log::Level::Debug);
    rnet::log::setSink([this](rnet::log::Level, const std::string& line) {
      std::lock_guard<std::mutex> hold(lock_);
      text_ += line + "\n";
    });
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture() {
    rnet::log::setSink({});
    rnet::log::setLevel(was_);
  }
  std::string text() const {
    std::lock_guard<std::mutex> hold(lock_);
    return text_;
  }

 private:
  rnet::log::Level was_;
  mutable std::mutex lock_;
  std::string text_;
};

struct Received {
  uint32_t id;
  std::string body;
};

// A facade with every event written down in order.
struct RecordingClient {
  rnet::TcpClientWrapper client;
  std::vector<std::string> events;  // "connected", "closed:<reason>", "result:<code>", "heartbeat"
  std::vector<Received> messages;
  std::vector<std::string> closed_reasons;
  int result_code = -1;
  std::string result_address;
  int results = 0;

  RecordingClient() {
    client.connected_callback = [this](rnet::TcpClientWrapper*) { events.push_back("connected"); };
    client.closed_callback = [this](rnet::TcpClientWrapper*, const char* reason) {
      events.push_back(std::string("closed:") + reason);
      closed_reasons.push_back(reason);
    };
    client.message_callback = [this](rnet::TcpClientWrapper*, uint32_t id, const char* body, uint32_t n) {
      messages.push_back({id, std::string(body, n)});
    };
    client.heartbeat_callback = [this](rnet::TcpClientWrapper*) { events.push_back("heartbeat"); };
  }

  bool connect(uint16_t port, int timeout = 5) {
    return client.connect("127.0.0.1", port,
                          [this](int code, const std::string&, const std::string& address) {
                            ++results;
                            result_code = code;
                            result_address = address;
                            events.push_back("result:" + std::to_string(code));
                          },
                          timeout);
  }

  // Connects and polls until the attempt has reported; true when connected.
  bool connect_and_wait(uint16_t port) {
    const int before = results;
    if (!connect(port)) return false;
    poll_until([&] { return results > before; });
    return results > before && result_code == 0;
  }

  rnet::TCPSession* session() {
    auto* manager = rnet::TcpClientWrapper::manager();
    if (!manager || !client.handler()) return nullptr;
    return manager->get_main_thread()->sessions().get(client.handler()->session_id()).get();
  }
};

// The keep-alive clock, moved by hand in whole seconds.
class FakeClock {
 public:
  FakeClock() {
    now_ns() = int64_t(1000) * 1000000000;
    rnet::set_session_clock(&FakeClock::read);
  }
  ~FakeClock() { rnet::set_session_clock(nullptr); }
  void set_seconds(int64_t s) { now_ns() = s * 1000000000; }

 private:
  static int64_t& now_ns() {
    static int64_t ns = 0;
    return ns;
  }
  static int64_t read() { return now_ns(); }
};

// One keep-alive pass on the main loop, run as a completion like the timer's.
inline void sweep_keep_alive() {
  auto* manager = rnet::TcpClientWrapper::manager();
  ASSERT_NE(manager, nullptr);
  auto thread = manager->get_main_thread();
  bool done = false;
  asio::post(thread->context(), [thread, &done] {
    thread->sweep_keep_alive();
    done = true;
  });
  poll_until([&] { return done; });
}

}  // namespace rnet_test
