// How a buff lands on a unit: immunity, the six layer rules of a buff id
// already held, the side effects of special effects when attached, the
// clean helpers, the knock-down reaction to a hit, start buffs, and the
// attribute refresh that adds the buffs' modifiers to the description's
// attributes and publishes the buff tables the formulas read.
#include <algorithm>

#include "battle/config/battle_config.h"
#include "battle/config/config_buff.h"
#include "battle/config/config_projectile.h"
#include "battle/framework/emit_param.h"
#include "battle/world/battle_buff.h"
#include "battle/world/buff.h"
#include "battle/world/deal_damage.h"
#include "battle/world/skill.h"
#include "battle/world/state.h"
#include "battle/world/trigger_param.h"
#include "battle/world/unit.h"

namespace zelkbattle {

namespace {

// The layer rules ("layer" of the arriving buff's configuration).
enum LayerRule : int32_t {
  // The numbers are matched against configuration data, so changing one changes the meaning of
  // existing buffs.
  Layer_Independent = 1,
  Layer_Refresh = 2,
  Layer_Stack = 3,
  Layer_StackPerCaster = 4,
  Layer_Replace = 5,
  Layer_Extend = 6,
};

enum : int32_t {
  Effect_CancelSkills = 3,
  Effect_Taunt = 4,
  Effect_TurnAway = 15,
  Tag_KnockDownImmune = 996,
  Tag_Disguise = 1027,
};

}  // namespace

bool Unit::isImmuneEventBuffTag(int tag) const {
  // The list decides just whether an immunity is reported by an event. The immunity itself holds
  // either way.
  const std::vector<int>& tags = BattleConfig::getInstance()->getImmuneEventTags();
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

bool Unit::immuneTo(Buff* buff) {
  State* s = ctx();
  if (!buff || !s) return false;
  for (Buff* held : getActiveBuffs()) {
    for (int tag : held->immunes()) {
      if (!buff->hasTag(tag)) continue;
      if (isImmuneEventBuffTag(tag)) {
        s->addEphemeralEvent(new EvtOnImmuneParam(s->currentTime(), buff->casterId(), getId(), tag));
      }
      // The first matching tag settles it, so one refused buff raises at most one event even if
      // several held buffs would stop it.
      return true;
    }
  }
  return false;
}

bool Unit::_addBuff(Buff* b) {
  // The table is keyed by uid, so several buffs with the same buff id can be held side by side.
  // The caches must be rebuilt here, because lookups made while attaching may read them.
  buffs[b->getUid()] = b;
  generateBuffCaches();
  return true;
}

bool Unit::addStealBuff(Buff* b) {
  if (!b) return false;
  // This path skips the layer rules, the special effects and the triggers of addBuff.
  _addBuff(b);
  b->setBearerId(getId());
  b->onAttached();
  return true;
}

bool Unit::addBuff(Buff* buff) {
  State* s = ctx();
  // True means the buff was attached as a new one. False covers both a refusal and a merge into
  // the buff already held, so it does not mean the buff had no effect.
  if (!buff || !s) return false;
  const int id = buff->buffId();
  const int casterId = buff->casterId();
  auto emitGiven = [&] {
    s->emit(TriggerUnitAddBuffToOthersParam(s, casterId, npcId(), id, buff->buffType(), getId(), s->currentTime()));
  };

  if (hasBuff(id)) {
    const BuffConfig* cfg = buff->cfg();
    if (!cfg) return false;
    bool merged = true;
    switch (cfg->layer) {
      case Layer_Independent:
        merged = false;
        break;
      // Refresh restarts the duration and takes over the new caster, but leaves the layer count as
      // it is.
      case Layer_Refresh:
        copyItemFromBuff(buff);
        setBuffLifeRemain(id, buff->duration(), 0);
        setBuffCaster(id, buff->caster(), buff->casterProp(), false);
        clearBuffModProps(id, casterId);
        refreshBuffLayer(id, casterId);
        break;
      case Layer_Stack:
        copyItemFromBuff(buff);
        setBuffLifeRemain(id, buff->duration(), 0);
        // The remaining life is already renewed at this point. If no layer can be added, the call
        // ends without the trigger and without changing the caster.
        if (!addBuffCount(id, buff->layerCount(), 0)) return false;
        setBuffCaster(id, buff->caster(), buff->casterProp(), false);
        refreshBuffLayer(id, casterId);
        break;
      case Layer_StackPerCaster:
        // Each caster keeps a stack of its own. With a buff from caster 7 held, one from caster 9
        // attaches as new, and the next from 7 adds to the first stack. Passing casterId confines
        // the changes to that stack.
        if (!hasBuffByCasterId(id, casterId)) {
          merged = false;
          break;
        }
        copyItemFromBuff(buff);
        setBuffLifeRemain(id, buff->duration(), casterId);
        if (!addBuffCount(id, buff->layerCount(), casterId)) return false;
        setBuffCaster(id, buff->caster(), buff->casterProp(), true);
        refreshBuffLayer(id, casterId);
        break;
      case Layer_Replace:
        // The held buffs are ended before the new one enters the table, since the sweep goes by
        // buff id and would end the new one too.
        cleanBuff(id);
        merged = false;
        break;
      case Layer_Extend:
        copyItemFromBuff(buff);
        // Extend adds the new duration to what remains, where Refresh would overwrite it.
        addBuffLifeRemain(id, buff->duration(), 0);
        setBuffCaster(id, buff->caster(), buff->casterProp(), false);
        clearBuffModProps(id, casterId);
        refreshBuffLayer(id, casterId);
        break;
      default:
        // An unknown rule is logged, and the buff is then attached as if it were independent.
        s->error("no define layer type(%d) buffId=%d, buffUid=%d", cfg->layer, id, buff->getUid());
        merged = false;
        break;
    }
    if (merged) {
      emitGiven();
      return false;
    }
  }

  // Attach as new. The effect as configured: attaching may already end the
  // buff (an immunity of its own), which clears its effect.
  const int effect = buff->getBuffEffect();
  // Older taunts go before the new one is in the table, otherwise this sweep would end the new one
  // as well.
  if (effect == Effect_Taunt) cleanBuffsWithEffect(Effect_Taunt);
  s->info("addBuff to unit(%d)  buffId=%d, buffUid=%d", getId(), id, buff->getUid());
  _addBuff(buff);
  buff->setBearerId(getId());
  buff->onAttached();
  if (effect == Effect_Taunt && nextBasicTargetId != casterId) {
    Unit* caster = s->getUnitById(casterId);
    // A dead or missing caster does not draw the target. For a living one the running basic attack
    // sequence is reset first, so the attack on the new target starts from its beginning.
    if (caster && caster->props()->curHp() > 0) {
      disableBasicKeepAttack();
      resetBasicAttackSubSkillIndex();
      setNextBasicTargetId(casterId);
    }
  }
  if (effect == Effect_TurnAway) {
    // The unit turns its back: a caster at a higher position gives facing 0, one at a lower
    // position gives 1. At equal positions the facing stays.
    const int casterPos = buff->caster().getPos(s);
    if (casterPos > pos()) {
      setFace(0);
    } else if (casterPos < pos()) {
      setFace(1);
    }
  }
  if (effect == Effect_CancelSkills) cancelInProgressSkills(13, s->currentTime(), true, 0);
  if (buff->hasTag(Tag_Disguise)) disguiseProtectRemain = buff->getExtPar();
  emitGiven();
  // This trigger is raised for new buffs only, while the one before it is also raised for merges.
  s->emit(TriggerUnitBuffAddedParam(s, getId(), npcId(), id, buff->buffType(), buff->getUid()));
  return true;
}

// ---- clean helpers: deceased now, purged after the step's buff updates ----

namespace {

template <class Match>
void endMatching(Unit& u, Match match) {
  BuffWalk walk(u.getActiveBuffs());
  // Matching buffs are only marked, so the table keeps its entries and may be walked safely by a
  // caller. The refresh then leaves the marked ones out of the sums if the attributes are dirty.
  for (Buff* b : walk) {
    if (match(b)) b->setDeceased(true);
  }
  u.refreshProperties(false);
}

}  // namespace

void Unit::cleanBuff(int buffId) {
  endMatching(*this, [buffId](Buff* b) { return b->buffId() == buffId; });
}

void Unit::cleanBuffsIgnoreTag(int tag) {
  // The test is negated: buffs carrying the tag survive, and the rest end.
  endMatching(*this, [tag](Buff* b) { return !b->hasTag(tag); });
}

void Unit::cleanBuffs() {
  endMatching(*this, [](Buff*) { return true; });
}

void Unit::cleanBuffsWithEffect(int effect) {
  endMatching(*this, [effect](Buff* b) { return b->getBuffEffect() == effect; });
}

// ---- knock-down ----

void Unit::knockDown(const DealDamageInfo& info, int now) {
  const DamageDef* def = info.damageDef;
  State* s = ctx();
  if (!def || !def->knockDown || !s) return;
  const KnockDownConfig& kd = *def->knockDown;
  // The chance is in ten-thousandths, so 2500 means 25 percent. It is drawn before the immunity
  // test, so a failed draw raises no immunity event.
  if (!s->random().roll10K(kd.chance)) return;

  const UnitBaseProp& attacker = info.kind == 4 && info.fromBearer ? info.buffBearer : info.caster;
  Unit* attackerUnit = s->getUnitById(attacker.id);
  const int attackerPos = attacker.getPos(s);
  int direction = 0;
  // The push goes away from the attacker: attacker at 3000 and unit at 5000 gives 1, towards
  // higher positions.
  if (attackerPos < pos()) {
    direction = 1;
  } else if (attackerPos > pos()) {
    direction = -1;
  } else {
    // At equal positions the buff's bearer decides, if it is another unit. After that a unit
    // hitting itself falls against its own direction, and otherwise the attacker's direction is
    // used. With none of these there is no knock-down.
    Unit* bearerUnit = info.buffBearer.id != attacker.id ? s->getUnitById(info.buffBearer.id) : nullptr;
    if (bearerUnit) {
      direction = bearerUnit->pos() < pos() ? 1 : -1;
    } else if (attackerUnit == this) {
      direction = -(props() ? props()->curDir() : -1);
    } else if (attackerUnit) {
      direction = attackerUnit->props()->curDir();
    } else {
      return;
    }
  }

  if (immuneTag(Tag_KnockDownImmune)) {
    if (isImmuneEventBuffTag(Tag_KnockDownImmune)) {
      s->addEphemeralEvent(new EvtOnImmuneParam(s->currentTime(), info.caster.id, getId(), Tag_KnockDownImmune));
    }
    return;
  }
  for (auto& entry : getSkills()) {
    Skill* skill = entry.second;
    if (skill && skill->inProgress()) {
      // The skill must be cancelled before the fall begins. The loop stops at the first one in
      // progress and removes its queued instruction too.
      skill->cancel(10, now, false, false, true, false, 0);
      popInstructionBySkillId(skill->id());
      break;
    }
  }
  setFallTime(now);
  if (Buff* b = makeBuffKnockDown(s, info.caster, direction, kd.distance, kd.duration, true)) attachBuff(this, b);
}

// ---- attributes from the description and the live buffs ----

void Unit::refreshProperties(bool force) {
  Property* p = props();
  if (force || propsDirty) {
    // The description's block plus every live modifier; the current values
    // take the modifiers' current parts too.
    {
      Property sum;
      sum.setAttributes(proto().prop());  // known fields only: a copy writes what it digests
      // The current values must be carried over before the modifiers are added, as the
      // description's block does not hold the unit's present state.
      sum.copyCurrentProperty(*p);
      for (const auto& entry : buffs) {
        Buff* b = entry.second;
        if (!b || b->deceased() || !b->hasModProp()) continue;  // an empty modifier adds nothing
        PropAdd(sum, b->getModProp(), sum);
        CurrentPropAdd(sum, b->getModProp(), sum);
      }
      p->setAttributes(sum);  // shared until the sum goes, here: calculate() writes p's own block
      p->copyCurrentProperty(sum);
    }
    p->calculate();
    propsDirty = false;
  }
  // These tables are published on each call, even when the attributes are not recalculated,
  // because the formulas read them from the property block.
  p->buffTypes = buffTypes();
  p->buffLayers = buffLayers();
  p->buffIdToType = getBuffIdToTypeMap();
  p->buffIgniteIntervalLeftCounts.clear();
  p->buffIgniteLayerCounts.clear();
  refreshShields();
}

StepLayerMap Unit::buffLayers() {
  StepLayerMap out;
  // The key is caster plus buff id. Two independent buffs sharing both are not summed: with 2 and
  // 3 layers the entry holds the count of the one walked last.
  for (Buff* b : getActiveBuffs()) out[BuffLayerIndex(b->casterId(), b->buffId())] = b->layerCount();
  return out;
}

StepBuffTypeMap Unit::getBuffIdToTypeMap() {
  StepBuffTypeMap out;
  for (Buff* b : getActiveBuffs()) {
    // Buffs of other types, or without a configuration, get no entry, so a reader must allow for a
    // missing uid.
    if (b->cfg() && (b->buffType() == BuffType_Positive || b->buffType() == BuffType_Negative)) {
      out[b->getUid()] = static_cast<BuffType>(b->buffType());
    }
  }
  return out;
}

// ---- buffs the unit gives itself ----

void Unit::addStartBuffs() {
  State* s = ctx();
  if (!s) return;
  for (const battle2::StartBuff& entry : proto().startbuffs()) {
    StartBuffConfig* cfg = BattleConfig::getInstance()->getStartBuffConfig(entry.id());
    if (!cfg) {
      s->error("not found startbuff(%d)", entry.id());
      // One unknown id is logged and skipped, so the remaining start buffs are still given.
      continue;
    }
    s->info("add StartBuff(%d)", entry.id());
    attachBuff(this, generateStartBuffFromCfg(s, cfg, this, entry.level()));
  }
}

void Unit::addKillSelfBuff(int delay) {
  if (Buff* b = makeBuffKillSelf(ctx(), UnitBaseProp(this), delay, true)) attachBuff(this, b);
}

int Unit::useItem(int instanceId) {
  auto it = std::find_if(shopItems.begin(), shopItems.end(),
                         [instanceId](const ShopItem& item) { return item.instanceId == instanceId; });
  // An instance id that is not held leaves the list unchanged, and the result is 1 in both cases.
  if (it != shopItems.end()) shopItems.erase(it);
  return 1;
}

}  // namespace zelkbattle
