// zelk-battle: command-line front of the battle core.
//
//   zelk-battle inspect [--type NAME] FILE
//     Reads a battle start message and prints it in protobuf text format,
//     headed by a one-line summary. Exit status 1 when it does not parse.
//
//   zelk-battle run FILE [options]
//     Plays the battle to its end and prints the outcome (see run.h).
#include <google/protobuf/text_format.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "tools/cli/args.h"
#include "tools/zelk-battle/run.h"
#include "tools/zelk-battle/start_message.h"

namespace {

using zelkcli::kUsageError;

const char kUsage[] =
    "usage: zelk-battle inspect [--type NAME] FILE\n"
    "       zelk-battle run FILE [options]   (zelk-battle run --help lists them)\n"
    "  FILE is binary, or protobuf text format when its name ends in .txtpb.\n"
    "  NAME is S2C_Start, S2C_QuickBattle, S2C_SingleBattleStart or BattleDesc;\n"
    "  without it the message is the one a text file's \"# proto-message:\" line\n"
    "  names, or else the first of these that the file parses as.\n";

int help() {
  std::fputs(kUsage, stdout);
  return 0;
}

// One line naming what is wrong, and where to read more.
int misuse(const std::string& command, const std::string& problem) {
  std::cerr << command << ": " << problem << " (see '" << command << " --help')\n";
  return kUsageError;
}

int inspect(int argc, char** argv) {
  const std::string self = "zelk-battle inspect";
  zelkcli::Parsed args;
  std::string problem = zelkcli::parse(argc, argv, 2, {{"--type", true}}, &args);
  if (!problem.empty()) return misuse(self, problem);
  if (args.help) return help();
  if (args.positionals.size() != 1) {
    return misuse(self, args.positionals.empty() ? "no FILE given" : "one FILE only, got '" + args.positionals[1] + "' too");
  }
  std::optional<zelktool::StartKind> kind;
  if (args.values.count("--type")) {
    const std::string name = args.values["--type"];
    kind = zelktool::startKindFromName(name);
    if (!kind) return misuse(self, "unknown message type '" + name + "' for option '--type'");
  }
  const std::string& path = args.positionals[0];

  std::string error;
  std::optional<zelktool::StartMessage> start = zelktool::loadStartMessage(path, kind, &error);
  if (!start) {
    std::cerr << "zelk-battle: " << path << ": " << error << "\n";
    return 1;
  }
  std::string text;
  google::protobuf::TextFormat::Printer printer;
  printer.SetUseUtf8StringEscaping(true);
  if (!printer.PrintToString(*start->message, &text)) {
    std::cerr << "zelk-battle: " << path << ": cannot print the message\n";
    return 1;
  }
  // The output is itself a text-format file that this command reads back.
  std::string out = std::string("# proto-message: battle2.") + zelktool::startKindName(start->kind) + "\n";
  if (start->guessed) out += "# (message type guessed from the content; --type NAME chooses it)\n";
  out += "# " + zelktool::summaryLine(*start) + "\n" + text;
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return misuse("zelk-battle", "no command given: inspect or run");
  const std::string command = argv[1];
  if (command == "inspect") return inspect(argc, argv);
  if (command == "run") return zelktool::runCommand(argc - 1, argv + 1);
  if (command == "help" || command == "--help" || command == "-h") return help();
  return misuse("zelk-battle", "unknown command '" + command + "'");
}
