// Test support: the outcome of a `zelk-battle run --json` as the runner
// tests compare it between modes, frame splits and delays.
#pragma once

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <sstream>
#include <string>

#include "tests/support/run_command.h"

namespace zelktest {

// The keys that must agree between runs of one battle (rewinds and kills
// are for the cases that look at them; kills is -1 where the output has
// none).
struct RunOutcome {
  bool finished = false;
  int winner = -1, reason = -1, frameCount = -1, rewinds = -1, kills = -1;
  std::string verifyDigest, stateDigest, statistics;
};

// The run must have ended with status 0 and written one JSON object; what
// names the run in the failure messages.
inline RunOutcome parseRunOutcome(const CommandResult& r, const std::string& what) {
  EXPECT_EQ(r.status, 0) << what << "\n" << r.out;
  RunOutcome o;
  rapidjson::Document d;
  d.Parse(r.out.c_str());
  if (d.HasParseError() || !d.IsObject()) {
    ADD_FAILURE() << what << ": not one JSON object: " << r.out;
    return o;
  }
  o.finished = d["finished"].GetBool();
  o.winner = d["winner"].GetInt();
  o.reason = d["reason"].GetInt();
  o.frameCount = d["frameCount"].GetInt();
  o.rewinds = d["rewinds"].GetInt();
  if (d.HasMember("kills")) o.kills = d["kills"].GetInt();
  o.verifyDigest = d["verifyDigest"].GetString();
  o.stateDigest = d["stateDigest"].GetString();
  const size_t at = r.out.find("\"statistics\":");
  if (at != std::string::npos) o.statistics = r.out.substr(at);
  return o;
}

// b is the battle a ended as, to the digests and statistics.
inline void expectSameBattle(const RunOutcome& a, const RunOutcome& b, const std::string& what) {
  EXPECT_TRUE(b.finished) << what;
  EXPECT_EQ(a.winner, b.winner) << what;
  EXPECT_EQ(a.reason, b.reason) << what;
  EXPECT_EQ(a.frameCount, b.frameCount) << what;
  EXPECT_EQ(a.verifyDigest, b.verifyDigest) << what;
  EXPECT_EQ(a.stateDigest, b.stateDigest) << what;
  EXPECT_EQ(a.statistics, b.statistics) << what;
}

// Calls `each` with every event record of an `--events` run's output, in
// order: the lines that are JSON objects with an "event" member.
template <class F>
void forEachEvent(const std::string& out, F&& each) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    rapidjson::Document d;
    d.Parse(line.c_str());
    if (d.HasParseError() || !d.IsObject() || !d.HasMember("event")) continue;
    each(static_cast<const rapidjson::Document&>(d));
  }
}

}  // namespace zelktest
