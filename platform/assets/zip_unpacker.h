// Internal: unpacking a zip asset of the hot update into the staging tree,
// streamed to disk and bounded.
//
// An archive's sizes are claims: each entry is refused when its declared
// size would take the update past its budget, and cut off (refused) as soon
// as it yields more bytes than it declared; the number of entries is bounded
// too. Entry names are checked like manifest paths. Nothing is held in
// memory beyond one buffer. Any thread; the budget is the caller's.
#pragma once

#include <cstdint>
#include <string>

namespace vx {

struct UnpackBudget {
  int64_t maxBytes = 0;    // the update's total of unpacked bytes
  int64_t maxEntries = 0;  // the update's total of entries
  int64_t usedBytes = 0;
  int64_t usedEntries = 0;
};

// Unpacks `zipPath` below `folder` (ending in "/"). False with the reason in
// *error; what was written stays (the caller owns the folder).
bool unpackZip(const std::string& zipPath, const std::string& folder, UnpackBudget* budget, std::string* error);

}  // namespace vx
