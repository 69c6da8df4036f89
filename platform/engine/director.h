// Public: the director - the engine's scene manager and its main loop.
//
// The host drives the engine: every call of mainLoop(dt) is one frame of dt
// seconds of virtual time, so a test or a benchmark runs as many frames as
// it likes, as fast as it likes, with the same results. The frame, in order:
//   1. the frame's delta and virtual time; the frame's wall-clock (UTC) time
//      is sampled, so every reader within one frame sees the same value;
//   2. input: the touches and keys queued since the last frame are
//      dispatched;
//   3. unless the director is paused: functions queued for the main thread
//      (completions of the task pool and the HTTP client) run, the scheduler
//      advances, the action manager steps every running action, the event
//      "director_after_update" is dispatched and the frame-refresh hook (the
//      scene-file loader's cache) runs with the virtual time;
//   4. unless drawing is paused: the renderer is cleared;
//   5. a pending scene becomes the running scene;
//   6. the running scene is visited and rendered unless drawing is paused;
//      "director_after_visit" is dispatched either way;
//   7. "director_after_draw" is dispatched and the frame is counted; unless
//      drawing is paused the buffers are swapped (counted);
//   8. the autorelease pool is drained.
// While drawing is paused the game keeps running (callbacks, actions, scene
// switches and events) and nothing new is drawn.
//
// Scenes: runWithScene (the first), pushScene, popScene, replaceScene; the
// switch happens in step 5 of the next frame. end() stops the director at
// its next frame: the scenes exit and isEnded() becomes true.
//
// Main thread only, except runOnMainThread(), which any thread may call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/event_touch.h"
#include "platform/engine/math_types.h"
#include "platform/scheduler/scheduler.h"

namespace vx {

// The engine's scheduler is the process's frame scheduler.
using Scheduler = scheduler::Scheduler;

class ActionManager;
class EventDispatcher;
class GLView;
class Renderer;
class Scene;
class Touch;

class Director {
 public:
  static constexpr const char* EVENT_AFTER_UPDATE = "director_after_update";
  static constexpr const char* EVENT_AFTER_VISIT = "director_after_visit";
  static constexpr const char* EVENT_AFTER_DRAW = "director_after_draw";

  static Director* getInstance();
  static bool exists();
  // Ends the scenes, drops every listener and action and forgets the
  // director (tests; process end). The next getInstance() makes a new one.
  static void destroyInstance();

  Scheduler* getScheduler() const { return scheduler_; }
  ActionManager* getActionManager() const { return actionManager_; }
  EventDispatcher* getEventDispatcher() const { return eventDispatcher_; }
  Renderer* getRenderer() const { return renderer_; }

  // -- the frame ----------------------------------------------------------
  void mainLoop(float dt);
  float getDeltaTime() const { return deltaTime_; }
  // Virtual seconds since the director was created.
  double getTotalTime() const { return totalTime_; }
  uint64_t getTotalFrames() const { return totalFrames_; }
  uint64_t getSwappedFrames() const { return swappedFrames_; }
  // Wall-clock time of the current frame: UTC, whole milliseconds, in seconds.
  double getUTCTime() const { return utcTime_; }

  // Pausing stops step 3 (callbacks, actions); the scene is still drawn.
  void pause() { paused_ = true; }
  void resume() { paused_ = false; }
  bool isPaused() const { return paused_; }
  void drawPause() { drawPaused_ = true; }
  void drawResume() { drawPaused_ = false; }
  bool isDrawPaused() const { return drawPaused_; }
  // Every visibility test of the renderer answers visible while set.
  void ignoreCull(bool ignore);
  // The application's background/foreground calls.
  void stopAnimation() { animating_ = false; }
  void startAnimation() { animating_ = true; }
  bool isAnimating() const { return animating_; }

  // Runs fn on the main thread in step 3 of a coming frame; thread-safe
  // (the queue is process-wide: see main_thread_queue.h).
  static void runOnMainThread(std::function<void()> fn);
  // Step 3's hook for the scene-file loader's cache (time in nanoseconds of
  // virtual time); empty by default.
  void setFrameRefreshHook(std::function<void(int64_t)> hook) { frameRefreshHook_ = std::move(hook); }

  // -- scenes -------------------------------------------------------------
  void runWithScene(Scene* scene);
  void pushScene(Scene* scene);
  void popScene();
  void replaceScene(Scene* scene);
  Scene* getRunningScene() const { return runningScene_; }
  size_t getSceneCount() const { return scenes_.size(); }
  void end() { purgeRequested_ = true; }
  bool isEnded() const { return ended_; }

  // -- screen ---------------------------------------------------------------
  void setVisibleSize(const Size& size) { visibleSize_ = size; }
  const Size& getVisibleSize() const { return visibleSize_; }
  const Size& getWinSize() const { return visibleSize_; }
  Vec2 getVisibleOrigin() const { return Vec2::ZERO; }
  // Pixels of the art in use per design point (1: art made for the design size).
  void setContentScaleFactor(float scale) { contentScaleFactor_ = scale; }
  float getContentScaleFactor() const { return contentScaleFactor_; }

  // The GL view: a headless host has one unless it says otherwise. Its safe
  // area is the visible area without display cut-outs (the platform sets
  // it; the visible rectangle until then); without a view, a zero rectangle.
  void setGLViewPresent(bool present) { glViewPresent_ = present; }
  bool hasGLView() const { return glViewPresent_; }
  void setSafeAreaRect(const Rect& rect) {
    safeArea_ = rect;
    safeAreaSet_ = true;
  }
  Rect getSafeAreaRect() const;

  // -- the device's GL view and projection (a device host's start-up) -------
  // The director owns the view; setting one (null: none) replaces and
  // deletes the previous one, marks the view present and takes its visible
  // size. Headless hosts that never set one keep hasGLView()'s default.
  enum class Projection { _2D, _3D };
  void setOpenGLView(GLView* view);
  GLView* getOpenGLView() const { return glView_; }
  void setProjection(Projection projection) { projection_ = projection; }
  Projection getProjection() const { return projection_; }
  // The clipping switch of UI containers (on by default).
  void setClippingEnabled(bool enabled) { clippingEnabled_ = enabled; }
  bool isClippingEnabled() const { return clippingEnabled_; }

  // -- cache purges (director_purge.cpp), fixed orders: each step may free
  // what a later step then finds unused ----------------------------------
  // The memory warning's: font atlases; with a GL view the unused timeline
  // actions, unused sprite frames (sheet-wise) and unused textures; the
  // file layer's full-path cache; the polygons.
  void purgeCachedData();
  // Before scenes restart in the same process: programs reloaded, the
  // scene-file loader's cache, font atlases; with a GL view every timeline
  // action, sprite frame (and the retained sheets) and texture; the
  // full-path cache; the polygons; blending restored; the atlas summary
  // logged.
  void purgeAllCachedData();

  // -- input: queued now, dispatched in step 2 of the next frame ------------
  // Locations are in GL coordinates (points, y up).
  void queueTouch(EventTouch::EventCode code, int id, const Vec2& location);
  void queueKey(int keyCode, bool pressed);
  // Step 2 on its own (hosts that dispatch input outside a frame).
  void pollInputEvents();

 private:
  Director();
  ~Director();
  void setNextScene();
  void purge();
  void dispatchTouch(EventTouch::EventCode code, int id, const Vec2& location);
  void releaseDetached();

  Scheduler* scheduler_;
  ActionManager* actionManager_;
  EventDispatcher* eventDispatcher_;
  Renderer* renderer_;

  std::vector<Scene*> scenes_;  // retained; the back is the running one (or about to be)
  Scene* runningScene_ = nullptr;
  Scene* nextScene_ = nullptr;
  std::vector<Scene*> detached_;  // off the stack, released after the next switch
  bool sendCleanupToScene_ = false;

  float deltaTime_ = 0.0f;
  double totalTime_ = 0.0;
  uint64_t totalFrames_ = 0;
  uint64_t swappedFrames_ = 0;
  double utcTime_ = 0.0;
  bool paused_ = false;
  bool drawPaused_ = false;
  bool animating_ = true;
  bool purgeRequested_ = false;
  bool ended_ = false;
  Size visibleSize_{1136.0f, 640.0f};
  float contentScaleFactor_ = 1.0f;
  bool glViewPresent_ = true;
  bool safeAreaSet_ = false;
  Rect safeArea_;

  std::function<void(int64_t)> frameRefreshHook_;
  // The device's GL view and projection.
  GLView* glView_ = nullptr;
  Projection projection_ = Projection::_3D;
  bool clippingEnabled_ = true;

  struct InputEvent {
    bool isTouch;
    EventTouch::EventCode code;
    int id;  // touch id or key code
    Vec2 location;
    bool pressed;
  };
  std::vector<InputEvent> inputQueue_;
  std::map<int, Touch*> touches_;  // active touches by id, retained
};

}  // namespace vx
