// Public: the UI widgets' base (namespace vx::ui) and the UI helper.
//
// A touch-enabled widget claims a touch that begins inside it (and inside
// every clipping ancestor) while it and its ancestors are visible and it is
// enabled; it reports BEGAN, MOVED, ENDED (the touch ended inside) or
// CANCELED (outside) to its touch listener, and a click on ENDED. While
// pressed it is highlighted. The helper's touch observer, when set, hears
// of every press that begins on a widget (0) and ends on it (2).
//
// Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/engine/node.h"

namespace vx {

class EventListenerTouchOneByOne;
class Touch;

namespace ui {

class Widget : public Node {
 public:
  enum class TouchEventType { BEGAN, MOVED, ENDED, CANCELED };
  enum class TextureResType { LOCAL, PLIST };
  using TouchCallback = std::function<void(Ref*, TouchEventType)>;
  using ClickCallback = std::function<void(Ref*)>;

  static Widget* create();

  virtual void setEnabled(bool enabled);
  bool isEnabled() const { return enabled_; }
  virtual void setBright(bool bright) { bright_ = bright; }
  bool isBright() const { return bright_; }
  virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
  bool isHighlighted() const { return highlighted_; }
  virtual void setTouchEnabled(bool enabled);
  bool isTouchEnabled() const { return touchEnabled_; }
  void setSwallowTouches(bool swallow);
  void setPropagateTouchEvents(bool propagate) { propagate_ = propagate; }

  void addTouchEventListener(TouchCallback callback) { touchCallback_ = std::move(callback); }
  void addClickEventListener(ClickCallback callback) { clickCallback_ = std::move(callback); }

  // Size the widget takes from its content (ignored: keeps its own).
  virtual void ignoreContentAdaptWithSize(bool ignore);
  bool isIgnoreContentAdaptWithSize() const { return ignoreSize_; }
  void setContentSize(const Size& size) override;

  // Inside the widget's rectangle (world point).
  virtual bool hitTest(const Vec2& worldPoint) const;
  // The renderer that shows the widget's content (a sprite, a label), or null.
  virtual Node* getVirtualRenderer() { return nullptr; }
  virtual std::string getDescription() const { return "Widget"; }
  // -- the property copy (layered and cloned widgets): the model's state,
  // placement, appearance and callbacks names, not its children.
  virtual void copyProperties(Widget* model);

  void setCallbackName(const std::string& name) { callbackName_ = name; }
  const std::string& getCallbackName() const { return callbackName_; }
  void setCallbackType(const std::string& type) { callbackType_ = type; }
  const std::string& getCallbackType() const { return callbackType_; }

  // The touch handling (a touch listener calls these; tests may too).
  virtual bool onTouchBegan(Touch* touch);
  virtual void onTouchMoved(Touch* touch);
  virtual void onTouchEnded(Touch* touch);
  virtual void onTouchCancelled(Touch* touch);
  const Vec2& getTouchBeganPosition() const { return touchBegan_; }
  const Vec2& getTouchMovePosition() const { return touchMoved_; }

  void onEnter() override;
  void onExit() override;

 protected:
  Widget() = default;
  bool init() override;
  virtual void onSizeChanged() {}
  void pushTouchEvent(TouchEventType type);
  // Whether a touch at the point may reach this widget (clipping ancestors).
  bool isClippingParentContainsPoint(const Vec2& worldPoint) const;
  // A descendant's touch, offered up the widget chain (scroll views take
  // drags from their items); the default hands it to the next widget up.
  virtual void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch);
  Widget* getWidgetParent() const;
  bool ignoreSize_ = false;

 private:
  void addListener();
  void removeListener();

  bool enabled_ = true;
  bool bright_ = true;
  bool highlighted_ = false;
  bool touchEnabled_ = false;
  bool swallow_ = true;
  bool propagate_ = true;
  Vec2 touchBegan_;
  Vec2 touchMoved_;
  TouchCallback touchCallback_;
  ClickCallback clickCallback_;
  std::string callbackName_;
  std::string callbackType_;
  EventListenerTouchOneByOne* listener_ = nullptr;
};

class Helper {
 public:
  // Depth first, the root included; null when none.
  static Widget* seekWidgetByName(Widget* root, const std::string& name);
  static Widget* seekWidgetByTag(Widget* root, int tag);
  static Node* seekNodeByName(Node* root, const std::string& name);
  // Hears each press that begins (0) and ends (2) on a widget.
  static void setTouchObserver(std::function<void(Widget*, int)> observer);
  static void notifyTouch(Widget* widget, int type);
};

}  // namespace ui
}  // namespace vx
