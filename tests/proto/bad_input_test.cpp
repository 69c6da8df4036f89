// Hostile bytes in the start messages: every truncation of the sample battle,
// mutations of it and random garbage either parse or are refused, and nothing
// reads out of bounds (the test build runs under ASan and UBSan).
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "proto/battle2.pb.h"

namespace {

namespace pb = google::protobuf;

std::string sampleBytes() {
  std::ifstream in(ZELK_SOURCE_DIR "/samples/battles/quick_3v3.txtpb");
  std::stringstream text;
  text << in.rdbuf();
  battle2::S2C_QuickBattle quick;
  EXPECT_TRUE(pb::TextFormat::ParseFromString(text.str(), &quick));
  EXPECT_EQ(quick.desc().units_size(), 6);
  return quick.SerializeAsString();
}

std::vector<std::unique_ptr<pb::Message>> startMessages() {
  std::vector<std::unique_ptr<pb::Message>> all;
  all.push_back(std::make_unique<battle2::S2C_Start>());
  all.push_back(std::make_unique<battle2::S2C_QuickBattle>());
  all.push_back(std::make_unique<battle2::S2C_SingleBattleStart>());
  all.push_back(std::make_unique<battle2::BattleDesc>());
  return all;
}

// A parse that succeeds must leave a message that re-encodes to a stable form.
void parseEveryWay(const std::string& bytes) {
  for (const auto& message : startMessages()) {
    if (!message->ParseFromString(bytes)) continue;
    std::string again = message->SerializeAsString();
    std::unique_ptr<pb::Message> copy(message->New());
    ASSERT_TRUE(copy->ParseFromString(again)) << message->GetTypeName();
    ASSERT_EQ(copy->SerializeAsString(), again) << message->GetTypeName();
  }
}

class BadInput : public ::testing::Test {
 protected:
  // Invalid UTF-8 is logged by the runtime on every hit; keep the output short.
  pb::LogSilencer quiet_;
};

TEST_F(BadInput, EveryTruncationOfTheSampleParsesOrIsRefused) {
  const std::string full = sampleBytes();
  ASSERT_GT(full.size(), 100u);
  battle2::S2C_QuickBattle whole;
  ASSERT_TRUE(whole.ParseFromString(full));
  // The description is the first field, length-delimited: a cut anywhere
  // inside it must be refused, never read as a battle with fewer units.
  const size_t descSize = whole.desc().ByteSizeLong();
  size_t descEnd = 1 + descSize;
  for (size_t n = descSize; n >= 0x80; n >>= 7) ++descEnd;
  ++descEnd;
  ASSERT_LE(descEnd, full.size());
  for (size_t length = 0; length < full.size(); ++length) {
    std::string prefix = full.substr(0, length);
    parseEveryWay(prefix);
    battle2::S2C_QuickBattle quick;
    bool parsed = quick.ParseFromString(prefix);
    if (length > 0 && length < descEnd) {
      ASSERT_FALSE(parsed) << length;
    }
  }
}

TEST_F(BadInput, MutatedSampleAndRandomGarbageNeverCrash) {
  const std::string full = sampleBytes();
  std::mt19937 rng(20261226);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 10000; ++round) {
    std::string bytes = full;
    int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      size_t at = rng() % bytes.size();
      switch (rng() % 4) {
        case 0: bytes[at] = static_cast<char>(byte(rng)); break;
        case 1: bytes[at] = static_cast<char>(bytes[at] ^ (1 << (rng() % 8))); break;
        case 2: bytes.erase(at, 1 + rng() % 16); break;
        case 3: bytes.insert(at, 1, static_cast<char>(0x80 | byte(rng))); break;
      }
      if (bytes.empty()) bytes.push_back('\0');
    }
    parseEveryWay(bytes);
  }
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(rng() % 300, '\0');
    for (char& c : bytes) c = static_cast<char>(byte(rng));
    parseEveryWay(bytes);
  }
}

TEST_F(BadInput, HugeLengthsAndDeepNestingAreRefused) {
  // A length far beyond the input: refused without allocating it.
  EXPECT_FALSE(battle2::BattleDesc().ParseFromString(std::string("\x0A\xFF\xFF\xFF\xFF\x07", 6)));
  EXPECT_FALSE(battle2::BattleDesc().ParseFromString(std::string("\x12\xFF\xFF\xFF\xFF\x0F", 6)));

  // The schema has no recursive message, but unknown groups nest without end.
  std::string groups;
  for (int i = 0; i < 100000; ++i) groups += '\x53';  // start group, field 10
  EXPECT_FALSE(battle2::BattleDesc().ParseFromString(groups));

  // Nested known sub-messages inside unknown length-delimited fields.
  std::string nested = "";
  for (int i = 0; i < 200; ++i) {
    std::string inner = nested;
    nested = "\x52";  // field 10, length-delimited, unknown to BattleDesc
    nested += static_cast<char>(0);  // placeholder, fixed below
    if (inner.size() < 128) {
      nested[1] = static_cast<char>(inner.size());
    } else {
      nested.resize(1);
      size_t n = inner.size();
      while (n >= 0x80) {
        nested += static_cast<char>(0x80 | (n & 0x7F));
        n >>= 7;
      }
      nested += static_cast<char>(n);
    }
    nested += inner;
  }
  parseEveryWay(nested);  // unknown length-delimited bytes are kept, not descended into
}

}  // namespace
