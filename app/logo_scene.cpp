/*
 * Shows the logo layout and hands over to the hot-fix scene when its timeline ends. init looks for
 * the timeline and hooks its last frame; if there is none, onEnterTransitionDidFinish schedules
 * the move instead, so the two routes to goNext exclude each other. goNext is static and uses no
 * layer state: it restarts the login music from the user's settings and replaces the running
 * scene.
 */
#include "app/logo_scene.h"

#include "app/game_application.h"
#include "app/install_layer_kivo.h"
#include "app/screen_layout.h"
#include "platform/engine/action_timeline.h"
#include "platform/engine/audio_engine.h"
#include "platform/engine/cs_loader.h"
#include "platform/engine/director.h"
#include "platform/engine/event.h"
#include "platform/engine/event_dispatcher.h"
#include "platform/engine/event_listener.h"
#include "platform/engine/log.h"
#include "platform/engine/user_default.h"

namespace {
// Kept outside the layer because the music outlives it: the next goNext, perhaps from a new
// LogoScene, needs the id to stop the old loop.
int g_loginMusic = vx::AudioEngine::INVALID_AUDIO_ID;
}  // namespace

vx::Scene* LogoScene::createScene() {
  vx::Scene* scene = vx::Scene::create();
  LogoScene* layer = create();
  if (layer != nullptr) {
    layer->setKeyboardEnabled(true);
    scene->addChild(layer);
  }
  return scene;
}

LogoScene* LogoScene::create() {
  auto* layer = new LogoScene();
  if (!layer->init()) {
    delete layer;
    return nullptr;
  }
  layer->autorelease();
  return layer;
}

int LogoScene::loginMusicId() { return g_loginMusic; }

bool LogoScene::init() {
  if (!vx::Layer::init()) return false;
  // Set before any tap can arrive: the logo always plays to its end.
  movedOn_ = true;
  startTime_ = std::time(nullptr);

  vx::EventDispatcher* dispatcher = vx::Director::getInstance()->getEventDispatcher();
  auto* touches = vx::EventListenerTouchOneByOne::create();
  touches->onTouchBegan = [this](vx::Touch*, vx::Event*) { return onTap(); };
  dispatcher->addEventListenerWithSceneGraphPriority(touches, this);
  dispatcher->setEnabled(true);

  vx::CSLoader* loader = vx::CSLoader::getInstance();
  loader->setAutoPlay(true);
  loader->setLoop(false);
  root_ = loadScreenLayout(kLayout);
  if (root_ != nullptr) {
    addChild(root_);
    // Null both when the root has no action of tag 0 and when that action is of another type;
    // either way the logo counts as absent.
    timeline_ = dynamic_cast<vx::timeline::ActionTimeline*>(root_->getActionByTag(0));
  }
  if (timeline_ != nullptr) {
    timeline_->setLastFrameCallFunc([this] { onLogoEnd(); });
  } else {
    vx::log("===>LogoScene: %s has no timeline of tag 0; moving on without the logo", kLayout);
  }
  // A missing layout is not a failure: create must still return a layer, or nothing would be left
  // to schedule goNext.
  return true;
}

void LogoScene::onEnterTransitionDidFinish() {
  vx::log("AppStartTime: LogoScene Enter");
  vx::Layer::onEnterTransitionDidFinish();
  GameApplication::delayInit();
  // Without a logo timeline nothing ends the logo: move on once the scene
  // has fully entered (not during a fade into it).
  if (timeline_ == nullptr && !isScheduled("goNext")) scheduleOnce([](float) { goNext(); }, 0.0f, "goNext");
}

bool LogoScene::onTap() {
  if (std::difftime(std::time(nullptr), startTime_) >= 2.0) vx::log("LogoScene actionInterrupted\n");
  // movedOn_ is always set here: a tap never skips the logo.
  return false;
}

void LogoScene::onLogoEnd() {
  // Cleared before moving on, so a timeline that reaches its last frame again during the fade
  // cannot start a second transition.
  timeline_->clearLastFrameCallFunc();
  vx::log("logo end\n");
  goNext();
}

void LogoScene::goNext() {
  if (g_loginMusic != vx::AudioEngine::INVALID_AUDIO_ID) {
    vx::AudioEngine::stop(g_loginMusic);
    g_loginMusic = vx::AudioEngine::INVALID_AUDIO_ID;
  }
  vx::UserDefault* defaults = vx::UserDefault::getInstance();
  // With nothing stored, the music plays looped at full volume. When muted, the id stays invalid
  // after the stop above.
  if (!defaults->getBoolForKey("AM.isMuteMusic", false)) {
    g_loginMusic = vx::AudioEngine::play2d(kLoginMusic, true, 1.0f);
    vx::AudioEngine::setVolume(g_loginMusic, defaults->getFloatForKey("AM.MusicVolumeMax", 1.0f));
  }
  vx::Director::getInstance()->replaceScene(vx::TransitionFade::create(1.0f, InstallLayerKivo::createScene()));
}

void LogoScene::onKeyPressed(int keyCode) {
  vx::Layer::onKeyPressed(keyCode);
  if (keyCode == vx::EventKeyboard::KEY_BACK) vx::log("===>LogoScene   menuCloseCallback,  not closeApp");
}
