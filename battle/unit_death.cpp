// A unit's death with its statistics, revival and the hooks of damage and
// transformation.
#include "battle/battle_config.h"
#include "battle/battle_core.h"
#include "battle/deal_damage.h"
#include "battle/logger.h"
#include "battle/script_manager.h"
#include "battle/skill.h"
#include "battle/state.h"
#include "battle/trigger_param.h"
#include "battle/unit.h"
#include "battle/unit_fsm.h"

namespace zelkbattle {

// Puts the unit into its dead condition without crediting anyone; kill statistics and scores
// belong to dealDead, which calls this first. Without a state nothing happens at all.
void Unit::die(int, const DealDamageInfo& killing) {
  State* s = ctx();
  if (!s) return;
  if (isP()) s->addDeadTimes(teamId());
  lastDeadTime = s->currentTime();
  // Has to stay ahead of the zeroing below, while mana, energy, rage and combo points still hold
  // their values at the moment of death.
  setDieProps(*props());
  manualMoveFlag = 2;
  setMana(0);
  setEnergy(0);
  setRage(0);
  setComboPoint(0);
  cleanFlag();
  clearAllThreat();
  clearThreatOnOthers();
  blockType = BlockType_None;
  projectileBlockType = ProjectileBlockType_None;
  cancelInProgressSkills(6, s->currentTime(), false, 0);
  UnitFsm::Instance()->die(this);
  const bool removable = isNpc() || isSummon() || isRefresh();
  // Marks for removal only units that can never come back: a summon whose prototype allows revival
  // stays, and so does any building. The dead state's tick applies the same test before setting
  // the deceased flag.
  if (removable && !proto().canrevive() && !isBuilding()) setShouldRemove(true);
  // Raised last, so whatever reacts to the death finds the resources, flags and threat already
  // cleared and the state machine already switched.
  s->emit(TriggerUnitDeadParam(s, getId(), npcId(), killing));
}

void Unit::dealDead(int now, const DealDamageInfo& killing, Unit* killer) {
  die(now, killing);
  State* s = ctx();
  if (!s) return;
  const int time = s->currentTime();
  unitStat.clearContinuousKill().clearAccumulatedKillPlayerTimes();
  // A death with no killer, or by the unit's own hand, adds no kill, death or assist to the unit
  // statistics; the steps after this block still run.
  if (killer && killer != this) {
    UnitStat* ks = killer->getUnitStat();
    ks->addKillTimes();
    if (isP()) ks->addKillPlayerTimes().addAccumulatedKillPlayerTimes();
    unitStat.addDeadTimes();
    std::vector<int> assists;
    // If units 3, 5 and 7 are listed and 5 made the kill, 3 and 7 each gain an assist, provided
    // the state still finds them.
    for (int id : unitStat.getBeatenPlayers(time)) {
      if (id == killer->getId()) continue;
      Unit* helper = s->getUnitById(id);
      if (!helper) continue;
      helper->getUnitStat()->addAssists(1);
      assists.push_back(id);
    }
    // Recorded before the streak is read below, so the kill tip counts this kill too.
    if (killer->isP() && isP()) ks->addContinuousKill(getId(), time);
    if (isP()) {
      const int streak = static_cast<int>(ks->getContinuousKill(time).size());
      s->addEphemeralEvent(new EvtTipsParam(time, killer->getId(), streak, getId(), assists, TipsType_Kill));
    }
  }
  // Cleared only after the assists were drawn from it, so a later death of the same unit does not
  // credit these helpers again.
  unitStat.clearBeatenPlayers();
  s->onKill(killer, this);
  BattleCore* core = s->owner();
  if (!core) return;
  s->getTargetStat().addDeadEvent(this);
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
    if (MeleeConfig* melee = BattleConfig::getInstance()->getMeleeConfig()) {
      // A score of 0 means no award, as for a unit matching no branch or a configured value of 0.
      // Points go to the team opposing the victim's, whether or not there was a killer.
      int score = 0;
      if (isP()) {
        score = melee->heroScore;
      } else if (isBuilding() && !proto().isneutral()) {
        score = melee->buildingScore;
      } else if (isNormalNpc()) {
        score = melee->monsterScore;
      }
      if (score != 0) s->addScoreByTeamId(s->getOtherTeamId(teamId()), score);
    }
  }
}

void Unit::revive(const std::string& scriptName, bool full, Unit* reviver, bool, bool toBornPos) {
  if (props()->curHp() > 0 || !proto().canrevive()) return;
  State* s = ctx();
  resetUnitState();
  // Integer division gives one percent rounded down: a maximum of 5250 yields 52. A full revival
  // replaces it with the whole maximum.
  int hp = hpMax() / 100;
  if (full) {
    hp = hpMax();
  } else if (!scriptName.empty()) {
    if (!dieProps) {
      if (s) s->info("can not find the mDieProp");
    } else if (!ScriptManager::Instance()->hasLuaFunction(scriptName)) {
      if (s) s->info("can not find the script name :%s", scriptName.c_str());
    }
  }
  setHp(hp, true);
  if (toBornPos) setPos(bornPos);
  if (reviver) reviver->getUnitStat()->addReviveTimes();
  if (s) s->addEphemeralEvent(new EvtOnReviveParam(s->currentTime(), getId(), pos()));
  if (s) s->emit(TriggerUnitReviveParam(s, getId(), npcId(), getId()));
}

// Unlike revive, this ignores the prototype's canrevive, restores the resources from the prototype
// and rebuilds the skills. It announces the revival as an ephemeral event but emits no trigger.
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
  if (s) s->addEphemeralEvent(new EvtOnReviveParam(s->currentTime(), getId(), pos()));
}

// Shared by both revivals and by the start state's first tick after the fight begins. The unit
// becomes idle before it receives its buffs and enters phase 1.
void Unit::resetUnitState() {
  UnitFsm::Instance()->transition(this, State_Idle);
  addStartBuffs();
  addBattleBuffs();
  enterPhase(1, -1);
}

bool Unit::transformTo(State*, const battle2::Unit&, bool, int, int) { return false; }

DealDamageResult Unit::realizeDamage(int, DealDamageInfo&, bool) { return DealDamageResult(); }

void Unit::procScriptDamage(int, DealDamageInfo&, DealDamageResult&, bool) {}

void Unit::knockBack(const DealDamageInfo&) {}


}  // namespace zelkbattle
