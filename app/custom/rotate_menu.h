// Public: RotateMenu - a carousel of menu items on an ellipse.
//
// Item i sits at the angle angle + i x unitAngle (unitAngle = 2 pi / count):
// x = w/2 + (w/3) sin a, y = h/2 - (h/8) cos a, so the item at angle 0 is at
// the bottom centre, in front (z = -y), full size and white; the opposite
// one is at the top at half size, grey 129. Dragging turns the carousel,
// releasing snaps it to a whole item (rectify), and a touch that hardly
// moved activates the selected item. A menu without items stays where it
// is: turning and snapping need an item count.
//
// Main thread only.
#pragma once

#include <vector>

#include "platform/engine/layer.h"

namespace custom {

class RotateMenu : public vx::Layer {
 public:
  static RotateMenu* create();
  bool init() override;

  void addMenuItem(vx::MenuItem* item);
  void updatePosition();
  void updatePositionWithAnimation();
  // Turns to item index (ignored unless index < item count).
  void select(int index);
  // 0: one item backwards; any other: forwards.
  void rotateToNext(int direction);
  void rectify(bool forward);
  void reset() { angle_ = 0.0f; }

  float getAngle() const { return angle_; }
  void setAngle(float angle) { angle_ = angle; }
  float getUnitAngle() const { return unitAngle_; }
  const std::vector<vx::MenuItem*>& getItems() const { return items_; }
  vx::MenuItem* getSelectedItem() const { return selectedItem_; }
  // The item at the front for the current angle, or null.
  vx::MenuItem* getCurrentItem() const;
  float getAnimationDuration() const { return animationDuration_; }

  bool onTouchBegan(vx::Touch* touch);
  void onTouchMoved(vx::Touch* touch);
  void onTouchEnded(vx::Touch* touch);

 protected:
  RotateMenu() = default;
  ~RotateMenu() override;

 private:
  struct Place {
    vx::Vec2 position;
    int z;
    uint8_t grey;
    float scale;
  };
  Place placeOf(size_t index) const;
  float angleForDistance(float distance) const;
  void stopItemActions();

  std::vector<vx::MenuItem*> items_;  // retained
  float angle_ = 0.0f;
  float unitAngle_ = 0.0f;
  vx::MenuItem* selectedItem_ = nullptr;  // not retained (a child while in items_)
  float animationDuration_ = 0.3f;
};

}  // namespace custom
