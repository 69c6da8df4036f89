// Internal: every native class the Lua module `custom` binds (the generated
// bindings include it through their classes header).
#pragma once

#include "app/custom/blur_background_node.h"
#include "app/custom/custom_actions.h"
#include "app/custom/custom_utils.h"
#include "app/custom/line_effect.h"
#include "app/custom/multiple_layers_node.h"
#include "app/custom/node_pool.h"
#include "app/custom/picker_view.h"
#include "app/custom/rotate_menu.h"
#include "app/custom/shader_node.h"
#include "app/custom/url_icon_widget.h"
#include "platform/engine/action_interval.h"
#include "platform/engine/layer.h"
#include "platform/engine/sprite.h"
#include "platform/engine/ui_scroll_view.h"
