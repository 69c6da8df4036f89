// Public: the word vocabularies of config.json and their parsers.
//
// Each parser compares the whole word, case-sensitive, with its accepted
// words in a fixed order; the first match decides. The codes, including the
// gaps and the shared codes, are what the combat rules compare against.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zelkbattle {

// Names the integer codes behind the configuration words and declares the parsers that produce
// them. The enums are unscoped with a fixed int32_t base, so their values convert implicitly to
// the plain integers that parsers return and records store. Renumbering an enumerator is not a
// local change: the parser tables and several SkillConfig predicates repeat the codes as literals.
enum SkillKind : int32_t {
  SKILL_KIND_UNKNOWN = 0,
  SKILL_KIND_SKILL = 1,
  SKILL_KIND_ATTACK = 2,
  SKILL_KIND_BUFF = 3,
  SKILL_KIND_INTERACTIVE = 4,
  SKILL_KIND_ROLL = 5,
  SKILL_KIND_LEGEND = 6,
  SKILL_KIND_SOUL = 7,
};

// 1 is the parser's fallback, while 0 has to be asked for by word.
enum TargetKind : int32_t {
  TARGET_KIND_NONE = 0,
  TARGET_KIND_FOLLOW_PARTY = 1,
  TARGET_KIND_POINT = 2,
  TARGET_KIND_FOLLOW_PARTY_POINT = 3,
};

// Used as the key of SkillConfig::targetParties. Types 13 and 15 also need a parameter that lists
// which group is meant.
enum TargetPartyType : int32_t {
  TARGET_PARTY_FOE = 0,
  TARGET_PARTY_SELF = 1,
  TARGET_PARTY_PAL = 2,
  TARGET_PARTY_BUFF_CASTER = 3,
  TARGET_PARTY_BOUNCE_BACK = 4,
  TARGET_PARTY_FOLLOW_ATTACK = 5,
  TARGET_PARTY_FOE_BELONGS_SUMMON = 6,
  TARGET_PARTY_SELF_BELONGS_SUMMON = 7,
  TARGET_PARTY_PAL_BELONGS_SUMMON = 8,
  TARGET_PARTY_SELF_SUMMONER = 9,
  TARGET_PARTY_FOE_NOT_SUMMON = 10,
  TARGET_PARTY_PAL_NOT_SUMMON = 11,
  TARGET_PARTY_IS_BOSS = 12,
  TARGET_PARTY_NPC_GROUP = 13,
  TARGET_PARTY_PAL_CORPSE = 14,
  TARGET_PARTY_SUMMONER_NPC_GROUP = 15,
  TARGET_PARTY_FOE_MONSTER = 16,
  TARGET_PARTY_PAL_MONSTER = 17,
};

// The codes do not follow the order of the parser's table: "farther" is its second word but has
// code 4.
enum TargetSort : int32_t {
  TARGET_SORT_NEARER = 0,
  TARGET_SORT_RANDOM = 1,
  TARGET_SORT_LOWER_HP_PERCENT = 2,
  TARGET_SORT_LOWER_HP_VALUE = 3,
  TARGET_SORT_FARTHER = 4,
  TARGET_SORT_MARKED = 5,
  TARGET_SORT_NON_MARKED = 6,  // also "custom-marked"
  TARGET_SORT_HIGHEST_THREAT = 7,
  TARGET_SORT_MELEE_PHYSICAL_OUTPUT = 8,
  TARGET_SORT_REMOTE_MAGIC_OUTPUT = 9,
  TARGET_SORT_HEALER = 10,
  TARGET_SORT_MASTER_MARKED = 11,
  TARGET_SORT_REMOTE_PHYSICAL_OUTPUT = 12,
};

// Code 5 is the only one matched by substring, because its word carries a parameter.
enum ChannelType : int32_t {
  CHANNEL_ALL = 0,
  CHANNEL_NEXT = 1,
  CHANNEL_RANDOM = 2,
  CHANNEL_LOOP = 3,
  CHANNEL_SELECT_BY_CP_CONSUME = 4,
  CHANNEL_SEQUENCE_BY_CP_CONSUME = 5,
  CHANNEL_SELECT_BY_COMMAND = 6,
  CHANNEL_SWITCH_BY_SELECT = 7,
};

// The value 0 means an ordinary skill with no multi-skill role.
enum MultiSkillType : int32_t {
  MULTI_SKILL_NULL = 0,
  MULTI_SKILL_GUIDE = 1,
  MULTI_SKILL_CONTINUOUS = 2,
  MULTI_SKILL_FINISHING = 3,
};

enum SummonType : int32_t { SUMMON_TYPE_ALL = 0, SUMMON_TYPE_RANDOM = 1 };
enum SummonKind : int32_t { SUMMON_KIND_SELF = 0, SUMMON_KIND_TARGET = 1, SUMMON_KIND_SELF_BORDER = 2 };
enum DragType : int32_t { DRAG_TARGET = 0, DRAG_CASTER = 1, DRAG_CASTER_COLLISION = 2 };
// Kind 0 has no word of its own and results from any unknown text.
enum TeleportType : int32_t {
  TELEPORT_NONE = 0,
  TELEPORT_TOWN_PORTAL = 1,
  TELEPORT_POSITION = 2,
  TELEPORT_NPC_BY_GROUP = 3,
};
enum TrackLocation : int32_t { TRACK_FRONT = 0, TRACK_BACK = 1, TRACK_INSIDE = 2 };
enum ProjectileSpawnType : int32_t {
  PROJECTILE_SPAWN_TARGET = 0,
  PROJECTILE_SPAWN_RELEASE_POINT = 1,
  PROJECTILE_SPAWN_FREE = 2,
};
// 0 is what an unrecognised kind turns into, so valid definitions start at 1.
enum DamageDefKind : int32_t {
  DAMAGE_KIND_NONE = 0,
  DAMAGE_KIND_DIRECT = 1,
  DAMAGE_KIND_GT_AOE = 2,
  DAMAGE_KIND_CONE_AOE = 3,
};
// Has no zero code. A zero-initialised field is therefore not a valid school, not even the null
// one.
enum DamageDefSchool : int32_t {
  DAMAGE_SCHOOL_NULL = 1,
  DAMAGE_SCHOOL_PHYSICAL = 2,
  DAMAGE_SCHOOL_MAGIC = 3,
  DAMAGE_SCHOOL_TRUE = 4,
  DAMAGE_SCHOOL_HEAL = 5,
  DAMAGE_SCHOOL_TRUE_HEAL = 6,
};
// Only 0 has a name, but the fixed base type lets the enum hold 1 to 5 as well.
enum ShopItemType : int32_t { SHOP_ITEM_NONE = 0 };  // 1 to 5 are the item types

// None of the word parsers reports failure through its signature. A caller that must detect a bad
// word can do so only where the fallback is a code no word produces, as with 0 here.
int32_t makeSkillKind(const std::string& word);
int32_t makeTargetKind(const std::string& word);
int32_t makeTargetParty(const std::string& word);
int32_t makeTargetSort(const std::string& word);
int32_t makeChannelType(const std::string& word);
int32_t makeMultiSkillType(const std::string& word);
int32_t makeSummonType(const std::string& word);
int32_t makeSummonKind(const std::string& word);
int32_t makeDragType(const std::string& word);
int32_t makeTeleportType(const std::string& word);
int32_t makeTrackLocation(const std::string& word);
int32_t makeProjectileSpawnType(const std::string& word);
int32_t makeDamageDefKind(const std::string& word);
int32_t makeDamageDefSchool(const std::string& word);
// This and makeShopItemType take a number, not a word, and replace values outside their range by
// 0.
int32_t makeBuffType(int32_t value);
int32_t makeShopItemType(int32_t value);

// "1|2|3;4|5" -> (1, 2, 3), (4, 5, 0). A group of one number is left out.
std::vector<std::array<int32_t, 3>> makeStealBuffPars(const std::string& text);

}  // namespace zelkbattle
