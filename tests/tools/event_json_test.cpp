// The event lines of `zelk-battle run --events`: every field of a record
// under its getter's name, the hit nested, and valid JSON for any text.
#include "tools/zelk-battle/event_json.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>

#include "battle/framework/emit_param.h"

namespace {

using namespace zelkbattle;

// A parse error marks the test as failed but does not stop it: the document comes back either way,
// so a caller that must not go on checks its shape with an ASSERT.
rapidjson::Document parse(const std::string& line) {
  rapidjson::Document d;
  d.Parse(line.c_str());
  EXPECT_FALSE(d.HasParseError()) << line;
  return d;
}

TEST(EventJson, AHitCarriesItsRecordAndItsNestedHit) {
  // Arguments are positional, so neighbours differ and the four flags in the middle alternate: two
  // adjacent values swapped on the way to the JSON would fail a check below.
  const HitParam hit(250, 7, 3, 4, 1, 2, 120, false, true, false, true, 1, 5, 12, true);
  const EvtOnHitParam e(5, hit, "arrow", 1001, 9, true, false, 600);
  rapidjson::Document d = parse(zelktool::eventJsonLine(3, 300, e));
  // Looking up a member by name needs an object; on anything else RapidJSON's own assertion would
  // fire, hence ASSERT here and again for the nested hit.
  ASSERT_TRUE(d.IsObject());
  EXPECT_EQ(d["call"].GetInt(), 3);
  EXPECT_EQ(d["time"].GetInt(), 300) << "the record has no time of its own: the call's";
  EXPECT_STREQ(d["event"].GetString(), "on-hit");
  EXPECT_EQ(d["kind"].GetInt(), 5);
  EXPECT_STREQ(d["tag"].GetString(), "arrow");
  EXPECT_EQ(d["skillId"].GetInt(), 1001);
  EXPECT_EQ(d["uid"].GetInt(), 9);
  EXPECT_TRUE(d["isSubSkill"].GetBool());
  EXPECT_FALSE(d["isComboSkill"].GetBool());
  EXPECT_EQ(d["buffId"].GetInt(), 600);
  const auto& h = d["hitPar"];
  ASSERT_TRUE(h.IsObject());
  // The hit keeps its own 250 here, while the outer time is the 300 passed with the call.
  EXPECT_EQ(h["time"].GetInt(), 250);
  EXPECT_EQ(h["buffCasterId"].GetInt(), 7);
  EXPECT_EQ(h["casterId"].GetInt(), 3);
  EXPECT_EQ(h["targetId"].GetInt(), 4);
  EXPECT_EQ(h["casterSummonerId"].GetInt(), 1);
  EXPECT_EQ(h["targetSummonerId"].GetInt(), 2);
  EXPECT_EQ(h["damage"].GetInt(), 120);
  EXPECT_FALSE(h["isMiss"].GetBool());
  EXPECT_TRUE(h["isCritical"].GetBool());
  EXPECT_FALSE(h["isBlocked"].GetBool());
  EXPECT_TRUE(h["isLimited"].GetBool());
  EXPECT_EQ(h["hitType"].GetInt(), 1);
  EXPECT_EQ(h["shake"].GetInt(), 5);
  EXPECT_EQ(h["leechHP"].GetInt(), 12);
  EXPECT_TRUE(h["isTargetInStealth"].GetBool());
}

TEST(EventJson, RecordsWithTheirOwnTimeListsAndTexts) {
  // The record says 9000 and the call 9050, so the check on "time" can tell which of the two was
  // written.
  const EvtTipsParam tips(9000, 1, 3, 2, {5, 6}, 9);
  rapidjson::Document d = parse(zelktool::eventJsonLine(0, 9050, tips));
  EXPECT_EQ(d["time"].GetInt(), 9000) << "the record's own time";
  EXPECT_EQ(d["continuousKill"].GetInt(), 3);
  ASSERT_TRUE(d["assists"].IsArray());
  EXPECT_EQ(d["assists"].Size(), 2u);
  EXPECT_EQ(d["assists"][1].GetInt(), 6);
  EXPECT_EQ(d["tipsType"].GetInt(), 9);

  // The text holds quotes, a line break and a backslash, each of which must be escaped inside a
  // JSON string; parsing has to give back the same characters.
  const EvtUnitTalkParam talk(10, 4, "say \"hi\"\n\\");
  rapidjson::Document t = parse(zelktool::eventJsonLine(1, 10, talk));
  EXPECT_STREQ(t["content"].GetString(), "say \"hi\"\n\\");

  // The phase is expected as a text, not as the enumerator's number.
  const EvtBuffPhaseParam phase(20, BUFF_PHASE_ENTER, 8, 601, 1, 2);
  rapidjson::Document p = parse(zelktool::eventJsonLine(2, 20, phase));
  EXPECT_STREQ(p["event"].GetString(), "buff-phase");
  EXPECT_STREQ(p["phase"].GetString(), "enter-buff");
  EXPECT_EQ(p["bearerId"].GetInt(), 2);

  // A plain base record has only its name to add: the three members are call, time and event.
  const EmitParam bare("something-new");
  rapidjson::Document b = parse(zelktool::eventJsonLine(4, 70, bare));
  EXPECT_STREQ(b["event"].GetString(), "something-new");
  EXPECT_EQ(b.MemberCount(), 3u);
}

}  // namespace
