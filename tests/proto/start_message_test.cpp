// zelk-battle's reading of start messages, and its inspect command as the demo
// runs it: the right message is chosen, a bad file is an error with exit
// status 1 and nothing on standard output.
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/zelk-battle/start_message.h"

namespace {

using zelktool::StartKind;
using zelktool::WireFormat;

// Feeds start messages in text and binary form to the zelktool parser, then runs the built
// command-line tool as a child process. The parser tests take the description out of the sample
// file, wrap it in different messages and check which kind is chosen, the summary line and the
// error texts. The command tests capture exit status and standard output through run(). One of
// them writes a shortened file into the build directory, which must exist and be writable.
const std::string kSample = ZELK_SOURCE_DIR "/samples/battles/quick_3v3.txtpb";

// Binary mode keeps the bytes unchanged. A file that can't be opened gives an empty string, not an
// error.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Gives the other tests a valid description. If loading fails, the failure is recorded and an
// empty description returned; ASSERT can't be used here because the function returns a value.
battle2::BattleDesc sampleDesc() {
  std::string error;
  auto start = zelktool::loadStartMessage(kSample, std::nullopt, &error);
  EXPECT_TRUE(start) << error;
  return start ? start->desc() : battle2::BattleDesc();
}

TEST(StartMessage, SampleIsAQuickBattleOfTwoTeamsOfThree) {
  std::string error;
  auto start = zelktool::loadStartMessage(kSample, std::nullopt, &error);
  // ASSERT, since the lines below dereference the result.
  ASSERT_TRUE(start) << error;
  EXPECT_EQ(start->kind, StartKind::QuickBattle);
  EXPECT_FALSE(start->guessed);  // named by its proto-message header
  EXPECT_EQ(zelktool::summaryLine(*start),
            "S2C_QuickBattle: battle \"sample-quick-3v3\", type BtType_Normal (0), seed 20261226, "
            "units per team: 1=3 2=3");
  // The ids the sample configuration provides.
  for (const battle2::Unit& unit : start->desc().units()) {
    EXPECT_TRUE(unit.npcid() >= 101 && unit.npcid() <= 103);
    // Guards the two indexed reads that follow.
    ASSERT_EQ(unit.skills_size(), 2);
    EXPECT_EQ(unit.skills(0).id(), 10001);
    // The second skill follows from the unit's id: 101 gives 10011 and 103 gives 10013.
    EXPECT_EQ(unit.skills(1).id(), 10010 + unit.npcid() - 100);
  }
}

TEST(StartMessage, BinaryInputIsReadAsTheKindItWasWrittenAs) {
  battle2::BattleDesc desc = sampleDesc();
  battle2::S2C_Start start;
  // This flag and btver below give the two messages content beyond the description; the
  // single-battle start gets none.
  start.set_isenter(true);
  *start.mutable_desc() = desc;
  battle2::S2C_QuickBattle quick;
  *quick.mutable_desc() = desc;
  quick.set_btver("1");
  battle2::S2C_SingleBattleStart single;
  *single.mutable_desc() = desc;

  struct Case {
    std::string bytes;
    StartKind expected;
  } cases[] = {
      {start.SerializeAsString(), StartKind::Start},
      {quick.SerializeAsString(), StartKind::QuickBattle},
      {desc.SerializeAsString(), StartKind::BattleDesc},
      // Same bytes as a quick battle without its extra fields: either reading
      // gives the same description.
      {single.SerializeAsString(), StartKind::QuickBattle},
  };
  for (const Case& c : cases) {
    std::string error;
    auto parsed = zelktool::parseStartMessage(c.bytes, WireFormat::Binary, std::nullopt, &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->kind, c.expected) << zelktool::startKindName(c.expected);
    // No kind was passed in, so even a correct choice has to be reported as a guess.
    EXPECT_TRUE(parsed->guessed);
    // Messages have no operator==, so equality is checked on their serialised bytes.
    EXPECT_EQ(parsed->desc().SerializeAsString(), desc.SerializeAsString());
  }

  // Named explicitly, the single-battle start is read as such.
  std::string error;
  // The same bytes came out as QuickBattle in the table above; the explicit kind overrides that
  // guess.
  auto named = zelktool::parseStartMessage(single.SerializeAsString(), WireFormat::Binary,
                                           StartKind::SingleBattleStart, &error);
  ASSERT_TRUE(named) << error;
  EXPECT_EQ(named->kind, StartKind::SingleBattleStart);
  EXPECT_EQ(named->desc().units_size(), 6);
}

// Each input must give no result and an error containing errorPart. In the UTF-8 case, 0x0A 0x01
// 0xFF is field 1 with length 1 and a byte that can't occur in UTF-8. The shortened text keeps its
// header, so the kind is known, but ends 200 characters after the start of "desc {".
TEST(StartMessage, BadInputIsAnErrorNotAPartialMessage) {
  battle2::S2C_Start start;
  *start.mutable_desc() = sampleDesc();
  const std::string bytes = start.SerializeAsString();
  struct Case {
    const char* name;
    std::string input;
    WireFormat format;
    // Without a value, the parser has to work out the kind from the input.
    std::optional<StartKind> kind;
    const char* errorPart;
  } cases[] = {
      {"truncated binary", bytes.substr(0, bytes.size() / 2), WireFormat::Binary, StartKind::Start,
       "not a valid battle2.S2C_Start"},
      {"truncated binary, no type", bytes.substr(0, bytes.size() / 2), WireFormat::Binary, std::nullopt,
       "not a battle start message"},
      {"bad UTF-8 names the field", std::string("\x0A\x01\xFF", 3), WireFormat::Binary, StartKind::BattleDesc,
       "battle2.BattleDesc.battleId"},
      {"unknown text field", "desc { battleId: \"a\" nosuch: 1 }", WireFormat::Text, StartKind::Start,
       "line 1, column"},
      {"text cut short", readFile(kSample).substr(0, readFile(kSample).find("desc {") + 200), WireFormat::Text, std::nullopt,
       "not a valid battle2.S2C_QuickBattle in text format"},
      {"header names another message", "# proto-message: battle2.Command\n", WireFormat::Text, std::nullopt,
       "battle2.Command"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(zelktool::parseStartMessage(c.input, c.format, c.kind, &error)) << c.name;
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.name << ": " << error;
  }
}

TEST(StartMessage, SummaryCountsTeamsInOrderAndShowsUndeclaredTypes) {
  zelktool::StartMessage start{StartKind::BattleDesc, false, std::make_unique<battle2::BattleDesc>()};
  // The cast is valid because the message was created as a BattleDesc on the line above.
  auto& desc = static_cast<battle2::BattleDesc&>(*start.message);
  EXPECT_EQ(zelktool::summaryLine(start),
            "BattleDesc: battle \"\", type BtType_Normal (0), seed 0, units per team: none");
  // 4 isn't declared, but proto3 enumerations keep unknown numbers, so the summary has to print
  // the bare value.
  desc.set_bttype(static_cast<battle2::EBattleType>(4));
  // The largest 32-bit unsigned value; printed as signed it would show as -1.
  desc.set_seed(4294967295u);
  // Added out of order and with a repeat: 2, 0, 2, 7 must come out sorted and counted as 0=1 2=2
  // 7=1.
  for (int team : {2, 0, 2, 7}) desc.add_units()->set_teamid(team);
  EXPECT_EQ(zelktool::summaryLine(start),
            "BattleDesc: battle \"\", type 4 (undeclared), seed 4294967295, units per team: 0=1 2=2 7=1");
}

struct RunResult {
  // Stays -1 if the tool could not be started or did not exit normally, a value that no test
  // expects.
  int status = -1;
  std::string out;
};

// Runs the tool through the shell, so args may hold several arguments. Error output is thrown
// away, leaving only standard output in the result.
RunResult run(const std::string& args) {
  RunResult result;
  std::string command = std::string(ZELK_BATTLE_TOOL) + " " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  // Called after reading to the end of the output; it waits for the child and returns its raw wait
  // status, which still has to be decoded.
  int raw = pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

TEST(InspectCommand, PrintsTheSampleAsTextThatReadsBack) {
  RunResult r = run("inspect " + kSample);
  ASSERT_EQ(r.status, 0);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(r.out.rfind("# proto-message: battle2.S2C_QuickBattle\n# S2C_QuickBattle: battle", 0), 0u) << r.out;
  battle2::S2C_QuickBattle back;
  // The header lines begin with #, which the text format treats as comments, so the whole output
  // parses unedited.
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(r.out, &back));
  EXPECT_EQ(back.desc().SerializeAsString(), sampleDesc().SerializeAsString());
}

TEST(InspectCommand, ExitStatusAndNoOutputOnFailure) {
  const std::string dir = ZELK_BINARY_DIR "/tests/proto";
  const std::string truncated = dir + "/truncated_start.pb";
  {
    battle2::S2C_Start start;
    *start.mutable_desc() = sampleDesc();
    std::string bytes = start.SerializeAsString();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tool opens it. With three bytes missing, the description's length prefix promises more than
    // the file holds.
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() - 3);
  }
  // Status 1 is for input that can't be read or parsed, 2 for a wrong command line: a missing file
  // argument, a type that isn't a start message or an unknown command.
  struct Case {
    std::string args;
    int status;
  } cases[] = {
      {"inspect --type=S2C_Start " + truncated, 1},
      {"inspect " + truncated, 1},
      {"inspect " + dir + "/no_such_file.pb", 1},
      {"inspect", 2},
      {"inspect --type=Command " + kSample, 2},
      {"frobnicate", 2},
  };
  for (const Case& c : cases) {
    RunResult r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
}

}  // namespace
