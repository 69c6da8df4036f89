// The client facade driven through real loopback connections to the test
// peer: connecting, sending, receiving, closing, and the facade's lifetime.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/rnet/loopback_fixture.h"

namespace rnet_test {
namespace {

using rnet::TcpClientWrapper;

TEST(TcpClientConnect, SucceedsConnectedFirstThenResultAndLogsTheAddress) {
  TestPeer peer(Script().echo());
  ASSERT_TRUE(peer.start());
  RecordingClient rc;
  EXPECT_FALSE(rc.client.isConnecting());
  LogCapture log;
  ASSERT_TRUE(rc.connect(peer.port()));
  EXPECT_TRUE(rc.client.isConnecting());
  // A second attempt while one is running is refused and never reports.
  int second_results = 0;
  EXPECT_FALSE(rc.client.connect("127.0.0.1", peer.port(), [&](int, const std::string&, const std::string&) {
    ++second_results;
  }, 5));
  ASSERT_TRUE(poll_until([&] { return rc.results > 0; }));
  poll_for(50);
  const std::string out = log.text();

  EXPECT_EQ(rc.events, (std::vector<std::string>{"connected", "result:0"}));
  EXPECT_EQ(rc.result_address, "127.0.0.1");
  EXPECT_TRUE(rc.client.isConnected());
  EXPECT_EQ(second_results, 0);
  EXPECT_NE(out.find("async_connect resolve ip 127.0.0.1\n"), std::string::npos) << out;
  // The deadline finished in time and was cancelled.
  EXPECT_NE(out.find("check_deadline error "), std::string::npos) << out;
}

TEST(TcpClientConnect, RefusedReportsOnlyTheResultAndGoesIdle) {
  RecordingClient rc;
  LogCapture log;
  ASSERT_TRUE(rc.connect(unused_port()));
  ASSERT_TRUE(poll_until([&] { return rc.results > 0; }));
  poll_for(20);
  const std::string out = log.text();
  EXPECT_EQ(rc.result_code, 111);  // connection refused
  EXPECT_EQ(rc.result_address, "127.0.0.1");
  EXPECT_EQ(rc.events, (std::vector<std::string>{"result:111"}));
  EXPECT_EQ(rc.client.state(), TcpClientWrapper::kIdle);
  EXPECT_NE(out.find("handle_connect error "), std::string::npos) << out;
  EXPECT_NE(out.find(" code:111\n"), std::string::npos) << out;

  // Idle again: the same facade can try once more.
  TestPeer peer(Script().echo());
  ASSERT_TRUE(peer.start());
  EXPECT_TRUE(rc.connect_and_wait(peer.port()));
}

TEST(TcpClientConnect, DeadlineAbortsAPendingConnectWith125) {
  StalledListener stalled;
  if (stalled.port() == 0) GTEST_SKIP() << "this kernel completes every loopback connect";
  RecordingClient rc;
  LogCapture log;
  ASSERT_TRUE(rc.client.connect("127.0.0.1", stalled.port(),
                                [&](int code, const std::string&, const std::string& address) {
                                  ++rc.results;
                                  rc.result_code = code;
                                  rc.result_address = address;
                                },
                                1));
  ASSERT_TRUE(poll_until([&] { return rc.results > 0; }, 5000));
  const std::string out = log.text();
  EXPECT_EQ(rc.result_code, 125);
  EXPECT_EQ(rc.result_address, "127.0.0.1");
  EXPECT_EQ(rc.client.state(), TcpClientWrapper::kIdle);
  EXPECT_NE(out.find("check_deadline timeout\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" code:125\n"), std::string::npos) << out;
  EXPECT_TRUE(rc.events.empty());  // no connected, no closed
}

TEST(TcpClientSend, CallsOfOneTurnGoOutInOrderAndACloseAfterThemWaitsForThem) {
  TestPeer peer(Script().read(3).close_after_eof());
  ASSERT_TRUE(peer.start());
  RecordingClient rc;
  rc.client.send("before any connect", 1);  // no handler yet: nothing happens
  rc.client.setKeepAliveTime(0, 0);         // no heartbeats in the byte count
  ASSERT_TRUE(rc.connect_and_wait(peer.port()));
  rc.client.send("one", 1);
  rc.client.send("", 9);  // empty body: ignored
  rc.client.send(std::string("two\0", 4), 2);
  rc.client.send("three", 3);
  rc.client.disconnect();  // queued frames go out before the close
  ASSERT_TRUE(poll_until([&] { return !rc.closed_reasons.empty(); }));

  ASSERT_TRUE(poll_until([&] { return peer.client_closes_seen() == 1; }));
  const auto frames = peer.frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].id, 1u);
  EXPECT_EQ(frames[0].body, "one");
  EXPECT_EQ(frames[1].body, std::string("two\0", 4));
  EXPECT_EQ(frames[2].id, 3u);
  EXPECT_EQ(peer.bytes_received(), 3u * 9 + 3 + 4 + 5);
  EXPECT_EQ(rc.closed_reasons, (std::vector<std::string>{""}));
  EXPECT_EQ(rc.client.state(), TcpClientWrapper::kIdle);
  EXPECT_EQ(TcpClientWrapper::manager()->get_session_count(), 0u);
}

TEST(TcpClientSend, ACloseFlushesMessagesQueuedBehindTheWriteInFlight) {
  // The peer reads nothing for a while, so the first write stays in flight
  // while the next message and the close arrive behind it.
  TestPeer peer(Script().sleep_ms(300).close_after_eof());
  ASSERT_TRUE(peer.start());
  RecordingClient rc;
  rc.client.setKeepAliveTime(0, 0);
  ASSERT_TRUE(rc.connect_and_wait(peer.port()));
  // Bytes that differ along the frame: a write resumed at the wrong offset
  // shows in them.
  std::string big(32 * 1024 * 1024, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  rc.client.send(big, 1);
  ASSERT_TRUE(poll_until([&] { return rc.session() && rc.session()->pending_writes() == 1; }));
  rc.client.send("tail", 2);
  rc.client.disconnect();
  ASSERT_TRUE(poll_until([&] { return !rc.closed_reasons.empty(); }, 5000));
  EXPECT_EQ(rc.closed_reasons, (std::vector<std::string>{""}));
  ASSERT_TRUE(poll_until([&] { return peer.client_closes_seen() == 1; }));
  const auto frames = peer.frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].body.size(), big.size());
  EXPECT_TRUE(frames[0].body == big);
  EXPECT_EQ(frames[1].body, "tail");
}

TEST(TcpClientSend, ThreeSendsInOneTurnAreOneSocketWrite) {
  TestPeer peer(Script().read(3).close_after_eof());
  ASSERT_TRUE(peer.start());
  RecordingClient rc;
  rc.client.setKeepAliveTime(0, 0);
  ASSERT_TRUE(rc.connect_and_wait(peer.port()));
  poll_for(20);
  rnet::TCPSession* session = rc.session();
  ASSERT_NE(session, nullptr);
  const uint64_t before = session->writes_started();
  rc.client.send("a", 1);
  rc.client.send("b", 2);
  rc.client.send("c", 3);
  ASSERT_TRUE(poll_until([&] { return peer.frames().size() == 3; }));
  EXPECT_EQ(session->writes_started() - before, 1u);
}

// Connected, with no heartbeat in the bytes the peer counts, and the
// connection's first completions run.
bool connect_without_heartbeats(RecordingClient& rc, const TestPeer& peer) {
  rc.client.setKeepAliveTime(0, 0);
  if (!rc.connect_and_wait(peer.port())) return false;
  poll_for(20);
  return true;
}

// What is sent between two updates is written by the next one, before it
// polls anything: one update, one write, every frame in call order.
TEST(TcpClientSend, OneUpdateWritesWhatWasSentBeforeItInOneWrite) {
  constexpr uint32_t kSends = 50;
  TestPeer peer(Script().read(static_cast<int>(kSends)).close_after_eof());
  ASSERT_TRUE(peer.start());
  RecordingClient rc;
  ASSERT_TRUE(connect_without_heartbeats(rc, peer));
  rnet::TCPSession* session = rc.session();
  ASSERT_NE(session, nullptr);
  const uint64_t before = session->writes_started();
  for (uint32_t id = 1; id <= kSends; ++id) rc.client.send("m" + std::to_string(id), id);
  EXPECT_EQ(session->writes_started(), before) << "nothing is written before the update";
  TcpClientWrapper::updateIOService();
  EXPECT_EQ(session->writes_started() - before, 1u);
  EXPECT_EQ(session->pending_writes(), 0) << "the loopback socket took the write whole";
  ASSERT_TRUE(peer.wait_for_frames(kSends, 3000));
  const auto frames = peer.frames();
  for (uint32_t i = 0; i < kSends; ++i) {
    EXPECT_EQ(frames[i].id, i + 1);
    EXPECT_EQ(frames[i].body, "m" + std::to_string(i + 1));
  }
}

// Plain sends are framed as they are made; a message that needs the codec
// (a body over the compression threshold) is queued whole behind them, and
// the sends after it stay behind it. All of one turn is still one write, in
// call order, each frame as the codec would have written it.
TEST(TcpClientSend, SendsFramedAtOnceAndQueuedMessagesKeepTheCallOrder) {
  TestPeer peer(Script().read(4).close_after_eof());
  ASSERT_TRUE(peer.start());
  RecordingClient rc;
  rc.client.setCompressThreshold(100);
  ASSERT_TRUE(connect_without_heartbeats(rc, peer));
  rnet::TCPSession* session = rc.session();
  ASSERT_NE(session, nullptr);
  const uint64_t before = session->writes_started();
  const std::string big(300, 'z');
  rc.client.send("first", 1);              // framed at once
  rc.client.send(std::string(100, 's'), 2);  // at the threshold: framed at once
  rc.client.send(big, 3);                  // compressed by the codec at the flush
  rc.client.send("last", 4);               // behind the queued message
  TcpClientWrapper::updateIOService();
  EXPECT_EQ(session->writes_started() - before, 1u);
  ASSERT_TRUE(peer.wait_for_frames(4, 3000));
  const auto frames = peer.frames();
  ASSERT_EQ(frames.size(), 4u);
  const uint32_t ids[] = {1, 2, 3, 4};
  const uint8_t flags[] = {0, 0, 2, 0};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(frames[i].id, ids[i]);
    EXPECT_EQ(frames[i].flags, flags[i]);
  }
  EXPECT_EQ(frames[0].body, "first");
  EXPECT_EQ(frames[1].body, std::string(100, 's'));
  EXPECT_FALSE(frames[2].inflate_failed);
  EXPECT_EQ(frames[2].body, big);
  EXPECT_EQ(frames[3].body, "last");
}

// A message posted on its own is a completion of its own: a send after it
// in the same turn goes out after it.
TEST(TcpClientSend, ASendAfterAPostGoesOutAfterIt) {
  TestPeer peer(Script().read(2).close_after_eof());
  ASSERT_TRUE(peer.start());
  RecordingClient rc;
  ASSERT_TRUE(connect_without_heartbeats(rc, peer));
  auto posted = std::make_unique<rnet::NetMessage>("posted", 6);
  posted->set_id(1);
  rc.client.handler()->post(posted.release());
  rc.client.send("sent", 2);
  ASSERT_TRUE(poll_until([&] { return peer.frames().size() == 2; }));
  const auto frames = peer.frames();
  EXPECT_EQ(frames[0].body, "posted");
  EXPECT_EQ(frames[1].body, "sent");
}

// A close is a completion of its own: a send after it in the same turn
// is flushed behind it and finds the connection closed, so it is never
// written.
TEST(TcpClientSend, ASendAfterACloseInTheSameTurnIsNotWritten) {
  TestPeer peer(Script().read(1).close_after_eof());
  ASSERT_TRUE(peer.start());
  RecordingClient rc;
  ASSERT_TRUE(connect_without_heartbeats(rc, peer));
  rc.client.disconnect();
  rc.client.send("after the close", 1);
  ASSERT_TRUE(poll_until([&] { return !rc.closed_reasons.empty(); }));
  ASSERT_TRUE(poll_until([&] { return peer.client_closes_seen() == 1; }));
  EXPECT_EQ(peer.bytes_received(), 0u);
  EXPECT_EQ(rc.closed_reasons, (std::vector<std::string>{""}));
}

// The client's own sending side is shut down, so its next write fails at
// once: whether the app's flush or the keep-alive sweep's heartbeat makes
// it, the connection closes once with the error's text, after the sweep
// has finished walking the sessions.
TEST(TcpClientSend, AFailingWriteClosesOnceWithItsErrorText) {
  struct Case {
    const char* name;
    bool from_sweep;
  };
  const Case cases[] = {{"flush of a send", false}, {"heartbeat of the keep-alive sweep", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;  // nothing written yet: the first sweep sends a heartbeat
    TestPeer peer(Script().stop_reading());
    ASSERT_TRUE(peer.start());
    RecordingClient rc;
    ASSERT_TRUE(rc.connect_and_wait(peer.port()));
    poll_for(20);
    ASSERT_NE(rc.session(), nullptr);
    ASSERT_EQ(::shutdown(rc.session()->socket().native_handle(), SHUT_WR), 0);
    if (c.from_sweep) {
      sweep_keep_alive();
    } else {
      rc.client.send("lost", 1);
    }
    ASSERT_TRUE(poll_until([&] { return !rc.closed_reasons.empty(); }));
    poll_for(50);
    EXPECT_EQ(rc.closed_reasons, (std::vector<std::string>{asio::error_code(asio::error::broken_pipe).message()}));
    EXPECT_EQ(rc.client.state(), TcpClientWrapper::kIdle);
  }
}

TEST(TcpClientEcho, BodiesArriveWholeIncludingNulBytesAndHighIds) {
  TestPeer peer(Script().echo());
  ASSERT_TRUE(peer.start());
  RecordingClient rc;
  ASSERT_TRUE(rc.connect_and_wait(peer.port()));
  const std::string nul_body("\0a\0\0b\0", 6);
  rc.client.send(nul_body, 0xFFFFFFFFu);
  rc.client.send(std::string(5000, 'e'), 12);
  ASSERT_TRUE(poll_until([&] { return rc.messages.size() == 2; }));
  EXPECT_EQ(rc.messages[0].id, 0xFFFFFFFFu);
  EXPECT_EQ(rc.messages[0].body, nul_body);
  EXPECT_EQ(rc.messages[1].body, std::string(5000, 'e'));
}

TEST(TcpClientEcho, CompressedFramesBothWays) {
  TestPeer peer(Script().send_compressed(7, std::string(300, 'z')).echo());
  ASSERT_TRUE(peer.start());
  RecordingClient rc;
  rc.client.setCompressThreshold(100);
  ASSERT_TRUE(rc.connect_and_wait(peer.port()));
  std::string big;
  for (int i = 0; i < 4000; ++i) big.push_back(static_cast<char>(i % 251));
  rc.client.send(big, 21);
  rc.client.send(std::string(100, 's'), 22);  // at the threshold: plain
  ASSERT_TRUE(poll_until([&] { return rc.messages.size() == 3; }));
  EXPECT_EQ(rc.messages[0].id, 7u);
  EXPECT_EQ(rc.messages[0].body, std::string(300, 'z'));
  EXPECT_EQ(rc.messages[1].body, big);  // came back compressed, inflated here
  EXPECT_EQ(rc.messages[2].body, std::string(100, 's'));

  const auto frames = peer.frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].flags & 2, 2);
  EXPECT_FALSE(frames[0].inflate_failed);
  EXPECT_LT(frames[0].wire_length, big.size());
  EXPECT_EQ(frames[0].body, big);
  EXPECT_EQ(frames[1].flags & 2, 0);
}

// On the polled main loop a session that emptied its socket starts its
// next read in the next update, before that update polls: after the update
// that delivered a reply no read is in flight, the next one starts it, and
// every reply still arrives.
TEST(TcpClientReceive, AnEmptiedSocketIsReadAgainFromTheNextUpdate) {
  TestPeer peer(Script().echo());
  ASSERT_TRUE(peer.start());
  RecordingClient rc;
  ASSERT_TRUE(connect_without_heartbeats(rc, peer));
  rnet::TCPSession* session = rc.session();
  ASSERT_NE(session, nullptr);
  for (uint32_t id = 1; id <= 3; ++id) {
    SCOPED_TRACE(id);
    rc.client.send("m" + std::to_string(id), id);
    ASSERT_TRUE(poll_until([&] { return rc.messages.size() == id; }));
    EXPECT_EQ(session->pending_reads(), 0) << "the update that delivered started no read";
    TcpClientWrapper::updateIOService();
    EXPECT_EQ(session->pending_reads(), 1) << "the next update started it";
    EXPECT_EQ(rc.messages.back().body, "m" + std::to_string(id));
  }
}

TEST(TcpClientReceive, HeartbeatsReachOnlyTheHeartbeatCallback) {
  TestPeer peer(Script().send_heartbeat().send(1, "after-heartbeat").echo());
  ASSERT_TRUE(peer.start());
  RecordingClient rc;
  ASSERT_TRUE(rc.connect_and_wait(peer.port()));
  ASSERT_TRUE(poll_until([&] { return rc.messages.size() == 1; }));
  EXPECT_EQ(rc.messages[0].body, "after-heartbeat");
  EXPECT_EQ(rc.events, (std::vector<std::string>{"connected", "result:0", "heartbeat"}));
}

// The peer cuts its bytes at awkward places and pauses between the pieces,
// so reads complete partly: a header in two pieces, a body whose first part
// is there when its header is read and whose rest comes later, a frame that
// shares a piece with the next frame's first bytes, an empty body.
TEST(TcpClientReceive, FramesCutAnywhereOnTheWireArriveWhole) {
  const std::string long_body(3000, 'L');
  const std::string wire = encode_frame(0, 1, "first") + encode_frame(0, 2, long_body) + encode_frame(0, 3, "") +
                           encode_frame(0, 4, "last");
  // Cut inside the first header, inside the long body, and two bytes into
  // the last header.
  const size_t cuts[] = {4, 9 + 5 + 9 + 1000, wire.size() - 4 - 7};
  Script script;
  size_t at = 0;
  for (size_t cut : cuts) {
    script.send_raw(wire.substr(at, cut - at)).sleep_ms(40);
    at = cut;
  }
  script.send_raw(wire.substr(at)).close_after_eof();
  TestPeer peer(script);
  ASSERT_TRUE(peer.start());
  RecordingClient rc;
  rc.client.setKeepAliveTime(0, 0);
  ASSERT_TRUE(rc.connect_and_wait(peer.port()));
  ASSERT_TRUE(poll_until([&] { return rc.messages.size() == 4; }));
  EXPECT_EQ(rc.messages[0].body, "first");
  EXPECT_EQ(rc.messages[1].body, long_body);
  EXPECT_EQ(rc.messages[2].id, 3u);
  EXPECT_EQ(rc.messages[2].body, "");
  EXPECT_EQ(rc.messages[3].id, 4u);
  EXPECT_EQ(rc.messages[3].body, "last");
  EXPECT_TRUE(rc.closed_reasons.empty());
}

// Frames already waiting in the socket are not read ahead of what the
// application does in on_message: a disconnect there is the last word. So
// is a disconnect in on_connected: the frames that were already waiting
// then are not delivered either.
TEST(TcpClientReceive, ADisconnectInsideOnMessageEndsDeliveryThere) {
  for (const char* where : {"message", "connected"}) {
    SCOPED_TRACE(where);
    const std::string w = where;
    std::string burst;
    for (uint32_t id = 1; id <= 20; ++id) burst += encode_frame(0, id, "burst");
    TestPeer peer(Script().send_raw(burst).close_after_eof());
    ASSERT_TRUE(peer.start());
    RecordingClient rc;
    rc.client.setKeepAliveTime(0, 0);
    rc.client.message_callback = [&](TcpClientWrapper* self, uint32_t id, const char* body, uint32_t n) {
      rc.messages.push_back({id, std::string(body, n)});
      if (w == "message") self->disconnect();
    };
    rc.client.connected_callback = [&](TcpClientWrapper* self) {
      if (w != "connected") return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the burst is in the socket
      self->disconnect();
    };
    // The wait above must not spend the update's time: the frames would
    // then wait for the next update, behind the close.
    struct NoTimeBound {
      NoTimeBound() { TcpClientWrapper::setUpdateBudget(TcpClientWrapper::kDefaultBudgetMessages, 0); }
      ~NoTimeBound() {
        TcpClientWrapper::setUpdateBudget(TcpClientWrapper::kDefaultBudgetMessages,
                                          TcpClientWrapper::kDefaultBudgetMicroseconds);
      }
    } no_time_bound;
    ASSERT_TRUE(rc.connect_and_wait(peer.port()));
    ASSERT_TRUE(poll_until([&] { return !rc.closed_reasons.empty(); }));
    poll_for(30);
    ASSERT_EQ(rc.messages.size(), w == "message" ? 1u : 0u);
    if (w == "message") {
      EXPECT_EQ(rc.messages[0].id, 1u);
    }
    EXPECT_EQ(rc.closed_reasons, (std::vector<std::string>{""}));
  }
}

// Replies sent from on_message while a burst of frames is being delivered
// all go out, in the order of the frames they answer.
TEST(TcpClientReceive, RepliesFromOnMessageToABurstGoOutInOrder) {
  std::string burst;
  for (uint32_t id = 1; id <= 20; ++id) burst += encode_frame(0, id, "ask");
  TestPeer peer(Script().send_raw(burst).read(20).close_after_eof());
  ASSERT_TRUE(peer.start());
  RecordingClient rc;
  rc.client.setKeepAliveTime(0, 0);
  rc.client.message_callback = [&](TcpClientWrapper* self, uint32_t id, const char* body, uint32_t n) {
    rc.messages.push_back({id, std::string(body, n)});
    self->send("answer-" + std::to_string(id), 100 + id);
  };
  ASSERT_TRUE(rc.connect_and_wait(peer.port()));
  // The burst and the replies move only while the main loop polls.
  ASSERT_TRUE(poll_until([&] { return peer.frames().size() >= 20; }));
  const auto frames = peer.frames();
  ASSERT_EQ(frames.size(), 20u);
  for (uint32_t i = 0; i < 20; ++i) {
    EXPECT_EQ(frames[i].id, 101 + i);
    EXPECT_EQ(frames[i].body, "answer-" + std::to_string(i + 1));
  }
}

// An exception out of a message callback ends that poll (logged by the
// poll) but not the connection: later frames are still read and delivered.
TEST(TcpClientReceive, AThrowingMessageCallbackDoesNotStopReading) {
  TestPeer peer(Script().send(1, "one").send(2, "two").sleep_ms(50).send(3, "three").close_after_eof());
  ASSERT_TRUE(peer.start());
  RecordingClient rc;
  rc.client.setKeepAliveTime(0, 0);
  rc.client.message_callback = [&](TcpClientWrapper*, uint32_t id, const char* body, uint32_t n) {
    rc.messages.push_back({id, std::string(body, n)});
    if (id == 1) throw std::runtime_error("script fault");
  };
  testing::internal::CaptureStderr();
  const bool connected = rc.connect_and_wait(peer.port());
  const bool all = connected && poll_until([&] { return rc.messages.size() == 3; });
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(all);
  EXPECT_EQ(rc.messages[1].body, "two");
  EXPECT_EQ(rc.messages[2].body, "three");
  EXPECT_NE(log.find("script fault"), std::string::npos);
  EXPECT_TRUE(rc.closed_reasons.empty());
}

// A connected or closed callback that throws leaves no connection behind:
// a throw from "connected", of whatever type, fails the attempt (108) and
// its session is closed before it delivers anything; a throw from "closed"
// still ends the session, so sends after it are dropped instead of piling
// up. Either way the facade connects again afterwards.
TEST(TcpClientLifetime, AThrowingConnectedOrClosedCallbackLeavesNoConnectionBehind) {
  for (const char* where : {"connected", "connected, not a std::exception", "closed"}) {
    SCOPED_TRACE(where);
    const std::string w = std::string(where).substr(0, std::string(where).find(','));
    const bool plain = std::string(where).find("not a") != std::string::npos;
    TestPeer peer(Script().send(1, "one").close_after_eof(), TestPeer::Options{10000, 2});
    ASSERT_TRUE(peer.start());
    RecordingClient rc;
    rc.client.setKeepAliveTime(0, 0);
    bool thrown = false;
    rc.client.connected_callback = [&](TcpClientWrapper*) {
      rc.events.push_back("connected");
      if (w == "connected" && !thrown) {
        thrown = true;
        if (plain) throw 7;
        throw std::runtime_error("connected fault");
      }
    };
    rc.client.closed_callback = [&](TcpClientWrapper*, const char* reason) {
      rc.closed_reasons.push_back(reason);
      if (w == "closed" && !thrown) {
        thrown = true;
        throw std::runtime_error("closed fault");
      }
    };
    LogCapture log;
    ASSERT_TRUE(rc.connect(peer.port()));
    ASSERT_TRUE(poll_until([&] { return rc.results == 1; }));
    if (w == "connected") {
      EXPECT_EQ(rc.result_code, 108);
    } else {
      EXPECT_EQ(rc.result_code, 0);
      ASSERT_TRUE(poll_until([&] { return rc.messages.size() == 1; }));
      rc.client.disconnect();
      ASSERT_TRUE(poll_until([&] { return !rc.closed_reasons.empty(); }));
    }
    EXPECT_TRUE(poll_until([&] { return peer.client_closes_seen() == 1; }));
    poll_for(30);
    EXPECT_TRUE(thrown);
    EXPECT_NE(log.text().find(plain ? "not a std::exception" : w + " fault"), std::string::npos) << log.text();
    EXPECT_EQ(rc.messages.size(), w == "connected" ? 0u : 1u) << "nothing arrives once the attempt failed";
    EXPECT_EQ(rc.client.state(), TcpClientWrapper::kIdle);
    EXPECT_EQ(TcpClientWrapper::manager()->get_session_count(), 0u);
    for (int i = 0; i < 100; ++i) rc.client.send(std::string(1000, 'x'), 5);
    poll_for(10);
    EXPECT_FALSE(rc.client.handler()->has_outgoing()) << "sends without a connection do not pile up";

    rc.messages.clear();
    ASSERT_TRUE(rc.connect_and_wait(peer.port()));
    ASSERT_TRUE(poll_until([&] { return rc.messages.size() == 1; }));
    EXPECT_EQ(rc.messages[0].body, "one");
    rc.client.disconnect();
    ASSERT_TRUE(poll_until([&] { return TcpClientWrapper::manager()->get_session_count() == 0; }));
  }
}

TEST(TcpClientReceive, TheLargestBodyIsAcceptedAndOneByteMoreCloses) {
  {
    TestPeer peer(Script().send(3, std::string(524288, 'm')).echo());
    ASSERT_TRUE(peer.start());
    RecordingClient rc;
    ASSERT_TRUE(rc.connect_and_wait(peer.port()));
    ASSERT_TRUE(poll_until([&] { return rc.messages.size() == 1; }));
    EXPECT_EQ(rc.messages[0].body.size(), 524288u);
    EXPECT_TRUE(rc.client.isConnected());
  }
  {
    TestPeer peer(Script().send_raw(encode_header(0, 4, 524289) + std::string(1000, 'x')).close_after_eof());
    ASSERT_TRUE(peer.start());
    RecordingClient rc;
    ASSERT_TRUE(rc.connect_and_wait(peer.port()));
    ASSERT_TRUE(poll_until([&] { return !rc.closed_reasons.empty(); }));
    EXPECT_EQ(rc.closed_reasons, (std::vector<std::string>{"max recv body size"}));
    EXPECT_TRUE(rc.messages.empty());
    EXPECT_TRUE(poll_until([&] { return peer.client_closes_seen() == 1; }));
  }
}

TEST(TcpClientReceive, PeerCloseDeliversWhatCameBeforeThenOneClosedWithAReason) {
  TestPeer peer(Script().send(2, "bye").close());
  ASSERT_TRUE(peer.start());
  RecordingClient rc;
  ASSERT_TRUE(rc.connect_and_wait(peer.port()));
  ASSERT_TRUE(poll_until([&] { return !rc.closed_reasons.empty(); }));
  poll_for(50);
  ASSERT_EQ(rc.messages.size(), 1u);
  EXPECT_EQ(rc.messages[0].body, "bye");
  // Once, with the end-of-file text, though the socket close that follows
  // reports an error of its own.
  EXPECT_EQ(rc.closed_reasons, (std::vector<std::string>{asio::error_code(asio::error::eof).message()}));
  EXPECT_EQ(rc.client.state(), TcpClientWrapper::kIdle);
  // Sends after the close go nowhere and do not pile up.
  rc.client.send("late", 1);
  poll_for(10);
  EXPECT_TRUE(rc.client.handler()->outgoing().empty());
}

TEST(TcpClientConnect, ATimeoutOfZeroArmsNoDeadline) {
  StalledListener stalled;
  if (stalled.port() == 0) GTEST_SKIP() << "this kernel completes every loopback connect";
  RecordingClient rc;
  LogCapture log;
  ASSERT_TRUE(rc.client.connect("127.0.0.1", stalled.port(),
                                [&](int, const std::string&, const std::string&) { ++rc.results; }, 0));
  poll_for(1300);
  const std::string out = log.text();
  EXPECT_EQ(rc.results, 0);
  EXPECT_TRUE(rc.client.isConnecting());
  EXPECT_EQ(out.find("check_deadline"), std::string::npos) << out;
  EXPECT_EQ(out.find("check_resolve_deadline"), std::string::npos) << out;
}

TEST(TcpClientLifetime, DestroyedWhileConnectingHearsNothingLater) {
  StalledListener stalled;
  if (stalled.port() == 0) GTEST_SKIP() << "this kernel completes every loopback connect";
  int calls = 0;
  {
    auto doomed = std::make_unique<TcpClientWrapper>();
    doomed->connected_callback = [&](TcpClientWrapper*) { ++calls; };
    doomed->closed_callback = [&](TcpClientWrapper*, const char*) { ++calls; };
    ASSERT_TRUE(doomed->connect("127.0.0.1", stalled.port(),
                                [&](int, const std::string&, const std::string&) { ++calls; }, 1));
    poll_for(20);  // resolved; the connect is pending
  }
  poll_for(1500);  // past the deadline the facade had armed
  EXPECT_EQ(calls, 0);
}

// A script may drop its socket from inside any of its callbacks.
TEST(TcpClientLifetime, DestroyedFromInsideItsOwnCallbacks) {
  for (const char* where : {"connected", "result", "message", "closed"}) {
    SCOPED_TRACE(where);
    const std::string w = where;
    TestPeer peer(Script().send(1, "one").send(2, "two").close_after_eof());
    ASSERT_TRUE(peer.start());
    auto doomed = std::make_unique<TcpClientWrapper>();
    bool gone = false;
    int after_gone = 0;  // callbacks that reached the facade once it was destroyed
    auto event = [&](const char* name) {
      if (gone) ++after_gone;
      if (w == name) {
        doomed.reset();
        gone = true;
      }
    };
    doomed->connected_callback = [&](TcpClientWrapper*) { event("connected"); };
    doomed->message_callback = [&](TcpClientWrapper* self, uint32_t, const char*, uint32_t) {
      event("message");
      if (!gone && w == "closed") self->disconnect();
    };
    doomed->closed_callback = [&](TcpClientWrapper*, const char*) { event("closed"); };
    ASSERT_TRUE(doomed->connect("127.0.0.1", peer.port(),
                                [&](int, const std::string&, const std::string&) { event("result"); }, 5));
    ASSERT_TRUE(poll_until([&] { return gone; }));
    ASSERT_TRUE(poll_until([&] { return peer.client_closes_seen() == 1; }));
    poll_for(30);
    EXPECT_EQ(after_gone, 0);
  }
}

TEST(TcpClientLifetime, DestroyedWhileConnectedClosesTheConnection) {
  TestPeer peer(Script().echo());
  ASSERT_TRUE(peer.start());
  int calls = 0;
  {
    auto doomed = std::make_unique<RecordingClient>();
    ASSERT_TRUE(doomed->connect_and_wait(peer.port()));
    poll_for(20);
    doomed->client.message_callback = [&](TcpClientWrapper*, uint32_t, const char*, uint32_t) { ++calls; };
    doomed->client.closed_callback = [&](TcpClientWrapper*, const char*) { ++calls; };
    doomed->client.send("in flight", 5);  // its echo arrives after the facade is gone
  }
  ASSERT_TRUE(poll_until([&] { return peer.client_closes_seen() == 1; }));
  poll_for(50);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(TcpClientWrapper::manager()->get_session_count(), 0u);
}

}  // namespace
}  // namespace rnet_test
