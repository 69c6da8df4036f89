// Public: parsing JSON that comes from outside the program (downloaded
// manifests, the gate host's reply, string tables, layout files) without
// trusting its shape.
//
// The text is read twice: first by rapidjson's iterative reader with a
// handler that counts the nesting and stops past `maxDepth` (arrays and
// objects together), then, only when that passed, into the document, again
// iteratively. Neither pass recurses, so a body of 200 KB of "[" is refused
// with a reason instead of overflowing the stack, and no caller gets a
// document deeper than the bound (the library's own recursive walks, such as
// writing or copying a value, stay safe on what comes back).
//
// Any thread; nothing here holds state.
#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <string>

namespace vx {

// Deeper than any file of ours (a manifest is 3 deep, a layout about 30).
constexpr int kOutsideJsonMaxDepth = 128;

// Parses `size` bytes at `text` into `doc`. False with the reason in *error:
// the parser's message and " at offset N", or "nested deeper than D at
// offset N".
bool parseOutsideJson(rapidjson::Document* doc, const char* text, size_t size, std::string* error,
                      int maxDepth = kOutsideJsonMaxDepth);
inline bool parseOutsideJson(rapidjson::Document* doc, const std::string& text, std::string* error,
                             int maxDepth = kOutsideJsonMaxDepth) {
  return parseOutsideJson(doc, text.data(), text.size(), error, maxDepth);
}

}  // namespace vx
