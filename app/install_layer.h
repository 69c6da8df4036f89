// Public: `InstallLayer`, the start-up layer base: the start screen of
// "ui2/login/Login_start.csb" (root renamed "hotfix"; under it "bg" with the
// publisher notices "Text" and "Text_1" and the animation holder
// "Panel_ani"; the start panel "Panel"), a tip label, a progress label, two
// loading bars and a light at the end of the total bar, found by the custom
// properties "_assetIdLabel", "_progressLabel", "_loadingBarTotal",
// "_loadingBarFile" and "_loadingBarLight". It keeps the common UI sheet
// "ui2/ui_resources/common.plist" retained (the relaunch releases it) and
// owns the last step of every start: runMainLua runs the entry script
// (configuration "EntryScript", "main.lua" by default) in the script host's
// one Lua state.
//
// The flow: entering shows the start panel and calls goStart; the base's
// goStart marks the work finished, and the next frame's update calls goNext
// once, which runs the entry script. Derived layers (the hot update)
// replace goStart, goNext and goExit; leaving the screen runs goExit. The
// back key never closes the application here. A missing layout node
// leaves its member null and every operation on it does nothing.
//
// Main thread only.
#pragma once

#include <string>

#include "platform/engine/scene.h"

namespace vx::ui {
class LoadingBar;
class Text;
}  // namespace vx::ui

class InstallLayer : public vx::Layer {
 public:
  static constexpr const char* kLayout = "ui2/login/Login_start.csb";
  static constexpr const char* kCommonSheet = "ui2/ui_resources/common.plist";

  virtual void goStart();
  virtual void goExit();
  virtual void goNext();

  // Runs the entry script; false when it did not load or raised.
  bool runMainLua();
  void setTipText(const std::string& text);
  void setProgressText(const std::string& text);
  void setProgress(int percent);
  void setStartPanelVisible(bool visible);

  void onEnterTransitionDidFinish() override;
  void onExit() override;
  void update(float dt) override;
  void onKeyReleased(int keyCode) override;

  vx::ui::Text* getTipLabel() const { return _assetIdLabel; }
  vx::ui::Text* getProgressLabel() const { return _progressLabel; }
  vx::Node* getLoadingBarLight() const { return _loadingBarLight; }
  vx::Node* getStartPanel() const { return _startPanel; }
  bool isFinished() const { return _finished; }

 protected:
  InstallLayer() = default;
  bool init() override;
  void setFinished(bool finished) { _finished = finished; }

 private:
  void bindNode(const std::string& property, vx::Node* node);
  void addLoginAnimation(vx::Node* holder);

  vx::ui::Text* _progressLabel = nullptr;
  vx::ui::Text* _assetIdLabel = nullptr;
  vx::ui::LoadingBar* _loadingBarTotal = nullptr;
  vx::ui::LoadingBar* _loadingBarFile = nullptr;
  vx::Node* _loadingBarLight = nullptr;
  vx::Node* _startPanel = nullptr;
  bool _finished = false;
};
