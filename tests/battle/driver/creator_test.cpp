// Creating a battle from start-message bytes, and loading the configuration
// through a file loader.
#include "battle/driver/battle_creator.h"

#include <gtest/gtest.h>

#include <string>

#include "battle/config/battle_config.h"
#include "battle/support/file_loader.h"
#include "battle/support/vocabulary.h"
#include "battle/world/battle_core.h"
#include "battle/world/state.h"

namespace {

using zelkbattle::BattleCore;

// Gives npc 11 to team 1 and npc 12 to team 2. The id "creator" and the seed 99 are read back from
// the core, which shows that the description got through the wrapping message.
battle2::BattleDesc twoUnits() {
  battle2::BattleDesc d;
  d.set_battleid("creator");
  d.set_mapx(1000);
  d.set_seed(99);
  for (int team : {1, 2}) {
    battle2::Unit* u = d.add_units();
    u->set_kind(battle2::UnitKind_Npc);
    u->set_npcid(10 + team);
    u->set_teamid(team);
  }
  return d;
}

template <typename Message>
std::string bytesOf(const Message& m) {
  std::string s;
  m.SerializeToString(&s);
  return s;
}

// Hands the core to release when the scope ends, including after a failed ASSERT, which returns
// from the test early. Don't copy it: both copies would release the same pointer.
struct Created {
  BattleCore* core;
  ~Created() { BattleCore::release(core); }
};

TEST(BattleCreator, EachMessageKindStartsAHistoryBattle) {
  battle2::S2C_Start start;
  *start.mutable_desc() = twoUnits();
  battle2::S2C_SingleBattleStart single;
  *single.mutable_desc() = twoUnits();
  battle2::S2C_QuickBattle quick;
  *quick.mutable_desc() = twoUnits();
  const std::string desc = bytesOf(twoUnits());

  // The four creators share one signature, so a function pointer per row lets a single loop drive
  // them. Each row owns its bytes, which keeps data() valid during the call.
  struct Case {
    const char* what;
    std::string bytes;
    BattleCore* (*create)(const char*, uint32_t);
    int units;  // a quick battle brings its units at once
  } cases[] = {
      {"S2C_Start", bytesOf(start), &BattleCreator::createBattleCore, 0},
      {"BattleDesc", desc, &BattleCreator::createBattleCoreByDesc, 0},
      {"S2C_SingleBattleStart", bytesOf(single), &BattleCreator::createBattleCoreBySingleStart, 0},
      {"S2C_QuickBattle", bytesOf(quick), &BattleCreator::createBattleCoreByQuickBattle, 2},
  };
  for (const Case& c : cases) {
    Created b{c.create(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()))};
    ASSERT_NE(b.core, nullptr) << c.what;
    EXPECT_TRUE(b.core->isCloneEnabled()) << c.what;
    EXPECT_EQ(b.core->getBattleId(), "creator") << c.what;
    EXPECT_EQ(b.core->getSeed(), 99u) << c.what;
    // Both units of the description are entities already after the quick battle. The other three
    // creators leave the state empty until createUnitsByDesc is called.
    EXPECT_EQ(b.core->lastState()->getEntityCount(), c.units) << c.what;
  }
}

TEST(BattleCreator, MessageWithoutDescriptionStartsTheEmptyBattle) {
  battle2::S2C_Start start;
  // Setting one scalar makes the bytes non-empty while the description stays absent, so this case
  // differs from the zero-byte one below.
  start.set_isenter(true);
  const std::string bytes = bytesOf(start);
  Created b{BattleCreator::createBattleCore(bytes.data(), static_cast<uint32_t>(bytes.size()))};
  ASSERT_NE(b.core, nullptr);
  EXPECT_EQ(b.core->getBattleId(), "");
  Created empty{BattleCreator::createBattleCoreByQuickBattle("", 0)};
  ASSERT_NE(empty.core, nullptr) << "zero bytes are the empty message";
  EXPECT_EQ(empty.core->lastState()->getEntityCount(), 0);
}

TEST(BattleCreator, BytesThatDoNotParseStartNothing) {
  const std::string quick = bytesOf([] {
    battle2::S2C_QuickBattle q;
    *q.mutable_desc() = twoUnits();
    return q;
  }());
  // Each 0xff has the varint continuation bit set, so the first field tag never ends and the parse
  // fails.
  const std::string garbage = "\xff\xff\xff\xff\xff";
  const std::string cut = quick.substr(0, quick.size() - 3);  // a length that runs past the end
  for (const std::string& bytes : {garbage, cut}) {
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    EXPECT_EQ(BattleCreator::createBattleCore(bytes.data(), n), nullptr);
    EXPECT_EQ(BattleCreator::createBattleCoreByDesc(bytes.data(), n), nullptr);
    EXPECT_EQ(BattleCreator::createBattleCoreBySingleStart(bytes.data(), n), nullptr);
    EXPECT_EQ(BattleCreator::createBattleCoreByQuickBattle(bytes.data(), n), nullptr);
  }
  // The length is non-zero, so the pointer itself has to be checked before parsing.
  EXPECT_EQ(BattleCreator::createBattleCore(nullptr, 4), nullptr);
}

// Answers with the same text whatever the path and keeps the path, so the test can see how load
// joins the directory and the file name.
class TextLoader final : public zelkbattle::FileLoader {
 public:
  std::string text;
  std::string lastPath;
  std::string readFile(const std::string& path) override {
    lastPath = path;
    return text;
  }
};

TEST(BattleResConfig, LoadsThroughItsLoaderAndReportsRefusals) {
  TextLoader loader;
  struct Case {
    const char* text;
    bool loads;
  } cases[] = {
      {R"({"checksum":"abc","skills":[]})", true},
      {"", false},                        // no file
      {R"({"skills":[]})", false},        // no checksum
      {R"({"checksum":"abc",)", false},   // cut short
      {R"({"checksum":7})", false},
  };
  for (const Case& c : cases) {
    // A new object per row keeps the error text of one row from showing up in the next.
    BattleResConfig* res = new BattleResConfig(&loader);
    loader.text = c.text;
    // The text has to be set before this call, because load fetches it through the loader. In the
    // error check below, find gives 0 when the message begins with the path and npos when it lacks
    // it.
    EXPECT_EQ(res->load("cfg/"), c.loads) << c.text;
    EXPECT_EQ(loader.lastPath, "cfg/config.json");
    // A refusal names the file it tried.
    EXPECT_EQ(res->loadError().find("cfg/config.json: "), c.loads ? std::string::npos : 0) << c.text;
    // The checksum sits in a process-wide instance, so it is compared just for the row that loads.
    if (c.loads) {
      EXPECT_EQ(zelkbattle::BattleConfig::getInstance()->getChecksum(), "abc");
    }
    res->destroy();
  }
  EXPECT_EQ(BattleResConfig::getBattleVersion(), zelkbattle::getBattleVer());
}

}  // namespace
