// Public: the owner of the transport's I/O threads and of the session
// registry.
//
// It issues session ids, pairs each connected session with its handler,
// spreads sessions over the threads and brings connection and closing events
// to the handlers on the main-loop thread (thread 1). The registry, the loads
// and the id pool are used only on the main-loop thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace rnet {

class IOServiceThread;
class NetMessage;
class TCPSession;
class TCPSessionHandler;

class IOServiceThreadManager {
 public:
  using SteadyClock = std::chrono::steady_clock;
  // Throws std::runtime_error "thread number can not be less than 1!" for 0.
  explicit IOServiceThreadManager(uint32_t thread_count);
  ~IOServiceThreadManager();
  IOServiceThreadManager(const IOServiceThreadManager&) = delete;
  IOServiceThreadManager& operator=(const IOServiceThreadManager&) = delete;

  // Starts a system thread for threads 2..n; with block set, then runs thread 1
  // in the caller.
  void run(bool block);
  // Polls thread 1: first the flushes asked for since the last update and
  // the reads that the last one left to it, then every ready completion of
  // the main loop, delivering at most the update budget's messages, and
  // none once its time is known to be up; what is left waits, in order, for
  // the next update.
  void update();
  // The budget of each update: 0 lifts that bound (a new manager has none).
  void set_update_budget(unsigned max_messages, unsigned max_microseconds);
  unsigned budget_messages() const { return budget_messages_; }
  unsigned budget_microseconds() const { return budget_microseconds_; }
  // Main loop. Whether one more message may be delivered in the update that
  // is running; counts it when so. Outside an update there is no bound.
  //
  // The time bound reads the clock once per batch of deliveries rather than
  // before each, as a read costs about what delivering a small message
  // does. A batch starts each update at one message and doubles, up to
  // kMaxDeliveriesPerClockRead, while the batch before it took at most
  // kQuickBatch; a slower one drops it back to one. An update so stops at
  // most one batch after its time is up: while its messages keep their
  // pace, within 2 x kQuickBatch (100 us, a fortieth of the default 4 ms);
  // a handler that turns slow in the middle of a batch runs the rest of it
  // (kMaxDeliveriesPerClockRead - 1 messages at most) before the bound sees
  // the time. That is the overrun the bound has by nature: it never stops a
  // message it allowed, so a slow message always runs to its end past the
  // time; and a handler that takes more than kQuickBatch a message is
  // checked before every message. Inline, as it runs before every delivery.
  bool take_delivery() {
    if (left_.deliveries == 0) return false;
    if (left_.end != SteadyClock::time_point::max()) {
      if (left_.unread == 0 && !time_left()) return false;
      --left_.unread;
    }
    --left_.deliveries;
    return true;
  }
  static constexpr unsigned kMaxDeliveriesPerClockRead = 16;
  static constexpr std::chrono::microseconds kQuickBatch{50};
  // The clock the time bound reads; tests replace it. nullptr: the steady
  // clock. Set it only while no update runs.
  using BudgetClock = SteadyClock::time_point (*)();
  void set_budget_clock(BudgetClock now) { budget_clock_ = now; }
  // Main loop. Runs fn as a completion of the next update, posted when that
  // update begins.
  void defer_to_next_update(std::function<void()> fn);
  // Main loop, outside the poll. The handler's outgoing list goes out at the
  // start of the next update, before it polls: the write is then tried at
  // once instead of waiting behind a reactor pass as a posted flush would.
  void flush_in_next_update(std::shared_ptr<TCPSessionHandler> handler);
  // Main loop, inside an update. The session found its socket empty: its
  // next read starts at the start of the next update, after the flushes and
  // before the poll.
  void read_in_next_update(std::shared_ptr<TCPSession> session);
  // Whether thread 1 is driven by update() (run(false)) rather than run in
  // a loop of its own (run(true)).
  bool main_loop_polled() const { return main_loop_polled_; }
  // Updates begun so far: a handler that posted a completion since the
  // last one began posts its flushes too, so that they stay behind it.
  uint64_t updates_begun() const { return updates_begun_; }

  // Messages that reached the main loop from another I/O thread but that an
  // update's budget kept back, by session id: delivered first, in order.
  struct HeldMessages {
    std::shared_ptr<std::vector<NetMessage>> list;
    size_t next = 0;  // the first message not delivered yet
  };
  std::unordered_map<uint32_t, HeldMessages>& held_messages() { return held_; }

  void stop();

  std::shared_ptr<IOServiceThread> get_main_thread() const;
  std::shared_ptr<IOServiceThread> get_thread(uint32_t id) const;
  std::shared_ptr<IOServiceThread> get_min_load_thread() const;
  size_t get_session_count() const { return handlers_.size(); }
  std::shared_ptr<TCPSessionHandler> get_session_handler(uint32_t session_id) const;
  uint32_t get_load(uint32_t thread_id) const;
  // Whether the caller is the main-loop thread: the one that built the
  // manager, or that later ran or polled thread 1. For debug checks.
  bool on_main_loop_thread() const { return std::this_thread::get_id() == main_loop_thread_; }

  // Main-loop thread. Registers a session whose TCP connect succeeded; throws
  // std::runtime_error when no id can be issued and asio::system_error when
  // the peer's address cannot be read.
  void on_session_connected(const std::shared_ptr<TCPSession>& session,
                            const std::shared_ptr<TCPSessionHandler>& handler);
  // Main-loop thread. Delivers the close to the handler and pools the id.
  void on_session_closed(uint32_t session_id, const std::string& reason);

  // Main-loop thread. A fresh id while fewer than kPoolThreshold ids are
  // pooled, otherwise a pooled one.
  uint32_t issue_session_id();
  size_t released_id_count() const { return released_ids_.size(); }

  static constexpr uint32_t kPoolThreshold = 4096;

 private:
  std::vector<std::shared_ptr<IOServiceThread>> threads_;
  std::vector<uint32_t> loads_;
  std::unordered_map<uint32_t, std::shared_ptr<TCPSessionHandler>> handlers_;
  uint32_t largest_id_ = 0xFFFFFFFFu;
  uint32_t next_id_ = 1;
  uint32_t pool_threshold_ = kPoolThreshold;
  std::unordered_set<uint32_t> released_ids_;
  std::thread::id main_loop_thread_ = std::this_thread::get_id();

  SteadyClock::time_point budget_now() const { return budget_clock_ ? budget_clock_() : SteadyClock::now(); }
  // The clock read of take_delivery(): false when the time is up.
  bool time_left();

  // The update budget, and what is left of it in the update that runs.
  unsigned budget_messages_ = 0;
  unsigned budget_microseconds_ = 0;
  struct BudgetLeft {
    unsigned deliveries = std::numeric_limits<unsigned>::max();
    SteadyClock::time_point end = SteadyClock::time_point::max();
    // Deliveries allowed per clock read (0 before the update's first read),
    // how many of them are left, and when the clock was read last.
    unsigned batch = 0;
    unsigned unread = 0;
    SteadyClock::time_point last_read;
  } left_;
  BudgetClock budget_clock_ = nullptr;
  bool main_loop_polled_ = false;
  uint64_t updates_begun_ = 0;
  std::vector<std::shared_ptr<TCPSessionHandler>> flushes_;
  std::vector<std::shared_ptr<TCPSession>> reads_;
  std::vector<std::function<void()>> next_update_;
  std::unordered_map<uint32_t, HeldMessages> held_;
};

}  // namespace rnet
