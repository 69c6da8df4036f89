// Public: the transport's message buffer.
//
// A message is a flags byte, a 32-bit id and a body. The body lives in a
// 128-byte inline buffer until it needs more, then in a heap buffer; small
// messages (heartbeats, most game commands) never allocate.
//
//   +---------------------+------------------+------------------+
//   |  retrieved bytes    |  readable bytes  |  writable bytes  |
//   |                     |    (the body)    |                  |
//   +---------------------+------------------+------------------+
//   0      <=        read_index  <=   write_index   <=      capacity
//
// capacity is 128 inline, the heap buffer's length in heap mode. A message
// leaves heap mode only by being moved from or assigned from an inline one.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace rnet {

class NetMessage {
 public:
  static constexpr unsigned kInlineSize = 128;
  static constexpr uint8_t kHeartbeatFlag = 1;
  static constexpr uint8_t kCompressedFlag = 2;

  NetMessage() = default;
  explicit NetMessage(unsigned n);
  // Inline: every message sent is built by it.
  NetMessage(const char* p, unsigned n) { write(p, n); }
  NetMessage(const NetMessage& other);
  NetMessage(NetMessage&& other) noexcept;
  NetMessage& operator=(const NetMessage& other);
  NetMessage& operator=(NetMessage&& other) noexcept;
  ~NetMessage() = default;

  void swap(NetMessage& other) noexcept;

  const char* data() const { return buffer() + read_index_; }
  char* data() { return buffer() + read_index_; }
  char* write_ptr() { return buffer() + write_index_; }
  unsigned readable_bytes() const { return write_index_ - read_index_; }
  unsigned writable_bytes() const { return capacity() - write_index_; }
  unsigned capacity() const { return heap_mode_ ? static_cast<unsigned>(heap_.size()) : kInlineSize; }
  unsigned read_index() const { return read_index_; }
  unsigned write_index() const { return write_index_; }
  bool is_dynamic() const { return heap_mode_; }

  uint8_t flags() const { return flags_; }
  void set_flags(uint8_t flags) { flags_ = flags; }
  uint32_t id() const { return id_; }
  void set_id(uint32_t id) { id_ = id; }
  bool is_heartbeat() const { return (flags_ & kHeartbeatFlag) != 0; }

  void clear();
  void retrieve_all() { read_index_ = write_index_ = 0; }
  void retrieve(unsigned n);
  void has_written(unsigned n) { write_index_ += n; }
  void ensure_writable_bytes(unsigned n) {
    if (writable_bytes() < n) make_space(n);
  }
  void make_space(unsigned n);
  // make_space(n), then where the n bytes go.
  char* space_for(unsigned n);
  void set_dynamic();
  void reserve(unsigned n);

  // Inline: it runs for every received frame. The growing path hands back
  // where to write, so the copy never looks as if it could go past the
  // inline buffer.
  unsigned write(const void* p, unsigned n) {
    char* to = writable_bytes() >= n ? write_ptr() : space_for(n);
    if (n > 0) std::memcpy(to, p, n);
    write_index_ += n;
    return n;
  }
  void write_string(const std::string& s);
  void write_lenght_and_string(const std::string& s);
  std::string read_string();
  void read_string(std::string* out);
  std::string read_lenght_and_string();
  void read_lenght_and_string(std::string* out);

  // The heartbeat message: flags bit 0, id 0, body "h".
  static NetMessage heartbeat();

 private:
  const char* buffer() const { return heap_mode_ ? heap_.data() : inline_; }
  char* buffer() { return heap_mode_ ? heap_.data() : inline_; }
  void copy_from(const NetMessage& other);

  uint8_t flags_ = 0;
  bool heap_mode_ = false;
  uint32_t read_index_ = 0;
  uint32_t write_index_ = 0;
  std::vector<char> heap_;
  char inline_[kInlineSize];
  uint32_t id_ = 0;
};

inline void swap(NetMessage& a, NetMessage& b) noexcept { a.swap(b); }

}  // namespace rnet
