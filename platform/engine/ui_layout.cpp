/*
 * Stacks widget children and paints an optional solid background. Changes to the children, the
 * type or the size only raise layoutDirty_; visit then runs doLayout before the base class visits
 * the children, so they are drawn where the pass has just put them. draw adds at most one quad per
 * call and leaves the children alone.
 */
#include "platform/engine/ui_layout.h"

#include "platform/engine/gl_program.h"
#include "platform/engine/renderer.h"

namespace vx {
namespace ui {

Layout* Layout::create() {
  auto* l = new Layout();
  l->init();
  return autoreleased(l);
}

bool Layout::init() {
  Widget::init();
  setAnchorPoint(Vec2::ZERO);
  ignoreContentAdaptWithSize(false);
  return true;
}

void Layout::setLayoutType(Type type) {
  type_ = type;
  layoutDirty_ = true;
}

void Layout::addChild(Node* child, int localZOrder) {
  Widget::addChild(child, localZOrder);
  layoutDirty_ = true;
}

void Layout::addChild(Node* child, int localZOrder, int tag) {
  Widget::addChild(child, localZOrder, tag);
  layoutDirty_ = true;
}

void Layout::addChild(Node* child, int localZOrder, const std::string& name) {
  Widget::addChild(child, localZOrder, name);
  layoutDirty_ = true;
}

void Layout::removeChild(Node* child, bool cleanup) {
  Widget::removeChild(child, cleanup);
  layoutDirty_ = true;
}

void Layout::forceDoLayout() {
  layoutDirty_ = true;
  doLayout();
}

void Layout::doLayout() {
  if (!layoutDirty_) return;
  // Cleared before the type test, so ABSOLUTE also uses up a pending pass; setLayoutType raises
  // the flag again when the type changes.
  layoutDirty_ = false;
  if (type_ == Type::ABSOLUTE) return;
  float cursor = type_ == Type::VERTICAL ? getContentSize().height : 0.0f;
  for (Node* child : getChildren()) {
    // Children that are not widgets keep their position and take up no room in the stack.
    if (dynamic_cast<Widget*>(child) == nullptr) continue;
    const Size s(child->getContentSize().width * child->getScaleX(),
                 child->getContentSize().height * child->getScaleY());
    const Vec2& a = child->getAnchorPoint();
    if (type_ == Type::VERTICAL) {
      // The anchor offset makes the child's top edge meet the cursor whatever its anchor. In a
      // layout 100 high, a child 40 high with anchor y 0.5 goes to 100 - 20 = 80, and the cursor
      // drops to 60 for the next one.
      child->setPosition(s.width * a.x, cursor - s.height * (1.0f - a.y));
      cursor -= s.height;
    } else {
      child->setPosition(cursor + s.width * a.x, getContentSize().height - s.height * (1.0f - a.y));
      cursor += s.width;
    }
  }
}

void Layout::visit(Renderer* renderer, const Mat4& parentTransform, bool parentDirty) {
  if (!isVisible()) return;
  doLayout();
  Widget::visit(renderer, parentTransform, parentDirty);
}

void Layout::draw(Renderer* renderer, const Mat4& transform) {
  if (backgroundType_ != BackGroundColorType::SOLID) return;
  const Size& s = getContentSize();
  if (!renderer->checkVisibility(transform, s)) return;
  if (getGLProgramState() == nullptr) {
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP));
  }
  // Both opacities multiply in integer arithmetic and round down: 128 under a displayed opacity of
  // 128 gives 16384 / 255 = 64.
  const uint8_t alpha = static_cast<uint8_t>(backgroundOpacity_ * getDisplayedOpacity() / 255);
  const Color4B c{backgroundColor_.r, backgroundColor_.g, backgroundColor_.b, alpha};
  quad_.bl.vertices = Vec3(0, 0, 0);
  quad_.br.vertices = Vec3(s.width, 0, 0);
  quad_.tl.vertices = Vec3(0, s.height, 0);
  quad_.tr.vertices = Vec3(s.width, s.height, 0);
  quad_.bl.colors = quad_.br.colors = quad_.tl.colors = quad_.tr.colors = c;
  // The command and its quad are handed over by address, so they are members that outlive this
  // call.
  command_.init(getGlobalZOrder(), nullptr, getGLProgramState(), BlendFunc::ALPHA_NON_PREMULTIPLIED, &quad_, 1,
                transform);
  renderer->addCommand(&command_);
  renderer->countDraw();
}

}  // namespace ui
}  // namespace vx
