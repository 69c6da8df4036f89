// Wire behaviour of the generated schema classes, byte for byte: the server
// decodes what we encode and vice versa, so every example is pinned.
#include <google/protobuf/stubs/logging.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "proto/base.pb.h"
#include "proto/battle2.pb.h"

namespace {

namespace pb = google::protobuf;

// Turns the pinned hex text back into wire bytes. Spaces are skipped wherever they stand and two
// digits make one byte: "0A" gives 0 * 16 + 0, then 0 * 16 + 10, so byte 10. Digits have to come
// in pairs, as a lone last digit yields no byte, and a character that is neither a space nor a hex
// digit makes std::stoi throw.
std::string unhex(const std::string& text) {
  std::string out;
  int nibbles = 0;
  unsigned value = 0;
  for (char c : text) {
    if (c == ' ') continue;
    value = value * 16 + static_cast<unsigned>(std::stoi(std::string(1, c), nullptr, 16));
    // The value is complete only after an even number of digits; resetting it here keeps one
    // byte's digits out of the next.
    if (++nibbles % 2 == 0) {
      out.push_back(static_cast<char>(value));
      value = 0;
    }
  }
  return out;
}

// Reverse of unhex in one fixed form: upper case, two digits a byte, single spaces between. The
// tests compare this text as it is, so an expected string in lower case or with other spacing
// fails even if the bytes are right.
std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned on purpose: where plain char is signed, a byte such as FF would be negative, and b >>
  // 4 would index before the digit table.
  for (unsigned char b : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// Serialises through all three of the runtime's paths; they must agree.
std::string encode(const pb::Message& m) {
  std::string viaString = m.SerializeAsString();
  // The buffer is sized by ByteSizeLong, so a size that disagrees with the bytes written shows up
  // in the comparison with viaString.
  std::string viaArray(m.ByteSizeLong(), '\0');
  EXPECT_TRUE(m.SerializeToArray(viaArray.data(), static_cast<int>(viaArray.size())));
  EXPECT_EQ(viaString, viaArray);
  // GetCachedSize computes nothing; it returns what the last size computation stored, so it is
  // meaningful only after the calls above.
  EXPECT_EQ(static_cast<size_t>(m.GetCachedSize()), viaString.size());
  return viaString;
}

// Captures what the runtime logs (UTF-8 reports name the field there).
class LogCapture {
 public:
  // Installing the handler returns the one before it, which the destructor puts back; captures
  // that overlap must therefore end in reverse order. Clearing the text keeps an earlier capture's
  // messages from satisfying a later search.
  LogCapture() { previous_ = pb::SetLogHandler(&LogCapture::handle); text().clear(); }
  ~LogCapture() { pb::SetLogHandler(previous_); }
  // Static because the runtime takes a plain function pointer, which carries no object to write
  // to. All captures share this one string, and it stays readable after a capture ends.
  static std::string& text() {
    static std::string captured;
    return captured;
  }

 private:
  static void handle(pb::LogLevel, const char*, int, const std::string& message) {
    text() += message;
    text() += '\n';
  }
  pb::LogHandler* previous_;
};

// One row of the encoding table. The message is built and serialised only when encoded is called,
// in the loop after the table, and bytes must be in the exact form hex produces.
struct EncodeCase {
  const char* name;
  std::function<std::string()> encoded;
  const char* bytes;
};

// Wraps a fill function into a call that makes a fresh M, fills it and encodes it. M has to be
// named by the caller, since it cannot be deduced from a lambda.
template <class M>
std::function<std::string()> build(std::function<void(M&)> fill) {
  // Captures fill by value: the returned function runs after build has returned, when a reference
  // to the parameter would dangle.
  return [fill] {
    M m;
    fill(m);
    return encode(m);
  };
}

TEST(WireEncoding, PinnedBytes) {
  using battle2::BattleDesc;
  using battle2::CommProp;
  // A tag is the field number times 8 plus the wire type, written as a varint with the low seven
  // bits first. 28 is 40, field 5 with type 0. 88 07 is 8 + 7 * 128 = 904. The three-byte tag E8
  // BF 01 is 104 + 63 * 128 + 16384 = 24552, field 3069 with type 0. An int32 of -1 is
  // sign-extended to 64 bits, hence its ten bytes. A sub-message has presence, so an empty env is
  // still written, with length 0.
  const EncodeCase cases[] = {
      {"empty description", build<BattleDesc>([](BattleDesc&) {}), ""},
      {"seed 1", build<BattleDesc>([](BattleDesc& d) { d.set_seed(1); }), "28 01"},
      {"battleId abc", build<BattleDesc>([](BattleDesc& d) { d.set_battleid("abc"); }),
       "0A 03 61 62 63"},
      {"btType 904", build<BattleDesc>([](BattleDesc& d) { d.set_bttype(battle2::BtType_TheatrePve); }),
       "38 88 07"},
      {"IsSingleMode", build<BattleDesc>([](BattleDesc& d) { d.set_issinglemode(true); }), "C8 06 01"},
      {"uint32 seed max takes five bytes",
       build<BattleDesc>([](BattleDesc& d) { d.set_seed(4294967295u); }), "28 FF FF FF FF 0F"},
      {"negative int32 takes ten bytes",
       build<battle2::BattleEnv>([](battle2::BattleEnv& e) { e.set_mindamage(-1); }),
       "08 FF FF FF FF FF FF FF FF FF 01"},
      {"present empty env", build<BattleDesc>([](BattleDesc& d) { d.mutable_env(); }), "A2 06 00"},
      {"packed posinfo", build<BattleDesc>([](BattleDesc& d) {
         // Packed: one tag of wire type 2, the payload length 3, then the three values with no
         // tags of their own.
         for (int v : {1, 2, 3}) d.add_posinfo(v);
       }),
       "AA 06 03 01 02 03"},
      {"unpacked Unit.groups", build<battle2::Unit>([](battle2::Unit& u) {
         // Unpacked: the tag 68, field 13 with type 0, is repeated before both values.
         u.add_groups(5);
         u.add_groups(6);
       }),
       "68 05 68 06"},
      {"unpacked fashionIDs", build<base::UserBaseInfo>([](base::UserBaseInfo& u) { u.add_fashionids(9); }),
       "F0 01 09"},
      {"unpacked formationIds", build<battle2::NextRefreshNpc>([](battle2::NextRefreshNpc& n) {
         n.add_formationids(7);
         n.add_formationids(9);
       }),
       "08 07 08 09"},
      {"packed enum targets", build<battle2::BattleBuff>([](battle2::BattleBuff& b) {
         b.add_targets(battle2::BuffTarget_Npc);
         b.add_targets(battle2::BuffTarget_Player);
       }),
       "22 02 01 04"},
      {"packed SummonGroup.npcId", build<battle2::SummonGroup>([](battle2::SummonGroup& g) {
         // The packed length counts bytes, not elements: the single value 300 takes two, AC 02,
         // which is 44 + 2 * 128.
         g.add_npcid(300);
       }),
       "12 02 AC 02"},
      {"CommProp level", build<CommProp>([](CommProp& p) { p.set_level(5); }), "08 05"},
      {"CommProp hpmax", build<CommProp>([](CommProp& p) { p.set_hpmax(1000); }), "38 E8 07"},
      {"three-byte tag", build<CommProp>([](CommProp& p) { p.set_factor5(1); }), "E8 BF 01 01"},
      {"negative attribute", build<CommProp>([](CommProp& p) { p.set_bacritrt(-1); }),
       "80 7D FF FF FF FF FF FF FF FF FF 01"},
      {"numeric order, not declaration order", build<CommProp>([](CommProp& p) {
         // Set in an order that differs from the field numbers, which are 3069, 300, 1036 and 36
         // in turn. The bytes come out as 36, 300, 1036, 3069, so the values read 4, 2, 3, 1.
         p.set_factor5(1);
         p.set_power(2);
         p.set_atarp(3);
         p.set_rarp1(4);
       }),
       "A0 02 04 E0 12 02 E0 40 03 E8 BF 01 01"},
      {"error code is field 11",
       build<battle2::S2C_ErrorMessage>([](battle2::S2C_ErrorMessage& e) { e.set_code("x"); }), "5A 01 78"},
      {"move-stop command", build<battle2::Command>([](battle2::Command& c) {
         c.set_cmdid(battle2::Cmd_MoveStop);
         c.set_unitid(7);
         c.set_targetvalue(2);
         // Setting a proto3 scalar to zero is the same as not setting it, so seq adds no bytes to
         // the expected output.
         c.set_seq(0);
       }),
       "10 08 18 07 30 02"},
      {"frameCount is field 6",
       build<battle2::BattleResult>([](battle2::BattleResult& r) { r.set_framecount(5); }), "30 05"},
      {"escape refused", build<battle2::S2C_SingleBattleEscape>([](battle2::S2C_SingleBattleEscape&) {}), ""},
      {"escape accepted",
       build<battle2::S2C_SingleBattleEscape>([](battle2::S2C_SingleBattleEscape& e) { e.set_ok(true); }),
       "08 01"},
      {"report desc is field 9",
       build<battle2::BattleReport>([](battle2::BattleReport& r) { r.mutable_desc(); }), "4A 00"},
      {"empty statistics", build<battle2::StatInfo>([](battle2::StatInfo& s) {
         s.set_battletime(0);
         s.set_param1(0);
       }),
       ""},
      {"sync snapshot time only",
       build<battle2::S2C_SyncState>([](battle2::S2C_SyncState& s) { s.set_actualtime(100); }), "08 64"},
      {"sync snapshot empty", build<battle2::S2C_SyncState>([](battle2::S2C_SyncState&) {}), ""},
      {"int64 uid keeps 64 bits", build<battle2::KilledUnit>([](battle2::KilledUnit& k) {
         // Needs bits above the low 32: 87 80 80 80 10 is 7 + 16 * 2^28. A 32-bit field would keep
         // only the 7.
         k.set_uid((int64_t{1} << 32) + 7);
       }),
       "20 87 80 80 80 10"},
      {"StatUnit buffs stay unwritten when empty", build<battle2::StatUnit>([](battle2::StatUnit& s) {
         s.set_hp(1);
       }),
       "38 01"},
  };
  // Running encoded also runs the checks inside encode, so a row covers the agreement of the
  // serialising paths as well as the bytes.
  for (const EncodeCase& c : cases) EXPECT_EQ(hex(c.encoded()), c.bytes) << c.name;
}

TEST(WireEncoding, AllZeroMessagesRoundTripThroughZeroBytes) {
  battle2::CommProp prop;
  EXPECT_EQ(encode(prop), "");
  battle2::CommProp back;
  // A non-zero start value, so that the zero read below can only come from the parse.
  back.set_level(9);
  ASSERT_TRUE(back.ParseFromString(""));
  EXPECT_EQ(back.level(), 0);  // ParseFromString clears first

  battle2::S2C_QuickBattleResult ack;
  // Field 1 as a varint and field 2 as the three bytes "abc". The parse succeeds although the
  // message does not declare all of this, and what it does not know lands in the unknown fields.
  ASSERT_TRUE(ack.ParseFromString(unhex("08 01 12 03 61 62 63")));
  EXPECT_FALSE(ack.GetReflection()->GetUnknownFields(ack).empty());
}

// One row of the parsing table: check receives the message only after bytes has parsed
// successfully.
struct ParseCase {
  const char* name;
  const char* bytes;
  std::function<void(const battle2::BattleDesc&)> check;
};

TEST(WireParsing, RepeatedScalarsAcceptBothFormsAndFieldsMergeAsTheyArrive) {
  using battle2::BattleDesc;
  // Tags A8 06 and AA 06 are both field 101, with wire type 0 for single values and 2 for a packed
  // run. The wide varint 85 80 80 80 10 is 5 + 2^32, of which an int32 keeps 5. In the last row 2A
  // is field 5 with type 2, which does not fit seed, so its one byte is stepped over and the
  // following 28 03 sets the value.
  const ParseCase cases[] = {
      {"unpacked form of a packed field", "A8 06 01 A8 06 02",
       [](const BattleDesc& d) { EXPECT_EQ(d.posinfo_size(), 2); EXPECT_EQ(d.posinfo(1), 2); }},
      {"both forms append in arrival order", "A8 06 01 AA 06 02 02 03 A8 06 04",
       [](const BattleDesc& d) {
         // An ASSERT inside a lambda leaves only that lambda; here it keeps the loop from indexing
         // past a short list.
         ASSERT_EQ(d.posinfo_size(), 4);
         for (int i = 0; i < 4; ++i) EXPECT_EQ(d.posinfo(i), i + 1);
       }},
      {"packed form of an unpacked field", "12 04 68 05 68 06 12 03 6A 01 07",
       [](const BattleDesc& d) {
         // The first unit carries 68 05 68 06, the unpacked form, and the second 6A 01 07, a
         // packed run of one, for the same field 13.
         ASSERT_EQ(d.units_size(), 2);
         EXPECT_EQ(d.units(0).groups_size(), 2);
         EXPECT_EQ(d.units(0).groups(1), 6);
         EXPECT_EQ(d.units(1).groups(0), 7);
       }},
      {"unpacked form of a packed enumeration list", "7A 04 20 01 20 04",
       [](const BattleDesc& d) {
         ASSERT_EQ(d.btbuffs(0).targets_size(), 2);
         EXPECT_EQ(d.btbuffs(0).targets(1), battle2::BuffTarget_Player);
       }},
      {"last scalar wins", "28 01 28 02", [](const BattleDesc& d) { EXPECT_EQ(d.seed(), 2u); }},
      {"bool is any non-zero varint", "C8 06 02", [](const BattleDesc& d) { EXPECT_TRUE(d.issinglemode()); }},
      {"int32 keeps the low 32 bits of a wide varint", "20 85 80 80 80 10",
       [](const BattleDesc& d) { EXPECT_EQ(d.mapx(), 5); }},
      {"singular message occurrences merge", "A2 06 02 08 05 A2 06 02 18 07",
       [](const BattleDesc& d) {
         // The second env holds only battleTime, so minDamage from the first remains: a repeated
         // sub-message is merged field by field, not replaced.
         EXPECT_EQ(d.env().mindamage(), 5);
         EXPECT_EQ(d.env().battletime(), 7);
       }},
      {"undeclared enumeration values are kept", "38 04 7A 04 22 02 07 05",
       [](const BattleDesc& d) {
         // Proto3 enumerations are open: the number is stored as it came, so code that switches on
         // such a field has to expect values without a name.
         EXPECT_EQ(d.bttype(), 4);
         ASSERT_EQ(d.btbuffs(0).targets_size(), 2);
         EXPECT_EQ(d.btbuffs(0).targets(0), 7);
       }},
      {"known number with another wire type is skipped", "2A 01 00 28 03",
       [](const BattleDesc& d) { EXPECT_EQ(d.seed(), 3u); }},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh message for each row, so nothing set by one row can satisfy the next.
    BattleDesc desc;
    ASSERT_TRUE(desc.ParseFromString(unhex(c.bytes)));
    c.check(desc);
  }
}

TEST(WireParsing, OpenEnumerationIsWrittenBackAsReceived) {
  battle2::Unit unit;
  // B8 01 is 56 + 128 = 184, field 23 with wire type 0, carrying the value 7.
  ASSERT_TRUE(unit.ParseFromString(unhex("B8 01 07")));
  EXPECT_EQ(unit.blocktype(), 7);
  EXPECT_FALSE(battle2::BlockType_IsValid(unit.blocktype()));
  EXPECT_EQ(hex(encode(unit)), "B8 01 07");
}

// protobuf 3.21 keeps proto3 unknown fields and writes them back, with no
// switch to turn that off. No native code serialises a message, so the only
// effect is that an unknown field survives a round trip through the scripts.
TEST(WireParsing, UnknownFieldsSurviveParseCopyAndMergeAndAreWrittenBack) {
  // Comparing with this string works because unknown fields are written after the known ones, and
  // level already comes first here.
  const std::string wire = unhex("08 05 50 2A CA 01 01 00");  // level 5, fields 10 and 25
  battle2::CommProp parsed;
  ASSERT_TRUE(parsed.ParseFromString(wire));
  EXPECT_EQ(parsed.level(), 5);
  EXPECT_EQ(parsed.GetReflection()->GetUnknownFields(parsed).field_count(), 2);

  battle2::CommProp copied(parsed);
  battle2::CommProp assigned;
  assigned.CopyFrom(parsed);
  battle2::CommProp merged;
  merged.MergeFrom(parsed);
  // Merged twice on purpose: unknown fields are appended without looking for duplicates, so 2 + 2
  // gives the 4 expected below.
  merged.MergeFrom(parsed);
  for (const battle2::CommProp* m : {&parsed, &copied, &assigned}) EXPECT_EQ(encode(*m), wire);
  EXPECT_EQ(merged.GetReflection()->GetUnknownFields(merged).field_count(), 4);

  // Clear drops the unknown fields along with the declared ones; otherwise the six bytes of fields
  // 10 and 25 would still be written.
  parsed.Clear();
  EXPECT_EQ(encode(parsed), "");
}

TEST(WireMerge, MergeSkipsZerosAndAppendsListsWhileCopyReplaces) {
  battle2::BattleEnv keep;
  keep.set_battletime(90000);
  battle2::BattleEnv zero;
  battle2::BattleEnv merged(keep);
  merged.MergeFrom(zero);
  EXPECT_EQ(merged.battletime(), 90000);
  battle2::BattleEnv copied(keep);
  // CopyFrom clears the target before merging, which is why the zero gets through here but not in
  // the merge above.
  copied.CopyFrom(zero);
  EXPECT_EQ(copied.battletime(), 0);

  battle2::CommProp hp50;
  hp50.set_hp(50);
  hp50.set_level(3);
  battle2::CommProp hp0;
  hp0.set_level(4);
  battle2::CommProp m(hp50);
  // A plain proto3 scalar cannot tell "set to 0" from "not set". hp is 0 in the source, so 50
  // stays, while level 4 replaces 3. A merge therefore cannot bring a value down to zero; a copy
  // can.
  m.MergeFrom(hp0);
  EXPECT_EQ(m.hp(), 50);
  EXPECT_EQ(m.level(), 4);
  battle2::CommProp c(hp50);
  c.CopyFrom(hp0);
  EXPECT_EQ(c.hp(), 0);

  battle2::BattleDesc to;
  to.set_battleid("keep");
  to.set_canescape(true);
  to.add_posinfo(1);
  battle2::BattleDesc from;
  from.add_posinfo(2);
  from.mutable_env()->set_mindamage(3);
  to.MergeFrom(from);
  EXPECT_EQ(to.battleid(), "keep");  // an empty string never overwrites
  EXPECT_TRUE(to.canescape());       // nor does false
  ASSERT_EQ(to.posinfo_size(), 2);
  EXPECT_EQ(to.posinfo(1), 2);
  ASSERT_TRUE(to.has_env());  // created when absent
  EXPECT_EQ(to.env().mindamage(), 3);

  // Merging an absent sub-message creates nothing.
  battle2::BattleDesc none;
  battle2::BattleDesc target;
  target.MergeFrom(none);
  EXPECT_FALSE(target.has_env());

  // Self-copy is a no-op, not a wipe.
  battle2::BattleDesc self;
  self.set_seed(9);
  self.CopyFrom(self);
  EXPECT_EQ(self.seed(), 9u);
}

TEST(WireFailure, InvalidUtf8FailsTheParseAndNamesTheField) {
  // The nested rows put the bad byte inside sub-messages: 72 05 1A 03 12 01 C0 goes through fields
  // 14 and 3 to field 2. The expected name is that of the innermost message type and its field,
  // not the path from the outer message.
  struct Case {
    const char* bytes;
    std::function<bool(const std::string&)> parse;
    const char* field;
  } cases[] = {
      {"0A 01 FF", [](const std::string& w) { return battle2::BattleDesc().ParseFromString(w); },
       "battle2.BattleDesc.battleId"},
      {"72 05 1A 03 12 01 C0",
       [](const std::string& w) { return battle2::BattleDesc().ParseFromString(w); },
       "battle2.EndCond.param"},
      {"12 06 A2 01 03 12 01 80",
       [](const std::string& w) { return battle2::BattleDesc().ParseFromString(w); },
       "base.UserBaseInfo.name"},
      {"12 03 42 01 FE", [](const std::string& w) { return battle2::C2S_InputCommand().ParseFromString(w); },
       "battle2.Command.content"},
      {"0A 01 FF", [](const std::string& w) { return battle2::S2C_BattleReport().ParseFromString(w); },
       "battle2.S2C_BattleReport.id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // Scoped to one pass of the loop, so the search below sees only what this row's parse logged.
    LogCapture log;
    EXPECT_FALSE(c.parse(unhex(c.bytes)));
    EXPECT_NE(LogCapture::text().find(c.field), std::string::npos) << LogCapture::text();
  }

  // The one bytes field takes any bytes.
  battle2::S2C_BattleReport report;
  // Same kind of bytes as in the refused rows, but a bytes field gets no UTF-8 check.
  EXPECT_TRUE(report.ParseFromString(unhex("12 02 FF FE")));
  EXPECT_EQ(report.data(), unhex("FF FE"));

  // Serialising a bad string only logs; the bytes go out unchanged.
  LogCapture log;
  battle2::BattleDesc desc;
  desc.set_battleid(unhex("FF"));
  EXPECT_EQ(hex(desc.SerializeAsString()), "0A 01 FF");
  EXPECT_NE(LogCapture::text().find("battle2.BattleDesc.battleId"), std::string::npos);
}

TEST(WireFailure, MalformedInputIsRefused) {
  // Most of these start with field 5, seed: 2E, 2F and 2C are 5 * 8 plus wire types 6, 7 and 4. In
  // the row with the zero tag the first field is valid, so the refusal comes from the 00 alone.
  const char* cases[] = {
      "28",                           // tag without its value
      "28 FF FF FF FF FF FF FF FF FF FF 01",  // varint longer than ten bytes
      "0A 05 61 62",                  // length past the end
      "28 01 00 28 02",               // zero tag before the end
      "2E 00",                        // wire type 6
      "2F 00",                        // wire type 7
      "A2 06 05 08 01",               // sub-message length past the end
      "2C",                           // end-group with no start
  };
  for (const char* bytes : cases) {
    battle2::BattleDesc desc;
    EXPECT_FALSE(desc.ParseFromString(unhex(bytes))) << bytes;
  }
}

TEST(WireFailure, AFailedParseKeepsWhatWasReadBeforeTheError) {
  // The battle creation glue builds a battle from whatever a failed parse
  // left in the description, so that part is behaviour, not accident.
  battle2::S2C_QuickBattle quick;
  // The six bytes of desc are 28 05 (seed), 20 64 (mapX, 100) and 0A 05, a battleId that claims
  // five bytes where the sub-message has none left. The parse fails there, after seed and mapX
  // have been stored.
  EXPECT_FALSE(quick.ParseFromString(unhex("0A 06 28 05 20 64 0A 05 61")));
  EXPECT_EQ(quick.desc().seed(), 5u);
  EXPECT_EQ(quick.desc().mapx(), 100);
  // The field the error cut holds unspecified bytes (3.21 pads its read
  // buffer with zeros): a caller that goes on must not trust it.
}

TEST(WireMerge, SwapExchangesEverythingIncludingUnknownFields) {
  battle2::BattleDesc a;
  ASSERT_TRUE(a.ParseFromString(unhex("28 01 A2 06 02 08 02 F8 07 09")));  // field 127 unknown
  battle2::BattleDesc b;
  b.add_posinfo(4);
  // Taken before the swap, as both messages hold other contents afterwards. The bytes include
  // unknown field 127, so comparing them covers it too.
  const std::string aBytes = encode(a);
  const std::string bBytes = encode(b);
  a.Swap(&b);
  EXPECT_EQ(encode(a), bBytes);
  EXPECT_EQ(encode(b), aBytes);
  // Swapping a message with itself must leave it as it was.
  b.Swap(&b);
  EXPECT_EQ(encode(b), aBytes);
}

}  // namespace
