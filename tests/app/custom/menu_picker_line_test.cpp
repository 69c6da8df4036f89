#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "app/custom/line_effect.h"
#include "app/custom/picker_view.h"
#include "app/custom/rotate_menu.h"
#include "platform/engine/layer.h"
#include "platform/engine/texture2d.h"
#include "platform/engine/ui_widget.h"
#include "tests/platform/engine/graphics_fixture.h"

using custom::LineEffect;
using custom::LinkEffect;
using custom::PickerView;
using custom::RotateMenu;
using custom::WaveEffect;

namespace {

class MenuTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    scene = runScene();
  }
  RotateMenu* menuOf(int items, std::vector<int>* activated = nullptr) {
    RotateMenu* menu = RotateMenu::create();
    for (int i = 0; i < items; ++i) {
      vx::MenuItem* item = vx::MenuItem::create([activated, i](vx::Ref*) {
        if (activated != nullptr) activated->push_back(i);
      });
      item->setContentSize(vx::Size(20, 20));
      menu->addMenuItem(item);
    }
    scene->addChild(menu);
    return menu;
  }
  vx::Scene* scene = nullptr;
};

}  // namespace

TEST_F(MenuTest, CarouselOfFourItems) {
  RotateMenu* menu = menuOf(4);
  menu->updatePosition();
  const vx::Size size = menu->getContentSize();
  EXPECT_EQ(size, vx::Size(1136.0f / 3 * 2, 640.0f / 3 * 2));
  const float w = size.width, h = size.height;
  struct Expect {
    float x, y, scale;
    uint8_t grey;
  };
  const Expect expect[4] = {{w / 2, h / 2 - h / 8, 1.0f, 255},
                            {w / 2 + w / 3, h / 2, 0.75f, 192},
                            {w / 2, h / 2 + h / 8, 0.5f, 129},
                            {w / 2 - w / 3, h / 2, 0.75f, 192}};
  for (int i = 0; i < 4; ++i) {
    vx::MenuItem* item = menu->getItems()[static_cast<size_t>(i)];
    EXPECT_NEAR(item->getPositionX(), expect[i].x, 1e-3) << i;
    EXPECT_NEAR(item->getPositionY(), expect[i].y, 1e-3) << i;
    EXPECT_NEAR(item->getScale(), expect[i].scale, 1e-6) << i;
    // The side items sit a float's rounding off cos = 0: 191 or 192.
    EXPECT_NEAR(item->getColor().r, expect[i].grey, 1) << i;
    EXPECT_EQ(item->getLocalZOrder(), -static_cast<int>(item->getPositionY())) << i;
  }
  EXPECT_EQ(menu->getCurrentItem(), menu->getItems()[0]);  // trunc(4 + 0.157) mod 4
  // Turning backwards from 0 wraps to 2 pi: the same item stays in front.
  menu->rotateToNext(0);
  EXPECT_EQ(menu->getAngle(), static_cast<float>(2 * M_PI));
  EXPECT_EQ(menu->getCurrentItem(), menu->getItems()[0]);
  menu->rotateToNext(1);
  EXPECT_EQ(menu->getAngle(), 0.0f);  // past 2 pi wraps to 0
  menu->rotateToNext(1);
  EXPECT_EQ(menu->getCurrentItem(), menu->getItems()[3]);
  // select(index) below the count turns there; at or beyond it nothing happens.
  menu->select(2);
  EXPECT_FLOAT_EQ(menu->getAngle(), static_cast<float>(M_PI));
  menu->select(4);
  EXPECT_FLOAT_EQ(menu->getAngle(), static_cast<float>(M_PI));
  // The animation's end selects (highlights) the front item.
  director->mainLoop(0.31f);
  director->mainLoop(0.0f);
  EXPECT_EQ(menu->getSelectedItem(), menu->getCurrentItem());
  EXPECT_TRUE(menu->getSelectedItem()->isSelected());
  // A script's index below zero may be any size: the front item is taken
  // modulo the item count (INT_MIN is a whole number of turns of four).
  for (const auto& [index, front] : {std::pair{std::numeric_limits<int>::min(), 0}, std::pair{-1, 1}}) {
    menu->select(index);
    EXPECT_EQ(menu->getCurrentItem(), menu->getItems()[static_cast<size_t>(front)]) << index;
  }
  director->mainLoop(0.31f);
  director->mainLoop(0.0f);
  EXPECT_EQ(menu->getSelectedItem(), menu->getItems()[1]);
}

TEST_F(MenuTest, RectifyRoundsByDirection) {
  RotateMenu* menu = menuOf(4);
  const float unit = menu->getUnitAngle();
  struct Case {
    float angle;
    bool forward;
    float expected;
  };
  const Case cases[] = {
      {unit * 0.6f, false, 0.0f},       // backward: the next multiple after two thirds
      {unit * 0.7f, false, unit},
      {unit * 0.3f, true, 0.0f},        // forward: after one third
      {unit * 0.4f, true, unit},
      {-unit * 0.5f, false, 3 * unit},  // negative angles come round first
      {unit * 4.5f, false, 0.0f},       // beyond 2 pi too
  };
  for (const Case& c : cases) {
    menu->setAngle(c.angle);
    menu->rectify(c.forward);
    EXPECT_NEAR(menu->getAngle(), c.expected, 1e-5) << c.angle << " " << c.forward;
  }
}

TEST_F(MenuTest, EmptyMenuKeepsItsAngle) {
  RotateMenu* menu = menuOf(0);
  menu->rotateToNext(0);
  menu->rotateToNext(1);
  menu->rectify(true);
  EXPECT_EQ(menu->getAngle(), 0.0f);
  EXPECT_EQ(menu->getCurrentItem(), nullptr);
  menu->select(0);
  // A drag across it changes nothing either.
  const vx::Vec2 mid = menu->convertToWorldSpace(vx::Vec2(menu->getContentSize().width / 2, 100));
  director->queueTouch(vx::EventTouch::EventCode::BEGAN, 1, mid);
  director->queueTouch(vx::EventTouch::EventCode::MOVED, 1, mid + vx::Vec2(50, 0));
  director->queueTouch(vx::EventTouch::EventCode::ENDED, 1, mid + vx::Vec2(50, 0));
  director->mainLoop(0.0f);
  EXPECT_FALSE(std::isnan(menu->getAngle()));
  EXPECT_EQ(menu->getAngle(), 0.0f);
}

TEST_F(MenuTest, TouchesTurnSnapAndActivate) {
  std::vector<int> activated;
  RotateMenu* menu = menuOf(4, &activated);
  director->mainLoop(0.31f);  // the first selection (item 0)
  director->mainLoop(0.0f);
  ASSERT_EQ(menu->getSelectedItem(), menu->getItems()[0]);
  const float w = menu->getContentSize().width;
  const vx::Vec2 at = menu->convertToWorldSpace(vx::Vec2(w / 2, 100));
  // Less than a twelfth of the width: a tap on the selected item.
  director->queueTouch(vx::EventTouch::EventCode::BEGAN, 1, at);
  director->queueTouch(vx::EventTouch::EventCode::ENDED, 1, at + vx::Vec2(w / 12 - 2, 0));
  director->mainLoop(0.0f);
  EXPECT_EQ(activated, std::vector<int>({0}));
  EXPECT_EQ(menu->getAngle(), 0.0f);
  // A drag of half the width turns one unit and snaps there, activating nothing.
  director->mainLoop(0.31f);
  director->queueTouch(vx::EventTouch::EventCode::BEGAN, 2, at);
  director->queueTouch(vx::EventTouch::EventCode::MOVED, 2, at + vx::Vec2(w / 2, 0));
  director->queueTouch(vx::EventTouch::EventCode::ENDED, 2, at + vx::Vec2(w / 2, 0));
  director->mainLoop(0.0f);
  EXPECT_EQ(activated.size(), 1u);
  EXPECT_NEAR(menu->getAngle(), menu->getUnitAngle(), 1e-5);
  // A touch that begins outside the menu is not claimed.
  const vx::Vec2 outside = menu->convertToWorldSpace(vx::Vec2(-10, -10));
  director->queueTouch(vx::EventTouch::EventCode::BEGAN, 3, outside);
  director->queueTouch(vx::EventTouch::EventCode::MOVED, 3, outside + vx::Vec2(100, 0));
  director->queueTouch(vx::EventTouch::EventCode::ENDED, 3, outside + vx::Vec2(100, 0));
  director->mainLoop(0.0f);
  EXPECT_NEAR(menu->getAngle(), menu->getUnitAngle(), 1e-5);
}

namespace {

PickerView* pickerOf(vx::Scene* scene, int items) {
  PickerView* picker = PickerView::create();
  picker->setContentSize(vx::Size(100, 50));
  for (int i = 0; i < items; ++i) {
    vx::ui::Widget* item = vx::ui::Widget::create();
    item->setContentSize(vx::Size(100, 50));
    picker->pushBackCustomItem(item);
  }
  scene->addChild(picker);
  picker->forceDoLayout();
  return picker;
}

}  // namespace

TEST_F(MenuTest, PickerBoundsAndJumps) {
  PickerView* picker = pickerOf(scene, 4);
  EXPECT_EQ(picker->getPickedIndex(), 0);
  // Picked 0 of 4 items 50 high: the container at -(4 - 0 - 1) x 50.
  EXPECT_EQ(picker->getInnerContainerPosition().y, -150.0f);
  struct Case {
    int position;
    int picked;
    float y;
  };
  const Case cases[] = {{2, 1, -100}, {5, 1, -100}, {4, 3, 0}, {0, -1, -200}, {1, 0, -150}, {-1, 0, -150}};
  for (const Case& c : cases) {
    picker->pickTo(c.position);
    EXPECT_EQ(picker->getPickedIndex(), c.picked) << c.position;
    EXPECT_EQ(picker->getInnerContainerPosition().y, c.y) << c.position;
  }
  picker->pickLast();
  EXPECT_EQ(picker->getPickedIndex(), 3);
  picker->pickFirst();
  EXPECT_EQ(picker->getPickedIndex(), 0);
}

TEST_F(MenuTest, PickerSnapsAndReports) {
  PickerView* picker = pickerOf(scene, 4);
  std::vector<std::vector<int>> events;
  picker->addEventListener([&](vx::Ref* sender, int type, int index) {
    events.push_back({sender == picker ? 1 : 0, type, index});
  });
  struct Case {
    float y;
    float snapped;
    int picked;
  };
  // 50 per item: within half an item of a boundary it stays, else it goes on.
  const Case cases[] = {{-130, -150, 0}, {-76, -100, 1}, {-74, -50, 2}, {-20, 0, 3}, {-26, -50, 2}};
  for (const Case& c : cases) {
    picker->setInnerContainerPosition(vx::Vec2(0, c.y));
    picker->adjustToItem();
    EXPECT_EQ(picker->getInnerContainerPosition().y, c.snapped) << c.y;
    EXPECT_EQ(picker->getPickedIndex(), c.picked) << c.y;
  }
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[1], std::vector<int>({1, 0, 1}));
  // An auto-scroll's end snaps 0.2 s later.
  picker->scrollToPercentVertical(40.0f, 0.1f, false);
  for (int i = 0; i < 4; ++i) director->mainLoop(0.1f);
  EXPECT_EQ(events.size(), 6u);
}

TEST_F(MenuTest, EmptyPickerNeverReports) {
  PickerView* picker = pickerOf(scene, 0);
  int calls = 0;
  picker->addEventListener([&](vx::Ref*, int, int) { ++calls; });
  picker->adjustToItem();
  picker->jumpToPicked();
  picker->pickFirst();
  picker->pickLast();
  picker->pickTo(0);
  scene->removeChild(picker, false);
  scene->addChild(picker);  // entering jumps to the picked item: nothing to jump to
  director->mainLoop(0.0f);
  EXPECT_EQ(calls, 0);
}

TEST_F(MenuTest, LineEffectPlacement) {
  writePng("line.png", 20, 4, 4, std::vector<unsigned char>(20 * 4 * 4, 200));
  struct Case {
    int mode;
    vx::Vec2 start, end;
    vx::Vec2 position;
    float rotation;
  };
  const Case cases[] = {
      {0, {0, 0}, {0, 100}, {0, 50}, 270},   // pointing up: 2 pi - acos
      {0, {0, 0}, {100, 0}, {50, 0}, 0},
      {0, {0, 0}, {0, -100}, {0, -50}, 90},
      {1, {10, 10}, {-30, 10}, {-10, 10}, 180},
  };
  for (const Case& c : cases) {
    LineEffect* e = LineEffect::create(path("line.png"), c.mode);
    ASSERT_NE(e, nullptr);
    e->setStartPos(c.start);
    e->setEndPos(c.end);
    EXPECT_EQ(e->getPosition(), c.position);
    EXPECT_NEAR(e->getRotation(), c.rotation, 1e-3);
    const float len = c.start.distance(c.end);
    if (c.mode == 1) {
      EXPECT_EQ(e->getTextureRect().size.width, len);
      EXPECT_EQ(e->getScaleX(), 1.0f);
      EXPECT_EQ(e->getTexture()->getTexParameters().wrapS, vx::gl::REPEAT);
    } else {
      EXPECT_FLOAT_EQ(e->getScaleX(), len / 20.0f);
    }
  }
  // Without a texture the content width is 0: the scale stays.
  LineEffect* plain = LineEffect::create();
  ASSERT_NE(plain, nullptr);
  plain->setEndPos(vx::Vec2(0, 100));
  EXPECT_EQ(plain->getScaleX(), 1.0f);
  EXPECT_EQ(LineEffect::create(path("missing.png"), 0), nullptr);
}

TEST_F(MenuTest, WaveEffectStripAndDraw) {
  writePng("wave.png", 8, 10, 4, std::vector<unsigned char>(8 * 10 * 4, 255));
  WaveEffect* one = WaveEffect::create(path("wave.png"), {5.0f});
  WaveEffect* wave = WaveEffect::create(path("wave.png"), {0.0f, 0.0f, 0.0f, 0.0f});
  ASSERT_NE(one, nullptr);
  ASSERT_NE(wave, nullptr);
  wave->setEndPos(vx::Vec2(40, 0));  // refreshes: rebuilt along 40 points of length
  scene->addChild(one);
  scene->addChild(wave);
  ASSERT_EQ(wave->getVertices().size(), 8u);
  // A flat wave: a strip as high as the content, 10 per point along x.
  EXPECT_EQ(wave->getVertices()[2].vertices.x, 10.0f);
  EXPECT_EQ(wave->getVertices()[2].vertices.y, 5.0f);
  EXPECT_EQ(wave->getVertices()[3].vertices.y, -5.0f);
  EXPECT_EQ(wave->getVertices()[2].texCoords, (vx::Tex2F{1, 0}));
  EXPECT_EQ(wave->getVertices()[3].texCoords, (vx::Tex2F{0, 1}));
  device.clearCalls();
  director->mainLoop(0.0f);
  size_t strips = 0;
  for (const vx::GlCall* call : device.callsOf(vx::GlOp::DRAW)) {
    if (call->args[0] == vx::gl::TRIANGLE_STRIP) {
      ++strips;
      EXPECT_EQ(call->vertices.size(), 8u);
    }
  }
  EXPECT_EQ(strips, 1u);  // the one-height wave draws nothing
  // The vertices moved to world space once: a second frame keeps them.
  const float x = wave->getVertices()[2].vertices.x;
  director->mainLoop(0.0f);
  EXPECT_EQ(wave->getVertices()[2].vertices.x, x);
}

TEST_F(MenuTest, LinkEffectEnds) {
  LinkEffect* link = LinkEffect::create();
  link->setPosition(100, 100);
  scene->addChild(link);
  LineEffect* line = LineEffect::create();
  vx::Node* a = vx::Node::create();
  vx::Node* b = vx::Node::create();
  link->setLineEffect(line);
  link->setStartNode(a);
  link->setEndNode(b);
  link->setStartPos(100, 100);
  link->setEndPos(vx::Vec2(100, 200));
  EXPECT_EQ(link->getStartPos(), vx::Vec2(0, 0));
  EXPECT_EQ(link->getEndPos(), vx::Vec2(0, 100));
  EXPECT_EQ(line->getEndPos(), vx::Vec2(0, 100));
  EXPECT_EQ(b->getPosition(), vx::Vec2(0, 100));
  EXPECT_NEAR(b->getRotation(), 270.0f, 1e-3);  // along the line, up
  EXPECT_NEAR(a->getRotation(), 90.0f, 1e-3);   // away from the end, down
  vx::Node* c = vx::Node::create();
  link->setStartNode(c);
  EXPECT_EQ(a->getParent(), nullptr);
  EXPECT_EQ(c->getParent(), link);
}
