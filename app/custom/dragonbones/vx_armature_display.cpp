/*
 * Shows a dragonBones armature as a scene node: it advances the animation, passes on its events,
 * and draws it directly or through an offscreen target that is then tinted and outlined. A display
 * that drives its armature does its work in update (streaks, attachments, then the armature's
 * time) and draws in visit, which also stores the matrix that the next update uses to place the
 * streaks. A display put into another's slot stops driving and leaves timing and offscreen drawing
 * to its owner. The armature holds one reference to its display, given up in _onClear, so teardown
 * may start from the node or from the armature.
 */
#include "app/custom/dragonbones/vx_armature_display.h"

#include <algorithm>
#include <cmath>

#include "app/custom/dragonbones/vx_slot.h"
#include "platform/dragonbones/animation.h"
#include "platform/dragonbones/armature.h"
#include "platform/dragonbones/bone.h"
#include "platform/engine/action_instant.h"
#include "platform/engine/action_interval.h"
#include "platform/engine/director.h"
#include "platform/engine/event.h"
#include "platform/engine/event_dispatcher.h"
#include "platform/engine/event_listener.h"
#include "platform/engine/gl_device.h"
#include "platform/engine/gl_program.h"
#include "platform/engine/motion_streak.h"
#include "platform/engine/render_texture.h"
#include "platform/engine/renderer.h"
#include "platform/engine/texture2d.h"
#include "platform/scripthost/script_handler_mgr.h"

namespace dragonBones {

// Premultiplies, then looks for an opaque texel up to `size` steps away
// (at most 10 steps of four look-ups) and blends the outline colour in,
// weaker with the distance.
const char* const VxArmatureDisplay::kOutlineFragmentSource =
    "varying vec4 v_fragmentColor;\n"
    "varying vec2 v_texCoord;\n"
    "uniform sampler2D u_texture;\n"
    "uniform vec4 u_outlineColor;\n"
    "uniform float u_threshold;\n"
    "uniform float u_outlineSize;\n"
    "uniform vec2 u_textureSize;\n"
    "float alphaAt(vec2 t) {\n"
    "  if (t.x < 0.0 || t.x > 1.0 || t.y < 0.0 || t.y > 1.0) return 0.0;\n"
    "  return texture2D(u_texture, t).a;\n"
    "}\n"
    "void main() {\n"
    "  vec4 c = texture2D(u_texture, v_texCoord);\n"
    "  c.rgb *= c.a;\n"
    "  vec2 texel = vec2(1.0) / u_textureSize;\n"
    "  float d = 0.0;\n"
    "  if (c.a <= u_threshold) {\n"
    "    for (int i = 1; i <= 10; ++i) {\n"
    "      float s = float(i);\n"
    "      if (alphaAt(v_texCoord + vec2(0.0, s) * texel) > u_threshold ||\n"
    "          alphaAt(v_texCoord - vec2(0.0, s) * texel) > u_threshold ||\n"
    "          alphaAt(v_texCoord + vec2(s, 0.0) * texel) > u_threshold ||\n"
    "          alphaAt(v_texCoord - vec2(s, 0.0) * texel) > u_threshold) { d = s; break; }\n"
    "      if (s > u_outlineSize) break;\n"
    "    }\n"
    "  }\n"
    "  float draw = d > 0.0 ? 1.0 : 0.0;\n"
    "  float a = (u_outlineSize - d) / u_outlineSize;\n"
    "  gl_FragColor = mix(c, u_outlineColor * u_outlineColor.a * a, draw * a) * v_fragmentColor;\n"
    "}\n";

namespace {

// The types that addEvent without a type subscribes to. An event of another type reaches a
// listener only through the overload that takes the type, while callback_ gets every event.
const char* const kSubscribedEvents[] = {EventObject::START, EventObject::LOOP_COMPLETE, EventObject::COMPLETE,
                                          EventObject::FRAME_EVENT, EventObject::SOUND_EVENT};

// The process's offscreen target, of the screen's pixel size: shared by the
// displays that used it (each holds one reference), made again when the
// screen's size changes.
vx::RenderTexture* g_target = nullptr;

// Rounded down to whole pixels, so that acquireTarget can compare the result exactly with a
// texture's integer size: a visible width of 640.5 at scale 1.5 is 960.75 and gives 960.
vx::Size screenPixels() {
  vx::Director* director = vx::Director::getInstance();
  const vx::Size& visible = director->getVisibleSize();
  const float scale = director->getContentScaleFactor();
  return vx::Size(std::floor(visible.width * scale), std::floor(visible.height * scale));
}

// Swaps the caller's reference for one to the current shared target and returns that target, or
// null when the screen has no area. The caller must store the result in place of held, because
// held may have been released here.
vx::RenderTexture* acquireTarget(vx::RenderTexture* held) {
  const vx::Size pixels = screenPixels();
  if (g_target != nullptr && g_target->getTexture() != nullptr &&
      (static_cast<float>(g_target->getTexture()->getPixelsWide()) != pixels.width ||
       static_cast<float>(g_target->getTexture()->getPixelsHigh()) != pixels.height)) {
    g_target = nullptr;  // the displays still holding the old one let it go in time
  }
  if (g_target == nullptr && pixels.width > 0 && pixels.height > 0) {
    g_target = vx::RenderTexture::create(static_cast<int>(pixels.width), static_cast<int>(pixels.height));
  }
  // When the caller already holds the current target the counts stay as they are, so calling this
  // on each visit still leaves one reference per display.
  if (g_target != held) {
    if (g_target != nullptr) g_target->retain();
    if (held != nullptr) held->release();
  }
  return g_target;
}

void releaseTarget(vx::RenderTexture* held) {
  if (held == nullptr) return;
  // With a count of one, this release destroys the target. The shared pointer has to be cleared
  // first, or the next acquireTarget would read freed memory.
  if (held == g_target && held->getReferenceCount() == 1) g_target = nullptr;
  held->release();
}

}  // namespace

// For callers that follow the autorelease convention: the reference from new goes to the pool, so
// the caller must retain the display or add it to a parent to keep it.
VxArmatureDisplay* VxArmatureDisplay::create() {
  VxArmatureDisplay* display = createForArmature();
  return display == nullptr ? nullptr : vx::autoreleased(display);
}

// Returns the display with the reference from new still on it. That reference is meant for the
// armature, and _onClear releases it.
VxArmatureDisplay* VxArmatureDisplay::createForArmature() {
  VxArmatureDisplay* display = new VxArmatureDisplay();
  if (!display->init()) {
    display->release();
    return nullptr;
  }
  return display;
}

bool VxArmatureDisplay::init() {
  if (!vx::Node::init()) return false;
  // A dispatcher of its own keeps this armature's events apart from those of other displays. The
  // atlas listener goes on the director's dispatcher instead and captures this, so it must be
  // removed before the display dies; _onClear and the destructor both see to that.
  dispatcher_ = new vx::EventDispatcher();
  dispatcher_->setEnabled(true);
  atlasListener_ = vx::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
      TEXTURE_ATLAS_LOADED, [this](vx::EventCustom*) { _onTextureAtlasLoaded(); });
  return true;
}

VxArmatureDisplay::~VxArmatureDisplay() {
  // Still set only if _onClear has not run, since that clears it. The director is checked first
  // because a display can outlive it at shutdown.
  if (atlasListener_ != nullptr && vx::Director::exists()) {
    vx::Director::getInstance()->getEventDispatcher()->removeEventListener(atlasListener_);
  }
  endStreaks();
  releaseAttachments();
  releaseTarget(target_);
  delete dispatcher_;
  // The script's handlers of this display go with it.
  scripthost::ScriptHandlerMgr::instance().removeObjectAllHandlers(this);
}

// Stores a plain pointer without a reference. It stays valid until _onClear sets it to null, which
// is why the other methods test it.
void VxArmatureDisplay::_init(Armature* armature) { armature_ = armature; }

// Slots whose texture was missing are marked dirty, so that their display and blend mode are
// worked out again now that an atlas has arrived. Slots that are not waiting are left alone.
void VxArmatureDisplay::_onTextureAtlasLoaded() {
  if (armature_ == nullptr) return;
  for (Slot* slot : armature_->getSlots()) {
    auto* vxSlot = dynamic_cast<VxSlot*>(slot);
    if (vxSlot == nullptr || !vxSlot->isWaitingTexture()) continue;
    vxSlot->markDisplayDirty();
    vxSlot->markBlendModeDirty();
  }
}

// Cuts the ties to the armature. Others may still hold the node afterwards, so each field is left
// in a state the other methods accept: no armature, not driving, no callback, no listeners.
void VxArmatureDisplay::_onClear() {
  if (atlasListener_ != nullptr && vx::Director::exists()) {
    vx::Director::getInstance()->getEventDispatcher()->removeEventListener(atlasListener_);
  }
  // Set to null so that the destructor does not remove the same listener a second time.
  atlasListener_ = nullptr;
  armature_ = nullptr;
  drivesArmature_ = false;
  callback_ = nullptr;
  if (dispatcher_ != nullptr) dispatcher_->removeAllEventListeners();
  if (vx::Director::exists()) unscheduleUpdate();
  // During our own cleanup the parent is detaching us already.
  if (!inCleanup_) removeFromParentAndCleanup(false);
  // Must stay the last statement: it may destroy this display, so no member can be touched after
  // it.
  release();  // the armature's reference
}

// -- events ------------------------------------------------------------------------

void VxArmatureDisplay::_dispatchEvent(EventObject* value) {
  // The direct callback runs before the listeners. The event object travels as the custom event's
  // user data, which the function registered in addEvent casts back.
  if (callback_) callback_(value);
  if (dispatcher_ != nullptr && dispatcher_->isEnabled()) dispatcher_->dispatchCustomEvent(value->type, value);
}

// The type is not looked at. While the dispatcher is enabled, as init leaves it, the answer is
// true even if nobody listens for that type.
bool VxArmatureDisplay::hasEvent(const std::string&) const {
  if (callback_) return true;
  return dispatcher_ != nullptr && dispatcher_->isEnabled();
}

void VxArmatureDisplay::addEvent(const std::function<void(EventObject*)>& callback) {
  for (const char* type : kSubscribedEvents) addEvent(type, callback);
}

// Each call adds another listener and replaces none, so registering the same callback twice makes
// it run twice per event. An empty callback is ignored.
void VxArmatureDisplay::addEvent(const std::string& type, const std::function<void(EventObject*)>& callback) {
  if (dispatcher_ == nullptr || !callback) return;
  dispatcher_->addCustomEventListener(
      type, [callback](vx::EventCustom* event) { callback(static_cast<EventObject*>(event->getUserData())); });
}

// Removes all listeners of the type from this display's dispatcher, whoever added them; callback_
// is not affected.
void VxArmatureDisplay::removeEvent(const std::string& type) {
  if (dispatcher_ != nullptr) dispatcher_->removeCustomEventListeners(type);
}

// -- outline and tint ----------------------------------------------------------------

void VxArmatureDisplay::setFBOColor(const vx::Color3B& colour) {
  // Scales 0..255 to 0..1. A channel of 255 gives exactly 1.0, which usesOffscreenPass relies on
  // to recognise an untinted display.
  fboColor_[0] = colour.r / 255.0f;
  fboColor_[1] = colour.g / 255.0f;
  fboColor_[2] = colour.b / 255.0f;
}

void VxArmatureDisplay::setOutlineColor(int r, int g, int b, int a) {
  outlineColor_ = vx::Color4F{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

// The offscreen pass costs an extra target and draw, so it is used only for an outline, a tint or
// a reduced opacity. A display in another's slot does not drive its armature and answers false, so
// it is drawn straight into whatever its owner is drawing to.
bool VxArmatureDisplay::usesOffscreenPass() const {
  return drivesArmature_ && (outlineEnabled_ || fboColor_[0] != 1.0f || fboColor_[1] != 1.0f ||
                             fboColor_[2] != 1.0f || fboOpacity_ != 1.0f);
}

void VxArmatureDisplay::visit(vx::Renderer* renderer, const vx::Mat4& parentTransform, bool parentDirty) {
  if (!isVisible()) return;
  // Kept for updateStreaks, which runs outside the visit and has no transform of its own to work
  // from.
  lastModelView_ = parentTransform * getNodeToParentTransform();
  // The streaks are not children of this node, so Node::visit would not reach them. Visiting them
  // here, before the armature, also keeps them out of the offscreen target.
  if (drivesArmature_ && streakOn_) {
    for (vx::MotionStreak* streak : streaks_) streak->visit(renderer, parentTransform, parentDirty);
  }
  if (!usesOffscreenPass()) {
    vx::Node::visit(renderer, parentTransform, parentDirty);
    return;
  }
  target_ = acquireTarget(target_);
  // Without a target the armature is still drawn, just without tint and outline.
  if (target_ == nullptr) {
    vx::Node::visit(renderer, parentTransform, parentDirty);
    return;
  }
  // The target and the command that draws it get the same global order as this node, so filling
  // the target and drawing from it are queued at one level.
  target_->setGlobalZOrder(getGlobalZOrder());
  target_->beginWithClear(0.0f, 0.0f, 0.0f, 0.0f);
  vx::Node::visit(renderer, parentTransform, parentDirty);
  target_->end();
  fboCommand_.init(getGlobalZOrder(), parentTransform);
  // Copied by value because the command runs later, when the parentTransform reference may no
  // longer be valid.
  const vx::Mat4 transform = parentTransform;
  fboCommand_.func = [this, transform]() { drawFBOTexture(transform); };
  renderer->addCommand(&fboCommand_);
}

void VxArmatureDisplay::drawFBOTexture(const vx::Mat4& transform) {
  // The program is looked up in the cache by its key before it is built, so displays share one
  // copy. If it cannot be built, nothing is drawn for this display.
  if (outlineProgram_ == nullptr) {
    vx::GLProgramCache* cache = vx::GLProgramCache::getInstance();
    outlineProgram_ = cache->getGLProgram(kOutlineShaderKey);
    if (outlineProgram_ == nullptr) {
      outlineProgram_ =
          vx::GLProgram::createWithByteArrays(vx::GLProgram::POSITION_TEXTURE_COLOR_VERT, kOutlineFragmentSource);
      if (outlineProgram_ == nullptr) return;
      cache->addGLProgram(outlineProgram_, kOutlineShaderKey);
    }
  }
  if (target_ == nullptr || target_->getTexture() == nullptr) return;
  // The box is widened by the margin on each side to leave room for an outline outside the images.
  // A box 100 wide becomes 100 + 2 * kFboMargin, starting kFboMargin further left.
  vx::Rect box = getBoundingBox();
  box = vx::Rect(box.origin.x - kFboMargin, box.origin.y - kFboMargin, box.size.width + 2 * kFboMargin,
                 box.size.height + 2 * kFboMargin);
  const vx::Size pixels(static_cast<float>(target_->getTexture()->getPixelsWide()),
                        static_cast<float>(target_->getTexture()->getPixelsHigh()));

  vx::GLProgramState* state = vx::GLProgramState::getOrCreateWithGLProgram(outlineProgram_);
  const vx::Color4F white;
  const vx::Color4F& base = outlineEnabled_ ? outlineColor_ : white;
  state->setUniformVec4("u_outlineColor",
                        vx::Color4F{base.r * outlineBrightness_, base.g * outlineBrightness_,
                                    base.b * outlineBrightness_, base.a * outlineBrightness_});
  state->setUniformFloat("u_threshold", outlineThreshold_);
  if (outlineEnabled_) state->setUniformFloat("u_outlineSize", outlineSize_);
  state->setUniformVec2("u_textureSize", vx::Vec2(pixels.width, pixels.height));
  state->setUniformTexture("u_texture", target_->getTexture());

  // Clamps before scaling so that a value outside 0..1 cannot wrap around in the byte. The colour
  // is multiplied by the opacity to suit the premultiplied blending below: a red of 0.5 at opacity
  // 0.5 gives 0.25 * 255 = 63.75, so 64, with an alpha of 128.
  auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
  const vx::Color4B colour{byte(fboColor_[0] * fboOpacity_), byte(fboColor_[1] * fboOpacity_),
                           byte(fboColor_[2] * fboOpacity_), byte(fboOpacity_)};
  const float x0 = box.getMinX(), x1 = box.getMaxX(), y0 = box.getMinY(), y1 = box.getMaxY();
  vx::V3F_C4B_T2F quad[4];
  // Corner order for a triangle strip: corners 0, 1, 2 and then 1, 2, 3 make the two triangles of
  // the rectangle. Another order would leave a gap or an overlap.
  const float corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
  for (int i = 0; i < 4; ++i) {
    quad[i].vertices = vx::Vec3(corners[i][0], corners[i][1], 0.0f);
    quad[i].colors = colour;
    quad[i].texCoords = vx::Tex2F{corners[i][0] / pixels.width, corners[i][1] / pixels.height};
  }
  vx::GlDevice* device = vx::GlDevice::getInstance();
  state->apply(transform * getNodeToParentTransform());
  device->blendFunc(vx::BlendFunc::ALPHA_PREMULTIPLIED);
  device->drawArrays(vx::gl::TRIANGLE_STRIP, quad, 4);
  // drawArrays goes directly to the device, so the renderer's batch and vertex counts have to be
  // raised by hand.
  if (vx::Renderer* renderer = vx::currentRenderer()) {
    renderer->addDrawnBatches(1);
    renderer->addDrawnVertices(4);
  }
}

// -- programs and blend modes --------------------------------------------------------

void VxArmatureDisplay::applyShader(const std::string& name) {
  // The name is remembered even when there is no armature yet; slots of other types than VxSlot
  // are passed over.
  shaderName_ = name;
  if (armature_ == nullptr) return;
  for (Slot* slot : armature_->getSlots()) {
    if (auto* vxSlot = dynamic_cast<VxSlot*>(slot)) vxSlot->_updateShader(name);
  }
}

void VxArmatureDisplay::forceBlendMode(int mode) {
  if (armature_ != nullptr) {
    for (Slot* slot : armature_->getSlots()) slot->setBlendMode(static_cast<BlendMode>(mode));
  }
  // Streaks know two blends only: additive for Add, ordinary alpha blending for any other mode.
  // This changes the streaks that exist now; addMotionStreak makes later ones additive again.
  const vx::BlendFunc blend = mode == static_cast<int>(BlendMode::Add)
                                  ? vx::BlendFunc{vx::gl::SRC_ALPHA, vx::gl::ONE}
                                  : vx::BlendFunc{vx::gl::SRC_ALPHA, vx::gl::ONE_MINUS_SRC_ALPHA};
  for (vx::MotionStreak* streak : streaks_) streak->setBlendFunc(blend);
}

// -- motion streaks ----------------------------------------------------------------------

void VxArmatureDisplay::addMotionStreak(vx::MotionStreak* streak) {
  if (streak == nullptr) return;
  // The display owns this reference until endStreaks. As the streak is never added as a child,
  // visit must draw it and updateStreaks must advance it.
  streak->retain();
  streaks_.push_back(streak);
  streak->setFastMode(true);
  streak->setBlendFunc(vx::BlendFunc{vx::gl::SRC_ALPHA, vx::gl::ONE});
  // updateStreaks gives the streak a position that already includes the model-view matrix, so the
  // program must not apply that matrix again.
  streak->setGLProgramState(
      vx::GLProgramState::getOrCreateWithGLProgramName(vx::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
}

void VxArmatureDisplay::endStreaks() {
  streakOn_ = false;
  for (vx::MotionStreak* streak : streaks_) streak->release();
  streaks_.clear();
}

// Starts, moves and ends the streaks to match the last animation state. The caller must have
// checked that the armature and its animation exist, as update does.
void VxArmatureDisplay::updateStreaks(float dt) {
  AnimationState* state = armature_->getAnimation()->getLastAnimationState();
  if (state == nullptr) return;
  if (streakOn_ && !streaks_.empty()) {
    // In this column-major matrix m[12] and m[13] are the translation, m[0] and m[5] the scale for
    // an unrotated node. The matrix comes from the last visit, so the streaks follow the place
    // where the display was last drawn.
    const float* m = lastModelView_.m;
    for (vx::MotionStreak* streak : streaks_) {
      streak->setPosition(vx::Vec2(m[12] + streakOffset_.x * m[0], m[13] + streakOffset_.y));
      streak->setScaleY(m[5]);
      streak->update(dt);
    }
  }
  const AnimationData* data = state->getAnimationData();
  const bool asks = state->isPlaying() && !state->isCompleted() && data != nullptr && data->streakWidth > 0;
  if (asks) {
    // The pair already exists, so a streak that goes on is not created again on each update.
    if (!streaks_.empty()) return;
    streakOn_ = true;
    const vx::Color3B colour{data->streakColor[0], data->streakColor[1], data->streakColor[2]};
    // Two ribbons are laid over each other, a coloured one and a narrower, shorter-lived white
    // one. With a width of 40 and a fade time of 0.5 s, the white one is 20 wide and fades in 0.2
    // s.
    addMotionStreak(vx::MotionStreak::create(streakFadeTime_, -1.0f, static_cast<float>(data->streakWidth), colour));
    addMotionStreak(vx::MotionStreak::create(streakFadeTime_ * 0.4f, -1.0f,
                                             static_cast<float>(data->streakWidth) / 2.0f, vx::Color3B::WHITE));
  } else if (!streaks_.empty() && getActionByTag(kStreakFadeTag) == nullptr) {
    // The ribbons are kept, and still moved and drawn, for one full fade time so that their tails
    // run out instead of vanishing. The tag lets the test above see a pending end; without it each
    // update would queue another.
    vx::Action* fade = vx::Sequence::create({vx::DelayTime::create(streakFadeTime_), vx::CallFunc::create([this]() { endStreaks(); })});
    fade->setTag(kStreakFadeTag);
    runAction(fade);
  }
}

// -- update ----------------------------------------------------------------------------------

void VxArmatureDisplay::setUpdateInterval(float seconds) {
  if (!drivesArmature_) return;
  // Both the per-frame update and an earlier interval are dropped first. Otherwise two schedules
  // would call update and the animation would run too fast.
  unscheduleUpdate();
  unschedule("update");
  schedule([this](float dt) { update(dt); }, seconds, "update");
}

// Has no effect once the display no longer drives its armature, so a caller that does both must
// call this before setDrivesArmature(false).
void VxArmatureDisplay::advanceTimeBySelf(bool on) {
  if (!drivesArmature_) return;
  if (on) {
    scheduleUpdate();
  } else {
    unscheduleUpdate();
  }
}

void VxArmatureDisplay::update(float dt) {
  // Runs before the visibility test, so streaks still move and end while the display is hidden.
  // The armature's own time stands still until it is shown again.
  if (drivesArmature_ && armature_ != nullptr && armature_->getAnimation() != nullptr) updateStreaks(dt);
  if (!isVisible()) return;
  updateAttachments();
  // Comes last, so the attachments placed above follow the pose left by the previous advance.
  if (drivesArmature_ && armature_ != nullptr) armature_->advanceTime(dt);
}

// -- slots and bones ----------------------------------------------------------------------------

Slot* VxArmatureDisplay::getSlot(const std::string& name) const {
  return armature_ == nullptr ? nullptr : armature_->getSlot(name);
}

VxArmatureDisplay* VxArmatureDisplay::getChildArmatureDisplay(const std::string& slotName) const {
  Slot* slot = getSlot(slotName);
  if (slot == nullptr || slot->getChildArmature() == nullptr) return nullptr;
  return dynamic_cast<VxArmatureDisplay*>(slot->getChildArmature()->getDisplay());
}

vx::Vec2 VxArmatureDisplay::getBonePosition(const std::string& boneName) const {
  const Bone* bone = armature_ == nullptr ? nullptr : armature_->getBone(boneName);
  if (bone == nullptr) return vx::Vec2();
  // The armature's y axis points down and the node's points up, hence the sign: a bone at global
  // (10, 30) is at (10, -30) here. An unknown bone gives (0, 0), the same as a bone at the origin.
  return vx::Vec2(bone->global.x, -bone->global.y);
}

vx::Vec2 VxArmatureDisplay::getBoneWorldPosition(const std::string& boneName) const {
  return convertToWorldSpace(getBonePosition(boneName));
}

// Puts another armature into the slot and hands its timing over to this one. A null armature
// empties the slot, and an armature whose display is not a VxArmatureDisplay changes nothing.
void VxArmatureDisplay::setSlotArmature(const std::string& slotName, Armature* armature) {
  Slot* slot = getSlot(slotName);
  if (slot == nullptr) return;
  if (armature == nullptr) {
    slot->setDisplayList({});
    slot->setDisplayIndex(0);
    return;
  }
  auto* display = dynamic_cast<VxArmatureDisplay*>(armature->getDisplay());
  if (display == nullptr) return;
  // The order matters: advanceTimeBySelf does nothing once drivesArmature_ is false, so the
  // per-frame update would stay scheduled if the two calls were swapped.
  display->advanceTimeBySelf(false);
  display->setDrivesArmature(false);
  slot->setChildArmature(armature);
  slot->setDisplayIndex(0);
}

void VxArmatureDisplay::setSlotArmature(const std::string& slotName, VxArmatureDisplay* display) {
  setSlotArmature(slotName, display == nullptr ? nullptr : display->getArmature());
}

void VxArmatureDisplay::setSlotDisplayIndex(const std::string& slotName, int index) {
  if (Slot* slot = getSlot(slotName)) slot->setDisplayIndex(index);
}

void VxArmatureDisplay::setSlotDisplay(const std::string& slotName, vx::Node* node) {
  Slot* slot = getSlot(slotName);
  if (slot == nullptr || node == nullptr) return;
  // Like every image entry, the node lives as the display's child.
  slot->setDisplayList({{node, DisplayType::Image}});
  slot->setDisplayIndex(0);
}

// Makes the node follow a bone. It is retained but not given a parent; the caller adds it to the
// scene, and until then it is not moved. Adding a node twice makes two entries, each with its own
// reference.
void VxArmatureDisplay::addAttachment(vx::Node* node, const std::string& boneName, float offsetX, float offsetY) {
  if (node == nullptr) return;
  node->retain();
  attachments_.push_back({node, boneName, vx::Vec2(offsetX, offsetY)});
  updateAttachments();
}

void VxArmatureDisplay::removeAttachment(vx::Node* node) {
  auto it = std::find_if(attachments_.begin(), attachments_.end(), [node](const Attachment& a) { return a.node == node; });
  if (it == attachments_.end()) return;
  // The pointer is copied out because erase invalidates the iterator. The entry goes before the
  // release, so the list never holds a node that may already be destroyed.
  vx::Node* held = it->node;
  attachments_.erase(it);
  held->release();
}

void VxArmatureDisplay::releaseAttachments() {
  for (Attachment& a : attachments_) a.node->release();
  attachments_.clear();
}

void VxArmatureDisplay::updateAttachments() {
  for (const Attachment& a : attachments_) {
    vx::Node* parent = a.node->getParent();
    if (parent == nullptr || !a.node->isVisible() || !parent->isVisible()) continue;
    // Going through world space lets the node hang under any parent, not just this display. The
    // offset is added after the conversion, in the parent's units: a bone at (100, 40) there with
    // an offset of (5, -10) puts the node at (105, 30).
    const vx::Vec2 p = parent->convertToNodeSpace(getBoneWorldPosition(a.boneName));
    a.node->setPosition(vx::Vec2(p.x + a.offset.x, p.y + a.offset.y));
  }
}

// -- hit tests ------------------------------------------------------------------------------------

bool VxArmatureDisplay::containWorldPoint(float x, float y) const {
  if (armature_ == nullptr) return false;
  for (const Slot* slot : armature_->getSlots()) {
    if (slot->containPoint(x, y)) return true;
  }
  return false;
}

// The slots' test converts the world point into each image's space itself:
// converting it into this node's space first would shift it twice.
bool VxArmatureDisplay::containPoint(float x, float y) const { return containWorldPoint(x, y); }

// Passes the armature's box on without applying this node's transform; drawFBOTexture applies that
// itself when it draws the quad.
vx::Rect VxArmatureDisplay::getBoundingBox() const {
  if (armature_ == nullptr) return vx::Rect();
  const Rectangle box = armature_->getBoundingBox();
  return vx::Rect(box.x, box.y, box.width, box.height);
}

float VxArmatureDisplay::getAnimationDuration(const std::string& animationName) const {
  Animation* animation = getAnimation();
  return animation == nullptr ? 0.0f : animation->getAnimationDuration(animationName);
}

// -- runtime and node ----------------------------------------------------------------------------

void VxArmatureDisplay::dispose() {
  if (armature_ != nullptr) armature_->dispose();
}

Animation* VxArmatureDisplay::getAnimation() const { return armature_ == nullptr ? nullptr : armature_->getAnimation(); }

void VxArmatureDisplay::cleanup() {
  // Keeps this node alive through its own cleanup when disposing drops the
  // armature's reference.
  retain();
  inCleanup_ = true;
  // A display in another's slot leaves its armature alone, since it does not drive it. inCleanup_
  // is already set here, so an _onClear caused by the disposal does not detach the node from a
  // parent that is removing it.
  if (drivesArmature_) dispose();
  vx::Node::cleanup();
  inCleanup_ = false;
  release();
}

void VxArmatureDisplay::pause() {
  vx::Node::pause();
  if (dispatcher_ != nullptr) dispatcher_->pauseEventListenersForTarget(this);
}

void VxArmatureDisplay::resume() {
  vx::Node::resume();
  if (dispatcher_ != nullptr) dispatcher_->resumeEventListenersForTarget(this);
}

}  // namespace dragonBones
