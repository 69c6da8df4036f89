// Shop items of the melee and zombie modes: held-item queries, item skills
// and their life, item buffs, purchases, and the zombie resource NPCs.
#include <algorithm>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "battle/config/battle_config.h"
#include "battle/config/config_ai.h"
#include "battle/config/config_skill.h"
#include "battle/framework/command.h"
#include "battle/framework/emit_param.h"
#include "battle/world/battle_buff.h"
#include "battle/world/skill.h"
#include "battle/world/skill_fsm.h"
#include "battle/world/state.h"
#include "battle/world/unit.h"
#include "battle/world/unit_fsm.h"

namespace zelkbattle {

// ---- held items ----

int Unit::getItemIdByInstanceID(int instanceId) {
  const ShopItem* item = getItem(instanceId);
  return item != nullptr ? item->itemId : 0;
}

bool Unit::isItemFull(unsigned type, unsigned count) const {
  unsigned held = 0;
  for (const ShopItem& item : shopItems) {
    if (static_cast<unsigned>(item.type) != type) continue;
    if (++held >= count) return true;
  }
  return false;
}

// ---- item skills ----

void Unit::delItemSkill(unsigned instanceId) { removeItemSkill(instanceId); }

void Unit::removeItemSkill(unsigned instanceId) {
  auto it = itemSkills.find(static_cast<int>(instanceId));
  if (it == itemSkills.end()) return;
  Skill::release(it->second);
  itemSkills.erase(it);
}

void Unit::removeItemSkillBySkillId(unsigned skillId) {
  for (auto it = itemSkills.begin(); it != itemSkills.end(); ++it) {
    if (it->second != nullptr && static_cast<unsigned>(it->second->id()) == skillId) {
      Skill::release(it->second);
      itemSkills.erase(it);
      return;
    }
  }
}

Skill* Unit::createItemSkill(unsigned skillId, unsigned instanceId, int, int now, int dt) {
  removeItemSkillBySkillId(skillId);
  Skill* skill = createSkill(ctx(), this, static_cast<int>(skillId), 1);
  if (skill == nullptr) return nullptr;
  skill->setItemID(instanceId);
  removeItemSkill(instanceId);  // an entry under the same instance id would be lost
  itemSkills[static_cast<int>(instanceId)] = skill;
  NormalSkillFsm::Instance()->tick(skill, now, dt);
  return skill;
}

int Unit::handleItemBuff(unsigned skillId, unsigned itemInstanceId, Skill* skill) {
  SkillConfig* cfg = BattleConfig::getInstance()->getSkillConfig(static_cast<int>(skillId));
  State* s = ctx();
  if (skill == nullptr || cfg == nullptr || s == nullptr) return -1;
  skill->setReleaseTargetById(getId());
  const std::vector<Unit*> targets = skill->getPredictTargets();
  if (props() == nullptr) return -1;
  const UnitBaseProp self(this);
  // "buffScript1" (before the cast) is not an item's.
  for (Unit* target : targets) {
    std::list<Buff*> granted;
    for (int k = 1; k <= 5; ++k) {
      generateItemBuffsFromCfg(granted, itemInstanceId, s, cfg->buffScript[k], cfg, cfg->getLevel(), *props(), self,
                               target, target);
    }
    attachBuffs(target, granted);
  }
  return 1;
}

// ---- purchases ----

int Unit::buyItem(int itemId, int count, int now, int dt, const Command* command, TipsType& tips) {
  State* s = ctx();
  if (count < 1 || command == nullptr || isNpc() || props()->curHp() <= 0) {
    tips = TipsType_BuyRefused;
    return -1;
  }
  const ShopItemConfig* item = BattleConfig::getInstance()->getItemConfig(static_cast<unsigned>(itemId));
  if (item == nullptr) {
    tips = TipsType_BuyNoItem;
    return -1;
  }
  // The price is compared unsigned, as the server does, and the cost taken
  // in 64 bits so that it cannot wrap past the money: a cost wrapped below
  // the money would buy some hundred million items, more than memory holds.
  const uint64_t cost = static_cast<uint64_t>(static_cast<uint32_t>(item->price)) * static_cast<uint64_t>(count);
  if (money < 0 || static_cast<uint64_t>(money) < cost) {
    tips = TipsType_BuyNoMoney;
    return -1;
  }
  const int type = item->type;
  if (type == 2 && isItemFull(2, 3)) {
    tips = TipsType_BuyBuffItemFull;
    return -1;
  }
  if (type == 1 && isItemFull(1, 1)) {
    tips = TipsType_BuyUniqueItemHeld;
    return -1;
  }
  if (type >= 3 && type <= 5) {
    SkillConfig* skillCfg = BattleConfig::getInstance()->getSkillConfig(item->skillId);
    if (!Skill::checkSummonNumBySkillCfg(s, teamId(), skillCfg)) {
      tips = TipsType_BuySummonLimit;
      return -1;
    }
    if (skillInProgress() != nullptr) {
      tips = TipsType_BuySkillInProgress;
      return -1;
    }
  }
  // The rules refuse only a count below 1. A purchase that passed every
  // rule but would hold more than kMaxHeldItems is no purchase a player can
  // make (only a free or near-free item gets here), and holding that many
  // records would exhaust memory: refused as a count below 1 is.
  if (shopItems.size() + static_cast<size_t>(count) > kMaxHeldItems) {
    tips = TipsType_BuyRefused;
    return -1;
  }
  money -= static_cast<int32_t>(cost);  // cost <= money <= INT32_MAX

  int result = 1;
  for (int i = 0; i < count; ++i) {
    ++itemInstanceCounter;
    ShopItem record;
    record.instanceId = itemInstanceCounter;
    record.itemId = item->id;
    record.type = type;
    record.skillId = item->skillId;
    record.price = item->price;
    record.num = 1;
    const unsigned instance = static_cast<unsigned>(record.instanceId);
    Skill* skill = createItemSkill(static_cast<unsigned>(item->skillId), instance, type, now, dt);
    if (type == 2) {
      handleItemBuff(static_cast<unsigned>(item->skillId), instance, skill);
      shopItems.push_back(record);
      removeItemSkill(instance);
    } else if (type >= 3 && type <= 5) {
      // Cast at once, as a skill command of the buying command's origin.
      Command cast;
      cast.actualTime = command->actualTime;
      cast.cmdID = Cmd_Skill;
      cast.unitId = command->unitId;
      cast.skillId = item->skillId;
      cast.seq = command->seq;
      cast.localTime = command->localTime;
      if (UnitFsm::Instance()->handleSkillCommand(this, now, &cast, 1, record.instanceId) == -1) result = -1;
    } else {
      shopItems.push_back(record);
    }
  }
  return result;
}

// ---- zombie resources ----

int Unit::getSummonResourceNpcCount() {
  State* s = ctx();
  const ZombieConfig* zombie = BattleConfig::getInstance()->getZombieConfig();
  if (s == nullptr || zombie == nullptr) return 0;
  static std::vector<Unit*> npcs;
  npcs.clear();
  s->getAliveNpcs(zombie->resNpcId, npcs);
  return static_cast<int>(std::count_if(npcs.begin(), npcs.end(), [this](Unit* u) { return u->getSummonerId() == getId(); }));
}

}  // namespace zelkbattle
