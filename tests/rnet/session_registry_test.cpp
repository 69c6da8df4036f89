// The manager's side: session ids and their reuse, the registry and loads,
// and sessions on an I/O thread of their own. Each test drives its own
// manager and client, polling thread 1 by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <algorithm>
#include <vector>

#include "rnet/io_service_thread.h"
#include "rnet/io_service_thread_manager.h"
#include "rnet/message_filter.h"
#include "rnet/tcp_client.h"
#include "rnet/tcp_session.h"
#include "rnet/tcp_session_handler.h"
#include "tests/rnet/support/test_peer.h"

namespace rnet {
namespace {

struct Log {
  std::vector<std::string> events;
  std::vector<std::string> messages;
  size_t messages_at_close = 0;
};

class RecordingHandler : public TCPSessionHandler {
 public:
  explicit RecordingHandler(Log* log) : log_(log) {}
  void on_connected() override { log_->events.push_back("connected:" + std::to_string(session_id())); }
  void on_message(NetMessage& m) override { log_->messages.push_back(std::string(m.data(), m.readable_bytes())); }
  void on_closed(const std::string& reason) override {
    log_->events.push_back("closed:" + std::to_string(session_id()) + ":" + reason);
    log_->messages_at_close = log_->messages.size();
  }

 private:
  Log* log_;
};

template <class Pred>
bool poll_until(IOServiceThreadManager& manager, Pred pred, int timeout_ms = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    manager.update();
    if (pred()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A client of its own manager whose handlers are kept for inspection.
struct Rig {
  explicit Rig(uint32_t threads) : manager(threads) {
    manager.run(false);
    client = std::make_unique<TCPClient>(
        manager,
        [this] {
          handlers.push_back(std::make_shared<RecordingHandler>(&log));
          return handlers.back();
        },
        [] { return std::make_shared<InternalMessageFilter>(); }, 0, 0, 0);
  }
  ~Rig() { client.reset(); }  // before the manager its timers live on

  // Resolves and connects; the connect completion's error value.
  int connect(uint16_t port) {
    int result = -1;
    bool done = false;
    client->async_resolve("127.0.0.1", port,
                          [&](const asio::error_code& ec, const TCPClient::Endpoints& endpoints) {
                            if (ec) {
                              result = ec.value();
                              done = true;
                              return;
                            }
                            client->async_connect(endpoints, [&](const asio::error_code& err) {
                              result = err.value();
                              done = true;
                            }, 5);
                          },
                          5);
    poll_until(manager, [&] { return done; });
    return result;
  }

  IOServiceThreadManager manager;
  std::unique_ptr<TCPClient> client;
  std::vector<std::shared_ptr<RecordingHandler>> handlers;
  Log log;
};

TEST(SessionIds, StartAtOneAndAClosedIdIsNotReusedAtOnce) {
  rnet_test::TestPeer::Options options;
  options.max_connections = 3;
  rnet_test::TestPeer peer(rnet_test::Script().close_after_eof(), options);
  ASSERT_TRUE(peer.start());
  // The peer serves one connection at a time: close each before the next.
  Rig rig(1);
  ASSERT_EQ(rig.connect(peer.port()), 0);
  EXPECT_EQ(rig.handlers[0]->session_id(), 1u);
  EXPECT_EQ(rig.handlers[0]->remote_endpoint().port(), peer.port());
  EXPECT_EQ(rig.manager.get_session_count(), 1u);
  EXPECT_EQ(rig.manager.get_load(1), 1u);
  rig.handlers[0]->close();
  ASSERT_TRUE(poll_until(rig.manager, [&] { return rig.manager.get_session_count() == 0; }));
  EXPECT_EQ(rig.manager.get_load(1), 0u);
  EXPECT_EQ(rig.handlers[0]->session_id(), 0u);  // disposed
  EXPECT_EQ(rig.log.events, (std::vector<std::string>{"connected:1", "closed:1:"}));

  ASSERT_EQ(rig.connect(peer.port()), 0);
  EXPECT_EQ(rig.handlers[1]->session_id(), 2u);
  rig.handlers[1]->close();
  ASSERT_TRUE(poll_until(rig.manager, [&] { return rig.manager.get_session_count() == 0; }));
  ASSERT_EQ(rig.connect(peer.port()), 0);
  EXPECT_EQ(rig.handlers[2]->session_id(), 3u);
  EXPECT_EQ(rig.manager.released_id_count(), 2u);
}

TEST(ClientConnect, TriesTheResolvedAddressesInOrderUntilOneConnects) {
  rnet_test::TestPeer peer(rnet_test::Script().close_after_eof());
  ASSERT_TRUE(peer.start());
  Rig rig(1);
  const auto loopback = asio::ip::make_address_v4("127.0.0.1");
  const std::vector<asio::ip::tcp::endpoint> endpoints{{loopback, rnet_test::unused_port()}, {loopback, peer.port()}};
  const auto results = TCPClient::Endpoints::create(endpoints.begin(), endpoints.end(), "127.0.0.1", "");
  int result = -1;
  rig.client->async_connect(results, [&](const asio::error_code& ec) { result = ec.value(); }, 5);
  ASSERT_TRUE(poll_until(rig.manager, [&] { return result >= 0; }));
  EXPECT_EQ(result, 0);
  ASSERT_EQ(rig.handlers.size(), 1u);
  EXPECT_EQ(rig.handlers[0]->remote_endpoint().port(), peer.port());
}

TEST(SessionIds, PooledIdsAreReusedOnceTheThresholdIsReached) {
  IOServiceThreadManager manager(1);
  for (uint32_t i = 1; i <= 4095; ++i) {
    ASSERT_EQ(manager.issue_session_id(), i);
    manager.on_session_closed(i, "");  // no handler: the id is pooled all the same
  }
  EXPECT_EQ(manager.issue_session_id(), 4096u);  // 4095 pooled: still fresh
  manager.on_session_closed(4096, "");
  manager.on_session_closed(4096, "");  // pooled once
  manager.on_session_closed(0, "");     // 0 is never pooled
  ASSERT_EQ(manager.released_id_count(), 4096u);
  const uint32_t reused = manager.issue_session_id();
  EXPECT_GE(reused, 1u);
  EXPECT_LE(reused, 4096u);
  EXPECT_EQ(manager.released_id_count(), 4095u);
  EXPECT_EQ(manager.issue_session_id(), 4097u);
}

TEST(Manager, ThreadCountAndLoadBalancing) {
  try {
    IOServiceThreadManager none(0);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "thread number can not be less than 1!");
  }
  IOServiceThreadManager one(1);
  EXPECT_EQ(one.get_min_load_thread()->id(), 1u);
  EXPECT_TRUE(one.get_main_thread()->is_main_loop());
  one.update();  // nothing ready: returns at once
  IOServiceThreadManager three(3);
  EXPECT_EQ(three.get_min_load_thread()->id(), 2u);  // thread 1 takes none
  EXPECT_FALSE(three.get_thread(2)->is_main_loop());
  EXPECT_EQ(three.get_thread(4), nullptr);
}

// A manager torn down right after starting its threads: the teardown
// races nothing of a thread that is only starting (what the thread
// sanitizer's build of this test checks), and nothing outlives the threads.
TEST(Manager, ThreadsStoppedAsTheyStartRaceNothing) {
  for (int i = 0; i < 50; ++i) {
    IOServiceThreadManager manager(4);
    manager.run(false);
  }
}

// With a second I/O thread the session runs there: deliveries and sends
// cross between the threads as posted lists.
TEST(Manager, SessionsOnASecondThreadEchoAndBalance) {
  rnet_test::TestPeer peer(rnet_test::Script().echo());
  ASSERT_TRUE(peer.start());
  Rig rig(2);
  ASSERT_EQ(rig.connect(peer.port()), 0);
  auto& handler = rig.handlers.at(0);
  EXPECT_EQ(handler->thread_id(), 2u);
  EXPECT_EQ(rig.manager.get_load(2), 1u);
  EXPECT_EQ(rig.manager.get_min_load_thread()->id(), 2u);

  // Bytes framed at once (m0) and whole messages queued behind them cross
  // to the session's thread together, in order.
  for (int i = 0; i < 5; ++i) {
    const std::string body = "m" + std::to_string(i);
    const uint32_t id = static_cast<uint32_t>(i + 1);
    if (i % 2 == 0) {
      handler->send(id, body.data(), 2);
    } else {
      NetMessage m(body.c_str(), 2);
      m.set_id(id);
      handler->send(m);
    }
  }
  ASSERT_TRUE(poll_until(rig.manager, [&] { return rig.log.messages.size() == 5; }));
  EXPECT_EQ(rig.log.messages, (std::vector<std::string>{"m0", "m1", "m2", "m3", "m4"}));
  handler->close();
  ASSERT_TRUE(poll_until(rig.manager, [&] { return rig.manager.get_session_count() == 0; }));
  EXPECT_EQ(rig.manager.get_load(2), 0u);
  EXPECT_EQ(rig.log.events.back(), "closed:1:");
}

// Deliveries that cross from another I/O thread keep to the update budget
// too; what it holds back comes, in order, before the connection's close.
TEST(Manager, ListsFromASecondThreadKeepToTheBudgetAndComeBeforeTheClose) {
  constexpr int kFlood = 3000;
  std::string burst;
  for (int i = 1; i <= kFlood; ++i) burst += rnet_test::encode_frame(0, i, std::to_string(i));
  rnet_test::TestPeer peer(rnet_test::Script().send_raw(burst).close());
  ASSERT_TRUE(peer.start());
  Rig rig(2);
  rig.manager.set_update_budget(100, 0);
  ASSERT_EQ(rig.connect(peer.port()), 0);
  size_t most = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (rig.log.events.size() < 2 && std::chrono::steady_clock::now() < end) {
    const size_t before = rig.log.messages.size();
    rig.manager.update();
    most = std::max(most, rig.log.messages.size() - before);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(rig.log.events.size(), 2u) << "connected, then closed";
  EXPECT_LE(most, 100u);
  EXPECT_EQ(rig.log.messages_at_close, static_cast<size_t>(kFlood));
  ASSERT_EQ(rig.log.messages.size(), static_cast<size_t>(kFlood));
  for (int i = 0; i < kFlood; ++i) ASSERT_EQ(rig.log.messages[i], std::to_string(i + 1));
}

// What a handler does in on_message with the burst it is handed: a throw
// reaches the update's caller, and the session's later messages and its
// close still come, in order, in the updates after it; a close is the last
// word, nothing read after it is delivered. Alike whether the session runs
// on the main loop or on a thread of its own.
TEST(Manager, AThrowOrACloseInsideADeliveryActsAlikeOnEveryThread) {
  struct Case {
    const char* act;
    std::vector<std::string> messages;
    std::string closed;
  };
  const std::vector<Case> cases = {
      {"throw", {"1", "2", "3", "4", "5", "6"}, "closed:1:" + asio::error_code(asio::error::eof).message()},
      {"close", {"1", "2"}, "closed:1:"},
  };
  for (uint32_t threads : {1u, 2u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + c.act);
      const std::string act = c.act;
      std::string burst;
      for (int i = 1; i <= 5; ++i) burst += rnet_test::encode_frame(0, i, std::to_string(i));
      // The burst waits for the client's word, so that it all meets the loop below.
      rnet_test::TestPeer peer(rnet_test::Script().read(1).send_raw(burst).sleep_ms(50).send(6, "6").close());
      ASSERT_TRUE(peer.start());
      Rig rig(threads);
      rig.client = std::make_unique<TCPClient>(
          rig.manager,
          [&rig, act] {
            struct Acting : RecordingHandler {
              Acting(Log* log, std::string act) : RecordingHandler(log), act_(std::move(act)) {}
              void on_message(NetMessage& m) override {
                RecordingHandler::on_message(m);
                if (std::string(m.data(), m.readable_bytes()) != "2") return;
                if (act_ == "throw") throw std::runtime_error("handler fault");
                close();
              }
              std::string act_;
            };
            rig.handlers.push_back(std::make_shared<Acting>(&rig.log, act));
            return rig.handlers.back();
          },
          [] { return std::make_shared<InternalMessageFilter>(); }, 0, 0, 0);
      ASSERT_EQ(rig.connect(peer.port()), 0);
      rig.handlers.at(0)->send(1, "go", 2);
      int thrown = 0;
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (rig.log.events.size() < 2 && std::chrono::steady_clock::now() < end) {
        try {
          rig.manager.update();
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "handler fault");
          ++thrown;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      EXPECT_EQ(thrown, act == "throw" ? 1 : 0);
      EXPECT_EQ(rig.log.messages, c.messages);
      ASSERT_EQ(rig.log.events.size(), 2u) << "connected, then closed";
      EXPECT_EQ(rig.log.events[1], c.closed);
      EXPECT_EQ(rig.log.messages_at_close, c.messages.size());
      EXPECT_EQ(rig.manager.get_session_count(), 0u);
    }
  }
}

}  // namespace
}  // namespace rnet
