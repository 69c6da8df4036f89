/*
 * Runs the game one frame for each mainLoop call and holds the objects a frame needs. Scene and
 * input calls mostly record what is wanted, as a pending scene, a changed stack or a queued event,
 * and a later frame carries it out at a fixed point. A scene is therefore not swapped out under
 * the code that asked for it. The stack and the detached list hold the references that keep scenes
 * alive, while the running and pending pointers are plain.
 */
#include "platform/engine/director.h"

#include <algorithm>
#include <chrono>

#include "platform/engine/action_manager.h"
#include "platform/engine/cs_loader.h"
#include "platform/engine/event_dispatcher.h"
#include "platform/engine/gl_view.h"
#include "platform/engine/log.h"
#include "platform/engine/main_thread_queue.h"
#include "platform/engine/ref.h"
#include "platform/engine/renderer.h"
#include "platform/engine/scene.h"

namespace vx {
namespace {
Director* g_director = nullptr;

// The frame's own events, built once: most frames have no listener for them
// and then cost a look-up, not an event.
const std::string kAfterUpdate = Director::EVENT_AFTER_UPDATE;
const std::string kAfterVisit = Director::EVENT_AFTER_VISIT;
const std::string kAfterDraw = Director::EVENT_AFTER_DRAW;

void dispatchFrameEvent(EventDispatcher* dispatcher, const std::string& name) {
  if (dispatcher->hasEventListener(name)) dispatcher->dispatchCustomEvent(name);
}

double wallClockUtcSeconds() {
  // The integer division drops everything below a millisecond first: 1234567890 ns becomes 1234
  // ms, then 1.234 s.
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return static_cast<double>(ns / 1000000) / 1000.0;
}
}  // namespace

Director* Director::getInstance() {
  if (g_director == nullptr) g_director = new Director();
  return g_director;
}

// Lets a caller ask without creating a director, which getInstance() would do.
bool Director::exists() { return g_director != nullptr; }

void Director::destroyInstance() {
  if (g_director == nullptr) return;
  g_director->purge();
  delete g_director;
  g_director = nullptr;
}

// The scheduler is shared by the process, so the destructor leaves it alone; the other three are
// created here and deleted there.
Director::Director()
    : scheduler_(&Scheduler::instance()),
      actionManager_(new ActionManager()),
      eventDispatcher_(new EventDispatcher()),
      renderer_(new Renderer()) {
  utcTime_ = wallClockUtcSeconds();
  // The hook is set from the start; setFrameRefreshHook() replaces it, and an empty function turns
  // the step off.
  frameRefreshHook_ = &CSLoader::refreshCacheIfLoaded;
}

Director::~Director() {
  // Nodes that outlive the director (held by scripts) find none and skip
  // their clean-up of it.
  AutoreleasePool::getInstance().clear();
  delete eventDispatcher_;
  delete actionManager_;
  delete renderer_;
  delete glView_;
}

void Director::setOpenGLView(GLView* view) {
  // Setting the view already in use has to stop here, or it would be deleted and then kept.
  if (view == glView_) return;
  delete glView_;
  glView_ = view;
  glViewPresent_ = view != nullptr;
  // With a null view the last visible size stays in force.
  if (view != nullptr) visibleSize_ = view->getVisibleSize();
}

// The running scene exits first, while its listeners, its actions and the references to it still
// exist. Setting ended_ makes every later mainLoop call return at once.
void Director::purge() {
  if (runningScene_ != nullptr) {
    runningScene_->onExitTransitionDidStart();
    runningScene_->onExit();
    runningScene_->cleanup();
  }
  runningScene_ = nullptr;
  nextScene_ = nullptr;
  for (Scene* s : scenes_) s->release();
  scenes_.clear();
  releaseDetached();
  for (auto& [id, touch] : touches_) touch->release();
  touches_.clear();
  inputQueue_.clear();
  AutoreleasePool::getInstance().clear();
  actionManager_->removeAllActions();
  eventDispatcher_->removeAllEventListeners();
  ended_ = true;
}

// -- the frame ---------------------------------------------------------------

void Director::mainLoop(float dt) {
  if (ended_) return;
  if (purgeRequested_) {
    // The frame that purges does nothing else: it dispatches no events and is not counted.
    purgeRequested_ = false;
    purge();
    return;
  }
  // Virtual time never runs backwards: a dt of -0.5 counts as 0.
  deltaTime_ = dt < 0.0f ? 0.0f : dt;
  totalTime_ += deltaTime_;
  utcTime_ = wallClockUtcSeconds();

  pollInputEvents();

  if (!paused_) {
    MainThreadQueue::runAll();
    scheduler_->update(deltaTime_);
    actionManager_->update(deltaTime_);
    dispatchFrameEvent(eventDispatcher_, kAfterUpdate);
    // Seconds become nanoseconds here: a total of 1.5 s is passed as 1500000000.
    if (frameRefreshHook_) frameRefreshHook_(static_cast<int64_t>(totalTime_ * 1e9));
  }

  if (!drawPaused_) renderer_->clear();
  // The switch comes after the updates and before the visit, so a scene asked for in this frame's
  // callbacks is already the one drawn.
  if (nextScene_ != nullptr) setNextScene();
  if (runningScene_ != nullptr) {
    if (!drawPaused_) {
      runningScene_->visit(renderer_, Mat4::IDENTITY, false);
      renderer_->render();
    }
    dispatchFrameEvent(eventDispatcher_, kAfterVisit);
  }
  dispatchFrameEvent(eventDispatcher_, kAfterDraw);
  ++totalFrames_;
  if (!drawPaused_) ++swappedFrames_;

  // Autoreleased objects made during the frame stay alive up to this point.
  AutoreleasePool::getInstance().clear();
}

void Director::runOnMainThread(std::function<void()> fn) { MainThreadQueue::post(std::move(fn)); }

// -- scenes ------------------------------------------------------------------

void Director::runWithScene(Scene* scene) {
  // The stack is tested too, because a first scene that is still pending has no running scene yet.
  if (scene == nullptr || runningScene_ != nullptr || !scenes_.empty()) {
    log("vx: runWithScene needs a scene and no running one");
    return;
  }
  pushScene(scene);
}

void Director::pushScene(Scene* scene) {
  if (scene == nullptr) return;
  // The covered scene exits without cleanup, so popScene() can bring it back as it was.
  sendCleanupToScene_ = false;
  scene->retain();
  scenes_.push_back(scene);
  nextScene_ = scene;
}

void Director::popScene() {
  if (scenes_.empty()) return;
  Scene* top = scenes_.back();
  scenes_.pop_back();
  // Popping the last scene ends the director at its next frame. With A and B on the stack, B is
  // detached and A becomes pending.
  if (scenes_.empty()) {
    end();
  } else {
    sendCleanupToScene_ = true;
    nextScene_ = scenes_.back();
  }
  // The reference moves to the detached list, since the popped scene may still be running until
  // the switch.
  detached_.push_back(top);
}

void Director::replaceScene(Scene* scene) {
  if (scene == nullptr) return;
  if (scenes_.empty()) {
    runWithScene(scene);
    return;
  }
  if (scene == nextScene_) return;
  if (nextScene_ != nullptr && nextScene_ != runningScene_) {
    // A switch that was asked for but never happened is dropped.
    if (nextScene_->isRunning()) nextScene_->onExit();
    nextScene_->cleanup();
  }
  sendCleanupToScene_ = true;
  scene->retain();
  // Only the top is exchanged: a stack of A and B replaced with C becomes A and C, and B waits
  // here for its release.
  detached_.push_back(scenes_.back());
  scenes_.back() = scene;
  nextScene_ = scene;
}

void Director::setNextScene() {
  const bool runningIsTransition = dynamic_cast<TransitionScene*>(runningScene_) != nullptr;
  const bool nextIsTransition = dynamic_cast<TransitionScene*>(nextScene_) != nullptr;
  Scene* previous = runningScene_;
  // This extra reference keeps the outgoing scene valid until the end of the switch, whatever its
  // exit callbacks release.
  if (previous != nullptr) previous->retain();
  // A transition takes the outgoing scene out itself.
  if (previous != nullptr && !nextIsTransition) {
    previous->onExitTransitionDidStart();
    previous->onExit();
    if (sendCleanupToScene_) previous->cleanup();
  }
  runningScene_ = nextScene_;
  nextScene_ = nullptr;
  // The scene a transition brings in has already entered.
  if (!runningIsTransition && runningScene_ != nullptr) {
    runningScene_->onEnter();
    runningScene_->onEnterTransitionDidFinish();
  }
  if (previous != nullptr) previous->release();
  releaseDetached();
}

void Director::releaseDetached() {
  // The list is emptied before any release, so a scene detached by a destructor lands in a fresh
  // list for the next round.
  std::vector<Scene*> detached;
  detached.swap(detached_);
  for (Scene* s : detached) s->release();
}

// -- input -------------------------------------------------------------------

void Director::queueTouch(EventTouch::EventCode code, int id, const Vec2& location) {
  inputQueue_.push_back({true, code, id, location, false});
}

void Director::queueKey(int keyCode, bool pressed) {
  inputQueue_.push_back({false, EventTouch::EventCode::BEGAN, keyCode, Vec2::ZERO, pressed});
}

void Director::pollInputEvents() {
  if (inputQueue_.empty()) return;
  // Handlers may queue more input while this runs; it goes to the member queue and waits for the
  // next poll.
  std::vector<InputEvent> events;
  events.swap(inputQueue_);
  for (const InputEvent& e : events) {
    if (e.isTouch) {
      dispatchTouch(e.code, e.id, e.location);
    } else {
      auto* event = new EventKeyboard(e.id, e.pressed);
      eventDispatcher_->dispatchEvent(event);
      event->release();
    }
  }
}

void Director::dispatchTouch(EventTouch::EventCode code, int id, const Vec2& location) {
  auto it = touches_.find(id);
  Touch* touch = nullptr;
  if (code == EventTouch::EventCode::BEGAN) {
    if (it != touches_.end()) return;  // a second press of a finger that is down: the input is confused
    touch = new Touch();
    touches_[id] = touch;
  } else {
    if (it == touches_.end()) return;  // no press to move or end
    touch = it->second;
  }
  // One Touch object serves a finger from press to end, so listeners can recognise it by its
  // pointer.
  touch->setTouchInfo(id, location);
  auto* event = new EventTouch(code, {touch});
  eventDispatcher_->dispatchEvent(event);
  event->release();
  // The map's reference goes only after the listeners have run; the id is then free for a new
  // press.
  if (code == EventTouch::EventCode::ENDED || code == EventTouch::EventCode::CANCELLED) {
    touches_.erase(id);
    touch->release();
  }
}

}  // namespace vx
