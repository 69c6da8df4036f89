// Internal: every native class that the Lua module `db` binds, in one include
// for the generated bindings.
#pragma once

#include "app/custom/dragonbones/db_actions.h"
#include "app/custom/dragonbones/vx_armature_display.h"
#include "app/custom/dragonbones/vx_factory.h"
#include "app/custom/dragonbones/vx_slot.h"
#include "app/custom/dragonbones/vx_texture_data.h"
#include "platform/dragonbones/animation.h"
#include "platform/dragonbones/animation_data.h"
#include "platform/dragonbones/armature.h"
#include "platform/dragonbones/armature_data.h"
#include "platform/dragonbones/base_factory.h"
#include "platform/dragonbones/bone.h"
#include "platform/dragonbones/slot.h"
#include "platform/dragonbones/texture_atlas_data.h"
#include "platform/engine/lua/lua_engine_conversions.h"
#include "platform/engine/motion_streak.h"
#include "platform/engine/sprite.h"
#include "platform/engine/texture2d.h"
