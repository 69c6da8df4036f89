/*
 * Turns untrusted text into a document only after a dry run has accepted the same bytes.
 * DepthGuard handles the dry run's events and builds nothing, so a refusal there leaves the
 * caller's document untouched.
 */
#include "platform/engine/outside_json.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace vx {
namespace {

// Counts the nesting; returning false stops the reader at once.
struct DepthGuard : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DepthGuard> {
  int depth = 0;
  int maxDepth = 0;
  bool tooDeep = false;
  bool Default() { return true; }
  bool open() {
    // With maxDepth 2, "[[" brings depth to 2 and passes; a third bracket makes it 3 and ends the
    // parse.
    if (++depth > maxDepth) {
      tooDeep = true;
      return false;
    }
    return true;
  }
  bool StartObject() { return open(); }
  bool StartArray() { return open(); }
  bool EndObject(rapidjson::SizeType) {
    --depth;
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    --depth;
    return true;
  }
};

}  // namespace

bool parseOutsideJson(rapidjson::Document* doc, const char* text, size_t size, std::string* error, int maxDepth) {
  DepthGuard guard;
  guard.maxDepth = maxDepth;
  rapidjson::MemoryStream stream(text, size);
  rapidjson::Reader reader;
  const rapidjson::ParseResult checked = reader.Parse<rapidjson::kParseIterativeFlag>(stream, guard);
  // Tested before IsError because a handler returning false also ends the parse with an error,
  // whose general message would not mention depth.
  if (guard.tooDeep) {
    *error = "JSON nested deeper than " + std::to_string(maxDepth) + " at offset " + std::to_string(checked.Offset());
    return false;
  }
  if (checked.IsError()) {
    *error = std::string(rapidjson::GetParseError_En(checked.Code())) + " at offset " +
             std::to_string(checked.Offset());
    return false;
  }
  // This is not an in-situ parse: the document copies its strings, so text may be freed
  // afterwards.
  doc->Parse<rapidjson::kParseIterativeFlag>(text, size);
  if (doc->HasParseError()) {  // the first pass accepted it; kept for safety
    *error = rapidjson::GetParseError_En(doc->GetParseError());
    return false;
  }
  return true;
}

}  // namespace vx
