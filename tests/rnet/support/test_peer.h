// Internal test support: a scripted TCP peer on the loopback interface.
//
// The peer plays the game server's side of the frame format so the transport
// (and the Lua socket class above it) can be driven through real sockets. It
// listens on 127.0.0.1 with a kernel-chosen port, runs on a thread of its own,
// and ends by itself: every wait inside it is bounded by the run time given in
// its options, so a test that forgets to stop it still finishes.
//
// Usage:
//   rnet_test::TestPeer peer(rnet_test::Script().send(1, "hi").echo());
//   ASSERT_TRUE(peer.start());          // binds and starts the thread
//   connect the client to 127.0.0.1:peer.port() ...
//   peer.wait_for_frames(3, 2000);      // frames the client sent, decoded
//   peer.stop();                        // joins; also done by the destructor
//
// The peer never depends on the code under test: it frames and inflates with
// its own few lines of zlib, so a fault in the transport's codec cannot hide
// itself by being symmetric.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rnet_test {

// One frame as the peer saw it on the wire, its body already inflated.
struct Frame {
  uint8_t flags = 0;           // as sent, bit 1 included when it was compressed
  uint32_t id = 0;
  std::string body;            // the message bytes (inflated when compressed)
  uint32_t wire_length = 0;    // the body length announced by the header
  bool inflate_failed = false; // compressed body that did not inflate
};

// The 9-byte header plus body; with compress set the body goes out as raw
// DEFLATE (window bits -15) and flags bit 1 is set.
std::string encode_frame(uint8_t flags, uint32_t id, const std::string& body, bool compress = false);
// Raw DEFLATE of the bytes, as the server would compress a body.
std::string deflate_raw(const std::string& bytes);
// A header alone, announcing a body of the given length (none follows).
std::string encode_header(uint8_t flags, uint32_t id, uint32_t body_length);

// What the peer does with each accepted connection, step by step. When the
// last step has run and the connection is still open, the peer keeps reading
// and recording frames until the client closes or the run time is over.
class Script {
 public:
  struct Step {
    enum Kind {
      Echo,         // read frames and send each back (compressed if it came compressed); count < 0: until EOF
      Read,         // read and record `count` frames
      SendBytes,    // write `bytes` as they are (frames, a lone header, garbage)
      Sleep,        // wait `count` milliseconds (still bounded by the run time)
      StopReading,  // keep the connection open and never read again until the run ends
      StopReadingBeating,  // the same, sending a heartbeat every `count` milliseconds
      Close,        // close at once, whatever the client has sent
      CloseAfterEof // read (recording) until the client closes, then close
    };
    Kind kind;
    int count = 0;
    std::string bytes;
  };

  Script& echo(int frames = -1);
  Script& read(int frames);
  Script& send(uint32_t id, const std::string& body, uint8_t flags = 0);
  Script& send_compressed(uint32_t id, const std::string& body, uint8_t flags = 0);
  Script& send_heartbeat();  // flags 1, id 0, body "h"
  Script& send_raw(const std::string& bytes);
  Script& sleep_ms(int ms);
  Script& stop_reading();
  Script& stop_reading_with_heartbeats(int interval_ms);
  Script& close();
  Script& close_after_eof();

  const std::vector<Step>& steps() const { return steps_; }

 private:
  std::vector<Step> steps_;
};

// Named scripts shared by the tests, the peer program and the Lua tests:
//   "echo"         echo every frame until the client closes
//   "greet"        send id 1 "hello", then echo
//   "heartbeat"    send a heartbeat, then id 1 "after-heartbeat", then echo
//   "compressed"   send id 7 with 300 bytes 'z' compressed, then echo
//   "close"        send id 2 "bye" and close at once without reading
//   "close-after-read"  read one frame, then close
//   "stop-reading" never read; hold the connection until the run ends
//   "silent"       read and record, never send anything
//   "max-body"     send id 3 with a 524,288-byte body, then echo
//   "oversize"     send a header announcing a 524,289-byte body
// Returns false (script untouched) for an unknown name.
bool named_script(const std::string& name, Script* out);

class TestPeer {
 public:
  struct Options {
    int max_run_ms = 10000;   // the peer ends by itself after this long
    int max_connections = 1;  // connections served one after another; then the peer ends
  };

  explicit TestPeer(Script script);
  TestPeer(Script script, Options options);
  ~TestPeer();  // stop()
  TestPeer(const TestPeer&) = delete;
  TestPeer& operator=(const TestPeer&) = delete;

  // Binds 127.0.0.1 port 0, listens and starts the peer's thread. False when
  // the socket could not be set up (the reason goes to standard error).
  bool start();
  uint16_t port() const { return port_; }
  // Asks the thread to end (within about 20 ms) and joins it. Idempotent.
  void stop();
  // True once the thread has ended (script done, run time over or stopped).
  bool finished() const { return finished_.load(); }

  // Frames received from the client so far, over all connections, in order.
  std::vector<Frame> frames() const;
  // Waits until at least n frames were received; false on timeout.
  bool wait_for_frames(size_t n, int timeout_ms) const;
  // Bytes received from the client so far (all connections).
  uint64_t bytes_received() const;
  int connections_accepted() const { return accepted_.load(); }
  // Connections whose client side was seen closing (EOF or reset).
  int client_closes_seen() const { return client_closes_.load(); }
  // Waits until the client closed its side n times; false on timeout.
  bool wait_for_client_closes(int n, int timeout_ms) const;

 private:
  void run();
  void serve(int fd);

  Script script_;
  Options options_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> client_closes_{0};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Frame> frames_;
  uint64_t bytes_received_ = 0;
};

// A listener that never accepts, with its one-slot queue already taken, so a
// further connect to it stays pending: the way to exercise a connect deadline
// on the loopback interface. port() is 0 when setting it up failed.
class StalledListener {
 public:
  StalledListener();
  ~StalledListener();
  StalledListener(const StalledListener&) = delete;
  StalledListener& operator=(const StalledListener&) = delete;
  uint16_t port() const { return port_; }

 private:
  int listen_fd_ = -1;
  std::vector<int> fillers_;
  uint16_t port_ = 0;
};

// A loopback port on which nothing listens (bound, then released).
uint16_t unused_port();

}  // namespace rnet_test
