// Internal to the zelk-battle tool: reading a battle start message from a file.
//
// The server starts a battle with one of four messages, each carrying the
// battle description: battle2::S2C_Start, battle2::S2C_SingleBattleStart,
// battle2::S2C_QuickBattle, or the bare battle2::BattleDesc. Files hold one of
// them, binary or in protobuf text format (names ending in ".txtpb").
#pragma once

#include <google/protobuf/message.h>

#include <memory>
#include <optional>
#include <string>

#include "proto/battle2.pb.h"

namespace zelktool {

enum class StartKind { Start, QuickBattle, SingleBattleStart, BattleDesc };

// "S2C_Start", "S2C_QuickBattle", ... (the message name without package).
const char* startKindName(StartKind kind);
// Accepts the message name with or without the "battle2." prefix.
std::optional<StartKind> startKindFromName(const std::string& name);

enum class WireFormat { Binary, Text };
WireFormat formatForPath(const std::string& path);

struct StartMessage {
  StartKind kind = StartKind::Start;
  // True when the kind was not named (by option or by the text file's
  // "# proto-message:" header) but chosen as the first that fits.
  bool guessed = false;
  std::unique_ptr<google::protobuf::Message> message;

  // The description inside the message (the default instance when absent).
  const battle2::BattleDesc& desc() const;
};

// Parses `bytes` as a start message. With `kind` given, that message is read
// and any well-formed input is accepted. Without it, a text input may name its
// message in a "# proto-message: battle2.X" header line; otherwise the kinds
// are tried in the order of StartKind and the first that parses (for binary
// input: parses with no field unknown to the schema) is taken. Returns nothing
// and sets `error` when the input does not parse; `message` is never partial.
std::optional<StartMessage> parseStartMessage(const std::string& bytes, WireFormat format,
                                              std::optional<StartKind> kind, std::string* error);

// Reads and parses a file; the format follows from its name.
std::optional<StartMessage> loadStartMessage(const std::string& path, std::optional<StartKind> kind,
                                             std::string* error);

// One line: message, battle id, battle type, seed and units per team.
std::string summaryLine(const StartMessage& start);

}  // namespace zelktool
