// Public: `internName`, one lasting copy of each distinct name text.
//
// Event names travel with every event record and every state-machine
// client's last event, and a client's copy is taken at every step of
// history mode. Holding the interned copy instead of a string of their own,
// the records and clients copy one pointer, and a name longer than a short
// string's inline room costs no heap allocation per record.
//
// The copies live until the process ends. Any thread may intern; a small
// per-thread cache keyed by the text's address answers repeated names (the
// same constant, the same literal) without the shared table's lock, after
// comparing the text itself, so a reused address never yields a stale name.
#pragma once

#include <cstddef>
#include <string>

namespace zelkbattle {

const std::string& internName(const char* text);
const std::string& internName(const std::string& text);
// The interned empty name.
const std::string& emptyName();

}  // namespace zelkbattle
