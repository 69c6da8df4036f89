// Loopback echo: 10,000 messages of 100 bytes, sent 100 per main-loop turn
// and each batch awaited before the next, through the transport's facade and
// through a plain asio client that frames and reads the same bytes with the
// same polling loop. The ratio (transport time / plain time) is the figure
// to watch; the echo server is a byte mirror on its own thread.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/alloc_counter.h"
#include "rnet/tcp_client_wrapper.h"

namespace {

constexpr int kMessages = 10000;
constexpr int kWindow = 100;
constexpr size_t kBody = 100;
constexpr auto kGiveUp = std::chrono::seconds(20);

using Clock = std::chrono::steady_clock;

// Mirrors every byte back, one connection at a time, until told to stop.
class MirrorServer {
 public:
  MirrorServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 4);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~MirrorServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  uint16_t port() const { return port_; }

 private:
  void run() {
    std::vector<char> buffer(1 << 16);
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      int one = 1;
      ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      while (!stop_) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 20) <= 0) continue;
        ssize_t n = ::recv(c, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        for (ssize_t sent = 0; sent < n;) {
          ssize_t w = ::send(c, buffer.data() + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
          if (w <= 0) break;
          sent += w;
        }
      }
      ::close(c);
    }
  }

  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Seconds for the whole exchange through the facade; negative on failure.
// `allocations` receives the heap allocations made during the exchange.
double echo_through_transport(uint16_t port, uint64_t* allocations) {
  rnet::TcpClientWrapper client;
  client.setKeepAliveTime(0, 0);
  int received = 0;
  bool closed = false;
  int result = -1;
  client.message_callback = [&](rnet::TcpClientWrapper*, uint32_t, const char*, uint32_t) { ++received; };
  client.closed_callback = [&](rnet::TcpClientWrapper*, const char*) { closed = true; };
  client.connect("127.0.0.1", port, [&](int code, const std::string&, const std::string&) { result = code; }, 5);
  const auto give_up = Clock::now() + kGiveUp;
  while (result < 0 && Clock::now() < give_up) rnet::TcpClientWrapper::updateIOService();
  if (result != 0) return -1;

  const std::string body(kBody, 'e');
  const uint64_t allocations_before = zelkbench::allocationCount();
  const auto start = Clock::now();
  for (int sent = 0; sent < kMessages && Clock::now() < give_up;) {
    for (int i = 0; i < kWindow; ++i) client.send(body, static_cast<uint32_t>(++sent));
    while (received < sent && Clock::now() < give_up) rnet::TcpClientWrapper::updateIOService();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  *allocations = zelkbench::allocationCount() - allocations_before;
  client.disconnect();
  while (!closed && Clock::now() < give_up) rnet::TcpClientWrapper::updateIOService();
  return received == kMessages ? seconds : -1;
}

// The same frames and the same loop, written directly on asio.
class PlainClient {
 public:
  explicit PlainClient(uint16_t port) : socket_(context_), work_(context_.get_executor()) {
    asio::error_code ec;
    socket_.connect({asio::ip::make_address_v4("127.0.0.1"), port}, ec);
    ok_ = !ec;
    if (ok_) socket_.set_option(asio::ip::tcp::no_delay(true), ec);
  }

  // Seconds, as echo_through_transport; `allocations` likewise.
  double run(uint64_t* allocations) {
    if (!ok_) return -1;
    const std::string body(kBody, 'e');
    const auto give_up = Clock::now() + kGiveUp;
    const uint64_t allocations_before = zelkbench::allocationCount();
    const auto start = Clock::now();
    for (int sent = 0; sent < kMessages && Clock::now() < give_up;) {
      out_.clear();
      for (int i = 0; i < kWindow; ++i) append_frame(static_cast<uint32_t>(++sent), body);
      asio::async_write(socket_, asio::buffer(out_), [](const asio::error_code&, size_t) {});
      target_ = sent;
      read_header();
      while (received_ < sent && Clock::now() < give_up) context_.poll();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    *allocations = zelkbench::allocationCount() - allocations_before;
    return received_ == kMessages ? seconds : -1;
  }

 private:
  void append_frame(uint32_t id, const std::string& body) {
    unsigned char header[9] = {0};
    const uint32_t len = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) {
      header[1 + i] = static_cast<unsigned char>(id >> (8 * i));
      header[5 + i] = static_cast<unsigned char>(len >> (8 * i));
    }
    out_.insert(out_.end(), header, header + 9);
    out_.insert(out_.end(), body.begin(), body.end());
  }
  void read_header() {
    in_.resize(9);
    asio::async_read(socket_, asio::buffer(in_), [this](const asio::error_code& ec, size_t) {
      if (ec) return;
      const auto* p = reinterpret_cast<const unsigned char*>(in_.data());
      const uint32_t len = uint32_t(p[5]) | uint32_t(p[6]) << 8 | uint32_t(p[7]) << 16 | uint32_t(p[8]) << 24;
      in_.resize(len);
      asio::async_read(socket_, asio::buffer(in_), [this](const asio::error_code& err, size_t) {
        if (err) return;
        body_.assign(in_.data(), in_.size());  // the message is handed over as its own bytes
        benchmark::DoNotOptimize(body_.data());
        if (++received_ < target_) read_header();
      });
    });
  }

  // Set up like the transport's contexts (one thread runs it), so neither
  // side gets a cheaper scheduler than the other.
  asio::io_context context_{1};
  asio::ip::tcp::socket socket_;
  // Like the transport's main loop: polling an idle context must not stop it.
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  bool ok_ = false;
  std::vector<char> out_, in_;
  std::string body_;
  int received_ = 0;
  int target_ = 0;
};

struct Round {
  double transport = 0, plain = 0;  // seconds
  uint64_t transport_allocations = 0, plain_allocations = 0;
};

// One exchange of each kind, in the order given; false when either failed.
bool echo_both(uint16_t port, bool transport_first, Round* round) {
  auto run_plain = [&] {
    PlainClient client(port);
    round->plain = client.run(&round->plain_allocations);
  };
  if (!transport_first) run_plain();
  round->transport = echo_through_transport(port, &round->transport_allocations);
  if (transport_first) run_plain();
  return round->transport >= 0 && round->plain >= 0;
}

// The first exchange of a process pays for cold caches, page faults and the
// transport's one-time set-up, so one untimed round of each goes first; the
// timed rounds then alternate which side runs first.
void BM_LoopbackEcho10k(benchmark::State& state) {
  MirrorServer server;
  Round total;
  {
    Round warm_up;
    if (!echo_both(server.port(), true, &warm_up)) {
      state.SkipWithError("warm-up echo did not complete");
      return;
    }
  }
  bool transport_first = false;
  for (auto _ : state) {
    Round round;
    if (!echo_both(server.port(), transport_first, &round)) {
      state.SkipWithError(round.transport < 0 ? "echo through the transport did not complete"
                                              : "plain echo did not complete");
      break;
    }
    transport_first = !transport_first;
    total.transport += round.transport;
    total.plain += round.plain;
    total.transport_allocations += round.transport_allocations;
    total.plain_allocations += round.plain_allocations;
  }
  const double n = static_cast<double>(state.iterations());
  const double ratio = total.plain > 0 ? total.transport / total.plain : 0;
  state.counters["transport_ms"] = total.transport / n * 1e3;
  state.counters["plain_asio_ms"] = total.plain / n * 1e3;
  state.counters["ratio"] = ratio;
  state.counters["transport_allocs/msg"] = static_cast<double>(total.transport_allocations) / (n * kMessages);
  state.counters["plain_allocs/msg"] = static_cast<double>(total.plain_allocations) / (n * kMessages);
  char label[96];
  std::snprintf(label, sizeof label, "ratio %.3f = transport / plain asio (target <= 1.0: %s)", ratio,
                ratio <= 1.0 ? "met" : "NOT met");
  state.SetLabel(label);
}

BENCHMARK(BM_LoopbackEcho10k)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
