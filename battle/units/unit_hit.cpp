// A unit's reactions to a hit (knock-back, drag), the hit event handed to
// the scripts, and the AI phase lookup.
#include <cstdlib>

#include "battle/config/battle_config.h"
#include "battle/config/config_ai.h"
#include "battle/config/config_buff.h"
#include "battle/config/config_projectile.h"
#include "battle/config/config_skill.h"
#include "battle/config/config_vocab.h"
#include "battle/framework/emit_param.h"
#include "battle/support/random.h"
#include "battle/support/saturating.h"
#include "battle/world/battle_buff.h"
#include "battle/world/deal_damage.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"

namespace zelkbattle {
namespace {

// Durations below this are reported (and still applied).
constexpr int kMinReactionMs = 50;

// Gives 0 for damage that carries no skill config.
int skillIdOf(const DealDamageInfo& info) { return info.skillCfg != nullptr ? info.skillCfg->id : 0; }

// The reaction buff, then its hit recovery, each when it could be made.
void attachReaction(Unit* unit, Buff* reaction, State* s, const UnitBaseProp& caster, int recoverMs) {
  // The two are independent: recovery is still attached when the reaction buff could not be made.
  if (reaction != nullptr) attachBuff(unit, reaction);
  if (Buff* recover = makeBuffHitRecover(s, caster, recoverMs, true)) attachBuff(unit, recover);
}

}  // namespace

// Pushes the unit away from the source of the hit when the configured chance comes up, then adds
// hit recovery. Needs knock-back settings and a State.
void Unit::knockBack(const DealDamageInfo& info) {
  State* s = ctx();
  if (info.damageDef == nullptr || info.damageDef->knockBack == nullptr || s == nullptr) return;
  const KnockBackConfig& kb = *info.damageDef->knockBack;
  // The roll is drawn whenever the settings exist, even when the push then
  // finds no direction.
  if (!s->random().roll10K(kb.chance)) return;

  int sourceId = info.caster.id;
  int sourcePos = info.caster.getPos(s);
  // Damage that a buff deals on behalf of its bearer pushes away from the bearer instead of the
  // caster.
  if (info.kind == DamageSource_Buff && info.fromBearer) {
    sourceId = info.buffBearer.id;
    sourcePos = info.buffBearer.getPos(s);
  }
  Unit* source = s->getUnitById(sourceId);
  // A source still present in the State counts where it stands now; otherwise the position
  // obtained from the damage info is used.
  if (source != nullptr) sourcePos = source->pos();

  int direction = 0;
  // A source at 100 and a unit at 300 give 1, a push towards higher positions.
  if (sourcePos < pos()) {
    direction = 1;
  } else if (sourcePos > pos()) {
    direction = -1;
  } else {
    // Both stand on the same spot, so position alone gives no direction. A buff bearer other than
    // the source decides first: standing below the source it pushes up, otherwise down.
    Unit* bearer = s->getUnitById(info.buffBearer.id);
    if (bearer != nullptr && bearer->getId() != sourceId) {
      direction = bearer->pos() < sourcePos ? 1 : -1;
    } else if (sourceId == getId()) {
      // A unit hitting itself is thrown against its own facing factor, while below another source
      // pushes along its own.
      direction = props() != nullptr ? -factor() : -1;
    } else if (source == nullptr) {
      return;
    } else {
      direction = source->props() != nullptr ? source->factor() : -1;
    }
  }
  if (kb.duration < kMinReactionMs) {
    s->error("BuffKnockBack: duration can not less than %d!!!skillId:%d", kMinReactionMs, skillIdOf(info));
  }
  attachReaction(this, makeBuffKnocBack(s, info.caster, direction, kb.distance, kb.duration, true), s,
                 info.caster, kb.hitRecover);
}

// Finds a destination from the drag type and pulls the unit there through a buff, then adds hit
// recovery. A unit already at its destination is left alone.
void Unit::drag(const DealDamageInfo& info) {
  if (info.damageDef == nullptr || info.damageDef->drag == nullptr) return;
  const DragConfig& dc = *info.damageDef->drag;
  State* s = ctx();
  int destination = 0;
  switch (dc.dragType) {
    case DRAG_TARGET:
      if (info.skillCfg == nullptr) {
        destination = 0;
      } else if (info.skillCfg->isTargetKindNone()) {
        return;
      } else if (info.skillCfg->isTargetKindFollowParty()) {
        destination = info.target.getPos(s);
      } else if (info.skillCfg->isTargetKindPoint() || info.skillCfg->isTargetKindFollowPartyPoint()) {
        destination = info.targetPos;
      }
      break;
    case DRAG_CASTER_COLLISION:
      if (s == nullptr) break;
      if (Unit* caster = s->getUnitById(info.caster.id)) {
        const int c = caster->pos();
        const int r = caster->rangeCollision();
        // The pull stops at the caster's collision edge on the unit's side. With the caster at
        // 500, a range of 50 and the unit at 300, the destination is 450 and the distance 150. A
        // unit at 470 is already inside that edge and is not pushed out.
        if (c > pos()) {
          destination = sat::sub(c, r);
          if (pos() > destination) return;
        } else {
          destination = sat::add(c, r);
          if (destination > pos()) return;
        }
      } else {
        // With the caster gone, its recorded position is used without a collision margin.
        destination = info.caster.pos;
      }
      break;
    default:
      destination = info.caster.getPos(s);
      break;
  }
  if (destination == pos()) return;
  const int direction = destination > pos() ? 1 : -1;
  const int distance = sat::clamp(sat::distance(destination, pos()));
  // The drag and recovery buffs belong to a State; a detached copy is not
  // dragged.
  if (s == nullptr) return;
  if (dc.dragDuration < kMinReactionMs) {
    s->error("BuffDrag: duration can not less than %d!!!skillId:%d", kMinReactionMs, skillIdOf(info));
  }
  attachReaction(this, makeBuffDrag(s, info.caster, direction, distance, dc.dragDuration, true), s, info.caster,
                 dc.dragHitRecover);
}

// Logs the hit and queues its event; the damage itself is not applied here. Without a State there
// is nowhere to report to.
void Unit::procEphemeralEvent(int now, DealDamageInfo& info, DealDamageResult& result) {
  State* s = ctx();
  if (s == nullptr) return;
  const int skillId = skillIdOf(info);
  s->info("deal: %d damage by skill(%d) from %d to %d, left hp %d", result.damage, skillId, info.caster.id, getId(),
          props()->curHp());
  // Stays 0 when the caster can no longer be found; the event is still sent.
  int casterSummonerId = 0;
  if (Unit* caster = s->getUnitById(info.caster.id)) {
    s->trace("deal: %d damage by skill(%d) from %d to %d, casterPos %d", result.damage, skillId, info.caster.id,
             getId(), caster->pos());
    casterSummonerId = caster->getFinalSummonerId();
  }
  const bool hidden = isInStealth() || isInDisguise() || isInCompleteStealth();
  const int shake = info.skillCfg != nullptr ? info.skillCfg->getShake() : 0;
  const HitParam hit(now, info.buffCaster.id, info.caster.id, getId(), casterSummonerId, getFinalSummonerId(),
                     result.damage, result.isMiss, result.isCritical, result.isBlocked, result.isLimited,
                     result.hitType, shake, result.leechHP, hidden);
  const int buffId = info.buffCfg != nullptr ? info.buffCfg->getId() : 0;
  s->addEphemeralEvent(
      new EvtOnHitParam(info.kind, hit, info.tag, skillId, info.uid, info.isSubSkill, info.isComboSkill, buffId));
}

// Searches the phases by their phaseIndex field rather than by the map key. Callers must expect
// null, returned for an unknown ai as well as for an unknown phase.
AIPhase* Unit::getAIPhaseCfg(int aiId, int phaseIndex) {
  State* s = ctx();
  AIConfig* ai = BattleConfig::getInstance()->getAIConfig(aiId);
  if (ai == nullptr) {
    if (s != nullptr) s->error("can not found ai(%d), npcid(%d)", aiId, npcId());
    return nullptr;
  }
  for (const auto& entry : ai->phases) {
    if (entry.second != nullptr && entry.second->phaseIndex == phaseIndex) return entry.second;
  }
  if (s != nullptr) s->error("can not found ai(%d) phase(%d), npcid(%d)", aiId, phaseIndex, npcId());
  return nullptr;
}

// A walk that carries the unit past its next basic target leaves the target
// behind: the keep-attack ends and the target is given up unless a taunt
// holds it.
void Unit::moveMissTargetCheck() {
  State* s = ctx();
  Unit* t = s != nullptr ? s->getUnitById(nextBasicTargetId) : nullptr;
  if (t == nullptr || lockSkillTarget || !isFoe(this, t)) return;
  // Behind is judged by the facing factor: facing up at 500, a target at 450 is behind, while one
  // at exactly 500 is not.
  const bool behind = factor() > 0 ? t->pos() < pos() : t->pos() > pos();
  if (!behind) return;
  disableBasicKeepAttack();
  // A taunt keeps its target even here, though the keep-attack and the attack chain are reset
  // either way.
  if (getTauntTargetId() == 0) setNextBasicTargetId(0);
  resetBasicAttackSubSkillIndex();
}

}  // namespace zelkbattle
