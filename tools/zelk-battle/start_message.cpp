/*
 * Turns file bytes into a typed battle start message and can sum one up in a line.
 * loadStartMessage reads the whole file, picks the format from its name and hands both to
 * parseStartMessage, which settles the message kind from the caller, then a text header, then by
 * trying the kinds in turn. Each attempt goes through parseAs, which builds an empty message of
 * that kind and gathers the parser's complaints into one error string. The kind stored beside the
 * message is what later lets desc() cast it back to its concrete type.
 */
#include "tools/zelk-battle/start_message.h"

#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/unknown_field_set.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

namespace zelktool {
namespace {

namespace pb = google::protobuf;

// The order matters: guessing takes the first kind that fits. Text holding only a desc field fits
// S2C_Start before S2C_QuickBattle is tried. A new StartKind must be added here as well as in the
// switches of this file, or it is neither guessed nor found by name.
constexpr StartKind kAllKinds[] = {StartKind::Start, StartKind::QuickBattle, StartKind::SingleBattleStart,
                                   StartKind::BattleDesc};

// A start message bigger than this is not a battle description.
constexpr std::streamoff kMaxFileBytes = 64 * 1024 * 1024;

// parseAs dereferences the result without a null check, so every StartKind needs a case here.
std::unique_ptr<pb::Message> newMessage(StartKind kind) {
  switch (kind) {
    case StartKind::Start: return std::make_unique<battle2::S2C_Start>();
    case StartKind::QuickBattle: return std::make_unique<battle2::S2C_QuickBattle>();
    case StartKind::SingleBattleStart: return std::make_unique<battle2::S2C_SingleBattleStart>();
    case StartKind::BattleDesc: return std::make_unique<battle2::BattleDesc>();
  }
  return nullptr;
}

// The runtime reports bad UTF-8 (with the field's full name) through its log;
// while a parse runs, that text is collected for the error message instead.
class RuntimeLogCapture {
 public:
  // The handler is a plain function pointer and carries no object, so the text lives in a static
  // shared by all captures. Each capture clears it first; two captures alive at once would mix or
  // lose their text.
  RuntimeLogCapture() {
    text().clear();
    previous_ = pb::SetLogHandler(&RuntimeLogCapture::handle);
  }
  // The log handler is global to the protobuf runtime, so the earlier one has to come back on
  // every way out of parseAs.
  ~RuntimeLogCapture() { pb::SetLogHandler(previous_); }
  RuntimeLogCapture(const RuntimeLogCapture&) = delete;
  RuntimeLogCapture& operator=(const RuntimeLogCapture&) = delete;

  static std::string& text() {
    static std::string captured;
    return captured;
  }

 private:
  static void handle(pb::LogLevel, const char*, int, const std::string& message) {
    if (!text().empty()) text() += "; ";
    text() += message;
  }
  pb::LogHandler* previous_ = nullptr;
};

class TextErrors : public pb::io::ErrorCollector {
 public:
  void AddError(int line, pb::io::ColumnNumber column, const std::string& message) override {
    if (!text.empty()) text += "; ";
    text += "line " + std::to_string(line + 1) + ", column " + std::to_string(column + 1) + ": " + message;
  }
  std::string text;
};

// Depth-first search that stops at the first unknown field, looking at the message's own set
// before those of its submessages.
bool hasUnknownFields(const pb::Message& message) {
  const pb::Reflection* reflection = message.GetReflection();
  if (!reflection->GetUnknownFields(message).empty()) return true;
  std::vector<const pb::FieldDescriptor*> fields;
  // ListFields yields only fields that are set, so the recursion follows the data and ends even if
  // a message type can contain itself.
  reflection->ListFields(message, &fields);
  for (const pb::FieldDescriptor* field : fields) {
    if (field->cpp_type() != pb::FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (field->is_repeated()) {
      for (int i = 0; i < reflection->FieldSize(message, field); ++i)
        if (hasUnknownFields(reflection->GetRepeatedMessage(message, field, i))) return true;
    } else if (hasUnknownFields(reflection->GetMessage(message, field))) {
      return true;
    }
  }
  return false;
}

// Parses one kind; on failure `error` says why and nothing is returned.
std::unique_ptr<pb::Message> parseAs(StartKind kind, const std::string& bytes, WireFormat format,
                                     std::string* error) {
  std::unique_ptr<pb::Message> message = newMessage(kind);
  // Must stay alive until the error text is built below; on success whatever it collected is
  // dropped.
  RuntimeLogCapture log;
  bool ok = false;
  std::string detail;
  if (format == WireFormat::Text) {
    TextErrors errors;
    pb::TextFormat::Parser parser;
    parser.RecordErrorsTo(&errors);
    ok = parser.ParseFromString(bytes, message.get());
    detail = errors.text;
  } else {
    ok = message->ParseFromString(bytes);
  }
  if (ok) return message;
  // Parser errors come first, then the runtime's log text, joined by "; ". Binary parsing has no
  // error collector, so there the log is the only source of detail.
  if (!RuntimeLogCapture::text().empty()) detail += (detail.empty() ? "" : "; ") + RuntimeLogCapture::text();
  *error = std::string("not a valid battle2.") + startKindName(kind) +
           (format == WireFormat::Text ? " in text format" : "") + (detail.empty() ? "" : ": " + detail);
  return nullptr;
}

// The kind named by a "# proto-message: ..." line among the leading comments.
std::optional<std::string> headerMessageName(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  const std::string key = "proto-message:";
  while (std::getline(lines, line)) {
    size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos) continue;
    // The first line that is neither blank nor a comment ends the search, so a header placed after
    // message content is ignored.
    if (line[start] != '#') break;
    size_t at = line.find(key, start);
    if (at == std::string::npos) continue;
    size_t begin = line.find_first_not_of(" \t", at + key.size());
    if (begin == std::string::npos) return std::string();
    // Trimming "\r" lets files with Windows line ends work: "# proto-message: BattleDesc\r" gives
    // "BattleDesc".
    size_t end = line.find_last_not_of(" \t\r");
    return line.substr(begin, end - begin + 1);
  }
  return std::nullopt;
}

}  // namespace

// startKindFromName compares against these strings, so changing one also changes which names are
// accepted in headers.
const char* startKindName(StartKind kind) {
  switch (kind) {
    case StartKind::Start: return "S2C_Start";
    case StartKind::QuickBattle: return "S2C_QuickBattle";
    case StartKind::SingleBattleStart: return "S2C_SingleBattleStart";
    case StartKind::BattleDesc: return "BattleDesc";
  }
  return "?";
}

std::optional<StartKind> startKindFromName(const std::string& name) {
  // "battle2." is 8 characters long: "battle2.S2C_Start" becomes "S2C_Start". The comparison that
  // follows is exact, including case.
  std::string bare = name.rfind("battle2.", 0) == 0 ? name.substr(8) : name;
  for (StartKind kind : kAllKinds)
    if (bare == startKindName(kind)) return kind;
  return std::nullopt;
}

WireFormat formatForPath(const std::string& path) {
  const std::string suffix = ".txtpb";
  // The length test comes first because the subtraction is unsigned and would wrap for short
  // paths. For "fight.txtpb" it compares from offset 11 - 6 = 5.
  bool text = path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
  return text ? WireFormat::Text : WireFormat::Binary;
}

// Needs a non-null message whose real type matches kind, since the casts are unchecked;
// parseStartMessage sets both from the same value. The reference points into the message, so it
// must not outlive this StartMessage.
const battle2::BattleDesc& StartMessage::desc() const {
  switch (kind) {
    case StartKind::Start: return static_cast<const battle2::S2C_Start&>(*message).desc();
    case StartKind::QuickBattle: return static_cast<const battle2::S2C_QuickBattle&>(*message).desc();
    case StartKind::SingleBattleStart: return static_cast<const battle2::S2C_SingleBattleStart&>(*message).desc();
    case StartKind::BattleDesc: return static_cast<const battle2::BattleDesc&>(*message);
  }
  return battle2::BattleDesc::default_instance();
}

std::optional<StartMessage> parseStartMessage(const std::string& bytes, WireFormat format,
                                              std::optional<StartKind> kind, std::string* error) {
  // A kind given by the caller wins, and the header is then not even read.
  if (!kind && format == WireFormat::Text) {
    if (std::optional<std::string> named = headerMessageName(bytes)) {
      kind = startKindFromName(*named);
      if (!kind) {
        *error = "the proto-message header names \"" + *named +
                 "\", not one of battle2.S2C_Start, battle2.S2C_QuickBattle, "
                 "battle2.S2C_SingleBattleStart, battle2.BattleDesc";
        return std::nullopt;
      }
    }
  }
  if (kind) {
    std::unique_ptr<pb::Message> message = parseAs(*kind, bytes, format, error);
    if (!message) return std::nullopt;
    // A kind taken from the header also counts as named, so guessed is false here too.
    return StartMessage{*kind, false, std::move(message)};
  }

  std::string firstError;
  for (StartKind candidate : kAllKinds) {
    std::string candidateError;
    std::unique_ptr<pb::Message> message = parseAs(candidate, bytes, format, &candidateError);
    if (!message) {
      // Only the first candidate's failure is kept, so the text error below describes the attempt
      // as S2C_Start.
      if (firstError.empty()) firstError = candidateError;
      continue;
    }
    // Binary input carries no names: a message read as the wrong kind shows
    // up as fields the schema does not know.
    if (format == WireFormat::Binary && hasUnknownFields(*message)) continue;
    return StartMessage{candidate, true, std::move(message)};
  }
  *error = format == WireFormat::Text
               ? "not a battle start message in text format (" + firstError + ")"
               : "not a battle start message: it parses as none of S2C_Start, S2C_QuickBattle, "
                 "S2C_SingleBattleStart, BattleDesc without unknown fields (--type=NAME reads it as NAME)";
  return std::nullopt;
}

std::optional<StartMessage> loadStartMessage(const std::string& path, std::optional<StartKind> kind,
                                             std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open: " + std::string(std::strerror(errno));
    return std::nullopt;
  }
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  // tellg gives -1 on failure, which must be caught before the cast to size_t below. Checking the
  // limit here also avoids allocating for an oversized file; exactly 67108864 bytes still passes.
  if (size < 0 || size > kMaxFileBytes) {
    *error = size < 0 ? "cannot read its size" : "larger than " + std::to_string(kMaxFileBytes) + " bytes";
    return std::nullopt;
  }
  in.seekg(0, std::ios::beg);
  std::string bytes(static_cast<size_t>(size), '\0');
  // A short read fails the stream and is reported. An empty file reads zero bytes successfully and
  // goes on to the parser as an empty string.
  if (!in.read(bytes.data(), size)) {
    *error = "cannot read: " + std::string(std::strerror(errno));
    return std::nullopt;
  }
  return parseStartMessage(bytes, formatForPath(path), kind, error);
}

std::string summaryLine(const StartMessage& start) {
  const battle2::BattleDesc& desc = start.desc();
  std::ostringstream line;
  line << startKindName(start.kind) << ": battle \"" << desc.battleid() << "\", type ";
  const std::string& typeName = battle2::EBattleType_Name(desc.bttype());
  // An undeclared value has no name to print, so 99 would appear as "99 (undeclared)".
  if (battle2::EBattleType_IsValid(desc.bttype()))
    line << typeName << " (" << desc.bttype() << ")";
  else
    line << desc.bttype() << " (undeclared)";
  line << ", seed " << desc.seed() << ", units per team:";
  // The ordered map prints teams by ascending id: units with team ids 2, 1, 1 give " 1=2 2=1".
  std::map<int32_t, int> perTeam;
  for (const battle2::Unit& unit : desc.units()) ++perTeam[unit.teamid()];
  if (perTeam.empty()) line << " none";
  for (const auto& [team, count] : perTeam) line << " " << team << "=" << count;
  return line.str();
}

}  // namespace zelktool
