// Internal: a session's receive buffer, and the cutting of frames from it.
//
// The session reads whatever the socket has into the free space at the end
// of the buffer, then cuts units off the front exactly as the codec asks for
// them (bytes_wanna_read(): a header, then its body) and hands each to the
// codec. A body length is checked against the limit as soon as its header
// has been cut, before any byte of the body is waited for or taken. One
// message is cut at a time, into a message the caller keeps and reuses, so
// bodies of up to 128 bytes cost no allocation and larger ones reuse the
// message's heap buffer.
//
//   +----------------+-------------------------+---------------------+
//   |   cut already  |  read, not yet cut      |  free: read into    |
//   +----------------+-------------------------+---------------------+
//   0             begin                       end               capacity
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "rnet/message_filter.h"
#include "rnet/net_message.h"

namespace rnet {

class FrameReader {
 public:
  // Enough for hundreds of small frames per read; grown only for a body
  // that does not fit (up to one header plus the largest body).
  static constexpr size_t kInitialCapacity = 64 * 1024;

  enum class Cut {
    kMessage,   // `message` holds the next message
    kNeedBytes, // the next unit is not complete yet: read more
    kStopped,   // the codec wants nothing more (reading stops)
    kTooLarge,  // a header announced more than kMaxBodySize bytes
  };

  FrameReader() = default;
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

  // Cuts units until one completes a message or the bytes run out. A
  // compressed body that does not inflate is dropped by the codec and
  // cutting goes on with the next header. Given the final codec type the
  // codec's calls are made inline.
  template <class Codec>
  Cut cut(Codec& codec, NetMessage& message) {
    if constexpr (std::is_same_v<Codec, InternalMessageFilter>) {
      uint32_t used;
      if (codec.read_whole_frame(buffer_.data() + begin_, end_ - begin_, message, &used)) {
        begin_ += used;
        if (begin_ == end_) begin_ = end_ = 0;
        return Cut::kMessage;
      }
    }
    for (;;) {
      const uint32_t want = codec.bytes_wanna_read();
      if (want > kMaxBodySize) return Cut::kTooLarge;
      if (want == 0) return Cut::kStopped;
      if (end_ - begin_ < want) {
        make_room(want);
        return Cut::kNeedBytes;
      }
      bool completed = false;
      codec.read_into(buffer_.data() + begin_, want, message, completed);
      begin_ += want;
      if (begin_ == end_) begin_ = end_ = 0;
      if (completed) return Cut::kMessage;
    }
  }

  // The free space to read into; never empty after cut() asked for bytes.
  char* space();
  size_t space_size() const { return buffer_.size() - end_; }
  // n bytes were read into space().
  void commit(size_t n) { end_ += n; }

  size_t buffered() const { return end_ - begin_; }
  // Drops what is buffered and gives the memory back.
  void release();

 private:
  // Makes room for a unit of `want` bytes from `begin_` on.
  void make_room(size_t want);

  std::vector<char> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
};

}  // namespace rnet
