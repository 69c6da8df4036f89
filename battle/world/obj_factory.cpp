/*
 * Makes the single factory on first demand and reserves room in all seven pools before the first
 * object is asked for.
 */
#include "battle/world/obj_factory.h"

namespace zelkbattle {

CObjFactory* CObjFactory::m_poInstance = nullptr;

CObjFactory::CObjFactory() {
  units_.reserve();
  buffs_.reserve();
  skills_.reserve();
  projectiles_.reserve();
  settlements_.reserve();
  summon_settlements_.reserve();
  summon_clone_settlements_.reserve();
}

CObjFactory* CObjFactory::make() {
  m_poInstance = new CObjFactory();
  m_poInstance->Init();
  return m_poInstance;
}

}  // namespace zelkbattle
