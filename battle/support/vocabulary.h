// Public: the fixed names of the battle (event names, buff phases, state
// machine events, configuration tunables) and the battle logic version.
//
// Every producer and consumer of an event refers to these constants; the
// texts are part of the contract with the scripts and the configuration.
#pragma once

#include <string>

namespace zelkbattle {

// Events handed to the scripts in a progress result.
constexpr const char* EVT_ON_BOUNCE_PROJECTILE = "on-bounce-projectile";
constexpr const char* EVT_SKILL_CANCELLED = "skill-cancelled";
constexpr const char* EVT_ON_HIT = "on-hit";
constexpr const char* EVT_ON_IMMUNE = "on-immune";
constexpr const char* EVT_ON_SUMMON = "on-summon";
constexpr const char* EVT_ON_TRANSFORM = "on-transform";
constexpr const char* EVT_ON_BATTLE_START = "on-battle-start";
constexpr const char* EVT_ON_ROUND_START = "on-round-start";
constexpr const char* EVT_ON_REFRESH_KILLLIST = "on-refresh-killlist";
constexpr const char* EVT_ON_ROUND_SPACE = "on-round-space";
constexpr const char* EVT_ON_ROUND_PREPARE = "on-round-prepare";
constexpr const char* EVT_ON_BOSS_APPEAR = "on-boss-appear";
constexpr const char* EVT_ON_REVIVE = "on-revive";
constexpr const char* EVT_ON_FLAG = "on-flag";
constexpr const char* EVT_BUFF_PHASE = "buff-phase";
constexpr const char* EVT_TIPS = "tips";
constexpr const char* EVT_UNIT_TALK = "unit-talk";
constexpr const char* EVT_UNIT_SOUL_CHANGED = "unit-soulchanged";
// The name of the driver's signal events.
constexpr const char* EVT_SIGNAL = "";

// The event field of a buff-phase event.
constexpr const char* BUFF_PHASE_ENTER = "enter-buff";
constexpr const char* BUFF_PHASE_ACTIVE = "active-buff";
constexpr const char* BUFF_PHASE_EXIT = "exit-buff";

// Events of the rules' triggers and emitters.
constexpr const char* EVT_BEFORE_CHANT = "before-chant";
constexpr const char* EVT_BEFORE_CAST = "before-cast";
constexpr const char* EVT_BEFORE_ATTACK = "before-attack";
constexpr const char* EVT_AFTER_ATTACK = "after-attack";
constexpr const char* EVT_AFTER_SKILL_CAST = "after-skill-cast";
constexpr const char* EVT_UNIT_DEAD = "unit-dead";
constexpr const char* EVT_UNIT_REVIVE = "unit-revive";
constexpr const char* EVT_UNIT_HP_CHANGED = "unit-hpchanged";
constexpr const char* EVT_UNIT_MP_CHANGED = "unit-mpchanged";
constexpr const char* EVT_UNIT_ENERGY_CHANGED = "unit-energychanged";
// Same text as EVT_UNIT_SOUL_CHANGED, kept under the trigger's own name.
constexpr const char* EVT_TRIGGER_UNIT_SOUL_CHANGED = "unit-soulchanged";
constexpr const char* EVT_UNIT_MOVE_SPACE_CHANGED = "unit-moveSpaceChanged";
constexpr const char* EVT_UNIT_COST_COMBO_POINT = "unit-costComboPoint";
constexpr const char* EVT_UNIT_ENTER_IDLE = "unit-enterIdle";
constexpr const char* EVT_UNIT_EXIT_IDLE = "unit-exitIdle";
constexpr const char* EVT_UNIT_BUFF_ADDED = "unit-buffadded";
constexpr const char* EVT_UNIT_ADD_BUFF_TO_OTHERS = "unit-addbufftoothers";
constexpr const char* EVT_SKILL_BE_BROKEN = "skill-be-broken";
constexpr const char* EVT_SKILL_CAST_EMPTY = "skill-cast-empty";

// Events of the state machines.
constexpr const char* FSM_EVT_TRANSITION = "transition";
constexpr const char* FSM_EVT_TICK = "tick";
constexpr const char* FSM_EVT_COMMAND = "command";
constexpr const char* FSM_EVT_CONFIRM = "confirm";
constexpr const char* FSM_EVT_APPLY = "apply";
constexpr const char* FSM_EVT_CANCEL = "cancel";
constexpr const char* FSM_EVT_DONE = "done";
constexpr const char* FSM_EVT_SKILL_DONE = "skillDone";

// Keys of the configuration's key-value section.
constexpr const char* KV_IMMUNE_FLOATTEXT = "immune_floattext";
constexpr const char* KV_FLOAT_LEVEL_PROP = "float_level_prop";
constexpr const char* KV_COPY_THREAT = "copy_threat";
constexpr const char* KV_THREAT_REDUCTION_PERCENT = "threat_reduction_percent";
constexpr const char* KV_THREAT_CRITICAL_TIMES = "threat_critical_times";
constexpr const char* KV_FAILOVER_TIME = "failover_time";
constexpr const char* KV_HIT_ADJUST_DIS = "hit_adjust_dis";
constexpr const char* KV_BOT_SKILL_TICK = "bot_skill_tick";
constexpr const char* KV_MELEE_GOHOME_HP = "melee_gohome_hp";
constexpr const char* KV_OVER_SKILL_RANGE_PERCENT = "over_skill_range_percent";
constexpr const char* KV_AI_ROLL_INTERVAL = "ai_roll_interval";
constexpr const char* KV_AI_ROLL_DELAY_MAX = "ai_roll_delay_max";
constexpr const char* KV_AI_ROLL_RATE = "ai_roll_rate";
constexpr const char* KV_AI_RETREAT_INTERVAL = "ai_retreat_interval";
constexpr const char* KV_AI_RETREAT_PERCENT = "ai_retreat_percent";
constexpr const char* KV_AI_RETREAT_TIME = "ai_retreat_time";
constexpr const char* KV_AI_RED_CIRCLE_TICK = "ai_red_circle_tick";
constexpr const char* KV_AI_RED_CIRCLE_RETREAT_VALVE = "ai_red_circle_retreat_valve";

// The battle logic version the server compares with its own.
constexpr int BATTLE_LOGIC_VERSION = 12;
std::string getBattleVer();

}  // namespace zelkbattle
