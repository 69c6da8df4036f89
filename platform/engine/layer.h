// Public: LayerColor (a layer filled with one colour) and Menu with its
// items.
//
// A menu claims a touch that begins on an enabled, visible item, shows that
// item selected while the touch stays on it, and activates it (its callback)
// when the touch ends on it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/node.h"
#include "platform/engine/render_command.h"
#include "platform/engine/render_types.h"
#include "platform/engine/scene.h"

namespace vx {

class EventListenerTouchOneByOne;
class Sprite;
class Touch;

class LayerColor : public Layer {
 public:
  static LayerColor* create();
  static LayerColor* create(const Color4B& color);
  static LayerColor* create(const Color4B& color, float width, float height);

  void setContentSize(const Size& size) override;
  void updateDisplayedOpacity(uint8_t parentOpacity) override;
  void updateDisplayedColor(const Color3B& parentColor) override;
  void setOpacity(uint8_t opacity) override;
  void setColor(const Color3B& color) override;
  void setBlendFunc(const BlendFunc& blend) { blend_ = blend; }
  const BlendFunc& getBlendFunc() const { return blend_; }
  const V3F_C4B_T2F_Quad& getQuad() const { return quad_; }

  void draw(Renderer* renderer, const Mat4& transform) override;

 protected:
  LayerColor() = default;
  bool initWithColor(const Color4B& color, float width, float height);
  void updateColor();

 private:
  V3F_C4B_T2F_Quad quad_;
  BlendFunc blend_ = BlendFunc::ALPHA_NON_PREMULTIPLIED;
  QuadCommand command_;
};

class MenuItem : public Node {
 public:
  using Callback = std::function<void(Ref* sender)>;
  static MenuItem* create(Callback callback = nullptr);

  // Runs the callback (when enabled).
  virtual void activate();
  virtual void selected() { selected_ = true; }
  virtual void unselected() { selected_ = false; }
  bool isSelected() const { return selected_; }
  virtual void setEnabled(bool enabled) { enabled_ = enabled; }
  bool isEnabled() const { return enabled_; }
  void setCallback(Callback callback) { callback_ = std::move(callback); }
  // The item's rectangle in its parent's space.
  Rect rect() const { return getBoundingBox(); }

 protected:
  MenuItem() = default;
  bool initWithCallback(Callback callback);

 private:
  Callback callback_;
  bool selected_ = false;
  bool enabled_ = true;
};

// Shows one of three sprites by its state (selected and disabled fall back
// to normal when absent).
class MenuItemSprite : public MenuItem {
 public:
  static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled = nullptr, Callback callback = nullptr);
  // Sprites from image files.
  static MenuItemSprite* createWithImages(const std::string& normal, const std::string& selected,
                                          Callback callback = nullptr);

  void selected() override;
  void unselected() override;
  void setEnabled(bool enabled) override;
  Node* getNormalImage() const { return normal_; }
  Node* getSelectedImage() const { return selected_; }
  Node* getDisabledImage() const { return disabled_; }

 private:
  MenuItemSprite() = default;
  void updateImages();
  Node* normal_ = nullptr;
  Node* selected_ = nullptr;
  Node* disabled_ = nullptr;
};

class Menu : public Layer {
 public:
  static Menu* create();
  static Menu* createWithArray(const std::vector<MenuItem*>& items);

  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool isEnabled() const { return enabled_; }
  void alignItemsVertically(float padding = 5.0f);
  void alignItemsHorizontally(float padding = 5.0f);
  // The enabled, visible item under a world point, or null.
  MenuItem* getItemForTouch(const Vec2& worldPoint) const;

  void onEnter() override;
  void onExit() override;

 protected:
  Menu() = default;
  bool init() override;

 private:
  bool enabled_ = true;
  MenuItem* selectedItem_ = nullptr;
  EventListenerTouchOneByOne* listener_ = nullptr;
};

}  // namespace vx
