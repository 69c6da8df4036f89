// A unit's death with its statistics and rewards, its revival, and its
// transformation into another description.
#include <algorithm>
#include <cstdint>

#include "battle/config/battle_config.h"
#include "battle/script/script.h"
#include "battle/script/script_manager.h"
#include "battle/support/logger.h"
#include "battle/support/saturating.h"
#include "battle/support/vocabulary.h"
#include "battle/world/battle_core.h"
#include "battle/world/deal_damage.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/trigger_param.h"
#include "battle/world/unit.h"
#include "battle/world/unit_fsm.h"

namespace zelkbattle {
namespace {

// The money a melee kill moves from victim to killer: victim money × the
// configured per-kill share (per ten thousand) as an unsigned product, in
// single precision, divided (in double, the float promoted) and truncated,
// never more than the victim has. The product wraps in 32 bits as the
// server's does, from 429,497 × 10000 on; the share then stays below 2^32.
uint32_t meleeMoneyLoss(int32_t money, int32_t perKill) {
  // With a share of 10000, money of 429,496 gives 4,294,960,000, which still fits and yields
  // 429,496; at 429,497 the product wraps to 2,704 and the loss truncates to 0.
  const uint32_t product = static_cast<uint32_t>(money) * static_cast<uint32_t>(perKill);
  const uint32_t loss = static_cast<uint32_t>(static_cast<float>(product) / 10000.0);
  // Zero or negative money must leave here, because a negative value cast to unsigned below would
  // become a huge cap and let a loss through.
  if (money <= 0) return 0;
  return std::min(loss, static_cast<uint32_t>(money));
}

}  // namespace

// Carries out the death itself, without statistics or rewards, which dealDead adds around it.
// Without a State nothing happens at all, not even the move to the dead state.
void Unit::die(int now, const DealDamageInfo& killing) {
  State* s = ctx();
  if (!s) return;
  if (isP()) s->addDeadTimes(teamId());
  lastDeadTime = s->currentTime();
  s->emit(TriggerUnitDeadParam(s, getId(), npcId(), killing));
  // Must come before the resources are zeroed and the buffs cleaned, so that it receives the
  // properties as they stood at death.
  setDieProps(*props());
  manualMoveFlag = 2;
  setMana(0);
  setEnergy(0);
  setRage(0);
  setComboPoint(0);
  cleanFlag();
  cleanBuffsIgnoreTag(1000);
  clearAllThreat();
  clearThreatOnOthers();
  blockType = BlockType_None;
  projectileBlockType = ProjectileBlockType_None;
  cancelInProgressSkills(6, now, false, 0);
  UnitFsm::Instance()->die(this);
  const bool removable = isNpc() || isSummon() || isRefresh();
  // Only npcs, summons and refreshed units that cannot revive are marked, and buildings are
  // exempt. deadTick applies the same test when it sets the deceased flag.
  if (removable && !proto().canrevive() && !isBuilding()) setShouldRemove(true);
}

// Runs die first, then books the kill: unit statistics and assists, the kill tip, the core's
// record of killed units, and last the rewards of the battle mode. The killer may be null or the
// victim itself; both skip the kill statistics but still reach the later steps.
void Unit::dealDead(int now, const DealDamageInfo& killing, Unit* killer) {
  die(now, killing);
  State* s = ctx();
  if (!s) return;
  const int time = s->currentTime();
  unitStat.clearContinuousKill().clearAccumulatedKillPlayerTimes();
  if (killer && killer != this) {
    UnitStat* ks = killer->getUnitStat();
    ks->addKillTimes();
    if (isP()) ks->addKillPlayerTimes().addAccumulatedKillPlayerTimes();
    unitStat.addDeadTimes();
    std::vector<int> assists;
    // Assists go to the units listed as having hit the victim, minus the killer and those the
    // State no longer finds. The list has to be read before clearBeatenPlayers empties it below.
    for (int id : unitStat.getBeatenPlayers(time)) {
      if (id == killer->getId()) continue;
      Unit* helper = s->getUnitById(id);
      if (!helper) continue;
      helper->getUnitStat()->addAssists(1);
      assists.push_back(id);
    }
    // Added before the streak is read for the tip, so that the count shown takes this kill into
    // account.
    if (killer->isP() && isP()) ks->addContinuousKill(getId(), time);
    if (isP()) {
      const int streak = static_cast<int>(ks->getContinuousKill(time).size());
      s->addEphemeralEvent(new EvtTipsParam(time, killer->getId(), streak, getId(), assists, TipsType_Kill));
    }
  }
  unitStat.clearBeatenPlayers();
  s->onKill(killer, this);
  BattleCore* core = s->owner();
  if (!core) return;
  s->getTargetStat().addDeadEvent(this);
  // Player-kind units with user id 0 are left out of the core's record; other kinds are recorded
  // whatever their user id.
  if (!(unitKind() == battle2::UnitKind_Player && userId() == 0)) {
    KilledUnit k;
    k.kind = unitKind();
    k.teamId = teamId();
    k.npcId = npcId();
    k.uid = userId();
    k.groups.assign(proto().groups().begin(), proto().groups().end());
    core->addKilledUnit(k);
  }
  if (core->isMeleeBattle()) {
    MeleeConfig* melee = BattleConfig::getInstance()->getMeleeConfig();
    if (melee) {
      int score = 0;
      if (isP()) {
        score = melee->heroScore;
      } else if (isBuilding() && !proto().isneutral()) {
        score = melee->buildingScore;
      } else if (isNormalNpc()) {
        score = melee->monsterScore;
      }
      // The score goes to the team opposing the victim, whoever struck the blow, so a death
      // without a killer scores too.
      if (score != 0) s->addScoreByTeamId(s->getOtherTeamId(teamId()), score);
    }
    if (killer && isP() && killer->isP()) {
      if (melee) {
        // Computed once, before either balance changes, so both sides move the same amount: with
        // 1,000 money and a share of 500 the product is 500,000 and 50 changes hands.
        const uint32_t loss = meleeMoneyLoss(money, melee->resPercentagePerKill);
        killer->money = sat::add(killer->money, static_cast<int32_t>(loss));
        money = sat::sub(money, static_cast<int32_t>(loss));
      }
      const int soul = getSoulLostWhenKilled();
      killer->addSoul(soul);
      // The victim loses exactly what the killer gained; the negation saturates, so the lowest int
      // cannot overflow.
      addSoul(sat::sub(0, soul));
    }
  } else if (core->isZombieBattle()) {
    if (killer && killer->isP()) {
      killer->money = sat::add(killer->money, BattleConfig::getInstance()->getZombieWorth(npcId()));
    }
  }
}

// Acts only on a unit with no health left whose description allows revival. Health is chosen in
// order: full, then the script's value, else one hundredth of the maximum, by integer division
// (5,050 gives 50). Each script failure is logged and keeps the hundredth.
void Unit::revive(const std::string& scriptName, bool full, Unit* reviver, bool invincible, bool toBornPos) {
  if (props()->curHp() > 0 || !proto().canrevive()) return;
  State* s = ctx();
  resetUnitState();
  int hp = hpMax() / 100;
  if (full) {
    hp = hpMax();
  } else if (!scriptName.empty()) {
    if (!dieProps) {
      if (s) s->info("can not find the mDieProp");
    } else if (!ScriptManager::Instance()->hasLuaFunction(scriptName)) {
      if (s) s->info("can not find the script name :%s", scriptName.c_str());
    } else {
      Property fresh;
      // The script works from the properties kept at death and fills a fresh set, of which only
      // the current health is used.
      Script::InitializeReviveUnitProperty(scriptName, &dieProps.write(), fresh);
      hp = fresh.curHp();
    }
  }
  setHp(hp, true);
  if (toBornPos) setPos(bornPos);
  if (reviver) reviver->getUnitStat()->addReviveTimes();
  if (invincible) addReviveInvincibleBuff();
  if (s) {
    s->emit(TriggerUnitReviveParam(s, getId(), npcId(), getId()));
    s->addEphemeralEvent(new EvtOnReviveParam(s->currentTime(), getId(), pos()));
  }
}

// Unlike revive, this ignores canrevive and rebuilds the unit from its description: properties,
// health, resources and skills. Invincibility is always granted.
void Unit::reviveSpecial(bool toBornPos) {
  if (props()->curHp() > 0) return;
  State* s = ctx();
  refreshProperties(false);
  resetHp();
  setMana(proto().prop().mp());
  setRage(proto().prop().rp());
  setEnergy(proto().prop().ep());
  setComboPoint(proto().prop().cp());
  if (toBornPos) setPos(bornPos);
  clearSkills();
  if (s) createSkillsFromDesc(s, false);
  resetUnitState();
  addReviveInvincibleBuff();
  if (s) {
    s->emit(TriggerUnitReviveParam(s, getId(), npcId(), getId()));
    s->addEphemeralEvent(new EvtOnReviveParam(s->currentTime(), getId(), pos()));
  }
}

void Unit::resetUnitState() {
  UnitFsm::Instance()->transition(this, State_Idle);
  addStartBuffs();
  addBattleBuffs();
  enterPhase(1, -1);
}

// Swaps the unit's description while keeping its identity, then brings properties, block settings
// and skills in line with the new one. False means a missing State or properties, or no basic
// attack among the new skills.
bool Unit::transformTo(State* state, const battle2::Unit& desc, bool keepHpPercent, int hpPercent10K_, int phase_) {
  if (!state || !props()) return false;
  isTransforming = true;
  // Read before the description is replaced, as the refresh below changes what health is measured
  // against.
  const int keptPercent = hpPercent10K();

  // A reference into the current description, so everything wanted from it must be copied into
  // next before protoUnit is reassigned.
  const battle2::Unit& old = proto();
  lastUnitModelId = old.unitmodelid();
  battle2::Unit next = desc;
  next.set_kind(old.kind());
  next.set_npckind(old.npckind());
  next.set_isleader(old.isleader());
  next.set_canrevive(old.canrevive());
  next.set_iscrucial(old.iscrucial());
  next.set_relatednpcid(old.relatednpcid());
  base::UserBaseInfo* user = next.mutable_userbaseinfo();
  user->set_uid(old.userbaseinfo().uid());
  user->set_name(old.userbaseinfo().name());
  user->set_lv(old.userbaseinfo().lv());
  user->set_classid(old.userbaseinfo().classid());
  protoUnit = SharedRecord<battle2::Unit>::make(next);

  refreshProperties(true);
  setMana(desc.prop().mp());
  setRage(desc.prop().rp());
  setEnergy(desc.prop().ep());
  setComboPoint(desc.prop().cp());
  props()->skillCDs.clear();
  // Follows the refresh so that the percentage is applied to the new form's health.
  changeHPPercent10K(keepHpPercent ? keptPercent : hpPercent10K_);

  baseSpeed = speed();
  blockType = makeBlockType(desc.blocktype());
  projectileBlockType = makeProjectileBlockType(desc.projectileblocktype());
  projectileBlockFactor = desc.projectileblockparam();

  std::vector<int> basicAttacks;
  for (const battle2::Skill& entry : desc.skills()) {
    Skill* held = getSkill(entry.id());
    // A skill already held at the same level is kept as it is; a different level or a new id is
    // created afresh. Basic attacks are collected in description order, and the first one becomes
    // current.
    if (held && held->level() == entry.level()) {
      if (held->isBasicAttack()) basicAttacks.push_back(held->id());
      continue;
    }
    Skill* outer = createSkillWithCombos(state, entry);
    if (outer && outer->isBasicAttack()) basicAttacks.push_back(outer->id());
  }
  if (basicAttacks.empty()) {
    state->error("npcid(%d) not have basic attack", npcId());
    return false;
  }
  changeBasicAttackId(basicAttacks.front());
  if (!isP() && !isPartner()) enterPhase(phase_, -1);
  return true;
}

}  // namespace zelkbattle
