// Public: ScrollView (a clipping view over a larger inner container that
// touches drag and that scrolls by itself to a target) and ListView (a
// scroll view whose container stacks its items).
//
// Container bounds: on a vertical axis the container's y runs from
// view height - inner height (its top at the view's top: "top") to 0 (its
// bottom at the view's bottom); on a horizontal axis x runs from 0 ("left")
// to view width - inner width. A drag moves the container within the
// bounds (beyond them with bounce on, springing back on release); an
// auto-scroll moves it to a target over a time and then reports
// AUTOSCROLL_ENDED. Every move reports CONTAINER_MOVED and, for drags and
// auto-scrolls, SCROLLING; reaching an edge reports SCROLL_TO_TOP (and so
// on).
#pragma once

#include <functional>
#include <vector>

#include <sys/types.h>

#include "platform/engine/ui_layout.h"

namespace vx {
namespace ui {

class ScrollView : public Layout {
 public:
  enum class Direction { NONE, VERTICAL, HORIZONTAL, BOTH };
  enum class EventType {
    SCROLL_TO_TOP,
    SCROLL_TO_BOTTOM,
    SCROLL_TO_LEFT,
    SCROLL_TO_RIGHT,
    SCROLLING,
    BOUNCE_TOP,
    BOUNCE_BOTTOM,
    BOUNCE_LEFT,
    BOUNCE_RIGHT,
    AUTOSCROLL_ENDED,  // 9
    CONTAINER_MOVED,
    SCROLLING_BEGAN,
    SCROLLING_ENDED,
  };
  using ccScrollViewCallback = std::function<void(Ref*, EventType)>;

  static ScrollView* create();

  virtual void setDirection(Direction direction) { direction_ = direction; }
  Direction getDirection() const { return direction_; }
  Layout* getInnerContainer() const { return inner_; }
  void setInnerContainerSize(const Size& size);
  const Size& getInnerContainerSize() const;
  void setInnerContainerPosition(const Vec2& position);
  const Vec2& getInnerContainerPosition() const;

  void jumpToTop();
  void jumpToBottom();
  void jumpToLeft();
  void jumpToRight();
  void jumpToPercentVertical(float percent);
  void jumpToPercentHorizontal(float percent);
  void scrollToTop(float time, bool attenuated);
  void scrollToBottom(float time, bool attenuated);
  void scrollToLeft(float time, bool attenuated);
  void scrollToRight(float time, bool attenuated);
  void scrollToPercentVertical(float percent, float time, bool attenuated);
  bool isAutoScrolling() const { return autoScrolling_; }
  void stopAutoScroll();

  void setBounceEnabled(bool enabled) { bounce_ = enabled; }
  bool isBounceEnabled() const { return bounce_; }
  void setInertiaScrollEnabled(bool enabled) { inertia_ = enabled; }
  bool isInertiaScrollEnabled() const { return inertia_; }
  void addEventListener(const ccScrollViewCallback& callback) { scrollCallback_ = callback; }

  // Children go into the inner container.
  void addChild(Node* child, int localZOrder) override;
  void addChild(Node* child, int localZOrder, int tag) override;
  void addChild(Node* child, int localZOrder, const std::string& name) override;
  using Layout::addChild;
  void removeAllChildrenWithCleanup(bool cleanup) override;

  bool onTouchBegan(Touch* touch) override;
  void onTouchMoved(Touch* touch) override;
  void onTouchEnded(Touch* touch) override;
  void onTouchCancelled(Touch* touch) override;
  void update(float dt) override;
  void onEnter() override;
  std::string getDescription() const override { return "ScrollView"; }

 protected:
  ScrollView() = default;
  bool init() override;
  void onSizeChanged() override;
  void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) override;
  void dispatchScrollEvent(EventType type);
  Vec2 minPosition() const;  // left / top bounds
  Vec2 maxPosition() const;
  void moveInner(const Vec2& delta, bool byUser);
  void startAutoScroll(const Vec2& target, float time, bool attenuated);

 private:
  Vec2 clampToBounds(const Vec2& p) const;
  void reportEdges(const Vec2& before, const Vec2& after);

  Layout* inner_ = nullptr;
  Direction direction_ = Direction::VERTICAL;
  bool bounce_ = false;
  bool inertia_ = true;
  bool dragging_ = false;
  bool scrolledByDrag_ = false;
  Vec2 lastTouch_;
  Vec2 lastDelta_;
  bool autoScrolling_ = false;
  bool autoAttenuated_ = false;
  float autoElapsed_ = 0;
  float autoTime_ = 0;
  Vec2 autoStart_;
  Vec2 autoTarget_;
  ccScrollViewCallback scrollCallback_;
};

class ListView : public ScrollView {
 public:
  enum class Gravity { LEFT, RIGHT, CENTER_HORIZONTAL, TOP, BOTTOM, CENTER_VERTICAL };
  enum class EventType { ON_SELECTED_ITEM_START, ON_SELECTED_ITEM_END };
  using ccListViewCallback = std::function<void(Ref*, EventType)>;

  static ListView* create();

  void pushBackCustomItem(Widget* item);
  void insertCustomItem(Widget* item, ssize_t index);
  void removeItem(ssize_t index);
  void removeLastItem();
  void removeAllItems();
  Widget* getItem(ssize_t index) const;
  std::vector<Widget*> getItems() const;
  ssize_t getIndex(Widget* item) const;
  void setItemsMargin(float margin);
  float getItemsMargin() const { return margin_; }
  void setGravity(Gravity gravity);
  // Does nothing (kept for scripts that call it).
  void setCurIndex(int) {}
  ssize_t getCurSelectedIndex() const { return selected_; }
  void setDirection(Direction direction) override;
  using ScrollView::addEventListener;
  void addEventListener(const ccListViewCallback& callback) { listCallback_ = callback; }
  void doLayout() override;
  std::string getDescription() const override { return "ListView"; }

 protected:
  ListView() = default;
  bool init() override;
  void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) override;

 private:
  float margin_ = 0;
  Gravity gravity_ = Gravity::CENTER_HORIZONTAL;
  ssize_t selected_ = -1;
  ccListViewCallback listCallback_;
};

}  // namespace ui
}  // namespace vx
