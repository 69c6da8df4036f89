#include "rnet/message_filter.h"

#include <zlib.h>

#include <cstring>
#include <new>

#include "rnet/log.h"

namespace rnet {
namespace {

constexpr unsigned kChunk = 65536;

// zlib's state goes through the C++ allocator, so it shows in allocation
// counts like every other allocation of the transport.
voidpf z_alloc(voidpf, uInt items, uInt size) {
  return ::operator new(static_cast<size_t>(items) * size, std::nothrow);
}
void z_free(voidpf, voidpf p) { ::operator delete(p); }

bool init_deflate(z_stream* zs) {
  std::memset(zs, 0, sizeof *zs);
  zs->zalloc = z_alloc;
  zs->zfree = z_free;
  return deflateInit2(zs, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

bool init_inflate(z_stream* zs) {
  std::memset(zs, 0, sizeof *zs);
  zs->zalloc = z_alloc;
  zs->zfree = z_free;
  return inflateInit2(zs, -15) == Z_OK;
}

// Feeds the input whole, deflating without flush until it is consumed and
// then with finish until the stream ends. `result` is filled in place, its
// capacity reused; it starts at the bound that lets one pass finish and grows
// by 64 KiB chunks should the stream need more.
int deflate_with(z_stream* zs, const char* src, unsigned len, std::vector<char>& result) {
  zs->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(src));
  zs->avail_in = len;
  result.resize(deflateBound(zs, len) + 16);
  size_t used = 0;
  for (;;) {
    if (result.size() == used) result.resize(used + kChunk);
    zs->next_out = reinterpret_cast<Bytef*>(result.data() + used);
    zs->avail_out = static_cast<uInt>(result.size() - used);
    const int rc = deflate(zs, zs->avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
    used = result.size() - zs->avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK) return -1;
  }
  result.resize(used);
  return 0;
}

int inflate_with(z_stream* zs, const char* src, unsigned len, char* dst, unsigned capacity) {
  zs->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(src));
  zs->avail_in = len;
  zs->next_out = reinterpret_cast<Bytef*>(dst);
  zs->avail_out = capacity;
  const int rc = inflate(zs, Z_FINISH);
  if (rc != Z_STREAM_END) return -1;
  return static_cast<int>(capacity - zs->avail_out);
}

}  // namespace

int CompressData(const char* src, unsigned len, std::vector<char>& out) {
  z_stream zs;
  if (!init_deflate(&zs)) return -1;
  std::vector<char> result;
  const int rc = deflate_with(&zs, src, len, result);
  deflateEnd(&zs);
  if (rc == 0) out.swap(result);
  return rc;
}

int UncompressData(const char* src, unsigned len, char* dst, unsigned capacity) {
  z_stream zs;
  if (!init_inflate(&zs)) return -1;
  const int rc = inflate_with(&zs, src, len, dst, capacity);
  inflateEnd(&zs);
  return rc;
}

// A reset stream produces the same bytes as a fresh one, without the
// quarter-megabyte of state that deflateInit2 allocates each time.
struct InternalMessageFilter::Zlib {
  z_stream deflater;
  z_stream inflater;
  bool deflater_ready = false;
  bool inflater_ready = false;

  ~Zlib() {
    if (deflater_ready) deflateEnd(&deflater);
    if (inflater_ready) inflateEnd(&inflater);
  }
  int compress(const char* src, unsigned len, std::vector<char>& out) {
    if (!deflater_ready) {
      if (!init_deflate(&deflater)) return -1;
      deflater_ready = true;
    } else if (deflateReset(&deflater) != Z_OK) {
      return -1;
    }
    return deflate_with(&deflater, src, len, out);
  }
  int uncompress(const char* src, unsigned len, char* dst, unsigned capacity) {
    if (!inflater_ready) {
      if (!init_inflate(&inflater)) return -1;
      inflater_ready = true;
    } else if (inflateReset(&inflater) != Z_OK) {
      return -1;
    }
    return inflate_with(&inflater, src, len, dst, capacity);
  }
};

InternalMessageFilter::InternalMessageFilter() : zlib_(new Zlib) {}
InternalMessageFilter::~InternalMessageFilter() = default;

uint32_t InternalMessageFilter::bytes_wanna_write(const std::vector<NetMessage>& messages) {
  uint32_t total = 0;
  for (const NetMessage& m : messages) total += kFrameHeaderSize + m.readable_bytes();
  return total;
}

int MessageFilterInterface::read_into(const char* bytes, uint32_t n, NetMessage& message, bool& completed) {
  const std::vector<char> unit(bytes, bytes + n);
  std::vector<NetMessage> out;
  const int result = read(unit, out);
  completed = !out.empty();
  if (completed) message = std::move(out.front());
  return result;
}

int InternalMessageFilter::read(const std::vector<char>& bytes, std::vector<NetMessage>& out) {
  // Built in place: a body of up to 128 bytes is copied once, into the
  // message's inline buffer, and nothing is allocated.
  NetMessage& m = out.emplace_back();
  bool completed = false;
  const int result = read_into(bytes.data(), static_cast<uint32_t>(bytes.size()), m, completed);
  if (!completed) out.pop_back();
  return result;
}

int InternalMessageFilter::read_compressed_body(const char* bytes, uint32_t length, NetMessage& message,
                                                bool& completed) {
  if (scratch_.size() < kMaxBodySize) scratch_.resize(kMaxBodySize);
  const int inflated = zlib_->uncompress(bytes, length, scratch_.data(), kMaxBodySize);
  if (inflated <= 0) {
    // Dropped, and reading goes on with the next header: the line is all
    // that tells of the lost message.
    RNET_LOG(Warn) << "InternalMessageFilter::read: compressed body of message " << get_le32(header_ + 1) << " ("
                   << length << " bytes) does not inflate to 1.." << kMaxBodySize << " bytes; dropped";
    return -1;
  }
  message.retrieve_all();
  message.write(scratch_.data(), static_cast<unsigned>(inflated));
  finish(message, completed);
  return static_cast<int>(length);
}

uint32_t InternalMessageFilter::write(const std::vector<NetMessage>& messages, std::vector<char>& out,
                                      unsigned compress_threshold) {
  // The buffer grows once for the whole list (a compressed body only
  // comes out shorter, or a few bytes longer).
  size_t bytes = out.size();
  for (const NetMessage& m : messages) bytes += kFrameHeaderSize + m.readable_bytes();
  out.reserve(bytes);
  for (const NetMessage& m : messages) {
    const char* body = m.data();
    uint32_t length = m.readable_bytes();
    uint8_t flags = m.flags();
    if (compress_threshold != 0 && length > compress_threshold) {
      const int rc = zlib_->compress(body, length, packed_);
      if (rc != 0) {
        RNET_LOG(Error) << "InternalMessageFilter::write: error " << rc;
        continue;
      }
      flags |= NetMessage::kCompressedFlag;
      body = packed_.data();
      length = static_cast<uint32_t>(packed_.size());
    }
    AppendFrame(out, flags, m.id(), body, length);
  }
  return static_cast<uint32_t>(out.size());
}

}  // namespace rnet
