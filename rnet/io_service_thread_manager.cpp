#include "rnet/io_service_thread_manager.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>

#include <asio.hpp>

#include "rnet/io_service_thread.h"
#include "rnet/net_message.h"
#include "rnet/tcp_session.h"
#include "rnet/tcp_session_handler.h"

namespace rnet {

IOServiceThreadManager::IOServiceThreadManager(uint32_t thread_count) {
  if (thread_count < 1) throw std::runtime_error("thread number can not be less than 1!");
  threads_.reserve(thread_count);
  for (uint32_t id = 1; id <= thread_count; ++id) {
    threads_.push_back(std::make_shared<IOServiceThread>(id, *this, id == 1));
  }
  loads_.assign(thread_count, 0);
}

IOServiceThreadManager::~IOServiceThreadManager() {
  stop();
  // Sessions and handlers refer to threads and to the manager: drop them
  // first, with the deliveries that wait for an update.
  flushes_.clear();
  reads_.clear();
  next_update_.clear();
  held_.clear();
  handlers_.clear();
  for (auto& thread : threads_) thread->shutdown();
  threads_.clear();
}

void IOServiceThreadManager::run(bool block) {
  if (threads_.empty()) return;
  main_loop_polled_ = !block;
  for (size_t i = 1; i < threads_.size(); ++i) threads_[i]->run_thread();
  if (block) {
    main_loop_thread_ = std::this_thread::get_id();
    threads_[0]->run();
  }
}

void IOServiceThreadManager::update() {
  main_loop_thread_ = std::this_thread::get_id();
  if (threads_.empty()) return;
  ++updates_begun_;
  // An update called from inside a delivery (a nested poll) has a budget of
  // its own; the outer update goes on with what it had left, and reads the
  // clock before its next delivery, since the nested one took time.
  struct Restore {
    IOServiceThreadManager* m;
    BudgetLeft left;
    ~Restore() {
      m->left_ = left;
      m->left_.unread = 0;
    }
  } restore{this, left_};
  left_ = BudgetLeft{};
  if (budget_messages_ != 0) left_.deliveries = budget_messages_;
  if (budget_microseconds_ != 0) left_.end = budget_now() + std::chrono::microseconds(budget_microseconds_);
  if (!flushes_.empty()) {
    // Sends made since the last update: each handler's list goes out in one
    // write, in the order the handlers asked. A flush that throws is spent,
    // as a throwing completion would be; the others wait for the next update.
    struct Spent {
      std::vector<std::shared_ptr<TCPSessionHandler>>& list;
      size_t n;
      ~Spent() { list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(n)); }
    } spent{flushes_, 0};
    while (spent.n < flushes_.size()) session_handler_stuff::FlushMessageList(flushes_[spent.n++]);
  }
  if (!reads_.empty()) {
    // Started here, none of them runs a completion: the poll below runs
    // what they find.
    std::vector<std::shared_ptr<TCPSession>> due;
    due.swap(reads_);
    for (auto& session : due) session->resume_reading(session);
    due.clear();
    if (reads_.empty()) reads_.swap(due);  // keep the capacity
  }
  if (!next_update_.empty()) {
    std::vector<std::function<void()>> due;
    due.swap(next_update_);
    auto& context = threads_[0]->context();
    for (auto& fn : due) asio::post(context, std::move(fn));
  }
  threads_[0]->poll();
}

void IOServiceThreadManager::set_update_budget(unsigned max_messages, unsigned max_microseconds) {
  budget_messages_ = max_messages;
  budget_microseconds_ = max_microseconds;
}

bool IOServiceThreadManager::time_left() {
  const SteadyClock::time_point now = budget_now();
  if (now >= left_.end) {
    left_.deliveries = 0;
    return false;
  }
  const bool quick = left_.batch != 0 && now - left_.last_read <= kQuickBatch;
  left_.batch = quick ? std::min(2 * left_.batch, kMaxDeliveriesPerClockRead) : 1;
  left_.unread = left_.batch;
  left_.last_read = now;
  return true;
}

void IOServiceThreadManager::flush_in_next_update(std::shared_ptr<TCPSessionHandler> handler) {
  flushes_.push_back(std::move(handler));
}

void IOServiceThreadManager::read_in_next_update(std::shared_ptr<TCPSession> session) {
  reads_.push_back(std::move(session));
}

void IOServiceThreadManager::defer_to_next_update(std::function<void()> fn) { next_update_.push_back(std::move(fn)); }

void IOServiceThreadManager::stop() {
  for (size_t i = 1; i < threads_.size(); ++i) threads_[i]->stop();
  for (size_t i = 1; i < threads_.size(); ++i) threads_[i]->join();
  if (!threads_.empty()) threads_[0]->stop();
}

std::shared_ptr<IOServiceThread> IOServiceThreadManager::get_main_thread() const {
  return threads_.empty() ? nullptr : threads_[0];
}

std::shared_ptr<IOServiceThread> IOServiceThreadManager::get_thread(uint32_t id) const {
  for (const auto& thread : threads_) {
    if (thread->id() == id) return thread;
  }
  return nullptr;
}

std::shared_ptr<IOServiceThread> IOServiceThreadManager::get_min_load_thread() const {
  if (threads_.size() == 1) return threads_[0];
  size_t best = 1;
  for (size_t i = 2; i < threads_.size(); ++i) {
    if (loads_[i] < loads_[best]) best = i;
  }
  return threads_.size() > 1 ? threads_[best] : nullptr;
}

uint32_t IOServiceThreadManager::get_load(uint32_t thread_id) const {
  return thread_id >= 1 && thread_id <= loads_.size() ? loads_[thread_id - 1] : 0;
}

std::shared_ptr<TCPSessionHandler> IOServiceThreadManager::get_session_handler(uint32_t session_id) const {
  auto it = handlers_.find(session_id);
  return it == handlers_.end() ? nullptr : it->second;
}

uint32_t IOServiceThreadManager::issue_session_id() {
  if (released_ids_.size() < pool_threshold_) {
    if (next_id_ > largest_id_) throw std::runtime_error("generator session id fail!");
    return next_id_++;
  }
  auto it = released_ids_.begin();
  const uint32_t id = *it;
  released_ids_.erase(it);
  return id;
}

void IOServiceThreadManager::on_session_connected(const std::shared_ptr<TCPSession>& session,
                                                  const std::shared_ptr<TCPSessionHandler>& handler) {
  assert(on_main_loop_thread());
  const uint32_t id = issue_session_id();
  const asio::ip::tcp::endpoint remote = session->socket().remote_endpoint();
  const uint32_t thread_id = session->thread()->id();
  handler->init(id, thread_id, this, remote);
  if (session->own_codec()) handler->frame_sends_with(session->compress_threshold());
  handlers_.emplace(id, handler);
  const std::shared_ptr<IOServiceThread> thread = session->thread();
  asio::post(thread->context(), [session, id] { session->init(id); });
  try {
    handler->on_connected();
  } catch (...) {
    // The connect is reported failed (the caller sees the exception), so
    // nothing of it may live on: the session is closed behind its init,
    // and its close finds no handler to tell.
    handlers_.erase(id);
    handler->dispose();
    asio::post(thread->context(), [thread, id] { session_handler_stuff::CloseSession(thread, id); });
    throw;
  }
  if (thread_id >= 1 && thread_id <= loads_.size()) ++loads_[thread_id - 1];
}

void IOServiceThreadManager::on_session_closed(uint32_t session_id, const std::string& reason) {
  assert(on_main_loop_thread());
  auto it = handlers_.find(session_id);
  if (it != handlers_.end() && held_.count(session_id) != 0) {
    // Messages that a budget held back came before the close: it waits
    // behind them.
    defer_to_next_update([this, session_id, reason] { on_session_closed(session_id, reason); });
    return;
  }
  if (it != handlers_.end()) {
    // Keep the handler alive through its callbacks: on_closed may drop the
    // application's last reference to it. The session is forgotten even
    // when on_closed throws: a handler left registered would go on taking
    // sends that nothing ever flushes.
    struct Forget {
      IOServiceThreadManager* manager;
      uint32_t session_id;
      std::shared_ptr<TCPSessionHandler> handler;
      ~Forget() {
        handler->dispose();
        manager->handlers_.erase(session_id);
        const uint32_t thread_id = handler->thread_id();
        auto& loads = manager->loads_;
        if (thread_id >= 1 && thread_id <= loads.size() && loads[thread_id - 1] != 0) --loads[thread_id - 1];
        if (session_id != 0) manager->released_ids_.insert(session_id);
      }
    } forget{this, session_id, it->second};
    forget.handler->on_closed(reason);
    return;
  }
  if (session_id != 0) released_ids_.insert(session_id);
}

}  // namespace rnet
