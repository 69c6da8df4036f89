// Keep-alive: heartbeats after the interval, silence closing the session
// after the timeout, both in whole seconds of an injected clock; and closes
// that must end even when the peer has stopped reading.
#include <gtest/gtest.h>

#include <string>

#include "tests/rnet/loopback_fixture.h"

namespace rnet_test {
namespace {

using rnet::TcpClientWrapper;

size_t heartbeats_seen(const TestPeer& peer) {
  size_t n = 0;
  for (const Frame& f : peer.frames()) {
    if (f.flags == 1 && f.id == 0 && f.body == "h") ++n;
  }
  return n;
}

TEST(KeepAlive, HeartbeatAfterMoreThanTheIntervalAndCloseAtTheTimeout) {
  FakeClock clock;  // 1000 s
  TestPeer peer(Script().close_after_eof());
  ASSERT_TRUE(peer.start());
  RecordingClient rc;  // defaults: timeout 20, interval 5
  ASSERT_TRUE(rc.connect_and_wait(peer.port()));
  poll_for(20);  // init stamps the last receive at 1000 s
  ASSERT_NE(rc.session(), nullptr);
  EXPECT_EQ(rc.session()->keepalive_timeout(), 20u);
  EXPECT_EQ(rc.session()->keepalive_interval(), 5u);

  // Nothing written yet: the first sweep sends a heartbeat.
  sweep_keep_alive();
  ASSERT_TRUE(poll_until([&] { return heartbeats_seen(peer) == 1; }));
  struct Step {
    int64_t second;
    size_t heartbeats;  // seen by the peer after the sweep at that second
  };
  // 5 whole seconds after the last write is not more than the interval; 6 is.
  const Step steps[] = {{1005, 1}, {1006, 2}, {1011, 2}, {1012, 3}, {1019, 4}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.second);
    clock.set_seconds(s.second);
    sweep_keep_alive();
    poll_until([&] { return heartbeats_seen(peer) == s.heartbeats; }, 300);
    EXPECT_EQ(heartbeats_seen(peer), s.heartbeats);
    EXPECT_TRUE(rc.client.isConnected());
  }
  // 20 whole seconds since the last receipt: closed, with the empty reason.
  clock.set_seconds(1020);
  sweep_keep_alive();
  ASSERT_TRUE(poll_until([&] { return !rc.closed_reasons.empty(); }));
  EXPECT_EQ(rc.closed_reasons, (std::vector<std::string>{""}));
  EXPECT_TRUE(poll_until([&] { return peer.client_closes_seen() == 1; }));
}

TEST(KeepAlive, ZeroTimeoutTurnsBothOffZeroIntervalOnlyTheHeartbeat) {
  struct Case {
    unsigned timeout, interval;
    bool closes_at_1020;
  };
  const Case cases[] = {{0, 5, false}, {0, 0, false}, {20, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "timeout " << c.timeout << " interval " << c.interval);
    FakeClock clock;
    TestPeer peer(Script().close_after_eof());
    ASSERT_TRUE(peer.start());
    RecordingClient rc;
    rc.client.setKeepAliveTime(c.timeout, c.interval);
    ASSERT_TRUE(rc.connect_and_wait(peer.port()));
    poll_for(20);
    for (int64_t second : {1000, 1019, 1020, 1100}) {
      clock.set_seconds(second);
      sweep_keep_alive();
      poll_for(20);
      if (second < 1020) {
        EXPECT_TRUE(rc.client.isConnected()) << second;
      }
    }
    poll_until([&] { return !rc.closed_reasons.empty(); }, c.closes_at_1020 ? 2000 : 50);
    EXPECT_EQ(rc.closed_reasons.size(), c.closes_at_1020 ? 1u : 0u);
    EXPECT_EQ(heartbeats_seen(peer), 0u);
    rc.client.disconnect();
    poll_until([&] { return peer.client_closes_seen() == 1; });
  }
}

TEST(KeepAlive, AReceivedHeartbeatCountsAsReceipt) {
  FakeClock clock;
  // The peer answers the client's first message with a heartbeat only.
  TestPeer peer(Script().read(1).send_heartbeat().close_after_eof());
  ASSERT_TRUE(peer.start());
  RecordingClient rc;
  rc.client.setKeepAliveTime(20, 0);
  ASSERT_TRUE(rc.connect_and_wait(peer.port()));
  poll_for(20);
  clock.set_seconds(1015);
  rc.client.send("ping", 1);
  ASSERT_TRUE(poll_until([&] { return rc.events.back() == "heartbeat"; }));
  clock.set_seconds(1034);
  sweep_keep_alive();
  poll_for(20);
  EXPECT_TRUE(rc.client.isConnected());
  clock.set_seconds(1035);
  sweep_keep_alive();
  EXPECT_TRUE(poll_until([&] { return !rc.closed_reasons.empty(); }));
}

// The write below outgrows both socket buffers, so with the peer not reading
// it never completes: both kinds of close must end all the same.
const std::string& stuck_body() {
  static const std::string body(32 * 1024 * 1024, 'S');
  return body;
}

TEST(KeepAlive, TimeoutCloseEndsEvenWhenThePeerHasStoppedReading) {
  FakeClock clock;
  TestPeer peer(Script().stop_reading());
  ASSERT_TRUE(peer.start());
  RecordingClient rc;
  rc.client.setKeepAliveTime(20, 0);
  ASSERT_TRUE(rc.connect_and_wait(peer.port()));
  rc.client.send(stuck_body(), 1);
  poll_for(200);
  ASSERT_NE(rc.session(), nullptr);
  ASSERT_EQ(rc.session()->pending_writes(), 1);
  clock.set_seconds(1020);
  sweep_keep_alive();
  ASSERT_TRUE(poll_until([&] { return !rc.closed_reasons.empty(); }, 2000));
  EXPECT_EQ(rc.closed_reasons, (std::vector<std::string>{""}));
  EXPECT_EQ(rc.client.state(), TcpClientWrapper::kIdle);
}

TEST(KeepAlive, LocalCloseDrainsForABoundedTime) {
  rnet::TCPSession::set_close_drain_seconds(1);
  TestPeer peer(Script().stop_reading());
  ASSERT_TRUE(peer.start());
  RecordingClient rc;
  rc.client.setKeepAliveTime(0, 0);
  ASSERT_TRUE(rc.connect_and_wait(peer.port()));
  rc.client.send(stuck_body(), 1);
  poll_for(200);
  rc.client.disconnect();
  poll_for(500);
  EXPECT_TRUE(rc.closed_reasons.empty());  // still draining
  ASSERT_TRUE(poll_until([&] { return !rc.closed_reasons.empty(); }, 2000));
  EXPECT_EQ(rc.closed_reasons, (std::vector<std::string>{""}));
  rnet::TCPSession::set_close_drain_seconds(5);
}

}  // namespace
}  // namespace rnet_test
