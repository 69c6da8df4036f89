// The script class "Property": one getter and one "set_" setter per
// attribute, then the Property's own methods, some of which replace the
// attribute getters of the same name (hp() reads the current hit points,
// while set_hp still writes the attribute).
#include "battle/framework/property.h"
#include "platform/luabind/luabind.h"

namespace zelkbattle {

void Property::regist2lua(lua_State* L) {
  luabind::class_add<Property>(L, "Property");

#define ZELK_PROP_SUM(name)                                \
  luabind::class_def<Property>(L, #name, &Property::name); \
  luabind::class_def<Property>(L, "set_" #name, &Property::set_##name);
#define ZELK_PROP_KEEP(name) ZELK_PROP_SUM(name)
#include "battle/framework/property_fields.h"
#undef ZELK_PROP_SUM
#undef ZELK_PROP_KEEP

  luabind::class_def<Property>(L, "hp", &Property::curHp);
  luabind::class_def<Property>(L, "mp", &Property::curMp);
  luabind::class_def<Property>(L, "rp", &Property::curRage);
  luabind::class_def<Property>(L, "ep", &Property::curEnergy);
  luabind::class_def<Property>(L, "cp", &Property::curComboPoint);
  luabind::class_def<Property>(L, "shield", &Property::curShield);
  luabind::class_def<Property>(L, "soul", &Property::getSoul);
  luabind::class_def<Property>(L, "setCurHp", &Property::setCurHp);
  luabind::class_def<Property>(L, "setCurMp", &Property::setCurMp);
  luabind::class_def<Property>(L, "setCurRage", &Property::setCurRage);
  luabind::class_def<Property>(L, "setCurEnergy", &Property::setCurEnergy);
  luabind::class_def<Property>(L, "setCurComboPoint", &Property::setCurComboPoint);
  luabind::class_def<Property>(L, "pos", &Property::pos);
  luabind::class_def<Property>(L, "dir", &Property::curDir);
  luabind::class_def<Property>(L, "initdir", &Property::initDir);
  luabind::class_def<Property>(L, "getBuffType", &Property::getBuffType);
  luabind::class_def<Property>(L, "getBuffLayer", &Property::getBuffLayer);
  luabind::class_def<Property>(L, "getBuffIgniteIntervalLeftCount", &Property::getBuffIgniteIntervalLeftCount);
  luabind::class_def<Property>(L, "getBuffIgniteLayerCount", &Property::getBuffIgniteLayerCount);
  luabind::class_def<Property>(L, "getEntityId", &Property::getEntityId);
  luabind::class_def<Property>(L, "getMasterType", &Property::getMasterType);
  luabind::class_def<Property>(L, "getRealCPCost", &Property::getRealCPCost);
  luabind::class_def<Property>(L, "isMonster", &Property::isMonster);
  // The id lists come back as new arrays built in the calling state, which
  // is the battle script's own.
  luabind::class_def<Property>(L, "getSkillsInCD", &Property::getSkillsInCD);
  luabind::class_def<Property>(L, "getDamageCausingDeath", &Property::getDamageCausingDeath);
  luabind::class_def<Property>(L, "getLastCastSkillId", &Property::getLastCastSkillId);
  luabind::class_def<Property>(L, "getLastCastMasterSkillId", &Property::getLastCastMasterSkillId);
  luabind::class_def<Property>(L, "getLastSkillCostMp", &Property::getLastSkillCostMp);
  luabind::class_def<Property>(L, "getLastSkillCostRp", &Property::getLastSkillCostRp);
  luabind::class_def<Property>(L, "getLastSkillCostEp", &Property::getLastSkillCostEp);
  luabind::class_def<Property>(L, "getPositiveBuffUids", &Property::getPositiveBuffUids);
  luabind::class_def<Property>(L, "getNegativeBuffUids", &Property::getNegativeBuffUids);
}

}  // namespace zelkbattle
