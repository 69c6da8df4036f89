/*
 * Resets an event to empty strings and null pointers, freeing none of the objects.
 */
#include "platform/dragonbones/event_object.h"

namespace dragonBones {

void EventObject::_onClear() {
  type.clear();
  name.clear();
  armature = nullptr;
  bone = nullptr;
  slot = nullptr;
  animationState = nullptr;
  frame = nullptr;
  data = nullptr;
}

}  // namespace dragonBones
