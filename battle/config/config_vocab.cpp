/*
 * Maps configuration words to the integer codes stored in the records. Each word parser owns a
 * constant table and scans it through one shared lookup, with a fallback code for words it does
 * not know. Some parsers log an error before falling back and the others do so silently. Two
 * further functions filter numbers that are already codes, and the last one splits a nested list
 * into triples. The functions keep no changing state, so they can be called in any order.
 */
#include "battle/config/config_vocab.h"

#include "battle/config/config_json.h"
#include "battle/support/logger.h"

namespace zelkbattle {

namespace {

// Holds a raw pointer, which is fine for the tables below because string literals live as long as
// the program.
struct Word {
  const char* text;
  int32_t code;
};

// The array is taken by reference so that N is deduced and a table can grow without a separate
// count. Returns false on a miss.
template <size_t N>
bool lookup(const Word (&words)[N], const std::string& word, int32_t* code) {
  for (const Word& w : words) {
    if (word == w.text) {
      *code = w.code;
      return true;
    }
  }
  // On a miss *code is left untouched. The silent parsers depend on this: they preload their
  // fallback, ignore the result and return the variable either way.
  return false;
}

}  // namespace

// An unknown word is logged and becomes 0, a code that no valid kind uses, so later checks can
// still recognise the bad record.
int32_t makeSkillKind(const std::string& word) {
  static const Word kWords[] = {{"attack", 2},       {"skill", 1},       {"buffskill", 3},
                                {"interactiveskill", 4}, {"rollskill", 5}, {"legendskill", 6},
                                {"soulskill", 7}};
  int32_t code = 0;
  if (lookup(kWords, word, &code)) return code;
  glog.error("makeSkillKind error: unknown skill kind :%s!!!!", word.c_str());
  return SKILL_KIND_UNKNOWN;
}

// The fallback is follow-party, not the zero code: "no-target" has to be spelled exactly to get 0.
int32_t makeTargetKind(const std::string& word) {
  static const Word kWords[] = {{"no-target", 0}, {"follow-party", 1}, {"follow-party-point", 3}, {"point", 2}};
  int32_t code = TARGET_KIND_FOLLOW_PARTY;
  lookup(kWords, word, &code);
  return code;
}

// Unknown or empty words quietly become pal (2). A misspelt "foe" therefore yields an entry for
// allies, with nothing in the log.
int32_t makeTargetParty(const std::string& word) {
  static const Word kWords[] = {
      {"foe", 0},
      {"pal", 2},
      {"self", 1},
      {"buff-caster", 3},
      {"bounce-back", 4},
      {"follow-attack", 5},
      {"foe-belongs-summon", 6},
      {"self-belongs-summon", 7},
      {"pal-belongs-summon", 8},
      {"self-summoner", 9},
      {"foe-not-summon", 10},
      {"pal-not-summon", 11},
      {"is-boss", 12},
      {"npc-group", 13},
      {"summoner-npc-group", 15},
      {"pal-corpse", 14},
      {"foe-monster", 16},
      {"pal-monster", 17},
  };
  int32_t code = TARGET_PARTY_PAL;
  lookup(kWords, word, &code);
  return code;
}

// An unknown rule is logged and treated as "nearer", so the caller still gets a usable sort code.
int32_t makeTargetSort(const std::string& word) {
  static const Word kWords[] = {
      {"nearer", 0},
      {"farther", 4},
      {"random", 1},
      {"lower-hp-percent", 2},
      {"lower-hp-value", 3},
      {"marked", 5},
      {"non-marked", 6},
      {"custom-marked", 6},
      {"highest-threat", 7},
      {"melee-physical-output", 8},
      {"remote-magic-output", 9},
      {"healer", 10},
      {"master-marked", 11},
      {"remote-physical-output", 12},
  };
  int32_t code = 0;
  if (lookup(kWords, word, &code)) return code;
  glog.error("unknown target sort rule:%s", word.c_str());
  return TARGET_SORT_NEARER;
}

// Tries three steps: exact words, then the sequence type by substring, then the remaining exact
// words. "sequenceByCPConsume|3" fails the first table and gives 5 in the second step; the 3 is
// not returned, so the caller has to extract it from the text itself.
int32_t makeChannelType(const std::string& word) {
  static const Word kExact[] = {{"all", 0}, {"next", 1}, {"random", 2}, {"loop", 3}, {"selectByCPConsume", 4}};
  static const Word kLater[] = {{"selectByCommand", 6}, {"switchBySelect", 7}};
  int32_t code = CHANNEL_ALL;
  if (lookup(kExact, word, &code)) return code;
  // The sequence type carries its parameter after a "|", so it is a substring test.
  if (word.find("sequenceByCPConsume") != std::string::npos) return CHANNEL_SEQUENCE_BY_CP_CONSUME;
  // If this misses too, `code` still holds CHANNEL_ALL from its initialisation.
  lookup(kLater, word, &code);
  return code;
}

// The literal word "null" and any unknown word both give 0, so the result does not show which one
// was read.
int32_t makeMultiSkillType(const std::string& word) {
  static const Word kWords[] = {{"null", 0}, {"guide", 1}, {"continuous", 2}, {"finishing", 3}};
  int32_t code = MULTI_SKILL_NULL;
  lookup(kWords, word, &code);
  return code;
}

// "all" and an unknown word both return 0; only the log entry tells them apart.
int32_t makeSummonType(const std::string& word) {
  static const Word kWords[] = {{"all", 0}, {"random", 1}};
  int32_t code = 0;
  if (lookup(kWords, word, &code)) return code;
  glog.error("unknown summon type :%s", word.c_str());
  return SUMMON_TYPE_ALL;
}

int32_t makeSummonKind(const std::string& word) {
  static const Word kWords[] = {{"self", 0}, {"target", 1}, {"selfborder", 2}};
  int32_t code = 0;
  if (lookup(kWords, word, &code)) return code;
  glog.error("unknown summon kind :%s", word.c_str());
  return SUMMON_KIND_SELF;
}

// Falls back to dragging by target after logging.
int32_t makeDragType(const std::string& word) {
  static const Word kWords[] = {{"target", 0}, {"caster", 1}, {"caster_collision", 2}};
  int32_t code = 0;
  if (lookup(kWords, word, &code)) return code;
  glog.error("makeDragType error: unknow drag type :%s!!!!", word.c_str());
  return DRAG_TARGET;
}

// No word maps to 0, so 0 here means that the text named no known teleport.
int32_t makeTeleportType(const std::string& word) {
  static const Word kWords[] = {{"townPortal", 1}, {"position", 2}, {"npcByGroup", 3}};
  int32_t code = TELEPORT_NONE;
  lookup(kWords, word, &code);
  return code;
}

int32_t makeTrackLocation(const std::string& word) {
  static const Word kWords[] = {{"front", 0}, {"back", 1}, {"inside", 2}};
  int32_t code = TRACK_FRONT;
  lookup(kWords, word, &code);
  return code;
}

int32_t makeProjectileSpawnType(const std::string& word) {
  static const Word kWords[] = {{"target", 0}, {"release-point", 1}, {"free", 2}};
  int32_t code = PROJECTILE_SPAWN_TARGET;
  lookup(kWords, word, &code);
  return code;
}

// The words are mixed case and must match exactly: "gtaoe" gives 0, not 2.
int32_t makeDamageDefKind(const std::string& word) {
  static const Word kWords[] = {{"direct", 1}, {"GTAoE", 2}, {"ConeAoE", 3}};
  int32_t code = DAMAGE_KIND_NONE;
  lookup(kWords, word, &code);
  return code;
}

// The codes start at 1 and the fallback is the null school, so this never returns 0.
int32_t makeDamageDefSchool(const std::string& word) {
  static const Word kWords[] = {{"null", 1}, {"physical", 2}, {"magic", 3},
                                {"true", 4}, {"heal", 5},     {"trueheal", 6}};
  int32_t code = DAMAGE_SCHOOL_NULL;
  lookup(kWords, word, &code);
  return code;
}

// Anything but 1 or 2 collapses to 0: 2 stays 2, while 3 and -1 both become 0.
int32_t makeBuffType(int32_t value) { return value == 1 || value == 2 ? value : 0; }  // 1 positive, 2 negative

// Both ends of the range are included: 5 stays 5, while 6 and 0 give SHOP_ITEM_NONE.
int32_t makeShopItemType(int32_t value) { return value >= 1 && value <= 5 ? value : SHOP_ITEM_NONE; }

// Splits on ";" first and on "|" second. "7|50;9;8|30|2" gives (7, 50, 0) and (8, 30, 2): the lone
// 9 is dropped and the missing third number becomes 0. Groups keep their order, repeated groups
// are kept, and pieces after the third are ignored.
std::vector<std::array<int32_t, 3>> makeStealBuffPars(const std::string& text) {
  std::vector<std::array<int32_t, 3>> out;
  for (const std::string& group : splitString(text, ";")) {
    std::vector<std::string> pieces = splitString(group, "|");
    if (pieces.size() < 2) continue;  // a lone number names no buff to steal
    out.push_back({stringToInt(pieces[0]), stringToInt(pieces[1]), pieces.size() > 2 ? stringToInt(pieces[2]) : 0});
  }
  return out;
}

}  // namespace zelkbattle
