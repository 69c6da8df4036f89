// The transport against peers that flood it or never read: each update
// keeps to its budget while every message still arrives in order, keep-alive
// goes on through a flood, and a peer that takes nothing ends the
// connection at the send backlog limit instead of growing memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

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

// The time bound's clock, moved only by the test's handlers: each message
// costs what the handler says, and every read is counted.
class FakeBudgetClock {
 public:
  explicit FakeBudgetClock(rnet::IOServiceThreadManager* manager) : manager_(manager) {
    now() = Clock::time_point{} + std::chrono::hours(1);
    reads() = 0;
    manager_->set_budget_clock(&FakeBudgetClock::read);
  }
  ~FakeBudgetClock() { manager_->set_budget_clock(nullptr); }
  static void advance(std::chrono::microseconds us) { now() += us; }
  static Clock::time_point& now() {
    static Clock::time_point t;
    return t;
  }
  static int& reads() {
    static int n = 0;
    return n;
  }

 private:
  static Clock::time_point read() {
    ++reads();
    return now();
  }
  rnet::IOServiceThreadManager* manager_;
};

// Each message costs its handler 2 ms of the budget's clock: an update of
// 4 ms delivers two (the bound is checked before each: the second starts
// with 2 ms left, a third would start with none) and takes no more than
// the bound. Meanwhile the flood waits in the receive buffers for real
// seconds, past the connection's 2 s silence limit (its keep-alive, checked
// every second, also sends a heartbeat once 2 s passed without sending):
// the deliveries of the held messages count as hearing from the peer, so
// the connection stays up, and heartbeats go out. The flood's length in
// real time comes from the polls, at most one a millisecond, so however
// loaded the machine, the flood is larger than the phase can take and
// still waits at its end; then the budget is lifted and the rest arrives,
// in order.
TEST(UpdateBudget, TheTimeBoundHoldsAndKeepAliveGoesOnThroughTheFlood) {
  using std::chrono::microseconds;
  constexpr microseconds kCost{2000}, kBound{4000};
  constexpr size_t kPerUpdate = 2;
  // Held past the silence limit, and until a heartbeat went out; the limit
  // bounds the phase on a machine too slow to send one.
  constexpr auto kHeldFor = std::chrono::seconds(3), kPhaseLimit = std::chrono::seconds(8);
  constexpr uint32_t kFlood = 20000;
  static_assert(kFlood > kPerUpdate * std::chrono::duration_cast<std::chrono::milliseconds>(kPhaseLimit).count(),
                "more than the phase's updates can take");
  BudgetScope budget(0, static_cast<unsigned>(kBound.count()));
  // The flood waits for the client's word, so that all of it meets the
  // fake clock; the peer outlives the test on a loaded machine.
  TestPeer peer(Script().read(1).send_raw(burst(kFlood, 0)), TestPeer::Options{60000, 1});
  ASSERT_TRUE(peer.start());
  RecordingClient rc;
  rc.client.setKeepAliveTime(2, 1);
  rc.client.message_callback = [&](TcpClientWrapper*, uint32_t id, const char* body, uint32_t n) {
    rc.messages.push_back({id, std::string(body, n)});
    FakeBudgetClock::advance(kCost);
  };
  ASSERT_TRUE(rc.connect_and_wait(peer.port()));
  ASSERT_NE(rc.session(), nullptr);
  FakeBudgetClock clock(TcpClientWrapper::manager());
  const uint64_t writes_before = rc.session()->writes_started();
  rc.client.send("go", 1);

  size_t most = 0;
  microseconds longest{0};  // of the budget's clock, in one update
  bool heartbeat_sent = false;
  const auto start = Clock::now();
  for (;;) {
    const auto held = Clock::now() - start;
    if ((held >= kHeldFor && heartbeat_sent) || held >= kPhaseLimit || !rc.closed_reasons.empty()) break;
    const size_t before = rc.messages.size();
    const Clock::time_point began = FakeBudgetClock::now();
    TcpClientWrapper::updateIOService();
    most = std::max(most, rc.messages.size() - before);
    longest = std::max(longest, std::chrono::duration_cast<microseconds>(FakeBudgetClock::now() - began));
    // After "go", every write is a heartbeat.
    if (rnet::TCPSession* session = rc.session()) heartbeat_sent = session->writes_started() > writes_before + 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ASSERT_TRUE(rc.closed_reasons.empty()) << rc.closed_reasons.front() << " after " << seconds << " s";
  EXPECT_TRUE(rc.client.isConnected());
  EXPECT_EQ(most, kPerUpdate) << "the bound, checked before each message, lets two of 2 ms into 4 ms";
  EXPECT_LE(longest.count(), kBound.count()) << "us";
  EXPECT_TRUE(heartbeat_sent) << "within " << seconds << " s";
  EXPECT_LT(rc.messages.size(), kFlood) << "the flood still waited";

  TcpClientWrapper::setUpdateBudget(0, 0);
  ASSERT_TRUE(poll_until([&] { return rc.messages.size() >= kFlood || !rc.closed_reasons.empty(); }, 20000))
      << rc.messages.size() << " of " << kFlood;
  EXPECT_TRUE(in_order(rc, kFlood));
  EXPECT_TRUE(rc.closed_reasons.empty()) << rc.closed_reasons.front();
  // The flood's write done, the peer reads what the client sent meanwhile.
  ASSERT_TRUE(peer.wait_for_frames(2, 10000));
  int heartbeats = 0;
  for (const Frame& f : peer.frames()) heartbeats += (f.flags & 1) != 0;
  EXPECT_GE(heartbeats, 1);
}

// The clock is read once per batch of deliveries, not before each: a
// handler that is quick, then turns slow in the middle of a batch, runs on
// for the rest of that batch past the bound, and no further; from then on
// every message is checked again. In every update: at most the bound plus
// one batch; an update whose first message is slow keeps to the bound
// within one message, as a check before each message did; and a run of
// quick messages reads the clock about once per kMaxDeliveriesPerClockRead.
TEST(UpdateBudget, AQuickHandlerThatTurnsSlowOverrunsTheTimeByOneBatchAtMost) {
  using std::chrono::microseconds;
  constexpr uint32_t kQuick = 200, kFlood = 400;
  constexpr microseconds kQuickCost{1}, kSlowCost{1000}, kBound{4000};
  constexpr unsigned kBatch = rnet::IOServiceThreadManager::kMaxDeliveriesPerClockRead;
  BudgetScope budget(0, static_cast<unsigned>(kBound.count()));
  // The flood waits for the client's word, so that all of it meets the
  // fake clock.
  TestPeer peer(Script().read(1).send_raw(burst(kFlood, 16)));
  ASSERT_TRUE(peer.start());
  RecordingClient rc;
  rc.client.setKeepAliveTime(0, 0);
  int reads_at_first = 0, reads_at_last_quick = 0;
  rc.client.message_callback = [&](TcpClientWrapper*, uint32_t id, const char* body, uint32_t n) {
    rc.messages.push_back({id, std::string(body, n)});
    if (id == 1) reads_at_first = FakeBudgetClock::reads();
    if (id == kQuick) reads_at_last_quick = FakeBudgetClock::reads();
    FakeBudgetClock::advance(id <= kQuick ? kQuickCost : kSlowCost);
  };
  ASSERT_TRUE(rc.connect_and_wait(peer.port()));
  FakeBudgetClock clock(TcpClientWrapper::manager());
  rc.client.send("go", 1);

  struct Update {
    size_t first = 0, count = 0;  // indices into rc.messages
    microseconds took{0};
  };
  std::vector<Update> updates;
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (rc.messages.size() < kFlood && Clock::now() < end) {
    Update u;
    u.first = rc.messages.size();
    const Clock::time_point start = FakeBudgetClock::now();
    TcpClientWrapper::updateIOService();
    u.count = rc.messages.size() - u.first;
    u.took = std::chrono::duration_cast<microseconds>(FakeBudgetClock::now() - start);
    if (u.count != 0) updates.push_back(u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(in_order(rc, kFlood)) << rc.messages.size() << " of " << kFlood;

  bool turned_slow_within_a_batch = false;
  for (const Update& u : updates) {
    SCOPED_TRACE("update from message " + std::to_string(u.first + 1) + ", " + std::to_string(u.count) +
                 " messages");
    // Whatever the mix, one batch past the bound at most.
    EXPECT_LE(u.took.count(), (kBound + kBatch * kSlowCost).count()) << "us";
    const bool starts_slow = rc.messages[u.first].id > kQuick;
    const bool ends_slow = rc.messages[u.first + u.count - 1].id > kQuick;
    if (starts_slow) {
      // Checked before each message: what it allowed last runs to its end.
      EXPECT_LE(u.took.count(), kBound.count()) << "us";
      EXPECT_LE(u.count, 4u);
    }
    if (!starts_slow && ends_slow && u.took > kBound) turned_slow_within_a_batch = true;
  }
  EXPECT_TRUE(turned_slow_within_a_batch) << "an update met the slow messages in the middle of a batch";
  // A read before each message would make kQuick - 1 of them; batches of 1,
  // 2, 4, 8 and then kBatch make about kQuick / kBatch (more only if the
  // quick messages were spread over many updates).
  EXPECT_LE(reads_at_last_quick - reads_at_first, static_cast<int>(kQuick / 4)) << "clock reads";
}

// With both bounds, as the facade's default budget has them, the message
// cap counts every delivery, also those between two clock reads: a flood
// whose messages take no time fills each update to exactly the cap.
TEST(UpdateBudget, TheMessageCapCountsEveryDeliveryBetweenClockReads) {
  constexpr uint32_t kFlood = 5000;
  BudgetScope budget(TcpClientWrapper::kDefaultBudgetMessages, TcpClientWrapper::kDefaultBudgetMicroseconds);
  TestPeer peer(Script().read(1).send_raw(burst(kFlood, 16)).close_after_eof());
  ASSERT_TRUE(peer.start());
  RecordingClient rc;
  rc.client.setKeepAliveTime(0, 0);
  ASSERT_TRUE(rc.connect_and_wait(peer.port()));
  FakeBudgetClock clock(TcpClientWrapper::manager());
  rc.client.send("go", 1);
  size_t most = 0;
  ASSERT_TRUE(poll_counting(rc, &most, [&] { return rc.messages.size() >= kFlood; }, 8000))
      << rc.messages.size() << " of " << kFlood;
  EXPECT_EQ(most, TcpClientWrapper::kDefaultBudgetMessages);
  EXPECT_TRUE(in_order(rc, kFlood));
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
