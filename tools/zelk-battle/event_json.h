// Public: an event record of a progress result as one line of JSON, for
// `zelk-battle run --events`.
//
// The line is {"call":N,"time":T,"event":NAME, FIELDS...}: N counts the
// progress calls from 0, T is the record's own time when it has one, else
// the battle time the call reached, and each field is named after its
// getter without "get", first letter lowered (getSkillId: "skillId"). The
// hit of an "on-hit" is nested under "hitPar". A "buff-phase" record's own
// event (its phase) is written as "phase", the line's "event" being the
// record's name. A record kind the field table does not list prints its
// name alone.
#pragma once

#include <string>

namespace zelkbattle {
class EmitParam;
}

namespace zelktool {

std::string eventJsonLine(long long call, int battleTime, const zelkbattle::EmitParam& event);

// `s` as a JSON string literal, quotes included.
std::string jsonQuoted(const std::string& s);

}  // namespace zelktool
