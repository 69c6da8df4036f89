// Loopback echo: 10,000 messages of 100 bytes, sent 100 per main-loop turn
// and each batch awaited before the next, through the transport's facade and
// through two plain asio clients that frame and read the same bytes with the
// same polling loop: one reads each frame with two reads (header, then
// body), the other reads whatever the socket has into a buffer and cuts the
// frames from it. Both hand each body over as its own bytes, as the
// transport does. The figures to watch are the transport's throughput
// against each (goal: at least 0.95 of the buffered client's); the echo
// server is a byte mirror on its own thread.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio.hpp>

#include <algorithm>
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

// The same frames and the same loop, written directly on asio: the
// connection, the frames and the send-and-wait loop of both asio clients;
// each reads the replies its own way (`startReading`).
class AsioClient {
 public:
  explicit AsioClient(uint16_t port) : socket_(context_), work_(context_.get_executor()) {
    asio::error_code ec;
    socket_.connect({asio::ip::make_address_v4("127.0.0.1"), port}, ec);
    ok_ = !ec;
    if (ok_) socket_.set_option(asio::ip::tcp::no_delay(true), ec);
  }
  virtual ~AsioClient() = default;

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
      startReading();
      while (received_ < sent && Clock::now() < give_up) context_.poll();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    *allocations = zelkbench::allocationCount() - allocations_before;
    return received_ == kMessages ? seconds : -1;
  }

 protected:
  // Reads replies until `target_` of them have arrived (or the socket fails).
  virtual void startReading() = 0;
  // Hands one reply over as its own bytes, as the transport does.
  void deliver(const char* data, size_t n) {
    body_.assign(data, n);
    benchmark::DoNotOptimize(body_.data());
    ++received_;
  }

  // Set up like the transport's contexts (one thread runs it), so neither
  // side gets a cheaper scheduler than the other.
  asio::io_context context_{1};
  asio::ip::tcp::socket socket_;
  // Like the transport's main loop: polling an idle context must not stop it.
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  bool ok_ = false;
  std::vector<char> in_;
  int received_ = 0;
  int target_ = 0;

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

  std::vector<char> out_;
  std::string body_;
};

uint32_t frameLength(const char* header) {
  const auto* p = reinterpret_cast<const unsigned char*>(header);
  return uint32_t(p[5]) | uint32_t(p[6]) << 8 | uint32_t(p[7]) << 16 | uint32_t(p[8]) << 24;
}

// Two reads a frame: its header, then its body.
class TwoReadClient final : public AsioClient {
 public:
  using AsioClient::AsioClient;

 private:
  void startReading() override { read_header(); }
  void read_header() {
    in_.resize(9);
    asio::async_read(socket_, asio::buffer(in_), [this](const asio::error_code& ec, size_t) {
      if (ec) return;
      in_.resize(frameLength(in_.data()));
      asio::async_read(socket_, asio::buffer(in_), [this](const asio::error_code& err, size_t) {
        if (err) return;
        deliver(in_.data(), in_.size());
        if (received_ < target_) read_header();
      });
    });
  }
};

// Reads whatever the socket has into one buffer and cuts the frames from
// it: the way a client that wants speed reads a framed stream.
class BufferedClient final : public AsioClient {
 public:
  explicit BufferedClient(uint16_t port) : AsioClient(port) {
    asio::error_code ec;
    if (ok_) socket_.non_blocking(true, ec);
    in_.resize(64 * 1024);
  }

 private:
  void startReading() override { read_some(); }
  // Bytes already in the socket are taken at once (the socket is
  // non-blocking); only a read that would wait goes through the reactor.
  void read_some() {
    while (received_ < target_) {
      asio::error_code ec;
      const size_t n = socket_.read_some(asio::buffer(in_.data() + end_, in_.size() - end_), ec);
      if (ec == asio::error::would_block || ec == asio::error::try_again) break;
      if (ec) return;
      end_ += n;
      cut();
    }
    if (received_ >= target_) return;
    socket_.async_read_some(asio::buffer(in_.data() + end_, in_.size() - end_),
                            [this](const asio::error_code& ec, size_t n) {
                              if (ec) return;
                              end_ += n;
                              cut();
                              read_some();
                            });
  }
  void cut() {
    for (;;) {
      if (end_ - begin_ < 9) break;
      const uint32_t len = frameLength(in_.data() + begin_);
      if (end_ - begin_ < 9 + len) break;
      deliver(in_.data() + begin_ + 9, len);
      begin_ += 9 + len;
    }
    // The unread tail moves to the front; the frames here never outgrow the buffer.
    std::memmove(in_.data(), in_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }

  size_t begin_ = 0, end_ = 0;
};

struct Round {
  double transport = 0, two_read = 0, buffered = 0;  // seconds
  uint64_t transport_allocations = 0, two_read_allocations = 0, buffered_allocations = 0;
};

// One exchange of each kind, in the order given by `first` (which of the
// three leads; the others follow in turn); false when any failed.
bool echo_all(uint16_t port, int first, Round* round) {
  for (int i = 0; i < 3; ++i) {
    switch ((first + i) % 3) {
      case 0:
        round->transport = echo_through_transport(port, &round->transport_allocations);
        break;
      case 1: {
        TwoReadClient client(port);
        round->two_read = client.run(&round->two_read_allocations);
        break;
      }
      case 2: {
        BufferedClient client(port);
        round->buffered = client.run(&round->buffered_allocations);
        break;
      }
    }
  }
  return round->transport >= 0 && round->two_read >= 0 && round->buffered >= 0;
}

// The first exchange of a process pays for cold caches, page faults and the
// transport's one-time set-up, so one untimed round of each goes first; the
// timed rounds then rotate which client runs first.
void BM_LoopbackEcho10k(benchmark::State& state) {
  MirrorServer server;
  Round total;
  {
    Round warm_up;
    if (!echo_all(server.port(), 0, &warm_up)) {
      state.SkipWithError("warm-up echo did not complete");
      return;
    }
  }
  int first = 0;
  // Per round: the same work back to back, so the ratios of one round share
  // the machine's state; their medians are what a busy machine disturbs least.
  std::vector<double> buffered_ratios, two_read_ratios;
  for (auto _ : state) {
    Round round;
    if (!echo_all(server.port(), first, &round)) {
      state.SkipWithError(round.transport < 0 ? "echo through the transport did not complete"
                                              : "plain echo did not complete");
      break;
    }
    first = (first + 1) % 3;
    buffered_ratios.push_back(round.buffered / round.transport);
    two_read_ratios.push_back(round.two_read / round.transport);
    total.transport += round.transport;
    total.two_read += round.two_read;
    total.buffered += round.buffered;
    total.transport_allocations += round.transport_allocations;
    total.two_read_allocations += round.two_read_allocations;
    total.buffered_allocations += round.buffered_allocations;
  }
  const double n = static_cast<double>(state.iterations());
  // Throughput ratios: the same work, so time(baseline) / time(transport).
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  };
  const double vs_buffered = median(buffered_ratios);
  const double vs_two_read = median(two_read_ratios);
  state.counters["transport_ms"] = total.transport / n * 1e3;
  state.counters["two_read_ms"] = total.two_read / n * 1e3;
  state.counters["buffered_ms"] = total.buffered / n * 1e3;
  state.counters["x_buffered"] = vs_buffered;
  state.counters["x_two_read"] = vs_two_read;
  state.counters["transport_allocs/msg"] = static_cast<double>(total.transport_allocations) / (n * kMessages);
  state.counters["buffered_allocs/msg"] = static_cast<double>(total.buffered_allocations) / (n * kMessages);
  char label[160];
  std::snprintf(label, sizeof label,
                "transport throughput %.3fx the buffered client's (goal >= 0.95: %s), %.3fx the two-read client's (medians)",
                vs_buffered, vs_buffered >= 0.95 ? "met" : "NOT met", vs_two_read);
  state.SetLabel(label);
}

BENCHMARK(BM_LoopbackEcho10k)->Iterations(21)->Unit(benchmark::kMillisecond);

}  // namespace
