// Public: `KivoPermissionLayer`, the first screen while the channel SDK
// reports missing permissions: the layout "ui2/login/ACCTSet.csb" with the
// button "Button" under the root's "Panel". A press goes to the logo scene
// (a one-second fade) when the permissions are granted by now, else asks
// the SDK for them. The SDK's answer "CHANNEL_REQUEST_PREMISSIONS_EVENT"
// carries "success" (on to the logo scene) or the localisation key of the
// refused permission: a two-button dialog then says so, with the
// application settings behind its confirm button. Each refusal adds one
// dialog; the layer stays until the permissions are granted.
//
// Main thread only.
#pragma once

#include "platform/engine/scene.h"

namespace vx {
class EventCustom;
class EventListenerCustom;
}  // namespace vx

class KivoPermissionLayer : public vx::Layer {
 public:
  static constexpr const char* kLayout = "ui2/login/ACCTSet.csb";

  static vx::Scene* createScene();
  static KivoPermissionLayer* create();
  static void goToLogoScene();

  void _onPermissionResult(vx::EventCustom* event);

 protected:
  KivoPermissionLayer() = default;
  ~KivoPermissionLayer() override;
  bool init() override;

 private:
  vx::EventListenerCustom* listener_ = nullptr;
};
