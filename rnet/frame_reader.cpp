#include "rnet/frame_reader.h"

#include <cstring>

namespace rnet {

char* FrameReader::space() {
  if (buffer_.empty()) buffer_.resize(kInitialCapacity);
  return buffer_.data() + end_;
}

void FrameReader::make_room(size_t want) {
  if (buffer_.empty()) buffer_.resize(kInitialCapacity);
  // A unit that would run past the end, or a free space too small for a
  // useful read: move the unread bytes to the front.
  if (begin_ > 0 && (buffer_.size() - begin_ < want || buffer_.size() - end_ < buffer_.size() / 4)) {
    const size_t held = end_ - begin_;
    std::memmove(buffer_.data(), buffer_.data() + begin_, held);
    begin_ = 0;
    end_ = held;
  }
  if (buffer_.size() - begin_ < want) buffer_.resize(begin_ + want);
}

void FrameReader::release() {
  std::vector<char>().swap(buffer_);
  begin_ = end_ = 0;
}

}  // namespace rnet
