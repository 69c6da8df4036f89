// Internal test support: the scripted loopback peer (see test_peer.h).
#include "tests/rnet/support/test_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace rnet_test {
namespace {

// Runs a scripted TCP server on a thread of its own and holds the helpers that encode and decode
// its 9-byte-header frames. A Script collects steps, start() binds the listening socket and
// launches run(), and run() accepts connections one at a time and hands each to serve(), which
// plays the steps. Frames, byte counts and client closes are recorded under mutex_ and announced
// through changed_, so test threads can wait for them. Two loopback helpers follow: a listener
// whose queue is full, and a port that nobody listens on.
constexpr uint8_t kCompressedFlag = 2;
constexpr uint32_t kMaxInflated = 524288;

// Low byte first, whatever the host's byte order: 524289 (0x00080001) goes out as 01 00 08 00.
void put_u32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Each byte is widened to uint32_t before its shift, because a plain p[3] << 24 would be done in
// int and overflow for bytes of 0x80 and up. Bytes 01 02 00 00 give 513.
uint32_t get_u32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Inflates in a single call into a buffer of kMaxInflated bytes. A truncated or corrupt stream, or
// one that needs more room, does not end with Z_STREAM_END and returns false, with whatever was
// produced left in out.
bool inflate_raw(const std::string& in, std::string* out) {
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) return false;
  out->assign(kMaxInflated, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(&(*out)[0]);
  zs.avail_out = kMaxInflated;
  int rc = inflate(&zs, Z_FINISH);
  out->resize(zs.total_out);
  inflateEnd(&zs);
  return rc == Z_STREAM_END;
}

using Clock = std::chrono::steady_clock;

}  // namespace

std::string deflate_raw(const std::string& bytes) {
  z_stream zs{};
  deflateInit2(&zs, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst-case size, so the single Z_FINISH call below can complete without
  // a loop that grows the buffer.
  std::string out(deflateBound(&zs, bytes.size()) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Fixed layout that read_frame relies on: flags at offset 0, id at 1, body length at 5.
std::string encode_header(uint8_t flags, uint32_t id, uint32_t body_length) {
  std::string out;
  out.push_back(static_cast<char>(flags));
  put_u32(&out, id);
  put_u32(&out, body_length);
  return out;
}

std::string encode_frame(uint8_t flags, uint32_t id, const std::string& body, bool compress) {
  if (compress) {
    std::string packed = deflate_raw(body);
    // The header announces the packed size, since the receiver needs to know how many bytes follow
    // on the wire, not how many they inflate to.
    return encode_header(flags | kCompressedFlag, id, static_cast<uint32_t>(packed.size())) + packed;
  }
  return encode_header(flags, id, static_cast<uint32_t>(body.size())) + body;
}

// Every builder call appends one step and returns the script, so calls chain. The step's count
// holds frames, milliseconds or nothing, depending on its kind.
Script& Script::echo(int frames) { steps_.push_back({Step::Echo, frames, {}}); return *this; }
Script& Script::read(int frames) { steps_.push_back({Step::Read, frames, {}}); return *this; }
// The frame is encoded here, while the script is being built; the peer's thread later writes the
// stored bytes unchanged.
Script& Script::send(uint32_t id, const std::string& body, uint8_t flags) {
  return send_raw(encode_frame(flags, id, body));
}
Script& Script::send_compressed(uint32_t id, const std::string& body, uint8_t flags) {
  return send_raw(encode_frame(flags, id, body, true));
}
Script& Script::send_heartbeat() { return send(0, "h", 1); }
Script& Script::send_raw(const std::string& bytes) { steps_.push_back({Step::SendBytes, 0, bytes}); return *this; }
Script& Script::sleep_ms(int ms) { steps_.push_back({Step::Sleep, ms, {}}); return *this; }
Script& Script::stop_reading() { steps_.push_back({Step::StopReading, 0, {}}); return *this; }
Script& Script::stop_reading_with_heartbeats(int interval_ms) {
  steps_.push_back({Step::StopReadingBeating, interval_ms, {}});
  return *this;
}
Script& Script::close() { steps_.push_back({Step::Close, 0, {}}); return *this; }
Script& Script::close_after_eof() { steps_.push_back({Step::CloseAfterEof, 0, {}}); return *this; }

bool named_script(const std::string& name, Script* out) {
  // Built in a local and copied out only once the name has matched, which keeps the caller's
  // script untouched on failure.
  Script s;
  if (name == "echo") s.echo();
  else if (name == "greet") s.send(1, "hello").echo();
  else if (name == "heartbeat") s.send_heartbeat().send(1, "after-heartbeat").echo();
  else if (name == "compressed") s.send_compressed(7, std::string(300, 'z')).echo();
  else if (name == "close") s.send(2, "bye").close();
  else if (name == "close-after-read") s.read(1).close();
  else if (name == "stop-reading") s.stop_reading();
  else if (name == "silent") s.close_after_eof();
  else if (name == "max-body") s.send(3, std::string(524288, 'm')).echo();
  else if (name == "oversize") s.send_raw(encode_header(0, 4, 524289)).close_after_eof();
  else return false;
  *out = s;
  return true;
}

TestPeer::TestPeer(Script script) : TestPeer(std::move(script), Options()) {}
TestPeer::TestPeer(Script script, Options options) : script_(std::move(script)), options_(options) {}
TestPeer::~TestPeer() { stop(); }

bool TestPeer::start() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listen_fd_ < 0) { std::perror("TestPeer socket"); return false; }
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port; getsockname below overwrites addr with the one it
  // picked.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 8) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("TestPeer bind/listen");
    ::close(listen_fd_);
    // Back to -1 so that stop() does not close the same descriptor again.
    listen_fd_ = -1;
    return false;
  }
  port_ = ntohs(addr.sin_port);
  // Started last, when the socket is already listening and port_ is set: a client may connect as
  // soon as start() returns, even before the thread reaches accept.
  thread_ = std::thread([this] { run(); });
  return true;
}

void TestPeer::stop() {
  stop_ = true;
  // The join comes before the close because run() polls listen_fd_ until it ends.
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) { ::close(listen_fd_); listen_fd_ = -1; }
}

std::vector<Frame> TestPeer::frames() const {
  // Returns a copy made under the lock, as the peer's thread may be appending at the same time.
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

uint64_t TestPeer::bytes_received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_received_;
}

bool TestPeer::wait_for_frames(size_t n, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return frames_.size() >= n; });
}

bool TestPeer::wait_for_client_closes(int n, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The counter is atomic, but serve() raises it while holding mutex_, so a change cannot slip in
  // between this check and the wait.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return client_closes_.load() >= n; });
}

void TestPeer::run() {
  const auto deadline = Clock::now() + std::chrono::milliseconds(options_.max_run_ms);
  int served = 0;
  while (!stop_ && Clock::now() < deadline && served < options_.max_connections) {
    pollfd p{listen_fd_, POLLIN, 0};
    // A timeout or an error both go back to the loop condition, which is where stop_ and the
    // deadline are noticed.
    if (::poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    ++served;
    accepted_++;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Blocks until this connection is over; a further client waits in the listen queue meanwhile.
    // serve() never closes fd itself, so each of its returns leads to the close here.
    serve(fd);
    ::close(fd);
  }
  finished_ = true;
  std::lock_guard<std::mutex> lock(mutex_);
  changed_.notify_all();
}

// One connection: the script's steps, then reading until EOF. Every wait polls
// in 20 ms slices so stop() and the run-time bound are noticed promptly.
void TestPeer::serve(int fd) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(options_.max_run_ms);
  auto alive = [&] { return !stop_ && Clock::now() < deadline; };
  bool eof = false;

  // Both reading and writing can discover that the client has gone; the eof flag makes the
  // connection count once.
  auto note_eof = [&] {
    if (eof) return;
    eof = true;
    std::lock_guard<std::mutex> lock(mutex_);
    client_closes_++;
    changed_.notify_all();
  };

  // Reads exactly n bytes; false on EOF, error, or the run ending.
  auto read_exact = [&](char* out, size_t n) {
    size_t got = 0;
    while (got < n) {
      if (!alive()) return false;
      pollfd p{fd, POLLIN, 0};
      // Nothing readable within the slice: go round again so that alive() is checked.
      if (::poll(&p, 1, 20) <= 0) continue;
      ssize_t r = ::recv(fd, out + got, n - got, 0);
      if (r <= 0) {
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        note_eof();
        return false;
      }
      got += static_cast<size_t>(r);
      // Counted per chunk, so the bytes of a frame that never completes are included too.
      std::lock_guard<std::mutex> lock(mutex_);
      bytes_received_ += static_cast<uint64_t>(r);
    }
    return true;
  };

  auto write_all = [&](const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      if (!alive()) return false;
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
      // could end the whole test process.
      ssize_t r = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (r < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        note_eof();  // reset or broken pipe: the client has gone
        return false;
      }
      sent += static_cast<size_t>(r);
    }
    return true;
  };

  // Records a frame only once its header and body have arrived whole; one cut short returns false
  // and leaves no entry. A body that fails to inflate is still recorded, with inflate_failed set.
  auto read_frame = [&](Frame* frame) {
    unsigned char header[9];
    if (!read_exact(reinterpret_cast<char*>(header), 9)) return false;
    frame->flags = header[0];
    frame->id = get_u32(header + 1);
    frame->wire_length = get_u32(header + 5);
    std::string wire(frame->wire_length, '\0');
    if (frame->wire_length > 0 && !read_exact(&wire[0], wire.size())) return false;
    if (frame->flags & kCompressedFlag) {
      frame->inflate_failed = !inflate_raw(wire, &frame->body);
    } else {
      frame->body = std::move(wire);
    }
    // Taken only after reading and inflating, so tests calling frames() are not held up by the
    // network.
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(*frame);
    changed_.notify_all();
    return true;
  };

  for (const Script::Step& step : script_.steps()) {
    // A step that broke off because the client left ends the script here, before the next step
    // runs.
    if (!alive() || eof) return;
    switch (step.kind) {
      case Script::Step::Echo:
        // A negative count makes the condition always true, so only a failed read or write ends
        // the loop.
        for (int i = 0; step.count < 0 || i < step.count; ++i) {
          Frame f;
          if (!read_frame(&f)) break;
          bool compressed = (f.flags & kCompressedFlag) != 0;
          // The compression bit is taken off and put back by encode_frame when it packs the body:
          // flags 3 becomes 1, then 3 again on the wire.
          uint8_t flags = static_cast<uint8_t>(f.flags & ~kCompressedFlag);
          if (!write_all(encode_frame(flags, f.id, f.body, compressed))) break;
        }
        break;
      case Script::Step::Read:
        for (int i = 0; i < step.count; ++i) {
          Frame f;
          if (!read_frame(&f)) break;
        }
        break;
      case Script::Step::SendBytes:
        if (!write_all(step.bytes)) return;
        break;
      case Script::Step::Sleep: {
        auto until = Clock::now() + std::chrono::milliseconds(step.count);
        while (alive() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        break;
      }
      case Script::Step::StopReadingBeating: {
        const std::string beat = encode_frame(1, 0, "h");
        while (alive()) {
          // The first beat goes out at once. Since this step never reads, a failed write is how it
          // learns that the client has gone.
          if (!write_all(beat)) return;
          auto until = Clock::now() + std::chrono::milliseconds(step.count);
          while (alive() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return;
      }
      // With nothing read, the client's data piles up in the socket buffers until its writes
      // stall. Its close goes unnoticed, so client_closes_ does not rise.
      case Script::Step::StopReading:
        while (alive()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return;
      case Script::Step::Close:
        return;
      case Script::Step::CloseAfterEof: {
        Frame f;
        while (read_frame(&f)) {}
        return;
      }
    }
  }
  // Reached when the steps ran out: keeps recording frames until the client closes or the run
  // ends.
  Frame f;
  while (!eof && read_frame(&f)) {}
}

StalledListener::StalledListener() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 0) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("StalledListener");
    return;
  }
  // Connect until one attempt stays pending: from then on the queue is full
  // and the kernel drops further handshakes, so every later connect hangs.
  for (int i = 0; i < 8; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    // Kept open until the destructor, since these connections are what occupies the queue.
    fillers_.push_back(fd);
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (rc != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      // Zero means the connect was still pending after 200 ms, so the queue is full. Only then is
      // port_ set; in every other outcome it stays 0, which tells callers that setup failed.
      if (::poll(&p, 1, 200) == 0) {
        port_ = ntohs(addr.sin_port);
        return;
      }
    }
  }
  std::fprintf(stderr, "StalledListener: the listen queue never filled\n");
}

StalledListener::~StalledListener() {
  for (int fd : fillers_) ::close(fd);
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

// The socket is bound but never listens, and is closed before returning, so a connect to the port
// is refused. Returns 0 if binding failed. Nothing reserves the port afterwards, so use it
// promptly.
uint16_t unused_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

}  // namespace rnet_test
