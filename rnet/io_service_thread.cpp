#include "rnet/io_service_thread.h"

#include <cassert>
#include <exception>
#include <vector>

#include "rnet/io_service_thread_manager.h"
#include "rnet/log.h"
#include "rnet/tcp_session.h"

namespace rnet {

IOServiceThread::IOServiceThread(uint32_t id, IOServiceThreadManager& manager, bool main_loop)
    : id_(id),
      manager_(manager),
      // Exactly one thread ever runs a context (its own system thread, or the
      // main loop's poll), so completions it posts for itself skip the
      // scheduler's lock. Posts from other threads still lock.
      context_(std::make_unique<asio::io_context>(1)),
      keep_alive_timer_(std::make_unique<asio::steady_timer>(*context_)),
      main_loop_(main_loop) {
  arm_keep_alive();
}

IOServiceThread::~IOServiceThread() { shutdown(); }

void IOServiceThread::shutdown() {
  if (!context_) return;
  stop();
  join();
  sessions_.clear();
  keep_alive_timer_.reset();
  context_.reset();
}

void IOServiceThread::arm_keep_alive() {
  keep_alive_timer_->expires_after(std::chrono::seconds(1));
  keep_alive_timer_->async_wait([this](const asio::error_code& ec) { check_keep_alive(ec); });
}

void IOServiceThread::run() {
  if (!work_) work_.emplace(context_->get_executor());
  run_context();
}

void IOServiceThread::run_context() {
  for (;;) {
    try {
      context_->run();
      return;
    } catch (const std::exception& e) {
      RNET_LOG(Error) << "ERROR IOServiceThread::run exception: " << e.what();
    } catch (...) {
      RNET_LOG(Error) << "ERROR IOServiceThread::run unknow exception";
    }
  }
}

void IOServiceThread::poll() {
  if (!work_) work_.emplace(context_->get_executor());
  context_->poll();
}

bool IOServiceThread::on_thread() const {
  return in_thread() || (main_loop_ && manager_.main_loop_polled() && manager_.on_main_loop_thread());
}

// The work guard is taken here, before the thread starts, and released by
// stop() on this same owner's thread: the system thread never touches it
// (a guard it took itself could come after stop() released it, racing with
// it and outliving the context).
void IOServiceThread::run_thread() {
  if (system_thread_) return;
  if (!work_) work_.emplace(context_->get_executor());
  system_thread_.emplace([this] { run_context(); });
}

// Releasing the work guard alone would not end run(): the keep-alive timer
// always has a wait pending. A thread of our own is stopped outright.
void IOServiceThread::stop() {
  work_.reset();
  if (system_thread_) context_->stop();
}

void IOServiceThread::join() {
  if (system_thread_ && system_thread_->joinable()) system_thread_->join();
}

void IOServiceThread::check_keep_alive(const asio::error_code& ec) {
  if (ec) {
    // Aborted when the thread stops: the sweep has nothing left to watch.
    RNET_LOG(Debug) << ec.message();
    return;
  }
  sweep_keep_alive();
  arm_keep_alive();
}

void IOServiceThread::sweep_keep_alive() {
  assert(in_thread());
  std::vector<std::shared_ptr<TCPSession>> dead;
  sessions_.foreach([&](const std::shared_ptr<TCPSession>& session) {
    if (!session->check_keep_alive()) dead.push_back(session);
  });
  for (const auto& session : dead) {
    asio::post(*context_, [session] { session->close_unresponsive(); });
  }
}

}  // namespace rnet
