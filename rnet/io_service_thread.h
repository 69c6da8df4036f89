// Internal: one I/O thread of the transport: an asio context, its one-second
// keep-alive timer and the table of the sessions that run on it.
//
// Thread 1 is the main loop: it never gets a system thread of its own; the
// application polls its context once per frame.
#pragma once

#include <asio.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "rnet/tcp_session_queue.h"

namespace rnet {

class IOServiceThreadManager;

class IOServiceThread : public std::enable_shared_from_this<IOServiceThread> {
 public:
  IOServiceThread(uint32_t id, IOServiceThreadManager& manager, bool main_loop);
  ~IOServiceThread();
  IOServiceThread(const IOServiceThread&) = delete;
  IOServiceThread& operator=(const IOServiceThread&) = delete;

  // The thread's loop: runs the context until it is stopped, surviving (and
  // logging) exceptions that escape completions.
  void run();
  // Runs every ready completion without waiting. Exceptions from completions
  // reach the caller.
  void poll();
  void run_thread();
  void stop();
  void join();

  // The timer's completion: sweep, then arm the timer again.
  void check_keep_alive(const asio::error_code& ec);
  // One keep-alive pass over the sessions; a session found dead gets a close
  // posted. Runs on this thread.
  void sweep_keep_alive();

  uint32_t id() const { return id_; }
  bool is_main_loop() const { return main_loop_; }
  IOServiceThreadManager& manager() { return manager_; }
  asio::io_context& context() { return *context_; }
  TCPSessionQueue& sessions() { return sessions_; }
  // True inside a completion that this thread's context is running.
  bool in_thread() const { return context_->get_executor().running_in_this_thread(); }
  // True where this thread's sessions may be touched: inside its
  // completions, and for the polled main loop also between its polls on the
  // main-loop thread (an update starts the writes asked for since the last
  // one before it polls). For debug checks.
  bool on_thread() const;
  // Ends the thread for good: sessions and pending completions are dropped
  // with the context. Sessions hold their thread, so this is what breaks
  // that cycle when a manager is destroyed.
  void shutdown();

 private:
  void arm_keep_alive();
  // run() without taking the work guard: what a system thread runs.
  void run_context();

  uint32_t id_;
  IOServiceThreadManager& manager_;
  std::unique_ptr<asio::io_context> context_;
  std::unique_ptr<asio::steady_timer> keep_alive_timer_;
  std::optional<std::thread> system_thread_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  TCPSessionQueue sessions_;
  bool main_loop_;
};

}  // namespace rnet
