/*
 * Shows a permission screen and leaves it for the logo scene by one of two routes. A press checks
 * the permissions at once and either moves on or requests them; an answer arrives as a custom
 * event, which _onPermissionResult turns into the scene change or a dialog. The event listener
 * holds a plain pointer to the layer, so the destructor has to remove it.
 */
#include "app/permission_layer.h"

#include "app/channel_api.h"
#include "app/l10n.h"
#include "app/logo_scene.h"
#include "app/message_dialog.h"
#include "app/screen_layout.h"
#include "platform/engine/director.h"
#include "platform/engine/event.h"
#include "platform/engine/event_dispatcher.h"
#include "platform/engine/event_listener.h"
#include "platform/engine/ui_widgets.h"

vx::Scene* KivoPermissionLayer::createScene() {
  vx::Scene* scene = vx::Scene::create();
  if (KivoPermissionLayer* layer = create()) scene->addChild(layer);
  return scene;
}

KivoPermissionLayer* KivoPermissionLayer::create() {
  auto* layer = new KivoPermissionLayer();
  if (!layer->init()) {
    delete layer;
    return nullptr;
  }
  layer->autorelease();
  return layer;
}

KivoPermissionLayer::~KivoPermissionLayer() {
  // listener_ is null when the layout failed to load, and without a director there is no
  // dispatcher to remove it from.
  if (listener_ != nullptr && vx::Director::exists())
    vx::Director::getInstance()->getEventDispatcher()->removeEventListener(listener_);
}

bool KivoPermissionLayer::init() {
  if (!vx::Layer::init()) return false;
  vx::Node* root = loadScreenLayout(kLayout);
  if (root == nullptr) return true;
  addChild(root);
  vx::Node* panel = root->getChildByName("Panel");
  if (auto* button = panel != nullptr ? dynamic_cast<vx::ui::Button*>(panel->getChildByName("Button")) : nullptr) {
    button->addClickEventListener([](vx::Ref*) {
      if (ChannelAPI::checkPermissions()) {
        goToLogoScene();
      } else {
        ChannelAPI::requestPermissions();
      }
    });
  }
  listener_ = vx::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
      ChannelAPI::kPermissionsEvent, [this](vx::EventCustom* event) { _onPermissionResult(event); });
  return true;
}

void KivoPermissionLayer::goToLogoScene() {
  vx::Director::getInstance()->replaceScene(vx::TransitionFade::create(1.0f, LogoScene::createScene()));
}

void KivoPermissionLayer::_onPermissionResult(vx::EventCustom* event) {
  const std::string& answer = event->getUserStr();
  if (answer == "success") {
    goToLogoScene();
    return;
  }
  MessageDialog* dialog = MessageDialog::create();
  if (dialog == nullptr) return;
  L10N* l10n = L10N::getInstance();
  // Comes before the button texts: in one-button mode the confirm text would go to the other label
  // and the cancel text would be dropped.
  dialog->setTwoButtons(true);
  dialog->setContentText("Granted Premission " + l10n->getString(answer) + " Fail!");
  dialog->setConfirmText(l10n->getString("CommonBtnAppSetting"));
  dialog->setConfirmCallback([](MessageDialog* d) {
    // d stays valid after this, as MessageDialog::run retains it until the callback returns.
    d->removeFromParent();
    ChannelAPI::goAppSetting();
  });
  dialog->setCancelText(l10n->getString("CommonBtnCancel"));
  dialog->setCancelCallback([](MessageDialog* d) { d->removeFromParent(); });
  addChild(dialog);
}
