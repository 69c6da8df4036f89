#include "app/install_layer_kivo.h"

#include "app/channel_api.h"
#include "app/l10n.h"
#include "platform/engine/configuration.h"
#include "platform/engine/director.h"
#include "platform/engine/event_dispatcher.h"
#include "platform/engine/event_listener.h"
#include "platform/engine/log.h"

vx::Scene* InstallLayerKivo::createScene() {
  vx::Scene* scene = vx::Scene::create();
  if (InstallLayerKivo* layer = create()) {
    layer->setName(kLayerName);
    layer->setKeyboardEnabled(true);
    scene->addChild(layer, 1);
  }
  return scene;
}

InstallLayerKivo* InstallLayerKivo::create() {
  auto* layer = new InstallLayerKivo();
  if (!layer->init()) {
    delete layer;
    return nullptr;
  }
  layer->autorelease();
  return layer;
}

InstallLayerKivo::~InstallLayerKivo() { releaseListeners(); }

bool InstallLayerKivo::init() {
  const bool ok = InstallLayer::init();
  _channelInitListener = vx::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
      ChannelAPI::kInitEvent, [this](vx::EventCustom*) { onChannelReady(); });
  return ok;
}

void InstallLayerKivo::onEnterTransitionDidFinish() {
  vx::Layer::onEnterTransitionDidFinish();
  scheduleUpdate();
  if (ChannelAPI::getInitState()) {
    onChannelReady();
  } else {
    vx::log("===>InstallLayerKivo: the channel SDK is not initialised yet; waiting for %s", ChannelAPI::kInitEvent);
  }
}

void InstallLayerKivo::onChannelReady() {
  setStartPanelVisible(true);
  goStart();
}

void InstallLayerKivo::goStart() {
  vx::log("===>InstallLayerKivo::goStart()");
  ChannelAPI::setSDKLanguage(L10N::getInstance()->getLanguageIndex());
  setTipText(L10N::getInstance()->getString("hotfix_tips_default"));
  const vx::Value& disable = vx::Configuration::getInstance()->getValue("DisableHotfix");
  if (!disable.isNull() && !disable.asBool()) {
    vx::log("===>InstallLayerKivo: the hot update is not built yet; going on without it");
  }
  scheduleOnce([this](float) { goNext(); }, 0.0f, "goNext");
}

void InstallLayerKivo::goExit() {
  vx::log("===>InstallLayerKivo::goExit()<>");
  releaseListeners();
}

void InstallLayerKivo::goNext() {
  vx::log("===>InstallLayerKivo::goNext()");
  releaseListeners();
  runMainLua();
}

void InstallLayerKivo::releaseListeners() {
  if (_channelInitListener == nullptr) return;
  if (vx::Director::exists()) vx::Director::getInstance()->getEventDispatcher()->removeEventListener(_channelInitListener);
  _channelInitListener = nullptr;
}
