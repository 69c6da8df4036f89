// Public: `LogoScene`, the first screen: it plays the logo timeline of
// "ui2/Loading.csb" once, starts the script host on entry
// (GameApplication::delayInit, once per process), and at the logo's last
// frame moves on (goNext): the login music starts unless muted, and a
// one-second fade through black leads to the hot-fix scene.
//
// The logo cannot be skipped: a tap is never claimed and only logged once
// 2 s have passed; the back key is logged and does not close the
// application. A layout without a timeline of tag 0 (or no layout at all)
// cannot signal its end: that is logged and, once the scene has fully
// entered, goNext is scheduled once on the layer under the key "goNext",
// so the start goes on.
//
// The login music (process-wide id) keeps playing into the hot-fix scene
// and the scripts; the next goNext stops it before starting it again.
//
// Main thread only.
#pragma once

#include <ctime>

#include "platform/engine/scene.h"

namespace vx::timeline {
class ActionTimeline;
}

class LogoScene : public vx::Layer {
 public:
  static constexpr const char* kLayout = "ui2/Loading.csb";
  static constexpr const char* kLoginMusic = "music/login.mp3";

  // A new scene holding an initialised logo layer with keyboard input on.
  static vx::Scene* createScene();
  static LogoScene* create();
  // The move to the hot-fix scene (login music, then the fade).
  static void goNext();
  // The login music's audio id (the audio engine's invalid id when none).
  static int loginMusicId();

  void onEnterTransitionDidFinish() override;
  void onKeyPressed(int keyCode) override;

  vx::timeline::ActionTimeline* getTimeline() const { return timeline_; }
  bool hasMovedOn() const { return movedOn_; }

 protected:
  LogoScene() = default;
  bool init() override;

 private:
  bool onTap();
  void onLogoEnd();

  vx::Node* root_ = nullptr;
  vx::timeline::ActionTimeline* timeline_ = nullptr;
  bool movedOn_ = false;
  std::time_t startTime_ = 0;
};
