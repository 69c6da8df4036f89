// Seeded fuzzing of what the server and the download hand to the battle
// core: the shipped start message, command file and config.json, mutated
// (byte flips, truncations, duplicated byte runs, which the wire format
// reads as duplicated fields, and extreme field values) and fed in process
// to the battle creation, to `progress` with commands and rewinds, and to
// the configuration load. The sanitizers of the test build are the oracle,
// with a few invariants of the driver on top.
//
// The number of cases is bounded so the suite stays quick under the
// sanitizers; ZELK_FUZZ_ITERATIONS and ZELK_FUZZ_SEED change it for a longer
// run. Before a case runs its input is written to
// <build>/fuzz/<kind>-<run seed>.current (a crash leaves it there); a case
// that fails an expectation is kept as <kind>-<case seed>.repro.
// ZELK_FUZZ_REPRO=FILE runs that one input again, in the test of the kind
// the file names (start, commands or config).
#include <google/protobuf/descriptor.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/message.h>
#include <google/protobuf/reflection.h>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "battle/config/battle_config.h"
#include "battle/driver/battle_creator.h"
#include "battle/framework/command.h"
#include "battle/framework/progress_result.h"
#include "battle/support/file_loader.h"
#include "battle/world/battle_core.h"
#include "battle/world/state.h"
#include "proto/battle2.pb.h"
#include "tests/support/fuzz.h"

namespace zelkbattle {
namespace {

namespace pb = google::protobuf;

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string samplePath(const std::string& rel) { return std::string(ZELK_SOURCE_DIR) + "/samples/" + rel; }

template <class M>
M parseSample(const std::string& rel) {
  M m;
  EXPECT_TRUE(pb::TextFormat::ParseFromString(readText(samplePath(rel)), &m)) << rel;
  return m;
}

// ---------------------------------------------------------------------------
// Mutations.

constexpr int64_t kExtremes[] = {INT32_MIN, INT32_MIN + 1, -1000000, -1, 0, 1, 49, 50, 1000,
                                 2000000000, INT32_MAX - 1, INT32_MAX};

class Mutator {
 public:
  explicit Mutator(uint64_t seed) : rng_(seed) {}

  uint64_t next() { return rng_(); }
  int below(int n) { return n <= 0 ? 0 : static_cast<int>(rng_() % static_cast<uint64_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
  int64_t extreme() { return kExtremes[below(static_cast<int>(std::size(kExtremes)))]; }

  // One to four byte-level edits.
  void bytes(std::string& b) {
    const int edits = 1 + below(4);
    for (int e = 0; e < edits; ++e) {
      switch (below(5)) {
        case 0:  // bit flip
          if (!b.empty()) b[below(static_cast<int>(b.size()))] ^= static_cast<char>(1 << below(8));
          break;
        case 1:  // byte set
          if (!b.empty()) b[below(static_cast<int>(b.size()))] = static_cast<char>(next());
          break;
        case 2:  // truncation
          if (!b.empty()) b.resize(below(static_cast<int>(b.size())));
          break;
        case 3: {  // a run duplicated in place
          if (b.empty()) break;
          const int from = below(static_cast<int>(b.size()));
          const int len = 1 + below(std::min<int>(64, static_cast<int>(b.size()) - from));
          b.insert(static_cast<size_t>(from), b.substr(static_cast<size_t>(from), static_cast<size_t>(len)));
          break;
        }
        default: {  // a run copied to the end
          if (b.empty()) break;
          const int from = below(static_cast<int>(b.size()));
          const int len = 1 + below(std::min<int>(256, static_cast<int>(b.size()) - from));
          b += b.substr(static_cast<size_t>(from), static_cast<size_t>(len));
          break;
        }
      }
    }
  }

  // One to eight numbers of a text replaced by extreme ones.
  void numbers(std::string& text) {
    const int edits = 1 + below(8);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      size_t at = static_cast<size_t>(below(static_cast<int>(text.size())));
      at = text.find_first_of("0123456789", at);
      if (at == std::string::npos) continue;
      if (at > 0 && text[at - 1] == '-') --at;
      const size_t end = text.find_first_not_of("-0123456789", at);
      const std::string value = chance(10) ? "1e40" : std::to_string(extreme());
      text.replace(at, (end == std::string::npos ? text.size() : end) - at, value);
    }
  }

  // Extreme values in about `percent` % of the scalar fields, recursively;
  // a repeated message field may also get one element duplicated.
  void fields(pb::Message& m, int percent, int depth = 0) {
    const pb::Descriptor* d = m.GetDescriptor();
    const pb::Reflection* r = m.GetReflection();
    for (int i = 0; i < d->field_count(); ++i) {
      const pb::FieldDescriptor* f = d->field(i);
      if (f->cpp_type() == pb::FieldDescriptor::CPPTYPE_MESSAGE) {
        if (depth > 6) continue;
        if (f->is_repeated()) {
          const int n = r->FieldSize(m, f);
          if (n > 0 && n < 64 && chance(percent)) {
            r->AddMessage(&m, f)->CopyFrom(r->GetRepeatedMessage(m, f, below(n)));
          }
          for (int k = 0; k < r->FieldSize(m, f); ++k) fields(*r->MutableRepeatedMessage(&m, f, k), percent, depth + 1);
        } else if (r->HasField(m, f)) {
          fields(*r->MutableMessage(&m, f), percent, depth + 1);
        }
        continue;
      }
      if (f->is_repeated()) {
        const int n = r->FieldSize(m, f);
        for (int k = 0; k < n; ++k) {
          if (chance(percent)) setRepeated(m, f, k);
        }
        continue;
      }
      if (chance(percent)) setSingle(m, f);
    }
  }

 private:
  void setSingle(pb::Message& m, const pb::FieldDescriptor* f) {
    const pb::Reflection* r = m.GetReflection();
    const int64_t v = extreme();
    switch (f->cpp_type()) {
      case pb::FieldDescriptor::CPPTYPE_INT32: r->SetInt32(&m, f, static_cast<int32_t>(v)); break;
      case pb::FieldDescriptor::CPPTYPE_INT64: r->SetInt64(&m, f, chance(50) ? v : INT64_MAX); break;
      case pb::FieldDescriptor::CPPTYPE_UINT32: r->SetUInt32(&m, f, static_cast<uint32_t>(v)); break;
      case pb::FieldDescriptor::CPPTYPE_UINT64: r->SetUInt64(&m, f, static_cast<uint64_t>(v)); break;
      case pb::FieldDescriptor::CPPTYPE_ENUM: r->SetEnumValue(&m, f, static_cast<int>(v)); break;
      case pb::FieldDescriptor::CPPTYPE_BOOL: r->SetBool(&m, f, v & 1); break;
      case pb::FieldDescriptor::CPPTYPE_FLOAT: r->SetFloat(&m, f, chance(50) ? 3.0e38f : -1.0e30f); break;
      case pb::FieldDescriptor::CPPTYPE_DOUBLE: r->SetDouble(&m, f, chance(50) ? 1.0e300 : -1.0e300); break;
      case pb::FieldDescriptor::CPPTYPE_STRING: r->SetString(&m, f, extremeText()); break;
      default: break;
    }
  }
  void setRepeated(pb::Message& m, const pb::FieldDescriptor* f, int k) {
    const pb::Reflection* r = m.GetReflection();
    const int64_t v = extreme();
    switch (f->cpp_type()) {
      case pb::FieldDescriptor::CPPTYPE_INT32: r->SetRepeatedInt32(&m, f, k, static_cast<int32_t>(v)); break;
      case pb::FieldDescriptor::CPPTYPE_INT64: r->SetRepeatedInt64(&m, f, k, v); break;
      case pb::FieldDescriptor::CPPTYPE_UINT32: r->SetRepeatedUInt32(&m, f, k, static_cast<uint32_t>(v)); break;
      case pb::FieldDescriptor::CPPTYPE_UINT64: r->SetRepeatedUInt64(&m, f, k, static_cast<uint64_t>(v)); break;
      case pb::FieldDescriptor::CPPTYPE_ENUM: r->SetRepeatedEnumValue(&m, f, k, static_cast<int>(v)); break;
      case pb::FieldDescriptor::CPPTYPE_STRING: r->SetRepeatedString(&m, f, k, extremeText()); break;
      default: break;
    }
  }
  std::string extremeText() {
    static const char* const kTexts[] = {"", "|", "||||", "-2147483648|2147483647", "1|2147483647;2|2147483647",
                                         "99999999999999999999", "../../x", "a;b;c", "2|", "0|0;0|0"};
    return kTexts[below(static_cast<int>(std::size(kTexts)))];
  }

  std::mt19937_64 rng_;
};

// ---------------------------------------------------------------------------
// One case: its inputs and how it drives the battle. Written out as a
// reproducer before it runs.

struct FuzzCase {
  std::string kind;     // the test that runs it
  uint64_t seed = 0;    // drives the calls, commands and rewinds
  std::string start;    // S2C_QuickBattle bytes (also read as the other start messages)
  std::string commands; // C2S_SingleBattleVerify bytes
  std::string config;   // config.json text; empty: the shipped one

  std::string serialize() const {
    std::ostringstream out;
    out << kind << "\n" << seed << "\n";
    for (const std::string* blob : {&start, &commands, &config}) out << blob->size() << "\n" << *blob;
    return out.str();
  }
  static bool parse(const std::string& text, FuzzCase* c) {
    std::istringstream in(text);
    if (!std::getline(in, c->kind) || !(in >> c->seed)) return false;
    for (std::string* blob : {&c->start, &c->commands, &c->config}) {
      size_t n = 0;
      if (!(in >> n) || in.get() != '\n') return false;
      blob->resize(n);
      if (n > 0 && !in.read(&(*blob)[0], static_cast<std::streamsize>(n))) return false;
    }
    return true;
  }
};

class MemoryLoader final : public FileLoader {
 public:
  std::string text;
  std::string readFile(const std::string&) override { return text; }
};

std::string fuzzDir() {
  const std::string dir = std::string(ZELK_BINARY_DIR) + "/fuzz";
  ::mkdir(dir.c_str(), 0777);
  return dir;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// What a campaign reached, for its report line.
struct Reach {
  int created = 0;      // cases whose bytes made a battle
  long long steps = 0;  // 50 ms steps those battles ran
  int finished = 0;
};
Reach reach;

// Plays a created battle: calls of random length (the accumulator added
// back as a caller does, now and then a huge one), the command file's
// commands acknowledged around their times or predicted, random rewinds.
// Checks what the driver promises on every call.
void play(BattleCore* core, const FuzzCase& c, int maxCalls) {
  Mutator rng(c.seed);
  battle2::C2S_SingleBattleVerify file;
  if (!file.ParseFromString(c.commands)) file.Clear();
  int rest = 0;
  int issued = 0;
  // Steps start on the 50 ms grid whatever the commands say; only a rewind
  // asked for directly (as the scripts may) can take the clock off it.
  bool directOffGrid = false;
  for (int call = 0; call < maxCalls; ++call) {
    if (issued < file.commands_size() && rng.chance(30)) {
      const battle2::Command& w = file.commands(issued++);
      int time = w.actualtime();
      if (rng.chance(20)) time = 0;  // a prediction
      if (rng.chance(10)) time = static_cast<int>(rng.extreme());
      Command* cmd = Command::create(w.unitid(), w.seq(), static_cast<CmdID>(w.cmdid()), w.skillid(),
                                     static_cast<TargetType>(w.targettype()), w.targetvalue(), 0, time,
                                     w.content(), w.flagid(), w.instanceid(), w.buyitemid(), w.buynum(),
                                     w.interactiontype(), std::min(w.ms_size(), Command::kMaxMonsters),
                                     w.subskillid());
      for (int i = 0; i < cmd->monsterCount; ++i) cmd->setMonster(i, w.ms(i).monid(), w.ms(i).pos());
      core->enqueue(cmd);
    }
    if (rng.chance(3)) {
      const int now = core->getCurrentTime();
      const int to = rng.chance(80) ? now - rng.below(2000) : static_cast<int>(rng.extreme());
      directOffGrid = directOffGrid || to % BattleCore::DELTA_TIME != 0;
      core->rewindTo(to);
    }
    int elapsed = 50 + rest;
    if (rng.chance(10)) elapsed = rng.below(400);
    if (rng.chance(2)) elapsed = static_cast<int>(rng.extreme());
    const int before = core->getCurrentTime();
    const size_t verifyBefore = core->getVerifyList().size();
    ProgressResult* r = core->progress(elapsed);
    ASSERT_NE(r, nullptr);
    reach.steps += std::max<long long>(0, static_cast<long long>(core->getVerifyList().size()) -
                                              static_cast<long long>(verifyBefore));
    ASSERT_NE(core->lastState(), nullptr) << "the history must never be empty";
    ASSERT_LE(r->getAccumulator(), BattleCore::MAX_ACCUMULATOR);
    ASSERT_GE(core->getCurrentTime(), 0);
    if (!directOffGrid) {
      ASSERT_EQ(core->getCurrentTime() % BattleCore::DELTA_TIME, 0) << "off the step grid";
    }
    if (!r->getIsRewind()) {
      ASSERT_LE(core->getCurrentTime() - before, BattleCore::MAX_UPDATES_PER_PROGRESS * BattleCore::DELTA_TIME);
    }
    ASSERT_LE(static_cast<int>(core->getStates().size()),
              core->getRollbackWindow() / BattleCore::DELTA_TIME + 2);
    if (r->getFinished()) {
      ++reach.finished;
      break;
    }
    rest = std::max(0, r->getAccumulator());
  }
}

// Every start message kind over the same bytes; each battle made is played.
void runStart(const FuzzCase& c, int maxCalls) {
  using Create = BattleCore* (*)(const char*, uint32_t);
  const Create makers[] = {&BattleCreator::createBattleCoreByQuickBattle, &BattleCreator::createBattleCore,
                           &BattleCreator::createBattleCoreByDesc, &BattleCreator::createBattleCoreBySingleStart};
  Mutator pick(c.seed ^ 0x5a5a);
  const Create make = pick.chance(70) ? makers[0] : makers[1 + pick.below(3)];
  BattleCore* core = make(c.start.data(), static_cast<uint32_t>(c.start.size()));
  if (core == nullptr) return;
  ++reach.created;
  if (make != makers[0]) core->createUnitsByDesc(core->lastState());
  if (pick.chance(30)) core->enableClone(false);
  play(core, c, maxCalls);
  BattleCore::release(core);
}

class Fuzz : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Refused bytes are the normal case here; protobuf's own complaints
    // about them would bury the report.
    pb::SetLogHandler([](pb::LogLevel, const char*, int, const std::string&) {});
    loader_ = new MemoryLoader();
    BattleConfig::getInstance()->setFileLoader(loader_);
  }

  void SetUp() override {
    shipped_config_ = readText(samplePath("config/config.json"));
    start_ = parseSample<battle2::S2C_QuickBattle>("battles/quick_3v3.txtpb");
    commands_ = parseSample<battle2::C2S_SingleBattleVerify>("battles/commands_quick_3v3.txtpb");
    loadConfig(shipped_config_);
  }

  void loadConfig(const std::string& text) {
    loader_->text = text;
    BattleConfig::getInstance()->load("");
  }

  // Runs `cases` cases made by `make` (or the reproducer named by
  // ZELK_FUZZ_REPRO when its kind is this test's) through `run`.
  template <class Make, class Run>
  void campaign(const std::string& kind, int defaultCases, Make make, Run run) {
    if (const char* repro = std::getenv("ZELK_FUZZ_REPRO")) {
      FuzzCase c;
      ASSERT_TRUE(FuzzCase::parse(readText(repro), &c)) << repro;
      if (c.kind != kind) GTEST_SKIP() << "the reproducer is for " << c.kind;
      run(c);
      return;
    }
    const uint64_t seed = zelktest::fuzzSeed(20261229);
    const int cases = zelktest::fuzzIterations(defaultCases);
    const std::string current = fuzzDir() + "/" + kind + "-" + std::to_string(seed) + ".current";
    reach = Reach();
    // Said before the first case: after a crash this file is the reproducer.
    std::printf("[ fuzz     ] %s: each case is written to %s before it runs\n", kind.c_str(), current.c_str());
    std::fflush(stdout);
    Mutator seeds(seed ^ std::hash<std::string>()(kind));
    for (int i = 0; i < cases; ++i) {
      FuzzCase c;
      c.kind = kind;
      c.seed = seeds.next();
      Mutator m(c.seed);
      make(m, c);
      writeFile(current, c.serialize());
      run(c);
      if (HasFailure()) {
        const std::string kept = fuzzDir() + "/" + kind + "-" + std::to_string(c.seed) + ".repro";
        std::rename(current.c_str(), kept.c_str());
        ADD_FAILURE() << "case " << i << " failed; reproducer: ZELK_FUZZ_REPRO=" << kept;
        return;
      }
    }
    std::remove(current.c_str());
    RecordProperty("cases", cases);
    std::printf("[ fuzz     ] %s: %d cases (seed %llu): %d battles made, %lld steps, %d finished\n",
                kind.c_str(), cases, static_cast<unsigned long long>(seed), reach.created, reach.steps,
                reach.finished);
  }

  std::string startBytes(Mutator& m) {
    battle2::S2C_QuickBattle msg = start_;
    if (m.chance(60)) m.fields(msg, 3);
    std::string bytes = msg.SerializeAsString();
    if (m.chance(60)) m.bytes(bytes);
    return bytes;
  }
  std::string commandBytes(Mutator& m) {
    battle2::C2S_SingleBattleVerify msg = commands_;
    if (m.chance(50)) m.fields(msg, 10);
    std::string bytes = msg.SerializeAsString();
    if (m.chance(40)) m.bytes(bytes);
    return bytes;
  }

  static MemoryLoader* loader_;
  std::string shipped_config_;
  battle2::S2C_QuickBattle start_;
  battle2::C2S_SingleBattleVerify commands_;
};

MemoryLoader* Fuzz::loader_ = nullptr;

// Mutated start messages: creation, then a short play.
TEST_F(Fuzz, StartMessages) {
  campaign(
      "start", 3000, [&](Mutator& m, FuzzCase& c) { c.start = startBytes(m); },
      [&](const FuzzCase& c) { runStart(c, 60); });
}

// The shipped battle played with mutated commands, rewinds and call lengths.
TEST_F(Fuzz, CommandsAndRewinds) {
  campaign(
      "commands", 400,
      [&](Mutator& m, FuzzCase& c) {
        c.start = start_.SerializeAsString();
        c.commands = commandBytes(m);
      },
      [&](const FuzzCase& c) { runStart(c, 300); });
}

// Mutated config.json of the summons sample (summon arguments, channels),
// then its battle and commands on what the load left.
TEST_F(Fuzz, SummonsConfiguration) {
  const std::string config = readText(samplePath("summons/config.json"));
  battle2::S2C_QuickBattle start;
  *start.mutable_desc() = parseSample<battle2::BattleDesc>("summons/summons_1v2.txtpb");
  const std::string commands =
      parseSample<battle2::C2S_SingleBattleVerify>("summons/commands_summons_1v2.txtpb").SerializeAsString();
  campaign(
      "summons-config", 300,
      [&](Mutator& m, FuzzCase& c) {
        c.config = config;
        m.numbers(c.config);
        if (m.chance(20)) m.bytes(c.config);
        c.start = start.SerializeAsString();
        c.commands = commands;
      },
      [&](const FuzzCase& c) {
        loadConfig(c.config);
        runStart(c, 120);
        loadConfig(shipped_config_);
      });
}

// Mutated config.json: the load, then the shipped battle on what it left.
TEST_F(Fuzz, Configuration) {
  campaign(
      "config", 600,
      [&](Mutator& m, FuzzCase& c) {
        c.config = shipped_config_;
        if (m.chance(70)) m.numbers(c.config);
        if (m.chance(40)) m.bytes(c.config);
        c.start = start_.SerializeAsString();
        c.commands = commands_.SerializeAsString();
      },
      [&](const FuzzCase& c) {
        loadConfig(c.config);
        runStart(c, 80);
        loadConfig(shipped_config_);
      });
}

}  // namespace
}  // namespace zelkbattle
