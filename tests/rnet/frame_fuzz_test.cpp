// Server bytes into the frame cutter, mutated from a seed: whatever arrives,
// cutting ends (more bytes wanted, or a refused header), no body exceeds
// the limit, the messages do not depend on how the bytes were split into
// reads, and the codec's inline path cuts what the interface's default path
// cuts. ZELK_FUZZ_SEED and ZELK_FUZZ_ITERATIONS replay a seed or run longer.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "rnet/frame_reader.h"
#include "rnet/message_filter.h"
#include "rnet/net_message.h"
#include "tests/rnet/support/foreign_codec.h"
#include "tests/rnet/support/test_peer.h"
#include "tests/support/fuzz.h"

namespace {

struct Got {
  uint8_t flags;
  uint32_t id;
  std::string body;
  bool operator==(const Got& o) const { return flags == o.flags && id == o.id && body == o.body; }
};

struct Outcome {
  std::vector<Got> messages;
  rnet::FrameReader::Cut last = rnet::FrameReader::Cut::kNeedBytes;
  bool operator==(const Outcome& o) const { return messages == o.messages && last == o.last; }
};

using rnet_test::ForeignCodec;

// Feeds `wire` in reads of the sizes `pieces` gives, cutting after each,
// until the bytes are all read and cut or the cutter stops.
template <class Codec, class Pieces>
Outcome cutAll(const zelktest::Bytes& wire, Codec& codec, Pieces pieces) {
  rnet::FrameReader reader;
  rnet::NetMessage message;
  Outcome out;
  size_t fed = 0;
  for (;;) {
    out.last = reader.cut(codec, message);
    if (out.last == rnet::FrameReader::Cut::kMessage) {
      EXPECT_LE(message.readable_bytes(), rnet::kMaxBodySize);
      out.messages.push_back({message.flags(), message.id(), std::string(message.data(), message.readable_bytes())});
      continue;
    }
    if (out.last != rnet::FrameReader::Cut::kNeedBytes || fed == wire.size()) return out;
    const size_t room = reader.space_size();
    EXPECT_GT(room, 0u);
    if (room == 0) return out;
    const size_t n = std::min({pieces(), room, wire.size() - fed});
    std::copy(wire.begin() + static_cast<long>(fed), wire.begin() + static_cast<long>(fed + n), reader.space());
    reader.commit(n);
    fed += n;
  }
}

std::vector<zelktest::Bytes> corpus() {
  using rnet_test::encode_frame;
  using rnet_test::encode_header;
  std::string corrupt = encode_frame(0, 50, "xxxxxxxx");
  corrupt[0] = rnet::NetMessage::kCompressedFlag;  // marked compressed, not DEFLATE
  // Inflates past the limit from a small body.
  const std::string bomb = encode_frame(0, 60, std::string(rnet::kMaxBodySize + 4096, '\0'), true);
  const std::vector<std::string> wires = {
      encode_frame(0, 1, "") + encode_frame(0, 2, "a") + encode_frame(1, 0, "h") +
          encode_frame(0, 3, std::string(128, 'i')) + encode_frame(0, 4, std::string(129, 'j')),
      encode_frame(0x80, 6, std::string(20000, 'B'), true) + encode_frame(0, 7, "after"),
      corrupt + encode_frame(0, 8, "next"),
      bomb + encode_frame(0, 9, "past the bomb"),
      encode_frame(0, 10, std::string(4000, 'M')) + encode_header(0, 11, rnet::kMaxBodySize),
      encode_frame(0, 12, "ok") + encode_header(0, 13, rnet::kMaxBodySize + 1),
  };
  std::vector<zelktest::Bytes> out;
  for (const std::string& w : wires) out.push_back(zelktest::bytesOf(w));
  return out;
}

TEST(FrameFuzz, MutatedServerBytesCutAlikeHoweverTheyArriveAndNoFault) {
  std::mt19937 split(zelktest::fuzzSeed(5));
  zelktest::fuzzCorpus("rnet frames", 5, 400, corpus(), [&](const zelktest::Bytes& wire) {
    rnet::InternalMessageFilter whole;
    const Outcome once = cutAll(wire, whole, [&] { return wire.size(); });
    rnet::InternalMessageFilter pieces;
    const Outcome split_up = cutAll(wire, pieces, [&] { return size_t(1) + split() % 600; });
    EXPECT_EQ(split_up, once) << "the reads' sizes changed what was cut";
    ForeignCodec foreign;
    const Outcome other = cutAll(wire, foreign, [&] { return size_t(4096) + split() % 60000; });
    EXPECT_EQ(other, once) << "the default path cut other messages than the codec's own";
  });
}

}  // namespace
