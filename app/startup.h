// Public: the start-up and lifecycle of the shell - the library's native
// entries, the launch order, context loss, relaunch, restart and close,
// and the restart scene `ClearScene`.
//
// Native entries (registered by the load hook, installShellLibrary):
//   load hook            creates the GameApplication (the application
//                        owner), registers the entries below and the
//                        call-stack text's, answers JNI 1.4;
//   "nativeInit" (II)    the renderer's surface: the first one creates the
//                        GL view "Android app" with that frame size, gives
//                        it to the director and runs the application
//                        (its launch handler, launchShell); a later one
//                        means the GL context was lost: isGameLogin() ?
//                        launchClearScene() : restartApp();
//   "nativeOnMemoryWarning", "nativeDispathEventString" (name, data): the
//                        application's memory-warning handler, and a
//                        custom event with data as its user string,
//                        dispatched at once; both only with a GL view.
//
// launchShell, in order: keep the screen on; the key holder from the key
// setting, its key and the sign to the resource cipher; prepareEnvironment;
// the design resolution for the frame (designResolutionFor); projection
// 2D; no pop-ups for missing files; the logo scene, or the permission
// layer while the channel SDK reports missing permissions, run first.
//
// relaunchApp(withLogo): releases the common UI sheet, runs the full cache
// purge and prepareEnvironment again, then shows the logo scene (or the
// permission layer) at once, or without the logo a one-second fade to the
// hot-fix scene. The Lua state stays; the entry script runs again in it.
//
// isGameLogin asks the Lua global "globalIsGameLogin" (no arguments, one
// result): no Lua state, no such function, or a call that fails (logged)
// answers false, which on context loss restarts the application.
//
// ClearScene: 0.1 s after its entry (key "restart", once) it clears the
// skeletal-animation factory and relaunches without the logo.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/gl_view.h"
#include "platform/engine/scene.h"

class GameApplication;
class ScriptKeyHolder;

// The design resolution the launch chooses for a frame of W x H pixels.
struct DesignResolution {
  float width;
  float height;
  vx::ResolutionPolicy policy;
};
DesignResolution designResolutionFor(int width, int height);

// The process-wide application (replacing it deletes the previous one) and
// key holder (present until the script host start has run).
std::unique_ptr<GameApplication>& applicationOwner();
std::unique_ptr<ScriptKeyHolder>& scriptKeyHolder();

// Makes the library's load hook the device's (System.loadLibrary runs it).
void installShellLibrary();
int32_t shellOnLoad();
void onSurfaceCreated(int width, int height);

// Dispatches the custom event `name` with `text` as its user string, at once.
void dispatchTextEvent(const std::string& name, const std::string& text);

bool launchShell();
void relaunchApp(bool withLogo);
void restartApp();
void closeApp();
void launchClearScene();
bool isGameLogin();

class ClearScene : public vx::Layer {
 public:
  static vx::Scene* createScene();
  static ClearScene* create();
  void onEnterTransitionDidFinish() override;

 protected:
  ClearScene() = default;
};
