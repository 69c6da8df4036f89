/*
 * Draws solid-colour layers and runs menus of touchable items. A LayerColor keeps a quad that
 * mirrors its size and displayed colour, so the setters that change either one rewrite the quad
 * and draw only submits it. A Menu listens for touches between onEnter and onExit and holds at
 * most one pressed item in selectedItem_. That item is retained when the touch begins, and
 * released either when the touch finishes or when the menu exits.
 */
#include "platform/engine/layer.h"

#include "platform/engine/director.h"
#include "platform/engine/event_dispatcher.h"
#include "platform/engine/event_listener.h"
#include "platform/engine/event_touch.h"
#include "platform/engine/gl_program.h"
#include "platform/engine/renderer.h"
#include "platform/engine/sprite.h"

namespace vx {

// -- LayerColor -------------------------------------------------------------------

LayerColor* LayerColor::create() { return create(Color4B{0, 0, 0, 0}); }

LayerColor* LayerColor::create(const Color4B& color) {
  const Size s = Director::getInstance()->getVisibleSize();
  return create(color, s.width, s.height);
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
  auto* l = new LayerColor();
  l->initWithColor(color, width, height);
  return autoreleased(l);
}

// Colour and opacity go through the Node versions, which leave the quad alone. setContentSize
// comes last because it ends in updateColor, which fills the quad from the values set before it.
bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
  Layer::init();
  setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP));
  Node::setColor(Color3B{color.r, color.g, color.b});
  Node::setOpacity(color.a);
  setContentSize(Size(width, height));
  return true;
}

void LayerColor::setContentSize(const Size& size) {
  Node::setContentSize(size);
  quad_.bl.vertices = Vec3(0, 0, 0);
  quad_.br.vertices = Vec3(size.width, 0, 0);
  quad_.tl.vertices = Vec3(0, size.height, 0);
  quad_.tr.vertices = Vec3(size.width, size.height, 0);
  updateColor();
}

void LayerColor::updateDisplayedOpacity(uint8_t parentOpacity) {
  Node::updateDisplayedOpacity(parentOpacity);
  updateColor();
}

void LayerColor::updateDisplayedColor(const Color3B& parentColor) {
  Node::updateDisplayedColor(parentColor);
  updateColor();
}

void LayerColor::setOpacity(uint8_t opacity) {
  Node::setOpacity(opacity);
  updateColor();
}

void LayerColor::setColor(const Color3B& color) {
  Node::setColor(color);
  updateColor();
}

// Uses the displayed colour and opacity rather than the node's own, so what a parent passes down
// reaches the vertices. It must run after the Node call that changes them.
void LayerColor::updateColor() {
  const Color3B& c = getDisplayedColor();
  const Color4B color{c.r, c.g, c.b, getDisplayedOpacity()};
  quad_.bl.colors = quad_.br.colors = quad_.tl.colors = quad_.tr.colors = color;
}

void LayerColor::draw(Renderer* renderer, const Mat4& transform) {
  if (!renderer->checkVisibility(transform, getContentSize())) return;
  command_.init(getGlobalZOrder(), nullptr, getGLProgramState(), blend_, &quad_, 1, transform);
  renderer->addCommand(&command_);
  renderer->countDraw();
}

// -- MenuItem ---------------------------------------------------------------------

MenuItem* MenuItem::create(Callback callback) {
  auto* m = new MenuItem();
  m->initWithCallback(std::move(callback));
  return autoreleased(m);
}

bool MenuItem::initWithCallback(Callback callback) {
  setAnchorPoint(Vec2(0.5f, 0.5f));
  callback_ = std::move(callback);
  return true;
}

void MenuItem::activate() {
  if (enabled_ && callback_) callback_(this);
}

// The images become children anchored at their lower left corner, so they cover the item's own
// rectangle. The touch area comes from the normal image alone; a larger selected image does not
// widen it.
MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, Callback callback) {
  auto* m = new MenuItemSprite();
  m->initWithCallback(std::move(callback));
  Node* images[3] = {normal, selected, disabled};
  Node** slots[3] = {&m->normal_, &m->selected_, &m->disabled_};
  for (int i = 0; i < 3; ++i) {
    if (images[i] == nullptr) continue;
    images[i]->setAnchorPoint(Vec2::ZERO);
    m->addChild(images[i]);
    *slots[i] = images[i];
  }
  if (normal != nullptr) m->setContentSize(normal->getContentSize());
  m->updateImages();
  return autoreleased(m);
}

MenuItemSprite* MenuItemSprite::createWithImages(const std::string& normal, const std::string& selected,
                                                 Callback callback) {
  return create(Sprite::create(normal), selected.empty() ? nullptr : Sprite::create(selected), nullptr,
                std::move(callback));
}

void MenuItemSprite::selected() {
  MenuItem::selected();
  updateImages();
}

void MenuItemSprite::unselected() {
  MenuItem::unselected();
  updateImages();
}

void MenuItemSprite::setEnabled(bool enabled) {
  MenuItem::setEnabled(enabled);
  updateImages();
}

// Disabled wins over selected: a disabled item that is still marked selected shows its disabled
// image, or the normal one if it has none.
void MenuItemSprite::updateImages() {
  Node* shown = normal_;
  if (!isEnabled() && disabled_ != nullptr) shown = disabled_;
  if (isEnabled() && isSelected() && selected_ != nullptr) shown = selected_;
  for (Node* n : {normal_, selected_, disabled_}) {
    if (n != nullptr) n->setVisible(n == shown);
  }
}

// -- Menu -------------------------------------------------------------------------

Menu* Menu::create() { return createWithArray({}); }

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items) {
  auto* m = new Menu();
  m->init();
  for (MenuItem* item : items) m->addChild(item);
  return autoreleased(m);
}

// Moves the origin to the middle of the layer, so item positions count from the centre. With a
// content size of 960 by 640 the menu sits at (480, 320).
bool Menu::init() {
  Layer::init();
  setIgnoreAnchorPointForPosition(true);
  const Size s = getContentSize();
  setPosition(s.width / 2, s.height / 2);
  return true;
}

// Goes from the last child to the first, so the later of two overlapping items wins. The point is
// converted to the item's own space, where its rectangle starts at (0, 0).
MenuItem* Menu::getItemForTouch(const Vec2& worldPoint) const {
  const auto& children = getChildren();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    auto* item = dynamic_cast<MenuItem*>(*it);
    if (item == nullptr || !item->isVisible() || !item->isEnabled()) continue;
    const Vec2 local = item->convertToNodeSpace(worldPoint);
    const Size& s = item->getContentSize();
    if (Rect(0, 0, s.width, s.height).containsPoint(local)) return item;
  }
  return nullptr;
}

void Menu::onEnter() {
  Layer::onEnter();
  if (listener_ != nullptr) return;
  listener_ = EventListenerTouchOneByOne::create();
  listener_->setSwallowTouches(true);
  listener_->onTouchBegan = [this](Touch* touch, Event*) {
    // A second finger is refused while an item is pressed, because selectedItem_ has room for one.
    if (!enabled_ || !isVisible() || selectedItem_ != nullptr) return false;
    for (Node* n = getParent(); n != nullptr; n = n->getParent()) {
      if (!n->isVisible()) return false;
    }
    selectedItem_ = getItemForTouch(touch->getLocation());
    if (selectedItem_ == nullptr) return false;
    // Keeps the item alive until the touch finishes, even if it is removed from the menu
    // meanwhile.
    selectedItem_->retain();
    selectedItem_->selected();
    return true;
  };
  // Sliding onto a different item does not select that one; only the item first pressed can light
  // up again.
  listener_->onTouchMoved = [this](Touch* touch, Event*) {
    MenuItem* now = getItemForTouch(touch->getLocation());
    if (selectedItem_ != nullptr) {
      if (now == selectedItem_) {
        selectedItem_->selected();
      } else {
        selectedItem_->unselected();
      }
    }
  };
  auto finish = [this](Touch* touch, bool ended) {
    if (selectedItem_ == nullptr) return;
    MenuItem* item = selectedItem_;
    // Cleared before activate, since the callback may make the menu exit, and onExit would then
    // release the item a second time. After the callback only the local pointer is used.
    selectedItem_ = nullptr;
    item->unselected();
    if (ended && getItemForTouch(touch->getLocation()) == item) item->activate();
    item->release();
  };
  listener_->onTouchEnded = [finish](Touch* touch, Event*) { finish(touch, true); };
  listener_->onTouchCancelled = [finish](Touch* touch, Event*) { finish(touch, false); };
  Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener_, this);
}

void Menu::onExit() {
  if (listener_ != nullptr) {
    Director::getInstance()->getEventDispatcher()->removeEventListener(listener_);
    listener_ = nullptr;
  }
  if (selectedItem_ != nullptr) {
    selectedItem_->unselected();
    selectedItem_->release();
    selectedItem_ = nullptr;
  }
  Layer::onExit();
}

// Starting at -padding leaves one gap fewer than there are items. Heights 40 and 60 with padding 5
// give 105, so y starts at 52.5 and the centres land at 32.5 and -22.5.
void Menu::alignItemsVertically(float padding) {
  float height = -padding;
  for (Node* c : getChildren()) height += c->getContentSize().height * c->getScaleY() + padding;
  float y = height / 2.0f;
  for (Node* c : getChildren()) {
    const float h = c->getContentSize().height * c->getScaleY();
    c->setPosition(0, y - h / 2.0f);
    y -= h + padding;
  }
}

// Places items from left to right around x = 0. Widths 100 and 50 with padding 5 give 155, with
// centres at -27.5 and 52.5.
void Menu::alignItemsHorizontally(float padding) {
  float width = -padding;
  for (Node* c : getChildren()) width += c->getContentSize().width * c->getScaleX() + padding;
  float x = -width / 2.0f;
  for (Node* c : getChildren()) {
    const float w = c->getContentSize().width * c->getScaleX();
    c->setPosition(x + w / 2.0f, 0);
    x += w + padding;
  }
}

}  // namespace vx
