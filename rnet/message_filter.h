// Public: the frame codec of the transport and its compression helpers.
//
// On the wire every message is one frame, all integers little-endian:
//
//   offset 0  u8   flags   bit 0 heartbeat, bit 1 body is raw DEFLATE
//   offset 1  u32  message id
//   offset 5  u32  body length (the compressed length when bit 1 is set)
//   offset 9  ...  body
//
// The reading side is driven one unit at a time: the session asks for
// bytes_wanna_read() bytes and hands over exactly that many (cut from what
// it has read, see FrameReader), so the codec never holds half a header and
// never finds two frames in one unit.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "rnet/net_message.h"

namespace rnet {

constexpr unsigned kFrameHeaderSize = 9;
// The largest body the reading side accepts, and the largest inflated body.
constexpr unsigned kMaxBodySize = 524288;

// Appends one frame to `out`: the 9-byte header (flags, then id and body
// length, little-endian) and the body, as the transport's own codec writes
// every frame. Two appends: a resize would first zero what the copies then
// overwrite. Inline: a handler that frames its sends as they are made
// (TCPSessionHandler::send) calls it for each.
inline void AppendFrame(std::vector<char>& out, uint8_t flags, uint32_t id, const char* body, uint32_t n) {
  char header[kFrameHeaderSize];
  header[0] = static_cast<char>(flags);
  for (int i = 0; i < 4; ++i) {
    header[1 + i] = static_cast<char>(id >> (8 * i));
    header[5 + i] = static_cast<char>(n >> (8 * i));
  }
  out.insert(out.end(), header, header + kFrameHeaderSize);
  out.insert(out.end(), body, body + n);
}

// Sessions hold codecs through shared_ptr created as the concrete type, so
// the interface needs no virtual destructor; the protected one keeps anyone
// from deleting through it.
class MessageFilterInterface {
 public:
  virtual uint32_t bytes_wanna_read() = 0;
  virtual uint32_t bytes_wanna_write(const std::vector<NetMessage>& messages) = 0;
  // Consumes one header or one body from the start of `bytes`; complete
  // messages are appended to `out`. Returns 9 after a header, the body length
  // after a body, -1 when a compressed body does not inflate.
  virtual int read(const std::vector<char>& bytes, std::vector<NetMessage>& out) = 0;
  // Appends one frame per message to `out`; returns out's new length.
  virtual uint32_t write(const std::vector<NetMessage>& messages, std::vector<char>& out,
                         unsigned compress_threshold) = 0;
  // The session's way in, without a copy of the unit or a new message per
  // frame: consumes one unit like read(), taken from the n bytes at `bytes`
  // (n = bytes_wanna_read()), and writes the message it completes into
  // `message`, reusing that message's buffers. Returns as read() does;
  // `completed` says whether `message` now holds a new message. The default
  // goes through read(); a codec that completes more than one message from
  // one unit breaks the one-unit rule above and must override this.
  virtual int read_into(const char* bytes, uint32_t n, NetMessage& message, bool& completed);

 protected:
  ~MessageFilterInterface() = default;
};

// Raw DEFLATE (window bits -15, level 1). 0 with `out` replaced by the
// stream, -1 on failure with `out` unchanged.
int CompressData(const char* src, unsigned len, std::vector<char>& out);
// Raw inflate of a whole stream into dst; the inflated count, or -1 when the
// data is corrupt or does not fit in `capacity` bytes.
int UncompressData(const char* src, unsigned len, char* dst, unsigned capacity);

// The session's hot path (bytes_wanna_read and read_into, twice per frame)
// is defined here, so that a caller holding the final type gets it inline.
class InternalMessageFilter final : public MessageFilterInterface {
 public:
  InternalMessageFilter();
  ~InternalMessageFilter();
  InternalMessageFilter(const InternalMessageFilter&) = delete;
  InternalMessageFilter& operator=(const InternalMessageFilter&) = delete;

  uint32_t bytes_wanna_read() override {
    switch (state_) {
      case 0: return kFrameHeaderSize;
      case 1: return announced_length();
      default: return 0;
    }
  }
  uint32_t bytes_wanna_write(const std::vector<NetMessage>& messages) override;
  int read(const std::vector<char>& bytes, std::vector<NetMessage>& out) override;
  uint32_t write(const std::vector<NetMessage>& messages, std::vector<char>& out,
                 unsigned compress_threshold) override;
  // `message` is refilled in place: retrieve_all() keeps a heap buffer at
  // its length, so a reused message takes a body that fits without
  // allocating.
  int read_into(const char* bytes, uint32_t n, NetMessage& message, bool& completed) override {
    completed = false;
    if (state_ == 0) {
      if (n < kFrameHeaderSize) return 0;
      std::memcpy(header_, bytes, kFrameHeaderSize);
      if (announced_length() != 0) {
        state_ = 1;
        return kFrameHeaderSize;
      }
      message.retrieve_all();
      finish(message, completed);
      return kFrameHeaderSize;
    }
    if (state_ != 1) return 0;
    const uint32_t length = announced_length();
    state_ = 0;
    if (n < length) return 0;
    if (header_[0] & NetMessage::kCompressedFlag) return read_compressed_body(bytes, length, message, completed);
    message.retrieve_all();
    message.write(bytes, length);
    finish(message, completed);
    return static_cast<int>(length);
  }

  // A whole plain frame at once, when `available` bytes at `bytes` hold
  // one and no unit of another is half read: the same as read_into() on
  // its header and then on its body, in one step. False (nothing consumed)
  // otherwise, and for a compressed frame or a body above the limit, which
  // take the unit steps.
  bool read_whole_frame(const char* bytes, size_t available, NetMessage& message, uint32_t* used) {
    if (state_ != 0 || available < kFrameHeaderSize) return false;
    const auto* header = reinterpret_cast<const unsigned char*>(bytes);
    const uint32_t length = get_le32(header + 5);
    if (length > kMaxBodySize || available - kFrameHeaderSize < length || (header[0] & NetMessage::kCompressedFlag)) {
      return false;
    }
    // The header is taken straight from the bytes: with no unit half read
    // the codec keeps none.
    message.retrieve_all();
    message.write(bytes + kFrameHeaderSize, length);
    message.set_flags(header[0]);
    message.set_id(get_le32(header + 1));
    *used = kFrameHeaderSize + length;
    return true;
  }

  int state() const { return state_; }

 private:
  struct Zlib;  // deflate and inflate streams kept across messages

  static uint32_t get_le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  uint32_t announced_length() const { return get_le32(header_ + 5); }
  int read_compressed_body(const char* bytes, uint32_t length, NetMessage& message, bool& completed);
  void finish(NetMessage& message, bool& completed) const {
    message.set_flags(header_[0]);
    message.set_id(get_le32(header_ + 1));
    completed = true;
  }

  unsigned char header_[kFrameHeaderSize] = {};
  int state_ = 0;  // 0: expecting a header, 1: expecting its body
  // The codec's one inflate scratch buffer, sized to the largest inflated
  // body on first use, and the streams: after the first compressed message a
  // codec allocates nothing more per message.
  std::vector<char> scratch_;
  std::vector<char> packed_;
  std::unique_ptr<Zlib> zlib_;
};

}  // namespace rnet
