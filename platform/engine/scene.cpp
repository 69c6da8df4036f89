/*
 * Builds scene and layer nodes and runs a timed hand-over between two scenes. A transition is
 * itself a scene: it holds a reference on both others, enters the incoming one, draws one of the
 * two by progress and adds up time in a scheduled callback. When the time is used up, finish sets
 * finished_ and asks the director to run the incoming scene. onExit reads that flag to tell a
 * completed transition from one replaced midway.
 */
#include "platform/engine/scene.h"

#include <algorithm>

#include "platform/engine/director.h"
#include "platform/engine/event_dispatcher.h"
#include "platform/engine/event_listener.h"

namespace vx {

Scene::Scene() { setIgnoreAnchorPointForPosition(true); }

bool Scene::init() {
  setAnchorPoint(Vec2::ANCHOR_MIDDLE);
  setContentSize(Director::getInstance()->getVisibleSize());
  return true;
}

Scene* Scene::create() {
  auto* scene = new Scene();
  scene->init();
  return autoreleased(scene);
}

Layer::Layer() { setIgnoreAnchorPointForPosition(true); }

// A layer may be destroyed after the director, so unregistering is conditional, while the
// reference taken in setKeyboardEnabled is given back in either case.
Layer::~Layer() {
  if (keyboardListener_ != nullptr) {
    if (Director::exists()) Director::getInstance()->getEventDispatcher()->removeEventListener(keyboardListener_);
    keyboardListener_->release();
  }
}

bool Layer::init() {
  setAnchorPoint(Vec2::ANCHOR_MIDDLE);
  setContentSize(Director::getInstance()->getVisibleSize());
  return true;
}

Layer* Layer::create() {
  auto* layer = new Layer();
  layer->init();
  return autoreleased(layer);
}

void Layer::setKeyboardEnabled(bool enabled) {
  // The listener pointer doubles as the enabled state, so asking for the current state does
  // nothing and a second listener is never registered.
  if (enabled == (keyboardListener_ != nullptr)) return;
  EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
  if (!enabled) {
    dispatcher->removeEventListener(keyboardListener_);
    keyboardListener_->release();
    keyboardListener_ = nullptr;
    return;
  }
  keyboardListener_ = EventListenerKeyboard::create();
  keyboardListener_->retain();
  keyboardListener_->onKeyPressed = [this](int key, Event*) { onKeyPressed(key); };
  keyboardListener_->onKeyReleased = [this](int key, Event*) { onKeyReleased(key); };
  dispatcher->addEventListenerWithSceneGraphPriority(keyboardListener_, this);
}

void Layer::onKeyPressed(int) {}
void Layer::onKeyReleased(int) {}

// -- transitions -------------------------------------------------------------

TransitionScene* TransitionScene::create(float duration, Scene* inScene) {
  auto* t = new TransitionScene();
  if (!t->initWithDuration(duration, inScene)) {
    t->release();
    return nullptr;
  }
  return autoreleased(t);
}

bool TransitionScene::initWithDuration(float duration, Scene* inScene) {
  if (inScene == nullptr) return false;
  Scene::init();
  // A negative or NaN duration fails the comparison and becomes 0, which finishes on the first
  // scheduler tick.
  duration_ = duration > 0.0f ? duration : 0.0f;
  inScene_ = inScene;
  inScene_->retain();
  outScene_ = Director::getInstance()->getRunningScene();
  // An incoming scene that already runs is not also the outgoing one; otherwise finish would exit
  // and clean up the very scene it hands over.
  if (outScene_ == inScene_) outScene_ = nullptr;
  if (outScene_ != nullptr) outScene_->retain();
  return true;
}

TransitionScene::~TransitionScene() {
  if (inScene_ != nullptr) inScene_->release();
  if (outScene_ != nullptr) outScene_->release();
}

float TransitionScene::getProgress() const {
  // A zero duration counts as complete and is never a divisor; 0.5 s into 2 s gives 0.25.
  return duration_ > 0.0f ? std::min(1.0f, elapsed_ / duration_) : 1.0f;
}

void TransitionScene::onEnter() {
  Scene::onEnter();
  if (outScene_ != nullptr) outScene_->onExitTransitionDidStart();
  inScene_->onEnter();
  elapsed_ = 0.0f;
  finished_ = false;
  // The transition's clock is the scheduler's: it stops while the director
  // is paused, like everything else that moves.
  schedule(
      [this](float dt) {
        elapsed_ += dt;
        if (elapsed_ >= duration_) finish();
      },
      0.0f, "__transition");
}

void TransitionScene::finish() {
  if (finished_) return;
  // Set before replaceScene, so that the onExit it leads to takes the completed branch and a
  // second call returns above.
  finished_ = true;
  unschedule("__transition");
  if (outScene_ != nullptr) {
    outScene_->onExit();
    outScene_->cleanup();
  }
  // The incoming scene is already entered: the director only swaps it in.
  Director::getInstance()->replaceScene(inScene_);
}

void TransitionScene::onExit() {
  Scene::onExit();
  if (finished_) {
    inScene_->onEnterTransitionDidFinish();
  } else {
    // Replaced before it finished: both scenes leave with it.
    finished_ = true;
    if (outScene_ != nullptr) {
      outScene_->onExit();
      outScene_->cleanup();
    }
    inScene_->onExit();
  }
}

void TransitionScene::cleanup() {
  Scene::cleanup();
  if (!finished_ && inScene_ != nullptr) inScene_->cleanup();
}

void TransitionScene::visit(Renderer* renderer, const Mat4& parentTransform, bool parentDirty) {
  // Fading through a colour shows the outgoing scene in the first half and
  // the incoming one in the second.
  Scene* shown = (getProgress() < 0.5f && outScene_ != nullptr) ? outScene_ : inScene_;
  // With a duration of 1 s the outgoing scene is visited at 0.4 s and the incoming one from 0.5 s
  // on; without an outgoing scene the incoming one is visited throughout.
  shown->visit(renderer, parentTransform, parentDirty);
  Scene::visit(renderer, parentTransform, parentDirty);
}

TransitionFade* TransitionFade::create(float duration, Scene* inScene, const Color3B& color) {
  auto* t = new TransitionFade();
  if (!t->initWithDuration(duration, inScene)) {
    t->release();
    return nullptr;
  }
  t->color_ = color;
  return autoreleased(t);
}

}  // namespace vx
