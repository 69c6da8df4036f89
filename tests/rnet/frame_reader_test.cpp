// Cutting frames from a receive buffer: whatever size the reads come in,
// the same messages come out, through the codec's own inline path and
// through the interface's default (a codec that only has read()); a body
// length above the limit is refused on its header alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rnet/frame_reader.h"
#include "rnet/message_filter.h"
#include "rnet/net_message.h"
#include "tests/rnet/support/foreign_codec.h"
#include "tests/rnet/support/test_peer.h"

namespace {

struct Got {
  uint8_t flags;
  uint32_t id;
  std::string body;
  bool heap;
  bool operator==(const Got& o) const { return flags == o.flags && id == o.id && body == o.body; }
};

using rnet_test::ForeignCodec;

// Feeds `wire` in pieces of `piece` bytes, cutting after each.
template <class Codec>
std::vector<Got> cut_all(const std::string& wire, size_t piece, Codec& codec, rnet::FrameReader::Cut* last) {
  rnet::FrameReader reader;
  rnet::NetMessage message;
  std::vector<Got> got;
  size_t fed = 0;
  for (;;) {
    const rnet::FrameReader::Cut cut = reader.cut(codec, message);
    *last = cut;
    if (cut == rnet::FrameReader::Cut::kMessage) {
      got.push_back({message.flags(), message.id(), std::string(message.data(), message.readable_bytes()),
                     message.is_dynamic()});
      continue;
    }
    if (cut != rnet::FrameReader::Cut::kNeedBytes || fed == wire.size()) return got;
    EXPECT_GT(reader.space_size(), 0u);
    const size_t n = std::min({piece, reader.space_size(), wire.size() - fed});
    std::copy(wire.data() + fed, wire.data() + fed + n, reader.space());
    reader.commit(n);
    fed += n;
  }
}

TEST(FrameReader, EveryPieceSizeAndBothCodecPathsCutTheSameMessages) {
  using rnet_test::encode_frame;
  const std::string big(200000, 'B');
  const std::string largest(rnet::kMaxBodySize, 'M');
  std::string corrupt = encode_frame(0, 50, "xxxxxxxx");
  corrupt[0] = rnet::NetMessage::kCompressedFlag;  // "compressed", but not DEFLATE
  const std::string wire = encode_frame(0, 1, "") + encode_frame(0, 2, "a") + encode_frame(1, 0, "h") +
                           encode_frame(0, 3, std::string(128, 'i')) + encode_frame(0, 4, std::string(129, 'j')) +
                           encode_frame(0, 5, "after a heap body") + encode_frame(0x80, 6, big, true) + corrupt +
                           encode_frame(0, 7, largest) + encode_frame(0, 0xFFFFFFFFu, "last");
  const std::vector<Got> expected = {
      {0, 1, "", false},
      {0, 2, "a", false},
      {1, 0, "h", false},
      {0, 3, std::string(128, 'i'), false},
      {0, 4, std::string(129, 'j'), true},
      {0, 5, "after a heap body", true},  // a reused message keeps its heap buffer
      {0x82, 6, big, true},               // inflated; the flags as sent
      {0, 7, largest, true},
      {0, 0xFFFFFFFFu, "last", true},
  };
  for (size_t piece : {size_t(1), size_t(7), size_t(9), size_t(4096), size_t(65536), wire.size()}) {
    SCOPED_TRACE(piece);
    rnet::FrameReader::Cut last;
    rnet::InternalMessageFilter own;
    EXPECT_EQ(cut_all(wire, piece, own, &last), expected);
    EXPECT_EQ(last, rnet::FrameReader::Cut::kNeedBytes);
    if (piece < 4096) continue;  // the default path copies each unit: spare it the byte-by-byte feeds
    ForeignCodec foreign;
    EXPECT_EQ(cut_all(wire, piece, foreign, &last), expected);
  }
  rnet::FrameReader::Cut last;
  rnet::InternalMessageFilter own;
  const std::vector<Got> first = cut_all(encode_frame(0, 1, "x"), 1, own, &last);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_FALSE(first[0].heap) << "a small body needs no heap buffer";
}

TEST(FrameReader, ABodyAboveTheLimitIsRefusedOnItsHeader) {
  rnet::FrameReader::Cut last;
  for (uint32_t length : {rnet::kMaxBodySize + 1, 0xFFFFFFFFu}) {
    rnet::InternalMessageFilter own;
    const std::string wire = rnet_test::encode_frame(0, 1, "ok") + rnet_test::encode_header(0, 2, length);
    const std::vector<Got> got = cut_all(wire, 4096, own, &last);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(last, rnet::FrameReader::Cut::kTooLarge) << length;
  }
}

}  // namespace
