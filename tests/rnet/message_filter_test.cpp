// The frame format and the message buffer, checked against bytes written out
// by hand and against the peer's independent zlib framing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rnet/log.h"
#include "rnet/message_filter.h"
#include "rnet/net_message.h"
#include "tests/rnet/support/test_peer.h"

namespace rnet {
namespace {

std::vector<char> bytes(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }
std::string str(const std::vector<char>& v) { return std::string(v.begin(), v.end()); }
std::string body(const NetMessage& m) { return std::string(m.data(), m.readable_bytes()); }

NetMessage make(uint8_t flags, uint32_t id, const std::string& b) {
  NetMessage m(b.data(), static_cast<unsigned>(b.size()));
  m.set_flags(flags);
  m.set_id(id);
  return m;
}

// Feeds a byte stream to the codec exactly as a session does: the wanted
// count at a time. Returns the read results in order.
std::vector<int> feed(InternalMessageFilter& codec, const std::string& stream, std::vector<NetMessage>& out) {
  // The codec alternates between a 9-byte header and the body length that header announced, so a
  // frame with a body gives two results and one with an empty body gives just the header's 9.
  std::vector<int> results;
  size_t at = 0;
  while (at < stream.size()) {
    const uint32_t n = codec.bytes_wanna_read();
    EXPECT_LE(at + n, stream.size()) << "stream ends inside a unit";
    // EXPECT_LE reports but does not stop the test, so the break keeps a short substr from
    // reaching read().
    if (at + n > stream.size()) break;
    results.push_back(codec.read(bytes(stream.substr(at, n)), out));
    // The position moves by the bytes handed over, not by the result, so a -1 for a dropped body
    // still leads to the next header. The loop ends only if the codec wants at least one byte each
    // time.
    at += n;
  }
  return results;
}

TEST(FrameBytes, MatchTheHandWrittenExamples) {
  struct Case {
    const char* name;
    uint8_t flags;
    uint32_t id;
    std::string body;
    std::string wire;
  };
  // The header is one flags byte, the id in four bytes and the body length in four, both least
  // significant first: 513 is 2 * 256 + 1, hence 01 02 00 00. The strings carry explicit lengths
  // because of their zero bytes, and "abc" is a separate literal because a, b and c would
  // otherwise be read as more digits of the hex escape.
  const Case cases[] = {
      {"heartbeat", 1, 0, "h", std::string("\x01\x00\x00\x00\x00\x01\x00\x00\x00h", 10)},
      {"id 513 abc", 0, 513, "abc", std::string("\x00\x01\x02\x00\x00\x03\x00\x00\x00" "abc", 12)},
      {"high id, other flag bits carried", 0x84, 0xFFFFFFFEu, "x",
       std::string("\x84\xFE\xFF\xFF\xFF\x01\x00\x00\x00x", 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InternalMessageFilter codec;
    std::vector<char> out;
    std::vector<NetMessage> list{make(c.flags, c.id, c.body)};
    EXPECT_EQ(codec.bytes_wanna_write(list), c.wire.size());
    EXPECT_EQ(codec.write(list, out, 0), c.wire.size());
    EXPECT_EQ(str(out), c.wire);

    std::vector<NetMessage> got;
    // read() returns the size of the unit it consumed, and the message reaches the list with the
    // body unit.
    EXPECT_EQ(feed(codec, c.wire, got), (std::vector<int>{9, static_cast<int>(c.body.size())}));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].flags(), c.flags);
    EXPECT_EQ(got[0].id(), c.id);
    EXPECT_EQ(body(got[0]), c.body);
  }
}

TEST(FrameBytes, WriteAppendsInListOrderAndReturnsTheWholeLength) {
  InternalMessageFilter codec;
  std::vector<char> out = bytes("xy");  // earlier content stays
  std::vector<NetMessage> list{make(0, 1, "a"), make(0, 2, "bb"), make(0, 3, "ccc")};
  // The return value counts the two bytes already in the buffer: 2 + 10 + 11 + 12 = 35, each frame
  // being 9 header bytes plus its body.
  EXPECT_EQ(codec.write(list, out, 0), 2u + 10 + 11 + 12);
  EXPECT_EQ(str(out), "xy" + rnet_test::encode_frame(0, 1, "a") + rnet_test::encode_frame(0, 2, "bb") +
                          rnet_test::encode_frame(0, 3, "ccc"));
  EXPECT_EQ(codec.bytes_wanna_write({}), 0u);
}

TEST(FrameCompression, ThresholdIsStrictAndZeroMeansNever) {
  struct Case {
    unsigned threshold;
    size_t length;
    bool compressed;
  };
  // Length alone decides: 100 bytes at threshold 100 stay plain and 101 are compressed, while at
  // threshold 1 even a 2-byte body is.
  const Case cases[] = {{100, 100, false}, {100, 101, true}, {0, 5000, false}, {1, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << " length " << c.length);
    InternalMessageFilter codec;
    const std::string text(c.length, 'q');
    std::vector<char> out;
    codec.write({make(0, 9, text)}, out, c.threshold);
    // This has to stop the test on failure, since out[0] and substr(9) below need a full header.
    ASSERT_GE(out.size(), 9u);
    EXPECT_EQ((out[0] & 2) != 0, c.compressed);
    const std::string wire_body = str(out).substr(9);
    EXPECT_EQ(wire_body, c.compressed ? rnet_test::deflate_raw(text) : text);

    std::vector<NetMessage> got;
    feed(codec, str(out), got);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(body(got[0]), text);
    // The body has already been inflated here, so the bit on a received message does not mean that
    // its bytes are still packed.
    EXPECT_EQ(got[0].flags() & 2, c.compressed ? 2 : 0);  // bit 1 survives the read
  }
}

TEST(FrameRead, EmptyBodiesAndCorruptCompressedBodiesKeepTheStreamInStep) {
  InternalMessageFilter codec;
  const std::string stream = rnet_test::encode_frame(0, 40, "") +                    // empty: whole at once
                             rnet_test::encode_header(2, 41, 5) + "\xFF\xFF\xFF\xFF\xFF" +  // not DEFLATE
                             rnet_test::encode_frame(0, 42, "good") +
                             rnet_test::encode_frame(0, 43, std::string(300, 'k'), true);
  const int packed_length = static_cast<int>(rnet_test::deflate_raw(std::string(300, 'k')).size());
  std::vector<NetMessage> got;
  // The dropped message is told of, once.
  std::vector<std::string> lines;
  log::setSink([&](log::Level level, const std::string& line) {
    if (level >= log::Level::Warn) lines.push_back(line);
  });
  // In order: 40 is header only, 41 is header then -1, 42 is 9 and 4, 43 is 9 and its packed size.
  // A body that fails costs its own message and nothing after it.
  EXPECT_EQ(feed(codec, stream, got), (std::vector<int>{9, 9, -1, 9, 4, 9, packed_length}));
  // The sink holds a reference to lines, so it is removed before the first ASSERT that could leave
  // the test early.
  log::setSink({});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("compressed body of message 41 (5 bytes) does not inflate"), std::string::npos) << lines[0];
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].id(), 40u);
  EXPECT_EQ(got[0].readable_bytes(), 0u);
  EXPECT_EQ(got[1].id(), 42u);
  EXPECT_EQ(body(got[1]), "good");
  EXPECT_EQ(got[2].id(), 43u);
  EXPECT_EQ(body(got[2]), std::string(300, 'k'));
  EXPECT_EQ(codec.bytes_wanna_read(), 9u);
}

TEST(FrameCompression, HelpersRoundTripAndRejectWhatDoesNotFit) {
  std::string text;
  // 7919 % 26 is 15, so the text runs a, p, e, t and on through all 26 letters before repeating.
  // The largest product, 199999 * 7919, is about 1.58 billion and still fits an int.
  for (int i = 0; i < 200000; ++i) text.push_back(static_cast<char>('a' + (i * 7919) % 26));
  std::vector<char> packed{'k', 'e', 'e', 'p'};
  ASSERT_EQ(CompressData(text.data(), static_cast<unsigned>(text.size()), packed), 0);
  // CompressData replaces what the vector held, "keep" included, whereas the codec's write()
  // appends.
  EXPECT_EQ(str(packed), rnet_test::deflate_raw(text));  // raw DEFLATE, level 1

  std::vector<char> back(text.size());
  EXPECT_EQ(UncompressData(packed.data(), static_cast<unsigned>(packed.size()), back.data(), back.size()),
            static_cast<int>(text.size()));
  EXPECT_EQ(str(back), text);
  // One byte short of the inflated size, a truncated stream, and garbage all fail.
  EXPECT_EQ(UncompressData(packed.data(), static_cast<unsigned>(packed.size()), back.data(), back.size() - 1), -1);
  EXPECT_EQ(UncompressData(packed.data(), static_cast<unsigned>(packed.size() / 2), back.data(), back.size()), -1);
  EXPECT_EQ(UncompressData("\xFF\xFF", 2, back.data(), back.size()), -1);

  // A body that inflates past the largest accepted size is dropped.
  InternalMessageFilter codec;
  std::vector<NetMessage> got;
  // Zeros pack so well that the length in the header is small; the excess shows only while
  // inflating. The same codec then takes a body of exactly the limit.
  const std::string bomb = rnet_test::encode_frame(0, 1, std::string(kMaxBodySize + 1, 0), true);
  EXPECT_EQ(feed(codec, bomb, got), (std::vector<int>{9, -1}));
  EXPECT_TRUE(got.empty());
  const std::string largest = rnet_test::encode_frame(0, 1, std::string(kMaxBodySize, 0), true);
  feed(codec, largest, got);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].readable_bytes(), kMaxBodySize);
}

TEST(NetMessageBuffer, IndicesTellTheStoryOfEachOperation) {
  NetMessage m;
  EXPECT_FALSE(m.is_dynamic());
  EXPECT_EQ(m.capacity(), 128u);
  const std::string text(200, 'w');
  m.write(text.data(), 100);
  EXPECT_FALSE(m.is_dynamic());
  m.retrieve(40);
  EXPECT_EQ(m.read_index(), 40u);
  EXPECT_EQ(m.readable_bytes(), 60u);
  // 60 more fit once the retrieved bytes are reclaimed: still inline.
  m.write(text.data(), 60);
  // The write index stood at 100, so 60 more would end at 160. Moving the 60 unread bytes to the
  // front makes it 60 + 60 = 120, within the inline 128.
  EXPECT_FALSE(m.is_dynamic());
  EXPECT_EQ(m.read_index(), 0u);
  EXPECT_EQ(m.write_index(), 120u);
  // Past 128 it moves to the heap, keeping every readable byte.
  m.write(text.data(), 20);
  EXPECT_TRUE(m.is_dynamic());
  EXPECT_EQ(m.readable_bytes(), 140u);
  EXPECT_EQ(body(m), std::string(140, 'w'));

  NetMessage big;
  big.write(text.data(), 200);
  EXPECT_TRUE(big.is_dynamic());
  EXPECT_EQ(body(big), text);
  big.retrieve(200);  // equal to the readable count: everything retrieved
  EXPECT_EQ(big.read_index(), 0u);
  EXPECT_EQ(big.write_index(), 0u);
  big.clear();
  // clear() gives up the heap storage but not the mode, so is_dynamic() can be true with a
  // capacity of 0.
  EXPECT_TRUE(big.is_dynamic());
  EXPECT_EQ(big.capacity(), 0u);

  NetMessage reserved;
  reserved.reserve(64);
  EXPECT_FALSE(reserved.is_dynamic());
  reserved.reserve(1000);
  EXPECT_TRUE(reserved.is_dynamic());
  EXPECT_EQ(reserved.readable_bytes(), 0u);
}

TEST(NetMessageBuffer, CopyMoveAndSwapCarryEverything) {
  NetMessage small = make(3, 77, "tiny");
  NetMessage large = make(1, 88, std::string(300, 'L'));
  // Leaves the read index past the first byte, so the copies below must carry the unread part and
  // not the whole buffer.
  small.retrieve(1);

  NetMessage copy(small);
  EXPECT_EQ(body(copy), "iny");
  EXPECT_EQ(copy.flags(), 3);
  EXPECT_EQ(copy.id(), 77u);
  NetMessage copy_large(large);
  EXPECT_EQ(body(copy_large), std::string(300, 'L'));
  EXPECT_NE(copy_large.data(), large.data());

  NetMessage moved(std::move(large));
  EXPECT_TRUE(moved.is_dynamic());
  EXPECT_EQ(body(moved), std::string(300, 'L'));
  // The source of a move falls back to an empty inline message.
  EXPECT_FALSE(large.is_dynamic());
  EXPECT_EQ(large.readable_bytes(), 0u);

  moved = small;  // from an inline message: back to inline mode
  EXPECT_FALSE(moved.is_dynamic());
  EXPECT_EQ(body(moved), "iny");
  moved = moved;
  EXPECT_EQ(body(moved), "iny");

  // One side is inline and the other, at 150 bytes, on the heap, so the swap has to exchange
  // storage of both kinds along with flags and id.
  NetMessage a = make(0, 1, "left");
  NetMessage b = make(2, 2, std::string(150, 'R'));
  a.swap(b);
  EXPECT_EQ(a.id(), 2u);
  EXPECT_EQ(body(a), std::string(150, 'R'));
  EXPECT_EQ(b.flags(), 0);
  EXPECT_EQ(body(b), "left");
}

TEST(NetMessageBuffer, StringHelpers) {
  NetMessage m;
  m.write_lenght_and_string("abc");
  EXPECT_EQ(body(m), std::string("\x03\x00\x00\x00" "abc", 7));
  EXPECT_EQ(m.read_lenght_and_string(), "abc");
  EXPECT_EQ(m.readable_bytes(), 0u);
  // An empty string still writes its four-byte length, and reading it consumes those four bytes.
  m.write_lenght_and_string("");
  EXPECT_EQ(m.read_lenght_and_string(), "");
  EXPECT_EQ(m.readable_bytes(), 0u);
  // A stored length beyond the bytes that follow stays inside the message.
  m.write("\x09\x00\x00\x00xy", 6);
  // The stored length says 9 but two bytes follow, so the read is cut to 2.
  EXPECT_EQ(m.read_lenght_and_string(), "xy");

  NetMessage t;
  // The explicit 7 takes in the inner NUL: 3 + 1 + 3 bytes.
  t.write("one\0two", 7);
  EXPECT_EQ(t.read_string(), "one");
  EXPECT_EQ(t.readable_bytes(), 4u);  // stops at the NUL, not past it
  std::string out = "stale";
  // The read position still rests on the NUL, so the result is empty and replaces the old text.
  // Repeating the call would not reach "two"; the NUL has to be retrieved first.
  t.read_string(&out);
  EXPECT_EQ(out, "");                 // empty text: nothing moves
  EXPECT_EQ(t.readable_bytes(), 4u);
  // Unlike the length-prefixed form, an empty string adds no bytes here, not even a terminator.
  t.write_string("");
  EXPECT_EQ(t.readable_bytes(), 4u);
}

}  // namespace
}  // namespace rnet
