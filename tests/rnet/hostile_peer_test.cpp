// The transport against peers that flood it or never read: each update
// keeps to its budget while every message still arrives in order, keep-alive
// goes on through a flood, and a peer that takes nothing ends the
// connection at the send backlog limit instead of growing memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "tests/rnet/loopback_fixture.h"

namespace rnet_test {
namespace {

using rnet::TcpClientWrapper;
using Clock = std::chrono::steady_clock;

std::string burst(uint32_t count, size_t body_size) {
  std::string bytes;
  for (uint32_t id = 1; id <= count; ++id) bytes += encode_frame(0, id, std::string(body_size, 'f'));
  return bytes;
}

// Restores the process-wide budget whatever a test set.
struct BudgetScope {
  BudgetScope(unsigned messages, unsigned microseconds) { TcpClientWrapper::setUpdateBudget(messages, microseconds); }
  ~BudgetScope() {
    TcpClientWrapper::setUpdateBudget(TcpClientWrapper::kDefaultBudgetMessages,
                                      TcpClientWrapper::kDefaultBudgetMicroseconds);
  }
};

// Polls until `done` or the time is up, noting the largest number of
// messages one update delivered.
template <class Done>
bool poll_counting(const RecordingClient& rc, size_t* most_per_update, Done done, int timeout_ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < end) {
    const size_t before = rc.messages.size();
    TcpClientWrapper::updateIOService();
    *most_per_update = std::max(*most_per_update, rc.messages.size() - before);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool in_order(const RecordingClient& rc, size_t count) {
  if (rc.messages.size() != count) return false;
  for (size_t i = 0; i < count; ++i) {
    if (rc.messages[i].id != i + 1) return false;
  }
  return true;
}

TEST(UpdateBudget, AFloodIsDeliveredAtMostTheBudgetsMessagesPerUpdateInOrder) {
  constexpr uint32_t kFlood = 20000;
  BudgetScope budget(256, 0);
  TestPeer peer(Script().send_raw(burst(kFlood, 16)).close_after_eof());
  ASSERT_TRUE(peer.start());
  RecordingClient rc;
  rc.client.setKeepAliveTime(0, 0);
  ASSERT_TRUE(rc.connect_and_wait(peer.port()));
  size_t most = 0;
  ASSERT_TRUE(poll_counting(rc, &most, [&] { return rc.messages.size() >= kFlood; }, 8000))
      << rc.messages.size() << " of " << kFlood;
  EXPECT_EQ(most, 256u) << "the budget bounds each update, and a flood fills it";
  EXPECT_TRUE(in_order(rc, kFlood));
  EXPECT_TRUE(rc.closed_reasons.empty());
}

// Each message costs its handler 2 ms: an update of 4 ms delivers three at
// most (the bound is checked before each), and the connection's keep-alive
// (heartbeats out every second, a 2 s silence limit) holds through the 3 s
// that the rest waits in the receive buffer.
TEST(UpdateBudget, TheTimeBoundHoldsAndKeepAliveGoesOnThroughTheFlood) {
  constexpr uint32_t kFlood = 1500;
  BudgetScope budget(0, 4000);
  TestPeer peer(Script().send_raw(burst(kFlood, 16)));
  ASSERT_TRUE(peer.start());
  RecordingClient rc;
  rc.client.setKeepAliveTime(2, 1);
  rc.client.message_callback = [&](TcpClientWrapper*, uint32_t id, const char* body, uint32_t n) {
    rc.messages.push_back({id, std::string(body, n)});
    const auto until = Clock::now() + std::chrono::milliseconds(2);
    while (Clock::now() < until) {}
  };
  ASSERT_TRUE(rc.connect_and_wait(peer.port()));
  size_t most = 0;
  const auto start = Clock::now();
  ASSERT_TRUE(poll_counting(rc, &most, [&] { return rc.messages.size() >= kFlood || !rc.closed_reasons.empty(); },
                            20000));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_LE(most, 3u);
  EXPECT_TRUE(in_order(rc, kFlood));
  EXPECT_TRUE(rc.closed_reasons.empty()) << rc.closed_reasons.front();
  EXPECT_TRUE(rc.client.isConnected());
  // The flood outlasted the silence limit, and heartbeats went out meanwhile.
  EXPECT_GT(seconds, 2.0);
  ASSERT_TRUE(peer.wait_for_frames(1, 2000));
  int heartbeats = 0;
  for (const Frame& f : peer.frames()) heartbeats += (f.flags & 1) != 0;
  EXPECT_GE(heartbeats, 1);
}

// The peer keeps the connection alive with heartbeats but never reads: the
// client's frames pile up behind a write that never completes, until the
// backlog limit closes the connection with its own reason.
TEST(SendBacklog, APeerThatNeverReadsIsDisconnectedAtTheLimit) {
  constexpr size_t kLimit = 1 << 20;
  constexpr size_t kMessage = 64 * 1024;
  TestPeer peer(Script().stop_reading_with_heartbeats(100), TestPeer::Options{20000, 1});
  ASSERT_TRUE(peer.start());
  RecordingClient rc;
  rc.client.setKeepAliveTime(5, 1);
  rc.client.setSendBacklogLimit(kLimit);
  ASSERT_TRUE(rc.connect_and_wait(peer.port()));
  const std::string body(kMessage, 'b');
  size_t most_backlog = 0;
  int sent = 0;
  const auto end = Clock::now() + std::chrono::seconds(15);
  testing::internal::CaptureStderr();
  while (rc.closed_reasons.empty() && Clock::now() < end && sent < 4000) {
    rc.client.send(body, 7);
    ++sent;
    TcpClientWrapper::updateIOService();
    if (rnet::TCPSession* session = rc.session()) most_backlog = std::max(most_backlog, session->send_backlog());
  }
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(rc.closed_reasons, (std::vector<std::string>{rnet::TCPSession::kSendBacklogReason})) << sent;
  EXPECT_EQ(rc.client.state(), TcpClientWrapper::kIdle);
  EXPECT_LE(most_backlog, kLimit) << "memory stays bounded by the limit";
  EXPECT_GT(most_backlog, kLimit - kMessage - 64) << "the limit, not something else, ended it";
  EXPECT_NE(log.find(rnet::TCPSession::kSendBacklogReason), std::string::npos) << log;
  EXPECT_TRUE(rc.events.end() != std::find(rc.events.begin(), rc.events.end(), "heartbeat"))
      << "the peer's heartbeats kept it alive meanwhile";
  EXPECT_EQ(TcpClientWrapper::manager()->get_session_count(), 0u);
}

}  // namespace
}  // namespace rnet_test
