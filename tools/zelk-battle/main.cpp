// zelk-battle: command-line front of the battle core.
//
//   zelk-battle inspect [--type=NAME] FILE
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

#include "tools/zelk-battle/run.h"
#include "tools/zelk-battle/start_message.h"

namespace {

constexpr int kUsageError = 2;

int usage() {
  std::cerr << "usage: zelk-battle inspect [--type=NAME] FILE\n"
               "       zelk-battle run FILE [--help for its options]\n"
               "  FILE is binary, or protobuf text format when its name ends in .txtpb.\n"
               "  NAME is S2C_Start, S2C_QuickBattle, S2C_SingleBattleStart or BattleDesc;\n"
               "  without it the message is the one a text file's \"# proto-message:\" line\n"
               "  names, or else the first of these that the file parses as.\n";
  return kUsageError;
}

int inspect(const std::vector<std::string>& args) {
  std::optional<zelktool::StartKind> kind;
  std::string path;
  for (const std::string& arg : args) {
    const std::string typeOption = "--type=";
    if (arg.rfind(typeOption, 0) == 0) {
      kind = zelktool::startKindFromName(arg.substr(typeOption.size()));
      if (!kind) {
        std::cerr << "zelk-battle: unknown message type \"" << arg.substr(typeOption.size()) << "\"\n";
        return usage();
      }
    } else if (path.empty() && !arg.empty() && arg[0] != '-') {
      path = arg;
    } else {
      return usage();
    }
  }
  if (path.empty()) return usage();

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
  if (start->guessed) out += "# (message type guessed from the content; --type=NAME chooses it)\n";
  out += "# " + zelktool::summaryLine(*start) + "\n" + text;
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "inspect") return inspect(args);
  if (command == "run") return zelktool::runCommand(argc - 1, argv + 1);
  if (command == "help" || command == "--help" || command == "-h") {
    usage();
    return 0;
  }
  std::cerr << "zelk-battle: unknown command \"" << command << "\"\n";
  return usage();
}
