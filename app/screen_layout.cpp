/*
 * Turns a layout file into a screen-sized node tree, or null when the loader gives none.
 */
#include "app/screen_layout.h"

#include "platform/engine/cs_loader.h"
#include "platform/engine/director.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/ui_layout.h"

vx::Node* loadScreenLayout(const std::string& file) {
  vx::Node* root = vx::CSLoader::createNode(file);
  if (root == nullptr) {
    vx::log("===>cannot load the layout %s", file.c_str());
    return nullptr;
  }
  // Set before the layout pass, so that the pass works with the final size.
  root->setContentSize(vx::Director::getInstance()->getVisibleSize());
  if (auto* layout = dynamic_cast<vx::ui::Layout*>(root)) layout->forceDoLayout();
  return root;
}
