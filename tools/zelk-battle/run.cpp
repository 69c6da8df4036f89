#include "tools/zelk-battle/run.h"

#include <google/protobuf/text_format.h>
#include <google/protobuf/util/json_util.h>

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "battle/config/battle_config.h"
#include "battle/driver/battle_core_units.h"
#include "battle/driver/battle_creator.h"
#include "battle/framework/command.h"
#include "battle/framework/entity.h"
#include "battle/framework/fields.h"
#include "battle/framework/progress_result.h"
#include "battle/framework/property.h"
#include "battle/framework/signal.h"
#include "battle/script/script_manager.h"
#include "battle/support/file_loader.h"
#include "battle/support/logger.h"
#include "battle/world/battle_core.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "battle/world/unit_ai.h"
#include "tools/cli/args.h"
#include "tools/zelk-battle/event_json.h"
#include "tools/zelk-battle/fight_summary.h"
#include "tools/zelk-battle/start_message.h"

namespace zelktool {
namespace {

using zelkbattle::BattleCore;

using zelkcli::kUsageError;

const char kRunUsage[] =
    "usage: zelk-battle run FILE [--config DIR] [--in-place] [--frame-ms N]\n"
    "                            [--commands FILE] [--ack-delay MS] [--rollback-window MS]\n"
    "                            [--events] [--summary] [--json] [--sync-test]\n"
    "                            [--auto-battle] [--ai-seed N]\n"
    "                            [--ai-commands-out FILE] [--ai-replay FILE]\n"
    "  FILE        a start message (S2C_Start, S2C_QuickBattle, S2C_SingleBattleStart\n"
    "              or BattleDesc), binary or protobuf text format (.txtpb)\n"
    "  --config    the directory of config.json (default: the one beside FILE when\n"
    "              there is one, else the shipped samples/config; a line on\n"
    "              standard error says which)\n"
    "  --in-place  advance one world state in place instead of keeping a history\n"
    "  --frame-ms  the milliseconds of each progress call, 1 to 60000 (default 50)\n"
    "  --commands  a battle2.C2S_SingleBattleVerify whose commands carry their\n"
    "              acknowledged times\n"
    "  --ack-delay first predict each command, then acknowledge it MS later (in place\n"
    "              nothing rewinds, so only the predictions take effect)\n"
    "  --rollback-window how far back (ms) a rewind can reach in history mode\n"
    "              (default 10000); older acknowledgements are refused\n"
    "  --events    print the events of every call as JSON lines, each with its\n"
    "              record's fields (the hit of an on-hit under \"hitPar\")\n"
    "  --summary   after the outcome, who hit whom (hits, damage, criticals, misses\n"
    "              per pair of units) and each death with its killer, as the\n"
    "              progress calls reported them up to the battle's end\n"
    "  --json      print the outcome as one JSON object (codes as numbers)\n"
    "  --sync-test play the battle in history mode and, beside it, in place (one\n"
    "              State that is never copied, its commands acknowledged on time),\n"
    "              and compare the full-state digests of every step once no late\n"
    "              acknowledgement can rewind it any more; after every call, go\n"
    "              back to the State before the last step and play that step again;\n"
    "              and check the kept team counters against a walk of the units.\n"
    "              At the first difference, name the step and the first field that\n"
    "              differs, exit status 3\n"
    "  --auto-battle switch the bot players to auto battle and run the\n"
    "              server-side play that decides for them;\n"
    "              its commands are enqueued on the driver, and the outcome\n"
    "              reports how many the units took and a digest of them\n"
    "  --ai-seed   the seed of that play's generator (default: the wall clock,\n"
    "              so two runs differ only through those commands)\n"
    "  --ai-commands-out write those commands, each with the step time at\n"
    "              which its unit took it, as a battle2.C2S_SingleBattleVerify\n"
    "              (protobuf text format)\n"
    "  --ai-replay the bots on auto battle take FILE's commands (as written by\n"
    "              --ai-commands-out) in place of the server-side play\n"
    "Options take their value as '--opt value' or '--opt=value'. Options may be\n"
    "given before or after FILE. Either form also works for `inspect`.\n";

int misuse(const std::string& problem) {
  std::cerr << "zelk-battle run: " << problem << " (see 'zelk-battle run --help')\n";
  return kUsageError;
}

struct Options {
  std::string battle;
  std::string config;  // empty: chosen from the battle's folder
  bool inPlace = false;
  int frameMs = 50;
  std::string commands;
  std::optional<int> ackDelay;
  std::optional<int> rollbackWindow;
  bool events = false;
  bool summary = false;
  bool json = false;
  bool syncTest = false;
  bool autoBattle = false;
  std::optional<uint32_t> aiSeed;
  std::string aiCommandsOut;
  std::string aiReplay;
};

// Returns 0 when the options are complete, -1 when help was printed, else
// the exit status.
int parseOptions(int argc, char** argv, Options* o) {
  zelkcli::Parsed args;
  std::string problem = zelkcli::parse(argc, argv, 1,
                                       {{"--config", true},
                                        {"--in-place", false},
                                        {"--frame-ms", true},
                                        {"--commands", true},
                                        {"--ack-delay", true},
                                        {"--rollback-window", true},
                                        {"--events", false},
                                        {"--summary", false},
                                        {"--json", false},
                                        {"--sync-test", false},
                                        {"--auto-battle", false},
                                        {"--ai-seed", true},
                                        {"--ai-commands-out", true},
                                        {"--ai-replay", true}},
                                       &args);
  if (!problem.empty()) return misuse(problem);
  if (args.help) {
    std::fputs(kRunUsage, stdout);
    return -1;
  }
  if (args.positionals.empty()) return misuse("no FILE given");
  if (args.positionals.size() > 1) return misuse("one FILE only, got '" + args.positionals[1] + "' too");
  o->battle = args.positionals[0];
  if (args.values.count("--config")) o->config = args.values["--config"];
  if (args.values.count("--commands")) o->commands = args.values["--commands"];
  o->inPlace = args.has("--in-place");
  o->events = args.has("--events");
  o->summary = args.has("--summary");
  o->json = args.has("--json");
  o->syncTest = args.has("--sync-test");
  o->autoBattle = args.has("--auto-battle");
  if (args.values.count("--ai-commands-out")) o->aiCommandsOut = args.values["--ai-commands-out"];
  if (args.values.count("--ai-replay")) o->aiReplay = args.values["--ai-replay"];
  if (!o->aiReplay.empty() && o->autoBattle) return misuse("--ai-replay takes the place of --auto-battle's play");
  if (args.values.count("--ai-seed")) {
    int seed = 0;
    problem = zelkcli::readInt("--ai-seed", args.values["--ai-seed"], 0, INT32_MAX, &seed);
    if (!problem.empty()) return misuse(problem);
    o->aiSeed = static_cast<uint32_t>(seed);
  }
  if (args.values.count("--frame-ms")) {
    problem = zelkcli::readInt("--frame-ms", args.values["--frame-ms"], 1, 60000, &o->frameMs);
    if (!problem.empty()) return misuse(problem);
  }
  if (args.values.count("--ack-delay")) {
    int d = 0;
    problem = zelkcli::readInt("--ack-delay", args.values["--ack-delay"], 0, 600000, &d);
    if (!problem.empty()) return misuse(problem);
    o->ackDelay = d;
  }
  if (args.values.count("--rollback-window")) {
    int w = 0;
    problem = zelkcli::readInt("--rollback-window", args.values["--rollback-window"],
                               zelkbattle::BattleCore::DELTA_TIME, INT32_MAX, &w);
    if (!problem.empty()) return misuse(problem);
    o->rollbackWindow = w;
  }
  if (o->syncTest && o->inPlace) return misuse("--sync-test plays in place beside the history: not with --in-place");
  if (o->syncTest && o->autoBattle) {
    return misuse("--sync-test replays steps, the auto-battle play would enqueue again: not with --auto-battle");
  }
  return 0;
}

bool readFile(const std::string& path, std::string* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open";
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    *error = "cannot read";
    return false;
  }
  *out = ss.str();
  return true;
}

// The battle as the creation glue makes it from the message's bytes.
BattleCore* createBattle(const StartMessage& start, std::string* error) {
  std::string bytes;
  if (!start.message->SerializeToString(&bytes)) {
    *error = "cannot encode the start message";
    return nullptr;
  }
  const char* data = bytes.data();
  const uint32_t len = static_cast<uint32_t>(bytes.size());
  BattleCore* core = nullptr;
  switch (start.kind) {
    case StartKind::Start: core = BattleCreator::createBattleCore(data, len); break;
    case StartKind::BattleDesc: core = BattleCreator::createBattleCoreByDesc(data, len); break;
    case StartKind::SingleBattleStart: core = BattleCreator::createBattleCoreBySingleStart(data, len); break;
    case StartKind::QuickBattle: core = BattleCreator::createBattleCoreByQuickBattle(data, len); break;
  }
  if (core == nullptr) *error = "the battle creation refused the start message";
  return core;
}

// One command of the file and how far its delivery has come.
struct Scheduled {
  battle2::Command wire;
  enum class Phase { Waiting, Predicted, Done } phase = Phase::Waiting;
  int predictedAt = 0;
  bool fromAi = false;  // a replayed command of the auto-battle play
};

zelkbattle::Command* toCommand(const battle2::Command& c, int actualTime, bool fromAi = false) {
  zelkbattle::Command* cmd = zelkbattle::Command::create(
      c.unitid(), c.seq(), static_cast<zelkbattle::CmdID>(c.cmdid()), c.skillid(),
      static_cast<zelkbattle::TargetType>(c.targettype()), c.targetvalue(), 0, actualTime, c.content(),
      c.flagid(), c.instanceid(), c.buyitemid(), c.buynum(), c.interactiontype(),
      std::min(c.ms_size(), zelkbattle::Command::kMaxMonsters), c.subskillid());
  for (int i = 0; i < cmd->monsterCount; ++i) cmd->setMonster(i, c.ms(i).monid(), c.ms(i).pos());
  cmd->isAiCommand = fromAi;
  return cmd;
}

// Hands the file's commands to the driver at the call boundary `now`, for a
// call that will run `elapsed` ms.
//
// Without an acknowledgement delay each command arrives acknowledged before
// the call that reaches its time. With one, a command is first predicted
// once the battle has passed its time, and its acknowledgement arrives at
// least `delay` ms and one step later; the rewind it causes then drops the
// step that applied the prediction, so the re-simulated battle holds the
// acknowledged copy alone, as the undelayed run does. A boundary that
// delivers an acknowledgement predicts nothing: a prediction still pending
// during the rewind would be applied at the acknowledged time of another
// command.
void deliverCommands(BattleCore* core, std::vector<Scheduled>& cmds, std::optional<int> delay,
                     int now, int elapsed) {
  using Phase = Scheduled::Phase;
  if (!delay) {
    for (Scheduled& s : cmds) {
      if (s.phase == Phase::Done || s.wire.actualtime() > static_cast<long long>(now) + elapsed) continue;
      core->enqueue(toCommand(s.wire, s.wire.actualtime(), s.fromAi));
      s.phase = Phase::Done;
    }
    return;
  }
  bool acknowledged = false;
  for (Scheduled& s : cmds) {
    if (s.phase == Phase::Predicted && now >= static_cast<long long>(s.predictedAt) + *delay &&
        now > s.predictedAt) {
      core->enqueue(toCommand(s.wire, s.wire.actualtime(), s.fromAi));
      s.phase = Phase::Done;
      acknowledged = true;
    }
  }
  if (acknowledged) return;
  for (Scheduled& s : cmds) {
    if (s.phase == Phase::Waiting && now > s.wire.actualtime()) {
      core->enqueue(toCommand(s.wire, 0, s.fromAi));
      s.phase = Phase::Predicted;
      s.predictedAt = now;
    }
  }
}

// FNV-1a, 64 bits, over 32-bit values in little-endian byte order.
class Digest {
 public:
  void add(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) {
      h_ ^= (u >> (8 * i)) & 0xFFu;
      h_ *= 1099511628211ull;
    }
  }
  std::string hex() const {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, h_);
    return buf;
  }

 private:
  uint64_t h_ = 14695981039346656037ull;
};

// The world as the battle left it: every rolled-back value (State::fullDigest).
std::string stateDigest(const zelkbattle::State* s) { return s == nullptr ? Digest().hex() : s->fullDigestHex(); }

// The driver's finish reasons, as a person reads them.
std::string finishReasonName(int reason) {
  switch (reason) {
    case 1: return "end condition";
    case 2: return "time limit";
    case 3: return "escape";
    case 4: return "rounds over";
    case 7: return "interrupt";
    default: return "reason " + std::to_string(reason);
  }
}

constexpr int kSyncMismatch = 3;

// The first field where two records of a world differ, as a readable line
// naming each side as `a` and `b`; empty when they agree.
std::string firstDifference(const std::vector<zelkbattle::FieldRecorder::Record>& first,
                            const std::vector<zelkbattle::FieldRecorder::Record>& second, const std::string& a,
                            const std::string& b) {
  const size_t n = std::min(first.size(), second.size());
  for (size_t i = 0; i < n; ++i) {
    const auto& x = first[i];
    const auto& y = second[i];
    if (x.object != y.object || x.field != y.field) {
      return "the worlds hold different objects: " + x.object + " " + x.field + " " + a + ", " + y.object + " " +
             y.field + " " + b;
    }
    if (x.digest != y.digest) return x.object + ", field " + x.field + ": " + a + " " + x.value + ", " + b + " " + y.value;
  }
  if (first.size() != second.size()) {
    const auto& extra = first.size() > n ? first[n] : second[n];
    return "only the world " + (first.size() > n ? a : b) + " has " + extra.object + " " + extra.field;
  }
  return "";
}

std::vector<zelkbattle::FieldRecorder::Record> recordWorld(const zelkbattle::State* s) {
  zelkbattle::FieldRecorder r(true);
  if (s != nullptr) s->recordFields(r);
  return r.records();
}

// What the copy of the history's State of `time` ms for the next step loses,
// as a readable line ("" when the copy keeps every value): the step after a
// lost value changes other values too, the copy alone names it.
std::string copyLoss(BattleCore& history, int time) {
  zelkbattle::State* source = history.getStateByActualTime(time);
  if (source == nullptr) return "";
  zelkbattle::State* copy = source->cloneNext(time + zelkbattle::BattleCore::DELTA_TIME);
  copy->setCurrentTime(time);
  const std::string loss = firstDifference(recordWorld(source), recordWorld(copy), "kept", "copied");
  zelkbattle::State::release(copy);
  return loss.empty() ? "" : "; the copy of the State of " + std::to_string(time) + " ms already differs: " + loss;
}

// The in-place twin of a history-mode run: the same battle and commands,
// each handed over acknowledged, on time, as the server acknowledged it;
// one step per call, and its single State (never copied) compared with the
// history's State of the same time. A copy for the next State that drops or
// resets a value shows here, at the first step whose State has it wrong:
// replaying from the kept previous State goes through the same copy and
// cannot see it.
class InPlaceTwin {
 public:
  InPlaceTwin(BattleCore* core, std::vector<Scheduled> commands) : core_(core), commands_(std::move(commands)) {
    for (Scheduled& c : commands_) c.phase = Scheduled::Phase::Waiting;
  }
  ~InPlaceTwin() { BattleCore::release(core_); }
  InPlaceTwin(const InPlaceTwin&) = delete;
  InPlaceTwin& operator=(const InPlaceTwin&) = delete;

  // Compares every State `history` still holds from the next uncompared
  // time up to `settled` (no later acknowledgement rewinds to before it),
  // stepping the twin to each. The first difference as a readable line,
  // else empty.
  std::string compareUpTo(BattleCore& history, int settled) {
    for (zelkbattle::State* h : history.getStates()) {
      const int t = h->currentTime();
      if (t > settled) break;
      // States behind the reliable time may be gone already (released
      // within the call that passed them); no rewind reaches them any more.
      if (t < next_) continue;
      while (core_->lastState()->currentTime() < t) {
        const int before = core_->lastState()->currentTime();
        deliverCommands(core_, commands_, std::nullopt, core_->getCurrentTime(), zelkbattle::BattleCore::DELTA_TIME);
        core_->progress(zelkbattle::BattleCore::DELTA_TIME);
        if (core_->lastState()->currentTime() == before) {
          return "the in-place battle stopped at " + std::to_string(before) + " ms, the history goes on to " +
                 std::to_string(t) + " ms";
        }
      }
      const zelkbattle::State* p = core_->lastState();
      if (p->currentTime() != t || p->fullDigest() != h->fullDigest()) {
        return "the State of " + std::to_string(t) +
               " ms differs: " + firstDifference(recordWorld(h), recordWorld(p), "in history", "in place") +
               copyLoss(history, t - zelkbattle::BattleCore::DELTA_TIME);
      }
      next_ = t + zelkbattle::BattleCore::DELTA_TIME;
      ++steps_;
    }
    return "";
  }

  // After the last State: both battles ended alike, with the same verify values.
  std::string compareEnd(const BattleCore& history) const {
    if (core_->isFinished() != history.isFinished()) return "the in-place battle has not finished";
    if (core_->getVerifyList() != history.getVerifyList()) return "the verify values differ";
    return "";
  }

  long long steps() const { return steps_; }

 private:
  BattleCore* core_;
  std::vector<Scheduled> commands_;
  int next_ = 0;
  long long steps_ = 0;
};

// The latest time whose State no acknowledgement still to come can rewind:
// an acknowledgement rewinds to its command's time, keeping that State.
int settledTime(const BattleCore& core, const std::vector<Scheduled>& commands) {
  int settled = core.lastState() != nullptr ? core.lastState()->currentTime() : 0;
  for (const Scheduled& s : commands) {
    if (s.phase == Scheduled::Phase::Done) continue;
    settled = static_cast<int>(std::min<long long>(settled, s.wire.actualtime()));
  }
  return settled;
}

}  // namespace

int runCommand(int argc, char** argv) {
  Options o;
  if (int status = parseOptions(argc, argv, &o)) return status < 0 ? 0 : status;
  glog.setOutputConsole(false);

  std::string error;
  std::optional<StartMessage> start = loadStartMessage(o.battle, std::nullopt, &error);
  if (!start) {
    std::cerr << "zelk-battle: " << o.battle << ": " << error << "\n";
    return 1;
  }

  std::vector<Scheduled> commands;
  for (const std::string* file : {&o.commands, &o.aiReplay}) {
    const std::string& path = *file;
    if (path.empty()) continue;
    std::string bytes;
    battle2::C2S_SingleBattleVerify verify;
    bool ok = readFile(path, &bytes, &error);
    if (ok) {
      ok = formatForPath(path) == WireFormat::Text ? google::protobuf::TextFormat::ParseFromString(bytes, &verify)
                                                   : verify.ParseFromString(bytes);
      if (!ok) error = "does not parse as battle2.C2S_SingleBattleVerify";
    }
    if (!ok) {
      std::cerr << "zelk-battle: " << path << ": " << error << "\n";
      return 1;
    }
    for (const battle2::Command& c : verify.commands()) commands.push_back(Scheduled{c, {}, 0, file == &o.aiReplay});
  }
  if (!commands.empty()) {
    std::stable_sort(commands.begin(), commands.end(), [](const Scheduled& a, const Scheduled& b) {
      return a.wire.actualtime() < b.wire.actualtime();
    });
  }

  std::string prefix = o.config;
  if (prefix.empty()) {
    // A topic sample's battles are made for the configuration beside them;
    // under another one they play, but not as they were written.
    const size_t slash = o.battle.find_last_of('/');
    const std::string beside = (slash == std::string::npos ? std::string() : o.battle.substr(0, slash + 1));
    const bool own = std::ifstream(beside + "config.json").good();
    prefix = own ? beside : ZELK_SAMPLES_DIR "/config/";
    std::cerr << "zelk-battle: configuration " << prefix << "config.json ("
              << (own ? "beside the start message" : "the shipped default") << ")\n";
  }
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  BattleResConfig* res = BattleResConfig::getInstance();
  const bool loaded = res->load(prefix);
  const auto& report = zelkbattle::BattleConfig::getInstance()->lastLoadReport();
  if (!loaded) {
    std::cerr << "zelk-battle: " << prefix << "config.json: the configuration does not load\n";
    for (const std::string& line : report.errors) std::cerr << "zelk-battle:   " << line << "\n";
    res->destroy();
    return 1;
  }
  if (report.wrongTypes > 0 || report.duplicates > 0) {
    std::cerr << "zelk-battle: warning: " << prefix << "config.json loaded without " << report.wrongTypes
              << " value(s) of the wrong type (read as missing) and " << report.duplicates
              << " duplicate record(s)\n";
  }
  // The battle script beside the configuration; without one (or with one
  // that does not load, which the battle log says) the native formulas run.
  static zelkbattle::PlainFileLoader scriptFiles;
  zelkbattle::ScriptManager::Instance()->load(prefix.c_str(), &scriptFiles);

  BattleCore* core = createBattle(*start, &error);
  if (core == nullptr) {
    std::cerr << "zelk-battle: " << o.battle << ": " << error << "\n";
    res->destroy();
    return 1;
  }
  if (o.inPlace) core->enableClone(false);
  if (o.rollbackWindow) core->setRollbackWindow(*o.rollbackWindow);
  // The scripts create the units of every battle but a quick one.
  auto createUnits = [&start](BattleCore* c) {
    if (start->kind != StartKind::QuickBattle) zelkbattle::BattleSpawner(*c).createUnitsByDesc(c->lastState());
  };
  createUnits(core);
  std::optional<InPlaceTwin> twin;
  if (o.syncTest) {
    BattleCore* other = createBattle(*start, &error);
    if (other == nullptr) {
      std::cerr << "zelk-battle: " << o.battle << ": " << error << "\n";
      BattleCore::release(core);
      res->destroy();
      return 1;
    }
    other->enableClone(false);
    createUnits(other);
    if (!o.aiReplay.empty()) other->enableBots();
    twin.emplace(other, commands);
  }
  // Both battles released before the configuration they read.
  auto release = [&]() {
    twin.reset();
    BattleCore::release(core);
    res->destroy();
  };
  int rewinds = 0;
  core->getRewindedSignal()->addRewinded([&rewinds](const zelkbattle::EmitParam&) { ++rewinds; });
  // The auto-battle play's commands, as the units took them: the only way
  // its own generator reaches the battle.
  core->enableAI(o.autoBattle);
  // as the scripts switch bots to auto battle
  if (o.autoBattle || !o.aiReplay.empty()) core->enableBots();
  battle2::C2S_SingleBattleVerify aiTaken;
  aiTaken.set_battleid(core->getBattleId());
  if (o.aiSeed) core->getUnitAI()->setSeed(*o.aiSeed);
  int aiCommands = 0;
  Digest aiDigest;
  core->getProcessedSignal()->addProcessedCmd([&](const zelkbattle::EmitParam& e) {
    const auto& p = static_cast<const zelkbattle::EvtProcessedCmdParam&>(e);
    const zelkbattle::Command* c = p.getCommand();
    if (c == nullptr || !c->isAiCommand) return;
    ++aiCommands;
    if (!o.aiCommandsOut.empty()) {
      battle2::Command* w = aiTaken.add_commands();
      w->set_actualtime(p.getTime());
      w->set_cmdid(static_cast<battle2::CmdID>(c->cmdID));
      w->set_unitid(c->unitId);
      w->set_skillid(c->skillId);
      w->set_targettype(static_cast<battle2::TargetType>(c->targetType));
      w->set_targetvalue(c->targetValue);
      w->set_subskillid(c->subSkillId);
      w->set_flagid(c->flagId);
    }
    for (int32_t v : {p.getTime(), c->unitId, static_cast<int32_t>(c->cmdID), c->skillId, c->targetValue,
                      c->subSkillId, p.getResult()}) {
      aiDigest.add(v);
    }
  });

  // A bound on the calls, far beyond any battle the description can hold:
  // its length plus the closing delay, split into frames, a hundred times.
  const long long battleMs = std::max(0, core->getGameLength()) + 10000LL;
  const long long maxCalls = 100 * (battleMs / o.frameMs + 1) + 1000;
  zelkbattle::ProgressResult* r = nullptr;
  int rest = 0;
  long long calls = 0;
  long long replayedSteps = 0;
  FightSummary summary;
  auto syncFailure = [&](const std::string& what) {
    std::cerr << "zelk-battle: " << o.battle << ": " << what << "\n";
    release();
    return kSyncMismatch;
  };
  for (; calls < maxCalls; ++calls) {
    // A command far in the future makes the driver run ahead and hand back
    // a large rest; the sum must stay an int.
    const int elapsed = static_cast<int>(std::min<long long>(INT32_MAX, static_cast<long long>(o.frameMs) + rest));
    deliverCommands(core, commands, o.ackDelay, core->getCurrentTime(), elapsed);
    const int before = core->getCurrentTime();
    r = core->progress(elapsed);
    if (o.events) {
      const int t = r->getState() != nullptr ? r->getState()->currentTime() : 0;
      for (const zelkbattle::EmitParam* e : r->getEvents()) std::printf("%s\n", eventJsonLine(calls, t, *e).c_str());
    }
    if (o.summary) summary.add(r->getEvents(), r->getState());
    const bool finished = r->getFinished();
    rest = r->getAccumulator();
    if (o.syncTest) {
      const std::string diff = twin->compareUpTo(*core, finished ? INT_MAX : settledTime(*core, commands));
      if (!diff.empty()) return syncFailure(diff);
    }
    if (o.syncTest && !finished && r->getState() != nullptr && core->getCurrentTime() > before) {
      // The last step again from the State before it: the driver's rewind
      // keeps that State and the commands it was stepped with. Where the
      // twin sees a copy that loses a value, this sees a value kept outside
      // the State, or a shared block written through into a kept State.
      const auto played = recordWorld(core->lastState());
      const int stepTime = core->lastState()->currentTime();
      core->rewindTo(core->getCurrentTime() - zelkbattle::BattleCore::DELTA_TIME);
      --rewinds;
      core->progress(zelkbattle::BattleCore::DELTA_TIME);
      const std::string diff = firstDifference(played, recordWorld(core->lastState()), "played", "replayed");
      if (!diff.empty()) {
        return syncFailure("the step to " + std::to_string(stepTime) +
                           " ms played again from its previous State differs: " + diff);
      }
      // The team counters the end check reads against a walk of the units.
      const std::string tally = core->lastState()->teamTallyDifference();
      if (!tally.empty()) {
        return syncFailure("after the step to " + std::to_string(stepTime) +
                           " ms the kept team counters differ from the units: " + tally);
      }
      ++replayedSteps;
    }
    if (finished) break;
  }
  if (r == nullptr || !r->getFinished()) {
    std::cerr << "zelk-battle: " << o.battle << ": the battle did not finish within " << calls << " calls\n";
    release();
    return 1;
  }
  if (o.syncTest) {
    const std::string end = twin->compareEnd(*core);
    if (!end.empty()) return syncFailure(end);
  }

  if (!o.aiCommandsOut.empty()) {
    std::string text;
    google::protobuf::TextFormat::PrintToString(aiTaken, &text);
    std::ofstream out(o.aiCommandsOut, std::ios::binary);
    out << "# proto-message: battle2.C2S_SingleBattleVerify\n" << text;
    if (!out) {
      std::cerr << "zelk-battle: " << o.aiCommandsOut << ": cannot write\n";
      release();
      return 1;
    }
  }

  Digest verify;
  for (int32_t v : core->getVerifyList()) verify.add(v);
  const std::string stateHash = stateDigest(r->getState());
  const long long syncedSteps = o.syncTest ? twin->steps() : 0;
  const int winner = r->getBattleResult().wonTeamId;
  const int reason = r->getFinishedReason();
  const int frames = r->getBattleResult().frameCount;
  if (o.json) {
    std::string stats;
    google::protobuf::util::JsonPrintOptions jo;
    jo.preserve_proto_field_names = true;
    if (!google::protobuf::util::MessageToJsonString(core->getBattleStat().info(), &stats, jo).ok()) {
      stats = "{}";
    }
    std::printf(
        "{\"battleId\":%s,\"finished\":true,\"winner\":%d,\"reason\":%d,\"frameCount\":%d,"
        "\"rewinds\":%d,\"calls\":%lld,\"verifyDigest\":\"%s\",\"stateDigest\":\"%s\","
        "\"kills\":%d,\"syncedSteps\":%lld,\"replayedSteps\":%lld,\"aiCommands\":%d,\"aiCommandDigest\":\"%s\","
        "\"statistics\":%s}\n",
        jsonQuoted(core->getBattleId()).c_str(), winner, reason, frames, rewinds, calls + 1,
        verify.hex().c_str(), stateHash.c_str(), static_cast<int>(r->getBattleResult().kills.size()), syncedSteps,
        replayedSteps, aiCommands, aiDigest.hex().c_str(), stats.c_str());
  } else {
    const std::string won = winner == 0 ? "no winner" : "team " + std::to_string(winner) + " won";
    std::printf("battle %s finished: %s by %s; %d frames (%.2f s of battle), %d rewinds\n",
                core->getBattleId().c_str(), won.c_str(), finishReasonName(reason).c_str(), frames,
                frames * 0.05, rewinds);
    std::printf("verify digest %s, state digest %s\n", verify.hex().c_str(), stateHash.c_str());
    if (o.syncTest) {
      std::printf("sync test: %lld steps alike in history and in place, %lld played again alike\n", syncedSteps,
                  replayedSteps);
    }
    if (o.autoBattle || !o.aiReplay.empty()) {
      std::printf("auto battle: %d commands of the server-side play taken, digest %s\n", aiCommands,
                  aiDigest.hex().c_str());
    }
    if (o.summary) std::fputs(summary.text(frames * BattleCore::DELTA_TIME).c_str(), stdout);
  }
  release();
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace zelktool
