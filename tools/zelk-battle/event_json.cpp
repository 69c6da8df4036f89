/*
 * Turns one event record into one line of JSON. A macro table lists the record kinds with their
 * getters; recordFields() expands it into a chain of dynamic_casts, and the first match feeds its
 * getters' values to a Members collector, whose overloads choose the JSON form by C++ type. The
 * collector keeps the record's own time apart, so that eventJsonLine() can put it at the head of
 * the line. Strings and member keys pass through jsonQuoted().
 */
#include "tools/zelk-battle/event_json.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "battle/framework/emit_param.h"

namespace zelktool {
namespace {

using namespace zelkbattle;

// The field table: each record kind with its getters, in the order they are
// printed. F(Name) reads getName() into the key "name"; K(Name, "key")
// reads getName() into another key where the getter's name is taken by the
// line itself.
#define ZELK_HIT_PARAM_FIELDS(F, K)                                                                         \
  F(Time) F(BuffCasterId) F(CasterId) F(TargetId) F(CasterSummonerId) F(TargetSummonerId) F(Damage) F(IsMiss) \
  F(IsCritical) F(IsBlocked) F(IsLimited) F(HitType) F(Shake) F(LeechHP) F(IsTargetInStealth)

// F and K are not parameters here, unlike in the table above: they are looked up where the list is
// expanded, so both must be defined there. The first matching cast wins, so a class derived from
// another listed one must stand before it.
#define ZELK_EVENT_RECORDS(X)                                                                                   \
  X(EvtOnHitParam, F(Kind) F(HitPar) F(Tag) F(SkillId) F(Uid) F(IsSubSkill) F(IsComboSkill) F(BuffId))          \
  X(EvtOnImmuneParam, F(Time) F(CasterId) F(TargetId) F(Tag))                                                   \
  X(EvtOnProjectileBounceParam, F(ProjectileId) F(CasterId) F(TargetId) F(Pos))                                 \
  X(EvtSkillCancelParam,                                                                                        \
    F(Time) F(SkillUid) F(SkillId) F(CasterId) F(TargetId) F(IsSubSkill) F(IsComboSkill) F(Reason))             \
  X(EvtOnSummonParam, F(Time) F(CauseKind) F(CauseId) F(CasterId) F(PosList))                                   \
  X(EvtOnTransformParam, F(Time) F(SkillId) F(CasterId))                                                        \
  X(EvtOnBattleStartParam, F(Time))                                                                             \
  X(EvtOnRoundStartParam, F(Time))                                                                              \
  X(EvtOnRefreshKillListParam, F(Time))                                                                         \
  X(EvtOnRoundSpaceParam, F(Time))                                                                              \
  X(EvtOnRoundPrepareParam, F(Time) F(Round))                                                                   \
  X(EvtOnBossAppearParam, F(Time))                                                                              \
  X(EvtOnReviveParam, F(Time) F(TargetId) F(Pos))                                                               \
  X(EvtOnFlagParam, F(Time) F(TargetId) F(CasterId) F(FlagId))                                                  \
  X(EvtBuffPhaseParam, F(Time) K(Event, "phase") F(Uid) F(Id) F(CasterId) F(BearerId))                          \
  X(EvtTipsParam, F(Time) F(UnitId) F(ContinuousKill) F(TargetUnitId) F(Assists) F(TipsType))                   \
  X(EvtUnitTalkParam, F(Time) F(UnitId) F(Content))                                                             \
  X(EvtUnitSoulChangedParam, F(Time) F(UnitId) F(OldSoul) F(NewSoul))


// "SkillId" -> "skillId".
std::string keyOf(const char* getterSuffix) {
  std::string key = getterSuffix;
  if (!key.empty()) key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
  return key;
}

// The members of one JSON object, in order. At the top level a "time" field
// goes to the line's own "time" instead.
class Members {
 public:
  explicit Members(std::optional<int>* time) : time_(time) {}

  void field(const std::string& key, int v) {
    // A nested collector has a null pointer here, so a hit's time stays inside "hitPar" and the
    // line of an on-hit falls back to the battle time.
    if (time_ != nullptr && key == "time") {
      *time_ = v;
      return;
    }
    add(key, std::to_string(v));
  }
  // Without this overload a bool would be promoted to int and print as 1 or 0. A getter returning
  // const char* would land here too, since pointer to bool beats the conversion to std::string.
  void field(const std::string& key, bool v) { add(key, v ? "true" : "false"); }
  void field(const std::string& key, const std::string& v) { add(key, jsonQuoted(v)); }
  void field(const std::string& key, const std::vector<int>& v) {
    std::string list = "[";
    for (size_t i = 0; i < v.size(); ++i) list += (i ? "," : "") + std::to_string(v[i]);
    add(key, list + "]");
  }
  void field(const std::string& key, const HitParam* hit) {
    if (hit == nullptr) {
      add(key, "null");
      return;
    }
    Members nested(nullptr);
#define F(Name) nested.field(keyOf(#Name), hit->get##Name());
#define K(Name, key) nested.field(key, hit->get##Name());
    ZELK_HIT_PARAM_FIELDS(F, K)
#undef F
#undef K
    add(key, "{" + nested.text() + "}");
  }

  const std::string& text() const { return text_; }

 private:
  void add(const std::string& key, const std::string& value) {
    // The comma goes before every member but the first, so text() is empty exactly when nothing
    // was added.
    if (!text_.empty()) text_ += ',';
    text_ += jsonQuoted(key) + ":" + value;
  }

  std::optional<int>* time_;
  std::string text_;
};

// The record's fields; false for a kind the table does not list.
bool recordFields(const EmitParam& e, Members& m) {
#define F(Name) m.field(keyOf(#Name), p->get##Name());
#define K(Name, key) m.field(key, p->get##Name());
#define X(Cls, FIELDS)                            \
  if (const auto* p = dynamic_cast<const Cls*>(&e)) { \
    FIELDS                                        \
    return true;                                  \
  }
  ZELK_EVENT_RECORDS(X)
#undef X
#undef K
#undef F
  return false;
}

}  // namespace

std::string eventJsonLine(long long call, int battleTime, const EmitParam& event) {
  std::optional<int> ownTime;
  Members m(&ownTime);
  // Must run before the line is built, as it fills both ownTime and m. The result can be ignored:
  // a kind outside the table leaves both empty, which the steps below handle.
  recordFields(event, m);
  // value_or() looks at presence, not value, so an own time of 0 still wins. Own time 1150 with
  // battleTime 1200 prints 1150.
  std::string line = "{\"call\":" + std::to_string(call) + ",\"time\":" + std::to_string(ownTime.value_or(battleTime)) +
                     ",\"event\":" + jsonQuoted(event.getName());
  // A record with a time alone, such as EvtOnBattleStartParam, has no members left here and gets
  // no stray comma.
  if (!m.text().empty()) line += "," + m.text();
  return line + "}";
}

std::string jsonQuoted(const std::string& s) {
  std::string out = "\"";
  // Read as unsigned, so that bytes from 0x80 up, as in UTF-8 text, are not taken for control
  // characters and pass through unchanged.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace zelktool
