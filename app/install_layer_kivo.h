// Public: `InstallLayerKivo`, the hot-fix scene's layer ("HotFixScene"),
// over the start-up layer base. It waits for the channel SDK (its
// initialisation state, else the event "CHANNEL_INIT_EVENT"), shows the
// start panel, tells the SDK the language and decides whether to update:
// with the configuration value "DisableHotfix" absent or true the update
// is skipped and goNext is scheduled once (key "goNext"), which runs the
// entry script.
//
// The update itself (gate host, CDN list, asset manager, dialogs) is not
// built here yet: with "DisableHotfix" false the layer logs that and goes
// on as if the update were skipped.
//
// Main thread only.
#pragma once

#include "app/install_layer.h"

namespace vx {
class EventListenerCustom;
class Scene;
}  // namespace vx

class InstallLayerKivo : public InstallLayer {
 public:
  static constexpr const char* kLayerName = "HotFixScene";

  // A new scene holding the layer (z-order 1, keyboard on); not started.
  static vx::Scene* createScene();
  static InstallLayerKivo* create();

  void onChannelReady();
  void goStart() override;
  void goExit() override;
  void goNext() override;
  void onEnterTransitionDidFinish() override;

 protected:
  InstallLayerKivo() = default;
  ~InstallLayerKivo() override;
  bool init() override;

 private:
  void releaseListeners();

  vx::EventListenerCustom* _channelInitListener = nullptr;
};
