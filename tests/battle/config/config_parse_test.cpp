// Word vocabularies, text splitters and the typed JSON readers.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <limits>

#include "battle/config/config_json.h"
#include "battle/config/config_vocab.h"
#include "tests/battle/config_support.h"

namespace zelkbattle {
namespace {

using testing_support::errorLine;
using testing_support::LogCapture;

// Checks how configuration text turns into codes and values: words go through the vocabulary
// parsers, joined strings through the splitters and JSON members through the typed readers. The
// vocabulary test runs over a table of these rows and compares both the code and what was logged,
// since some parsers report an unknown word and others fall back silently. The remaining tests
// pair an input with its expected value and concentrate on the edges: empty pieces, wrong types,
// absent members and numbers outside the int32 range.
struct VocabCase {
  // Used only in failure messages, to tell apart rows whose words are the same.
  const char* parser;
  // The wrapper lets parsers with different result types share a column, as long as the result
  // converts to int32_t.
  std::function<int32_t(const std::string&)> parse;
  const char* word;
  int32_t code;
  const char* logged;  // the error line, or null when the word is silent
};

// The fallback is not the same everywhere: an unknown word gives 0 in most parsers, but 1 for a
// target kind, 2 for a party and 1 for a school. A shared default in their place would change the
// meaning of such configurations.
TEST(ConfigVocabTest, EveryParserMapsItsWordsAndItsFallback) {
  // Words match by exact case, so "Attack" and "gtaoe" fall back. Two sort words, "non-marked" and
  // "custom-marked", share code 6. A "|3" suffix is accepted after "sequenceByCPConsume", which
  // stays 5, but turns "selectByCPConsume" into the fallback 0.
  const VocabCase cases[] = {
      {"skillKind", makeSkillKind, "attack", 2, nullptr},
      {"skillKind", makeSkillKind, "skill", 1, nullptr},
      {"skillKind", makeSkillKind, "buffskill", 3, nullptr},
      {"skillKind", makeSkillKind, "interactiveskill", 4, nullptr},
      {"skillKind", makeSkillKind, "rollskill", 5, nullptr},
      {"skillKind", makeSkillKind, "legendskill", 6, nullptr},
      {"skillKind", makeSkillKind, "soulskill", 7, nullptr},
      {"skillKind", makeSkillKind, "Attack", 0, "makeSkillKind error: unknown skill kind :Attack!!!!"},
      {"skillKind", makeSkillKind, "", 0, "makeSkillKind error: unknown skill kind :!!!!"},
      {"targetKind", makeTargetKind, "no-target", 0, nullptr},
      {"targetKind", makeTargetKind, "follow-party", 1, nullptr},
      {"targetKind", makeTargetKind, "follow-party-point", 3, nullptr},
      {"targetKind", makeTargetKind, "point", 2, nullptr},
      {"targetKind", makeTargetKind, "elsewhere", 1, nullptr},
      {"party", makeTargetParty, "foe", 0, nullptr},
      {"party", makeTargetParty, "self", 1, nullptr},
      {"party", makeTargetParty, "pal", 2, nullptr},
      {"party", makeTargetParty, "buff-caster", 3, nullptr},
      {"party", makeTargetParty, "bounce-back", 4, nullptr},
      {"party", makeTargetParty, "follow-attack", 5, nullptr},
      {"party", makeTargetParty, "foe-belongs-summon", 6, nullptr},
      {"party", makeTargetParty, "self-belongs-summon", 7, nullptr},
      {"party", makeTargetParty, "pal-belongs-summon", 8, nullptr},
      {"party", makeTargetParty, "self-summoner", 9, nullptr},
      {"party", makeTargetParty, "foe-not-summon", 10, nullptr},
      {"party", makeTargetParty, "pal-not-summon", 11, nullptr},
      {"party", makeTargetParty, "is-boss", 12, nullptr},
      {"party", makeTargetParty, "npc-group", 13, nullptr},
      {"party", makeTargetParty, "pal-corpse", 14, nullptr},
      {"party", makeTargetParty, "summoner-npc-group", 15, nullptr},
      {"party", makeTargetParty, "foe-monster", 16, nullptr},
      {"party", makeTargetParty, "pal-monster", 17, nullptr},
      {"party", makeTargetParty, "FOE", 2, nullptr},
      {"sort", makeTargetSort, "nearer", 0, nullptr},
      {"sort", makeTargetSort, "random", 1, nullptr},
      {"sort", makeTargetSort, "lower-hp-percent", 2, nullptr},
      {"sort", makeTargetSort, "lower-hp-value", 3, nullptr},
      {"sort", makeTargetSort, "farther", 4, nullptr},
      {"sort", makeTargetSort, "marked", 5, nullptr},
      {"sort", makeTargetSort, "non-marked", 6, nullptr},
      {"sort", makeTargetSort, "custom-marked", 6, nullptr},
      {"sort", makeTargetSort, "highest-threat", 7, nullptr},
      {"sort", makeTargetSort, "melee-physical-output", 8, nullptr},
      {"sort", makeTargetSort, "remote-magic-output", 9, nullptr},
      {"sort", makeTargetSort, "healer", 10, nullptr},
      {"sort", makeTargetSort, "master-marked", 11, nullptr},
      {"sort", makeTargetSort, "remote-physical-output", 12, nullptr},
      {"sort", makeTargetSort, "nearest", 0, "unknown target sort rule:nearest"},
      {"channel", makeChannelType, "all", 0, nullptr},
      {"channel", makeChannelType, "next", 1, nullptr},
      {"channel", makeChannelType, "random", 2, nullptr},
      {"channel", makeChannelType, "loop", 3, nullptr},
      {"channel", makeChannelType, "selectByCPConsume", 4, nullptr},
      {"channel", makeChannelType, "selectByCPConsume|3", 0, nullptr},
      {"channel", makeChannelType, "sequenceByCPConsume", 5, nullptr},
      {"channel", makeChannelType, "sequenceByCPConsume|3", 5, nullptr},
      {"channel", makeChannelType, "selectByCommand", 6, nullptr},
      {"channel", makeChannelType, "switchBySelect", 7, nullptr},
      {"channel", makeChannelType, "", 0, nullptr},
      {"multi", makeMultiSkillType, "null", 0, nullptr},
      {"multi", makeMultiSkillType, "guide", 1, nullptr},
      {"multi", makeMultiSkillType, "continuous", 2, nullptr},
      {"multi", makeMultiSkillType, "finishing", 3, nullptr},
      {"multi", makeMultiSkillType, "other", 0, nullptr},
      {"summonType", makeSummonType, "all", 0, nullptr},
      {"summonType", makeSummonType, "random", 1, nullptr},
      {"summonType", makeSummonType, "some", 0, "unknown summon type :some"},
      {"summonKind", makeSummonKind, "self", 0, nullptr},
      {"summonKind", makeSummonKind, "target", 1, nullptr},
      {"summonKind", makeSummonKind, "selfborder", 2, nullptr},
      {"summonKind", makeSummonKind, "far", 0, "unknown summon kind :far"},
      {"drag", makeDragType, "target", 0, nullptr},
      {"drag", makeDragType, "caster", 1, nullptr},
      {"drag", makeDragType, "caster_collision", 2, nullptr},
      {"drag", makeDragType, "", 0, "makeDragType error: unknow drag type :!!!!"},
      {"teleport", makeTeleportType, "townPortal", 1, nullptr},
      {"teleport", makeTeleportType, "position", 2, nullptr},
      {"teleport", makeTeleportType, "npcByGroup", 3, nullptr},
      {"teleport", makeTeleportType, "x", 0, nullptr},
      {"track", makeTrackLocation, "front", 0, nullptr},
      {"track", makeTrackLocation, "back", 1, nullptr},
      {"track", makeTrackLocation, "inside", 2, nullptr},
      {"track", makeTrackLocation, "x", 0, nullptr},
      {"spawn", makeProjectileSpawnType, "target", 0, nullptr},
      {"spawn", makeProjectileSpawnType, "release-point", 1, nullptr},
      {"spawn", makeProjectileSpawnType, "free", 2, nullptr},
      {"spawn", makeProjectileSpawnType, "x", 0, nullptr},
      {"dmgKind", makeDamageDefKind, "direct", 1, nullptr},
      {"dmgKind", makeDamageDefKind, "GTAoE", 2, nullptr},
      {"dmgKind", makeDamageDefKind, "ConeAoE", 3, nullptr},
      {"dmgKind", makeDamageDefKind, "gtaoe", 0, nullptr},
      {"school", makeDamageDefSchool, "null", 1, nullptr},
      {"school", makeDamageDefSchool, "physical", 2, nullptr},
      {"school", makeDamageDefSchool, "magic", 3, nullptr},
      {"school", makeDamageDefSchool, "true", 4, nullptr},
      {"school", makeDamageDefSchool, "heal", 5, nullptr},
      {"school", makeDamageDefSchool, "trueheal", 6, nullptr},
      {"school", makeDamageDefSchool, "fire", 1, nullptr},
  };
  // Must exist before the first parser runs, or the lines of the early rows would be missed.
  LogCapture log;
  for (const VocabCase& c : cases) {
    EXPECT_EQ(c.parse(c.word), c.code) << c.parser << " '" << c.word << "'";
    // Taking the lines after each row leaves the capture empty for the next, so a message is
    // charged to the word that caused it.
    std::vector<std::string> lines = log.take();
    if (c.logged != nullptr) {
      // Compares the whole list, so a second line would fail as much as a wrong one.
      EXPECT_EQ(lines, std::vector<std::string>{errorLine(c.logged)}) << c.parser << " '" << c.word << "'";
    } else {
      // lines.front() is evaluated only when the check has failed, and then the list has at least
      // one entry.
      EXPECT_TRUE(lines.empty()) << c.parser << " '" << c.word << "' logged " << lines.front();
    }
  }
}

TEST(ConfigVocabTest, IntegerVocabulariesAndStealTriples) {
  // Codes outside the known ones become 0, negative input included.
  const std::pair<int32_t, int32_t> buffTypes[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}};
  for (auto c : buffTypes) EXPECT_EQ(makeBuffType(c.first), c.second) << c.first;
  const std::pair<int32_t, int32_t> itemTypes[] = {{0, 0}, {1, 1}, {3, 3}, {5, 5}, {6, 0}, {9, 0}};
  for (auto c : itemTypes) EXPECT_EQ(makeShopItemType(c.first), c.second) << c.first;

  using Triples = std::vector<std::array<int32_t, 3>>;
  // Groups are split at ";" and numbers at "|". A missing third number is filled with 0, a fourth
  // is dropped, and an empty group adds nothing.
  EXPECT_EQ(makeStealBuffPars(""), Triples{});
  EXPECT_EQ(makeStealBuffPars("1|2"), (Triples{{1, 2, 0}}));
  EXPECT_EQ(makeStealBuffPars("1|2|3;4|5"), (Triples{{1, 2, 3}, {4, 5, 0}}));
  EXPECT_EQ(makeStealBuffPars("1|2|3|9;;"), (Triples{{1, 2, 3}}));
  EXPECT_EQ(makeStealBuffPars("7;8|9"), (Triples{{8, 9, 0}}));  // a lone number names nothing
}

// Reading stops at the first character that is not a digit, so "12abc" gives 12, and text without
// a leading number gives 0. Values beyond int32 stop at the nearest limit instead of wrapping:
// 2147483648 becomes 2147483647.
TEST(ConfigSplitTest, StringToIntReadsLikeAtoiAndSaturates) {
  const std::pair<const char*, int32_t> cases[] = {
      {"", 0},
      {"12abc", 12},
      {"  -7", -7},
      {"+5", 5},
      {"abc", 0},
      {"-", 0},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"99999999999999999999", 2147483647},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"-99999999999999999999", std::numeric_limits<int32_t>::min()},
  };
  for (auto c : cases) EXPECT_EQ(stringToInt(c.first), c.second) << c.first;
}

// Empty pieces vanish, so leading, doubled and trailing separators do no harm. It also means that
// positions shift when a piece in the middle is left empty.
TEST(ConfigSplitTest, SplittersDropEmptyPieces) {
  using Strings = std::vector<std::string>;
  EXPECT_EQ(splitString(";;1;;2;", ";"), (Strings{"1", "2"}));
  // The second argument is a set of single separators and not one joined separator: ";|" splits at
  // either character.
  EXPECT_EQ(splitString("a|b;c", ";|"), (Strings{"a", "b", "c"}));
  // Blanks are kept as part of the piece; nothing is trimmed.
  EXPECT_EQ(splitString(" a ; b", ";"), (Strings{" a ", " b"}));
  EXPECT_EQ(splitString("", ";"), Strings{});
  EXPECT_EQ(splitToInts("500-1500", "-"), (std::vector<int32_t>{500, 1500}));
  // A piece that is not a number keeps its place as 0 and is not dropped, unlike an empty one.
  EXPECT_EQ(splitToInts("1;x;3", ";"), (std::vector<int32_t>{1, 0, 3}));
  EXPECT_EQ(splitToIntVectors("1|2;3"), (std::vector<std::vector<int32_t>>{{1, 2}, {3}}));
  EXPECT_EQ(splitToIntVectors(""), (std::vector<std::vector<int32_t>>{}));
  // Duplicates fold into one key, and the map puts the keys in ascending order, whatever the order
  // in the text.
  EXPECT_EQ(splitToIntSet("3;1;3"), (std::map<int32_t, bool>{{1, true}, {3, true}}));
  EXPECT_EQ(splitToIntStringMap("1|a;2|b"), (std::map<int32_t, std::string>{{1, "a"}, {2, "b"}}));
  // For a repeated key the later text wins, so 1 maps to "b". An entry must have exactly two
  // parts: "2" has one and "3|x|y" has three, so both are left out.
  EXPECT_EQ(splitToIntStringMap("1|a;1|b;2;3|x|y"), (std::map<int32_t, std::string>{{1, "b"}}));
}

// The third argument is the caller's default, chosen so that it differs from the stored value. A
// result equal to it therefore shows that the member was treated as absent.
TEST(ConfigJsonTest, ReadersTreatWrongTypesAsAbsent) {
  rapidjson::Document doc;
  doc.Parse(R"({"i": 5, "neg": -3, "big": 3000000000, "small": -3000000000, "huge": 18446744073709551615,
               "f": 1.5, "s": "7", "t": true, "fa": false, "n": null, "o": {"x": 1},
               "arr": [1, "2", 3.5, 4, null, 5000000000]})");
  ASSERT_FALSE(doc.HasParseError());
  EXPECT_EQ(getInt(doc, "i", 9), 5);
  EXPECT_EQ(getInt(doc, "neg", 9), -3);
  // A whole number of the wrong size is not a wrong type: it is cut to the int32 limit instead of
  // giving the default. This also holds for 18446744073709551615, which does not fit a signed
  // 64-bit integer.
  EXPECT_EQ(getInt(doc, "big", 9), 2147483647);
  EXPECT_EQ(getInt(doc, "small", 9), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(getInt(doc, "huge", 9), 2147483647);
  // No conversion takes place: the string "7" and the fraction 1.5 do not count as integers, and
  // null counts as absent.
  for (const char* wrong : {"f", "s", "t", "n", "o", "arr", "missing"}) EXPECT_EQ(getInt(doc, wrong, 9), 9) << wrong;
  // The nullable readers keep "not given" apart from a given value, which a plain default cannot
  // do.
  EXPECT_FALSE(getNullInt(doc, "s").set);
  EXPECT_FALSE(getNullInt(doc, "n").set);
  NullInt set = getNullInt(doc, "i");
  EXPECT_TRUE(set.set);
  EXPECT_EQ(set.value, 5);

  EXPECT_TRUE(getBool(doc, "t", false));
  EXPECT_FALSE(getBool(doc, "fa", true));
  // Booleans follow another rule than integers: a member of the wrong type counts as given and
  // reads as false, even if the default is true. Only a null or missing member yields the default.
  EXPECT_FALSE(getBool(doc, "i", true));  // present but not true
  EXPECT_TRUE(getBool(doc, "n", true));   // null is absent
  EXPECT_TRUE(getNullBool(doc, "s").set);
  EXPECT_FALSE(getNullBool(doc, "s").value);
  EXPECT_FALSE(getNullBool(doc, "n").set);

  EXPECT_FLOAT_EQ(getFloat(doc, "f", 0), 1.5f);
  // An integer is accepted where a float is wanted, but a numeric string is not.
  EXPECT_FLOAT_EQ(getFloat(doc, "i", 0), 5.0f);
  EXPECT_FLOAT_EQ(getFloat(doc, "s", 2.5f), 2.5f);

  EXPECT_EQ(getString(doc, "s", "d"), "7");
  EXPECT_EQ(getString(doc, "i", "d"), "d");
  EXPECT_FALSE(getNullString(doc, "o").set);
  // A JSON null and a missing member look the same to the caller, so the result can be tested with
  // IsNull without a separate lookup.
  EXPECT_TRUE(getValue(doc, "n").IsNull());
  EXPECT_TRUE(getValue(doc, "missing").IsNull());
  EXPECT_TRUE(getValue(doc, "o").IsObject());
  // Elements of the wrong type are skipped and not replaced by 0, so the result is shorter than
  // the array and its positions do not match. 5000000000 is an integer and is cut to the limit.
  EXPECT_EQ(getIntArray(doc, "arr"), (std::vector<int32_t>{1, 4, 2147483647}));
  // A member that is not an array gives an empty list, the same as an array without integers.
  EXPECT_TRUE(getIntArray(doc, "i").empty());

  // A value that is not an object answers every key as absent.
  rapidjson::Value number(3);
  // The readers have to check the container's type before the lookup, because rapidjson asserts
  // when a member is searched in a value that is not an object.
  EXPECT_EQ(getInt(number, "i", 4), 4);
  EXPECT_TRUE(getValue(number, "i").IsNull());
}

}  // namespace
}  // namespace zelkbattle
