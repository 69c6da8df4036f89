// A unit's buff bookkeeping: the tag and effect caches, queries and counts
// over the live buffs, life, layer and caster changes, dispels, the purge,
// stealing, battle buffs, damage limits, death shunning and shields.
//
// A buff that ended stays in the map, deceased, until the step's purge. The
// walks below copy the live-buff scratch list first, so a buff may be
// dispelled or added (and the list refilled by a nested walk) meanwhile.
#include <algorithm>

#include "battle/config/config_buff.h"
#include "battle/world/battle_buff.h"
#include "battle/world/battle_core.h"
#include "battle/world/buff.h"
#include "battle/world/deal_damage.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"

namespace zelkbattle {

namespace {

// Shared copies for nested walks, one vector per depth. The vectors keep their capacity between
// walks, so a repeated walk at depths 0 to 7 seldom has to allocate.
constexpr int kWalkDepths = 8;
std::vector<Buff*> gWalkBuffers[kWalkDepths];
// Number of BuffWalk objects alive, and so also the index of the next free buffer. Walks have to
// end in the reverse order of their start, which scoped objects do.
int gWalkDepth = 0;

}  // namespace

BuffWalk::BuffWalk(const std::vector<Buff*>& live) {
  // The buffer is chosen before the depth is raised. A ninth walk inside eight others finds depth
  // 8, has no shared buffer left and copies into its own vector.
  buffs_ = gWalkDepth < kWalkDepths ? &gWalkBuffers[gWalkDepth] : &own_;
  ++gWalkDepth;
  // Only the pointers are copied. The walk does not hold the buffs themselves, so a buff must not
  // be released while a walk still lists it.
  buffs_->assign(live.begin(), live.end());
}

BuffWalk::~BuffWalk() { --gWalkDepth; }

bool cmpBuff(Buff* a, Buff* b) {
  if (!a || !b || !a->cfg() || !b->cfg()) return false;
  // Higher priority sorts first, and equal priority falls back to the older buff. Priorities 5, 3,
  // 5 created at 200, 50, 100 give the order 5 (100), 5 (200), 3 (50).
  if (a->cfg()->priority != b->cfg()->priority) return a->cfg()->priority > b->cfg()->priority;
  return a->createdTime() < b->createdTime();
}

// ---- containers and caches ----

std::vector<Buff*>& Unit::getActiveBuffs() {
  // One static list serves every unit, and each call clears and refills it. The returned reference
  // holds only until the next call on any unit, so loops that may trigger another call copy it
  // through BuffWalk first.
  static std::vector<Buff*> active;
  active.clear();
  for (const auto& entry : buffs) {
    if (entry.second && !entry.second->deceased()) active.push_back(entry.second);
  }
  return active;
}

Buff* Unit::getBuff(int uid) const {
  auto it = buffs.find(uid);
  return it != buffs.end() && it->second && !it->second->deceased() ? it->second : nullptr;
}

Buff* Unit::getNextBuffById(int uid) const {
  auto it = buffs.find(uid);
  // The given uid must itself be in the map, or there is no next buff. Unlike getBuff, the
  // neighbour is returned without a check, so it may be deceased.
  if (it == buffs.end() || ++it == buffs.end()) return nullptr;
  return it->second;
}

void Unit::generateBuffTags() {
  buffTagCache.clear();
  for (const auto& entry : buffs) {
    Buff* b = entry.second;
    if (!b || b->deceased() || !b->cfg()) continue;
    for (const auto& tag : b->cfg()->types) {
      // Each tag is entered twice, under caster 0 for lookups that accept any caster and under the
      // real caster. Tag 37 from caster 12 gives {37, 0} and {37, 12}.
      buffTagCache.emplace(BuffTagIndex{tag.first, 0}, 1);
      buffTagCache.emplace(BuffTagIndex{tag.first, b->casterId()}, 1);
    }
  }
}

void Unit::generateBuffEffects() {
  buffEffectCache.clear();
  for (const auto& entry : buffs) {
    Buff* b = entry.second;
    if (b && !b->deceased()) buffEffectCache.emplace(b->getBuffEffect(), 1);
  }
}

void Unit::generateBuffCaches() {
  generateBuffTags();
  generateBuffEffects();
}

// ---- queries ----

Buff* Unit::getBuffByTag(int tag, int casterId) {
  for (Buff* b : getActiveBuffs()) {
    if (b->hasTag(tag) && (casterId == 0 || b->casterId() == casterId)) return b;
  }
  return nullptr;
}

Buff* Unit::getBuffByEffect(int effect, int casterId) {
  // The effect check comes first, so a unit without the effect is answered before the live list is
  // rebuilt.
  if (!hasBuffEffect(effect)) return nullptr;
  for (Buff* b : getActiveBuffs()) {
    if (b->hasEffect(effect) && (casterId == 0 || b->casterId() == casterId)) return b;
  }
  return nullptr;
}

bool Unit::hasBuff(int buffId) { return hasBuffByCasterId(buffId, 0); }

bool Unit::hasBuffByCasterId(int buffId, int casterId) {
  for (Buff* b : getActiveBuffs()) {
    if (b->isSame(buffId, casterId)) return true;
  }
  return false;
}

int Unit::getBuffCount(int buffId, int casterId) {
  int64_t n = 0;
  for (Buff* b : getActiveBuffs()) {
    if (b->isSame(buffId, casterId)) n += b->layerCount();
  }
  // Layers are summed in 64 bits and capped on return. Two buffs of 2000000000 layers give
  // 4000000000, which comes back as 2147483647 and not as a negative count.
  return static_cast<int>(std::min<int64_t>(n, INT32_MAX));
}

bool Unit::immuneTag(int tag) {
  for (Buff* b : getActiveBuffs()) {
    const std::vector<int32_t>& tags = b->immunes();
    if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return true;
  }
  return false;
}

StepIntIntMap Unit::buffTypes() {
  StepIntIntMap out;
  for (Buff* b : getActiveBuffs()) {
    if (!b->cfg()) continue;
    for (const auto& tag : b->cfg()->types) out[tag.first] = 1;
  }
  return out;
}

std::vector<Buff*> Unit::getDamageLimitBuffs() {
  std::vector<Buff*> out;
  for (Buff* b : getActiveBuffs()) {
    if (b->hasTag(43)) out.push_back(b);
  }
  return out;
}

int Unit::getRestrictedBuffEffect() const {
  // The list order is the precedence, not the numeric order. A unit with effects 1 and 14 reports
  // 14, and 0 means that none of them is present.
  for (int effect : {14, 1, 11, 12, 13, 15, 16, 17}) {
    if (hasBuffEffect(effect)) return effect;
  }
  return 0;
}

bool Unit::canBounceSkill() {
  State* s = ctx();
  if (!s) return false;
  Buff* b = getBuffByTag(1013, 0);
  if (!b) return false;
  s->trace("Unit::canBounceSkill roll10K");
  // The random draw is taken only when a buff with tag 1013 is found. Drawing on the other paths
  // as well would shift every later roll of the battle.
  return s->random().roll10K(b->getExtPar());
}

// ---- changes ----

void Unit::setBuffCount(int buffId, int n, int casterId) {
  BuffWalk walk(getActiveBuffs());
  for (Buff* b : walk) {
    if (b->isSame(buffId, casterId)) b->setLayerCount(n);
  }
}

bool Unit::addBuffCount(int buffId, int n, int casterId) {
  BuffWalk walk(getActiveBuffs());
  for (Buff* b : walk) {
    // The change goes to one buff only. If addLayerCount refuses, the next matching buff is tried,
    // and false means that none accepted it.
    if (b->isSame(buffId, casterId) && b->addLayerCount(n)) return true;
  }
  return false;
}

void Unit::copyItemFromBuff(Buff* other) {
  if (!other) return;
  for (Buff* b : getActiveBuffs()) {
    // The first live buff of this unit with the same id and caster receives the items. The copy
    // runs from the argument to this unit's buff.
    if (b->isSame(other->buffId(), other->casterId())) {
      other->copyItemToOtherBuff(b);
      return;
    }
  }
}

void Unit::setBuffLifeRemain(int buffId, int ms, int casterId) {
  for (Buff* b : getActiveBuffs()) {
    if (b->isSame(buffId, casterId)) b->setLifeRemain(ms);
  }
}

void Unit::addBuffLifeRemain(int buffId, int ms, int casterId) {
  for (Buff* b : getActiveBuffs()) {
    if (!b->isSame(buffId, casterId)) continue;
    // 64 bits, then clamped: repeated extensions must not wrap to a negative
    // life that ends the buff.
    const int64_t life = static_cast<int64_t>(b->lifeRemain()) + ms;
    // A remaining life of 2147483000 extended by 1000 makes 2147484000 and is stored as
    // 2147483647.
    b->setLifeRemain(static_cast<int>(std::max<int64_t>(std::min<int64_t>(life, INT32_MAX), INT32_MIN)));
  }
}

void Unit::modBuffLifeRemain(int casterId, int buffId, int ms) { addBuffLifeRemain(buffId, ms, casterId); }

void Unit::modBuffsLifeRemain(int casterId, const std::map<int, int>& buffMs) {
  for (const auto& entry : buffMs) modBuffLifeRemain(casterId, entry.first, entry.second);
}

void Unit::refreshBuffLayer(int buffId, int casterId) {
  BuffWalk walk(getActiveBuffs());
  for (Buff* b : walk) {
    if (b->isSame(buffId, casterId)) b->onRefreshLayer();
  }
}

void Unit::clearBuffModProps(int buffId, int casterId) {
  BuffWalk walk(getActiveBuffs());
  for (Buff* b : walk) {
    if (b->isSame(buffId, casterId)) b->clearModProp();
  }
}

void Unit::setBuffCaster(int buffId, const UnitBaseProp& caster, const Property& casterProp, bool matchCaster) {
  for (Buff* b : getActiveBuffs()) {
    if (b->isSame(buffId, matchCaster ? caster.id : 0)) b->setCaster(caster, casterProp);
  }
}

void Unit::updateBuffs(int now, int dt) {
  BuffWalk walk(getActiveBuffs());
  // The copy is not filtered again, so a buff that an earlier update ended during this walk still
  // gets its update call.
  for (Buff* b : walk) b->update(now, dt, nullptr);
}

// ---- dispel ----

void Unit::dispelBuffsWithTag(int tag) { dispelBuffsWithTagFromCaster(tag, 0); }

void Unit::dispelBuffsWithTags(const std::vector<int>& tags) {
  // Each tag starts a new walk over a fresh live list, so a buff already deceased through an
  // earlier tag is not visited again.
  for (int tag : tags) dispelBuffsWithTag(tag);
}

void Unit::dispelBuffsWithTagFromCaster(int tag, int casterId) {
  BuffWalk walk(getActiveBuffs());
  for (Buff* b : walk) {
    if (b->hasTag(tag) && (casterId == 0 || b->casterId() == casterId)) b->dispel();
  }
}

void Unit::dispelBuffsWithTagsFromCaster(const std::vector<int>& tags, int casterId) {
  for (int tag : tags) dispelBuffsWithTagFromCaster(tag, casterId);
}

void Unit::dispelBuffWithId(int uid) {
  BuffWalk walk(getActiveBuffs());
  for (Buff* b : walk) {
    if (b->getUid() == uid) b->dispel();
  }
}

// ---- removal ----

void Unit::onRemoveBuff(Buff* b) {
  if (State* s = ctx()) s->info("removeBuff from unit(%d)  id=%d, uid=%d", getId(), b->buffId(), b->getUid());
}

void Unit::purgeBuffs(int, int) {
  for (auto it = buffs.begin(); it != buffs.end();) {
    Buff* b = it->second;
    if (b && b->shouldRemove()) {
      onRemoveBuff(b);
      // The order matters: the log line still reads the buff, the map then forgets it, and
      // release() comes last because the buff may be gone afterwards. erase() supplies the next
      // iterator.
      it = buffs.erase(it);
      b->release();
    } else {
      ++it;
    }
  }
}

bool Unit::removeStealBuff(Buff* b) {
  if (!b) return false;
  // The stolen event fires while the buff is still in the map, and onStealFromUnit runs once it is
  // out. Nothing is released here, unlike in purgeBuffs, so the buff can live on elsewhere.
  b->triggerStolenEvent();
  buffs.erase(b->getUid());
  b->onStealFromUnit();
  return true;
}

void Unit::addBattleBuffs() {
  State* s = ctx();
  BattleCore* core = s ? s->owner() : nullptr;
  if (!core) return;
  for (const BattleBuff& bb : core->getBattleBuffs()) {
    if (!bb.canAddBuff(this)) continue;
    s->info("add BattleBuff(%d)", bb.buffId());
    attachBuff(this, generateBuffFromBattleBuff(s, &bb, this));
  }
}

// ---- shields, damage limit, death ----

void Unit::breakShield() {
  BuffWalk walk(getActiveBuffs());
  for (Buff* b : walk) b->breakShield();
}

void Unit::shunDeath() {
  BuffWalk walk(getActiveBuffs());
  for (Buff* b : walk) b->shunDeath();
}

int Unit::damageLimit(int damage) {
  int limit = 0;
  for (Buff* b : getDamageLimitBuffs()) {
    const int l = b->getModProp().damagelimit();
    // The smallest positive limit wins, and limits of 0 or less are ignored. Limits 500, 300 and 0
    // give 300, so damage 450 becomes 300 while damage 200 passes unchanged.
    if (l > 0 && (limit == 0 || l < limit)) limit = l;
  }
  return limit > 0 ? std::min(damage, limit) : damage;
}

int Unit::procDamageShunDeath(int now, int damage, DealDamageResult& result) {
  if (lastShunDeathTime == now) return damage;
  const int hp = props()->curHp();
  // Damage equal to the current HP already counts as lethal. Smaller hits return here and leave
  // the time stamp alone.
  if (damage < hp) return damage;
  lastShunDeathTime = now;
  props()->setDamageCausingDeath(damage);
  if (hasBuffTag(37, 0)) {
    // Tag 37 outranks tag 38. With 100 HP and a hit of 250, tag 37 lets 99 through and leaves 1
    // HP, while tag 38 lets nothing through.
    damage = hp - 1;
  } else if (hasBuffTag(38, 0)) {
    damage = 0;
  }
  result.isShunDeath = true;
  shunDeath();
  return damage;
}

void Unit::shieldMaxModified() {
  State* s = ctx();
  const int max = props()->shieldmax();
  if (max < 0 && s) s->error("BUG: ShieldMax getting below zero");
  // A lowered maximum pulls the current shield down with it, while a raised one does not fill the
  // shield up.
  if (max < props()->curShield()) props()->setCurShield(max);
  if (props()->curShield() >= 1 && s) s->info("current shield is %d", props()->curShield());
}

void Unit::setDieProps(const Property& p) {
  if (dieProps) {
    dieProps.write() = p;
  } else {
    dieProps.write().setAttributes(p);
  }
  dieProps.write().copyCurrentProperty(p);
}

// Each ignition may end or change buffs, so every walk runs over a copy of
// the live list.
void Unit::igniteBuff(int casterId, int buffId, int layers) {
  for (Buff* b : BuffWalk(getActiveBuffs())) {
    // The caster has to match exactly. Caster 0 is not a wildcard here, unlike in the tag dispels.
    if (b->buffId() == buffId && b->casterId() == casterId) b->ignite(layers);
  }
}

void Unit::igniteBuffs(int casterId, const std::map<int, int>& buffLayers) {
  for (const auto& [buffId, layers] : buffLayers) igniteBuff(casterId, buffId, layers);
}

}  // namespace zelkbattle
