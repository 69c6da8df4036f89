#include "rnet/net_message.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace rnet {

NetMessage::NetMessage(unsigned n) { ensure_writable_bytes(n); }

NetMessage::NetMessage(const NetMessage& other) { copy_from(other); }

NetMessage::NetMessage(NetMessage&& other) noexcept
    : flags_(other.flags_),
      heap_mode_(other.heap_mode_),
      read_index_(other.read_index_),
      write_index_(other.write_index_),
      heap_(std::move(other.heap_)),
      id_(other.id_) {
  if (!heap_mode_) std::memcpy(inline_, other.inline_, write_index_);
  // The moved-from heap vector is already empty; its storage is gone.
  other.heap_mode_ = false;
  other.read_index_ = other.write_index_ = 0;
}

NetMessage& NetMessage::operator=(const NetMessage& other) {
  if (this != &other) copy_from(other);
  return *this;
}

NetMessage& NetMessage::operator=(NetMessage&& other) noexcept {
  if (this == &other) return *this;
  flags_ = other.flags_;
  id_ = other.id_;
  read_index_ = other.read_index_;
  write_index_ = other.write_index_;
  heap_mode_ = other.heap_mode_;
  if (other.heap_mode_) {
    heap_ = std::move(other.heap_);
  } else {
    std::vector<char>().swap(heap_);
    std::memcpy(inline_, other.inline_, other.write_index_);
  }
  std::vector<char>().swap(other.heap_);
  other.heap_mode_ = false;
  other.read_index_ = other.write_index_ = 0;
  return *this;
}

void NetMessage::copy_from(const NetMessage& other) {
  flags_ = other.flags_;
  id_ = other.id_;
  read_index_ = other.read_index_;
  write_index_ = other.write_index_;
  heap_mode_ = other.heap_mode_;
  if (other.heap_mode_) {
    heap_ = other.heap_;
  } else {
    std::vector<char>().swap(heap_);
    // Bytes past the write index were never written and carry no meaning.
    std::memcpy(inline_, other.inline_, other.write_index_);
  }
}

void NetMessage::swap(NetMessage& other) noexcept {
  std::swap(flags_, other.flags_);
  std::swap(heap_mode_, other.heap_mode_);
  std::swap(read_index_, other.read_index_);
  std::swap(write_index_, other.write_index_);
  heap_.swap(other.heap_);
  char tmp[kInlineSize];
  std::memcpy(tmp, inline_, kInlineSize);
  std::memcpy(inline_, other.inline_, kInlineSize);
  std::memcpy(other.inline_, tmp, kInlineSize);
  std::swap(id_, other.id_);
}

void NetMessage::clear() {
  read_index_ = write_index_ = 0;
  flags_ = 0;
  id_ = 0;
  heap_.clear();
}

void NetMessage::retrieve(unsigned n) {
  if (n < readable_bytes()) {
    read_index_ += n;
  } else {
    retrieve_all();
  }
}

void NetMessage::make_space(unsigned n) {
  if (capacity() - write_index_ + read_index_ >= n) {
    const unsigned readable = readable_bytes();
    if (readable > 0) std::memmove(buffer(), buffer() + read_index_, readable);
    read_index_ = 0;
    write_index_ = readable;
    return;
  }
  set_dynamic();
  heap_.resize(static_cast<size_t>(write_index_) + n, '\0');
}

char* NetMessage::space_for(unsigned n) {
  make_space(n);
  return write_ptr();
}

void NetMessage::set_dynamic() {
  if (heap_mode_) return;
  const unsigned readable = readable_bytes();
  heap_.assign(inline_ + read_index_, inline_ + write_index_);
  heap_mode_ = true;
  read_index_ = 0;
  write_index_ = readable;
}

void NetMessage::reserve(unsigned n) {
  if (!heap_mode_ && n <= kInlineSize) return;
  set_dynamic();
  heap_.reserve(n);
}

void NetMessage::write_string(const std::string& s) {
  if (!s.empty()) write(s.data(), static_cast<unsigned>(s.size()));
}

void NetMessage::write_lenght_and_string(const std::string& s) {
  const uint32_t len = static_cast<uint32_t>(s.size());
  const unsigned char le[4] = {static_cast<unsigned char>(len), static_cast<unsigned char>(len >> 8),
                               static_cast<unsigned char>(len >> 16), static_cast<unsigned char>(len >> 24)};
  write(le, 4);
  write_string(s);
}

// Without a NUL among the readable bytes the whole body is taken: the only
// reading that stays inside the message.
void NetMessage::read_string(std::string* out) {
  out->clear();
  const char* begin = data();
  const char* end = begin + readable_bytes();
  const char* nul = std::find(begin, end, '\0');
  if (nul == begin) return;
  out->assign(begin, nul);
  read_index_ += static_cast<uint32_t>(nul - begin);
}

std::string NetMessage::read_string() {
  std::string s;
  read_string(&s);
  return s;
}

// A stored length beyond the readable bytes is clamped to them; fewer than
// four readable bytes yield an empty string and leave the message unchanged.
void NetMessage::read_lenght_and_string(std::string* out) {
  out->clear();
  if (readable_bytes() < 4) return;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data());
  const uint32_t len = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  retrieve(4);
  const unsigned take = std::min<unsigned>(len, readable_bytes());
  out->assign(data(), take);
  retrieve(take);
}

std::string NetMessage::read_lenght_and_string() {
  std::string s;
  read_lenght_and_string(&s);
  return s;
}

NetMessage NetMessage::heartbeat() {
  NetMessage m;
  m.set_flags(kHeartbeatFlag);
  m.write("h", 1);
  return m;
}

}  // namespace rnet
