// Public: VxArmatureDisplay - the engine node that shows an armature.
//
// Each armature built by the factory gets one (the armature holds one
// reference to it until the armature is cleared). A display built through
// VxFactory::buildArmatureDisplay drives its own armature: with
// advanceTimeBySelf(true) it advances it every frame. A display shown in a
// parent's slot does not: the parent armature advances it.
//
// Late textures: every display listens for "DBTextureAtlasLoaded" and
// then refreshes the slots still waiting for their image, on the
// armature's next update.
//
// Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/dragonbones/event_object.h"
#include "platform/engine/node.h"

namespace vx {
class EventListenerCustom;
}

namespace dragonBones {

class VxArmatureDisplay : public vx::Node, public virtual IArmatureDisplay {
 public:
  static constexpr const char* TEXTURE_ATLAS_LOADED = "DBTextureAtlasLoaded";

  // A new empty display (autoreleased), null when initialisation fails.
  static VxArmatureDisplay* create();
  // One reference, the armature's.
  static VxArmatureDisplay* createForArmature();

  void _init(Armature* armature);
  bool drivesArmature() const { return drivesArmature_; }
  void setDrivesArmature(bool value) { drivesArmature_ = value; }
  // Every event of the armature (one callback; empty to stop).
  void setEventCallback(std::function<void(EventObject*)> callback) { callback_ = std::move(callback); }
  // The slots waiting for a texture refresh on the next update.
  void _onTextureAtlasLoaded();

  // -- IArmatureDisplay ------------------------------------------------------
  void _onClear() override;
  void _dispatchEvent(EventObject* value) override;
  bool hasEvent(const std::string& type) const override;
  void dispose() override;
  void advanceTimeBySelf(bool on) override;
  Armature* getArmature() const override { return armature_; }
  Animation* getAnimation() const override;

  // -- vx::Node -------------------------------------------------------------
  void update(float dt) override;
  void cleanup() override;

 protected:
  VxArmatureDisplay() = default;
  ~VxArmatureDisplay() override;
  bool init() override;

 private:
  Armature* armature_ = nullptr;  // borrowed; it owns this display
  bool drivesArmature_ = false;
  bool inCleanup_ = false;
  std::function<void(EventObject*)> callback_;
  vx::EventListenerCustom* atlasListener_ = nullptr;
};

}  // namespace dragonBones
