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
// Events: each event of the armature goes to the direct callback (when
// set), then, while the display's own dispatcher is enabled, to that
// dispatcher as a custom event named by the event's type with the event
// object as its data (addEvent subscribes there).
//
// Effects of a display that drives its own armature:
//   - motion streaks: while the playing animation's data asks for a streak
//     (streakWidth > 0) two streaks follow the display (width, colour; half
//     the width, white, a shorter fade); once no animation asks, they go
//     after the fade time. Streaks are drawn before the armature and are no
//     children of the display.
//   - an outline and a tint through an offscreen pass: while the outline is
//     on or the tint with its opacity is not opaque white, the armature is
//     drawn into the process's offscreen target and the region of its box
//     (grown by kFboMargin on every side) comes back as one quad through the
//     outline program (shader cache key "ShaderOutline").
// Attachments: nodes kept on bones (placed by the caller in the scene).
//
// Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/dragonbones/event_object.h"
#include "platform/dragonbones/geom.h"
#include "platform/engine/node.h"
#include "platform/engine/render_command.h"

namespace vx {
class EventDispatcher;
class EventListenerCustom;
class GLProgram;
class MotionStreak;
class RenderTexture;
}  // namespace vx

namespace dragonBones {

class Slot;

class VxArmatureDisplay : public vx::Node, public virtual IArmatureDisplay {
 public:
  static constexpr const char* TEXTURE_ATLAS_LOADED = "DBTextureAtlasLoaded";
  // The action that ends the streaks once no animation asks for them.
  static constexpr int kStreakFadeTag = 310;
  // Pixels added on every side of the armature's box in the offscreen pass.
  static constexpr float kFboMargin = 20.0f;
  static constexpr const char* kOutlineShaderKey = "ShaderOutline";
  // The outline program's fragment stage.
  static const char* const kOutlineFragmentSource;

  // A new empty display (autoreleased), null when initialisation fails.
  static VxArmatureDisplay* create();
  // One reference, the armature's.
  static VxArmatureDisplay* createForArmature();

  void _init(Armature* armature);
  bool drivesArmature() const { return drivesArmature_; }
  void setDrivesArmature(bool value) { drivesArmature_ = value; }
  // The direct callback: every event of the armature (empty to stop).
  void setEventCallback(std::function<void(EventObject*)> callback) { callback_ = std::move(callback); }
  // The slots waiting for a texture refresh on the next update.
  void _onTextureAtlasLoaded();

  // -- events ------------------------------------------------------------------
  // One callback for "start", "loopComplete", "complete", "frameEvent" and
  // "soundEvent" (other types do not reach it).
  void addEvent(const std::function<void(EventObject*)>& callback);
  void addEvent(const std::string& type, const std::function<void(EventObject*)>& callback);
  void removeEvent(const std::string& type);
  vx::EventDispatcher* getDisplayEventDispatcher() const { return dispatcher_; }

  // -- outline and tint ---------------------------------------------------------
  void setFBOColor(const vx::Color3B& colour);
  void setFBOOpacity(int value) { fboOpacity_ = static_cast<float>(value) / 255.0f; }
  void enableOutline(bool on) { outlineEnabled_ = on; }
  void setOutlineColor(int r, int g, int b, int a = 255);
  void setOutlineSize(float size) { outlineSize_ = size; }
  void setOutlineThreshold(float threshold) { outlineThreshold_ = threshold; }
  void setOutlineBrightness(float brightness) { outlineBrightness_ = brightness; }
  bool isOutlineEnabled() const { return outlineEnabled_; }
  const vx::Color4F& getOutlineColor() const { return outlineColor_; }
  // Whether the next visit goes through the offscreen pass.
  bool usesOffscreenPass() const;
  // The offscreen pass's second half: the target's region back on screen.
  void drawFBOTexture(const vx::Mat4& transform);

  // -- slots' programs and blend modes --------------------------------------------
  void applyShader(const std::string& name);
  const std::string& getShaderName() const { return shaderName_; }
  void forceBlendMode(int mode);

  // -- motion streaks ---------------------------------------------------------------
  void enableMotionStreak() { streakOn_ = true; }
  void disableMotionStreak() { streakOn_ = false; }
  bool isMotionStreakOn() const { return streakOn_; }
  void setMotionStreakOffset(float x, float y) { streakOffset_ = vx::Vec2(x, y); }
  void setMotionStreakFadetime(float seconds) { streakFadeTime_ = seconds; }
  void addMotionStreak(vx::MotionStreak* streak);
  const std::vector<vx::MotionStreak*>& getMotionStreaks() const { return streaks_; }

  // -- update ---------------------------------------------------------------------
  // Only for a display that drives its own armature.
  void setUpdateInterval(float seconds);

  // -- slots and bones --------------------------------------------------------------
  Slot* getSlot(const std::string& name) const;
  VxArmatureDisplay* getChildArmatureDisplay(const std::string& slotName) const;
  // The bone's global position in this node's space ((0, 0) without it).
  vx::Vec2 getBonePosition(const std::string& boneName) const;
  vx::Vec2 getBoneWorldPosition(const std::string& boneName) const;
  // An armature with an armature display becomes the slot's child (that
  // display stops driving it); null empties the slot.
  void setSlotArmature(const std::string& slotName, Armature* armature);
  void setSlotArmature(const std::string& slotName, VxArmatureDisplay* display);
  void setSlotDisplayIndex(const std::string& slotName, int index);
  void setSlotDisplay(const std::string& slotName, vx::Node* node);
  // The node follows the bone (offset in its parent's space); retained
  // while listed. removeAttachment ends the first entry of the node.
  void addAttachment(vx::Node* node, const std::string& boneName, float offsetX, float offsetY);
  void removeAttachment(vx::Node* node);
  size_t getAttachmentCount() const { return attachments_.size(); }

  // -- hit tests --------------------------------------------------------------------
  // Whether a slot's image contains the world point.
  bool containWorldPoint(float x, float y) const;
  bool containPoint(float x, float y) const;
  // The armature's box in this node's space (empty without armature).
  vx::Rect getBoundingBox() const;
  float getAnimationDuration(const std::string& animationName) const;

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
  void pause() override;
  void resume() override;
  void visit(vx::Renderer* renderer, const vx::Mat4& parentTransform, bool parentDirty) override;
  void draw(vx::Renderer*, const vx::Mat4&) override {}

 protected:
  VxArmatureDisplay() = default;
  ~VxArmatureDisplay() override;
  bool init() override;

 private:
  struct Attachment {
    vx::Node* node;  // retained
    std::string boneName;
    vx::Vec2 offset;
  };
  void updateStreaks(float dt);
  void endStreaks();
  void updateAttachments();
  void releaseAttachments();

  Armature* armature_ = nullptr;  // borrowed; it owns this display
  bool drivesArmature_ = false;
  bool inCleanup_ = false;
  std::function<void(EventObject*)> callback_;
  vx::EventListenerCustom* atlasListener_ = nullptr;
  vx::EventDispatcher* dispatcher_ = nullptr;  // owned

  std::vector<vx::MotionStreak*> streaks_;  // retained
  bool streakOn_ = false;
  vx::Vec2 streakOffset_;
  float streakFadeTime_ = 0.5f;
  vx::Mat4 lastModelView_;  // as of the last visit

  bool outlineEnabled_ = false;
  vx::Color4F outlineColor_{1.0f, 0.0f, 0.0f, 1.0f};
  float outlineSize_ = 2.0f;
  float outlineThreshold_ = 0.5f;
  float outlineBrightness_ = 1.0f;
  vx::GLProgram* outlineProgram_ = nullptr;  // the shader cache's
  float fboColor_[3] = {1.0f, 1.0f, 1.0f};
  float fboOpacity_ = 1.0f;

  std::string shaderName_;
  std::vector<Attachment> attachments_;
  vx::RenderTexture* target_ = nullptr;  // the process's offscreen target, retained once used
  vx::CustomCommand fboCommand_;
};

}  // namespace dragonBones
