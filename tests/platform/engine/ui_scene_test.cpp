// UI widgets (buttons clicked through touches, list views and their scroll
// events, loading bars) and scene files with their timelines.
#include "platform/engine/action_timeline.h"
#include "platform/engine/cs_loader.h"
#include "platform/engine/ui_layout.h"
#include "platform/engine/ui_scroll_view.h"
#include "platform/engine/ui_rich_text.h"
#include "platform/engine/ui_widgets.h"

#include <filesystem>
#include "tests/platform/engine/graphics_fixture.h"

using namespace vx;
using ui::ScrollView;

// Each test starts with a fresh 40 x 20 opaque PNG, and the sizes it expects come from that image.
// Input goes in through the director's touch queue rather than by calling widgets, so hit testing
// and dispatch are exercised as well.
class UiTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    image = writePng("w.png", 40, 20, 4, solid(40, 20, {9, 9, 9, 255}));
  }
  void TearDown() override {
    // These objects are shared by the whole process, so they are dropped after each test, before
    // the base fixture is torn down. The timeline test counts exactly one cached prototype, which
    // holds only if no earlier test left one behind. The text filter is likewise set on the
    // loader's instance.
    timeline::ActionTimelineCache::destroyInstance();
    CSLoader::destroyInstance();
    FontAtlasCache::purgeCachedData();
    GraphicsTest::TearDown();
  }
  void touch(EventTouch::EventCode code, const Vec2& at) {
    // The touch is queued and polled in the same call, so its handlers have run when this returns
    // and a test can check results without running a frame. The fixed id 1 makes successive calls
    // one finger: a BEGAN followed by an ENDED is a single press and release.
    director->queueTouch(code, 1, at);
    director->pollInputEvents();
  }
  void tap(const Vec2& at) {
    touch(EventTouch::EventCode::BEGAN, at);
    touch(EventTouch::EventCode::ENDED, at);
  }
  // Returns what writeBytes gives back, which the tests pass straight to the loader as the scene's
  // file path.
  std::string writeScene(const std::string& name, const std::string& json) {
    return writeBytes(name, std::vector<unsigned char>(json.begin(), json.end()));
  }
  std::string image;
};

TEST_F(UiTest, ButtonFoundByNameClicksThroughTouches) {
  Scene* scene = runScene();
  ui::Layout* root = ui::Layout::create();
  root->setContentSize(Size(400, 300));
  scene->addChild(root);
  ui::Button* ok = ui::Button::create(image);
  ok->setName("ok");
  ok->setPosition(Vec2(100, 100));
  root->addChild(ok);
  ui::Widget* found = ui::Helper::seekWidgetByName(root, "ok");
  ASSERT_EQ(found, ok);
  EXPECT_EQ(ok->getContentSize(), Size(40, 20));
  std::vector<std::string> log;
  ok->addTouchEventListener([&](Ref*, ui::Widget::TouchEventType t) {
    // Any type other than the two expected is logged as "other", so a stray event breaks the
    // comparison of the whole log instead of passing unseen.
    log.push_back(t == ui::Widget::TouchEventType::BEGAN ? "began" : t == ui::Widget::TouchEventType::ENDED ? "ended" : "other");
  });
  int clicks = 0;
  ok->addClickEventListener([&](Ref*) { ++clicks; });
  std::vector<int> observed;
  // The observer is static and its lambda refers to the local `observed`, so it has to be cleared
  // before this test returns.
  ui::Helper::setTouchObserver([&](ui::Widget*, int type) { observed.push_back(type); });
  // A frame of zero length takes the new scene through the loop once before any touch arrives,
  // without advancing time.
  director->mainLoop(0.0f);
  // The point is one unit right of and above the button's position, so it falls inside the 40 x 20
  // box whether that box is centred on the position or starts there.
  touch(EventTouch::EventCode::BEGAN, Vec2(101, 101));
  EXPECT_TRUE(ok->isHighlighted());
  EXPECT_TRUE(ok->getRendererClicked()->isVisible());
  touch(EventTouch::EventCode::ENDED, Vec2(101, 101));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"began", "ended"}));
  // The observer gets the same two events as the listener, as plain integers: 0 for BEGAN and 2
  // for ENDED.
  EXPECT_EQ(observed, (std::vector<int>{0, 2}));
  // Outside, disabled, or under an invisible parent: no click.
  tap(Vec2(300, 300));
  ok->setEnabled(false);
  tap(Vec2(101, 101));
  ok->setEnabled(true);
  // The button itself is enabled and visible again here, so only its parent's visibility can stop
  // the click. The count stays at the 1 reached by the first press.
  root->setVisible(false);
  tap(Vec2(101, 101));
  EXPECT_EQ(clicks, 1);
  ui::Helper::setTouchObserver(nullptr);
}

TEST_F(UiTest, ListViewLaysOutItemsAndReportsScrollEvents) {
  Scene* scene = runScene();
  ui::ListView* list = ui::ListView::create();
  list->setContentSize(Size(100, 100));
  list->setPosition(Vec2(10, 10));
  list->setItemsMargin(10);
  for (int i = 0; i < 5; ++i) {
    ui::Layout* item = ui::Layout::create();
    item->setContentSize(Size(100, 30));
    // Items take touches themselves, so the drag further down starts on an item and must still
    // reach the list around it.
    item->setTouchEnabled(true);
    item->setName("item" + std::to_string(i));
    list->pushBackCustomItem(item);
  }
  scene->addChild(list);
  // Layout is done at once instead of being left to a frame, because sizes and positions are read
  // on the next lines.
  list->forceDoLayout();
  // 5 x 30 + 4 x 10 = 190 high, shown from its top.
  EXPECT_EQ(list->getInnerContainerSize(), Size(100, 190));
  // With a view 100 high over content 190 high, showing the top puts the container at 100 - 190 =
  // -90. Item 0 then sits at 190 - 30 = 160, and each later item is 40 lower (30 plus the margin
  // of 10), which brings item 4 to 0.
  EXPECT_EQ(list->getInnerContainerPosition(), Vec2(0, -90));
  EXPECT_EQ(list->getItem(0)->getPosition(), Vec2(0, 160));
  EXPECT_EQ(list->getItem(4)->getPosition(), Vec2(0, 0));
  EXPECT_EQ(list->getIndex(list->getItem(3)), 3);

  std::vector<ScrollView::EventType> events;
  list->addEventListener([&](Ref*, ScrollView::EventType e) { events.push_back(e); });
  // Captures the vector by reference, so each call counts what has arrived so far, and counting
  // starts afresh after events.clear().
  auto count = [&](ScrollView::EventType e) { return std::count(events.begin(), events.end(), e); };
  // An auto-scroll to the bottom: moves over frames, then ends (event 9).
  list->scrollToBottom(0.5f, true);
  // Forty frames of 1/30 s are about 1.33 s, well past the 0.5 s scroll, so it has ended by the
  // checks. The scroll itself spans about 15 frames, which leaves ample room for more than 3
  // SCROLLING events.
  for (int i = 0; i < 40; ++i) director->mainLoop(1.0f / 30.0f);
  EXPECT_EQ(list->getInnerContainerPosition(), Vec2(0, 0));
  EXPECT_GT(count(ScrollView::EventType::SCROLLING), 3);
  EXPECT_EQ(count(ScrollView::EventType::SCROLL_TO_BOTTOM), 1);
  EXPECT_EQ(count(ScrollView::EventType::AUTOSCROLL_ENDED), 1);
  // Pins the numeric value as well as the name, so reordering the enumeration fails here.
  EXPECT_EQ(static_cast<int>(ScrollView::EventType::AUTOSCROLL_ENDED), 9);
  EXPECT_FALSE(list->isAutoScrolling());

  // A drag on an item scrolls the view (clamped without bounce) and reports
  // the item's selection.
  events.clear();
  // Without inertia the container stays where the finger left it, so its position can be checked
  // straight after the release.
  list->setInertiaScrollEnabled(false);
  std::vector<ui::ListView::EventType> selection;
  // This overload takes the list's own event type and is kept apart from the scroll listener: the
  // earlier one still fills `events` during the drag.
  list->addEventListener([&](Ref*, ui::ListView::EventType e) { selection.push_back(e); });
  // The list's origin is at y 10, so y 95 is 85 inside it. With the container at 0, item 2 covers
  // 80 to 110 and is the one pressed. The finger then goes down 80 in two steps, taking the
  // container from 0 through -40 to -80, still within its range of -90 to 0.
  touch(EventTouch::EventCode::BEGAN, Vec2(50, 95));
  touch(EventTouch::EventCode::MOVED, Vec2(50, 55));
  touch(EventTouch::EventCode::MOVED, Vec2(50, 15));
  touch(EventTouch::EventCode::ENDED, Vec2(50, 15));
  EXPECT_EQ(list->getInnerContainerPosition(), Vec2(0, -80));
  EXPECT_GE(count(ScrollView::EventType::CONTAINER_MOVED), 2);
  EXPECT_EQ(count(ScrollView::EventType::SCROLLING_ENDED), 1);
  EXPECT_EQ(selection.size(), 2u);
  EXPECT_EQ(list->getCurSelectedIndex(), 2);  // the item under y 85 of the list, scrolled to the bottom

  list->removeItem(0);
  list->forceDoLayout();
  EXPECT_EQ(list->getItems().size(), 4u);
  // Four items are left: 4 x 30 + 3 x 10 = 150. The margin counts only between items.
  EXPECT_EQ(list->getInnerContainerSize(), Size(100, 150));
}

TEST_F(UiTest, LoadingBarShowsItsShare) {
  ui::LoadingBar* bar = ui::LoadingBar::create(image, 25);
  EXPECT_EQ(bar->getContentSize(), Size(40, 20));
  // The share is taken from the texture's width: 25% of 40 is 10.
  EXPECT_FLOAT_EQ(bar->getBar()->getTextureRect().size.width, 10.0f);
  // A percentage above 100 is clamped, not stored as given.
  bar->setPercent(150);
  EXPECT_EQ(bar->getPercent(), 100.0f);
  bar->setDirection(ui::LoadingBar::Direction::RIGHT);
  bar->setPercent(50);
  // Filled from the right at 50%, the bar shows the right half of the image: the texture rectangle
  // starts at 40 - 20 = 20, and the sprite is placed at 20 to match.
  EXPECT_FLOAT_EQ(bar->getBar()->getTextureRect().origin.x, 20.0f);
  EXPECT_FLOAT_EQ(bar->getBar()->getPositionX(), 20.0f);
}

TEST_F(UiTest, SceneFileBuildsNamedNodesWithPropertiesAndVisibility) {
  // The raw string is closed and reopened around `image` to splice in a path known only at run
  // time. The path goes in unescaped, so it must contain no quote or backslash.
  const std::string file = writeScene("panel.json", R"({
    "root": {"type": "Layout", "name": "panel", "size": [300, 200], "tag": 1, "children": [
      {"type": "ImageView", "name": "icon", "image": ")" + image + R"(", "position": [20, 30], "tag": 2,
       "customProperty": "icon_prop"},
      {"type": "Text", "name": "title", "text": "@string/title", "fontSize": 18, "visible": false, "tag": 3},
      {"type": "Button", "name": "ok", "image": ")" + image + R"(", "tag": 4, "touchEnabled": true},
      {"type": "Sprite", "name": "missing", "image": "nowhere.png", "tag": 5},
      {"type": "Strange", "name": "odd", "tag": 6}
    ]}})");
  std::vector<std::string> props;
  // The filter must be in place before createNode, since texts pass through it while the nodes are
  // built. It maps one key and returns other texts unchanged.
  CSLoader::getInstance()->setTextFilter([](const std::string& t) { return t == "@string/title" ? "Title" : t; });
  Node* root = CSLoader::createNode(file, [&](Node* n, const std::string& p) {
    if (!p.empty()) props.push_back(n->getName() + "=" + p);
  });
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->getName(), "panel");
  EXPECT_EQ(root->getContentSize(), Size(300, 200));
  // All five children count, including the sprite whose image does not exist and the one of
  // unknown type: each still yields a node that can be found by name, so one bad entry does not
  // cost its siblings.
  EXPECT_EQ(root->getChildrenCount(), 5u);
  auto* icon = dynamic_cast<ui::ImageView*>(root->getChildByName("icon"));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->getPosition(), Vec2(20, 30));
  EXPECT_EQ(icon->getContentSize(), Size(40, 20));
  // The file's "tag" and "customProperty" travel with the node in an extension object stored as
  // its user object.
  auto* data = dynamic_cast<timeline::ComExtensionData*>(icon->getUserObject());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->getCustomProperty(), "icon_prop");
  EXPECT_EQ(data->getActionTag(), 2);
  auto* title = dynamic_cast<ui::Text*>(root->getChildByName("title"));
  ASSERT_NE(title, nullptr);
  EXPECT_FALSE(title->isVisible());
  EXPECT_EQ(title->getString(), "Title");
  EXPECT_TRUE(dynamic_cast<ui::Button*>(root->getChildByName("ok"))->isTouchEnabled());
  EXPECT_NE(root->getChildByName("missing"), nullptr);
  EXPECT_NE(root->getChildByName("odd"), nullptr);
  EXPECT_EQ(props, std::vector<std::string>{"icon=icon_prop"});

  // Hostile or missing files give no node.
  EXPECT_EQ(CSLoader::createNode(path("none.json")), nullptr);
  // Cases that must fail as a whole: JSON cut off in the middle, valid JSON without a root, and a
  // child list that is a number. The last differs from an unknown child type, which is tolerated
  // above.
  EXPECT_EQ(CSLoader::createNode(writeScene("bad.json", "{\"root\": [1, 2")), nullptr);
  EXPECT_EQ(CSLoader::createNode(writeScene("noroot.json", "{\"timeline\": {}}")), nullptr);
  EXPECT_EQ(CSLoader::createNode(writeScene("badchild.json", R"({"root": {"children": 3}})")), nullptr);
  // A scene file that nests itself stops at the depth bound.
  const std::string self = path("self.json");
  writeScene("self.json", R"({"root": {"type": "ProjectNode", "file": ")" + self + R"("}})");
  // Reaching the bound is not a failure: nesting is cut off there and the outer nodes are still
  // returned.
  EXPECT_NE(CSLoader::createNode(self), nullptr);
}

TEST_F(UiTest, TimelinePlaysFramesEventsAndTheLastFrameCallback) {
  // Tag 10 ties the three timelines to the "mover" node. Positions run from (0, 0) to (300, 60)
  // over 30 frames, visibility ends at frame 20, and events sit at frames 15 and 25, so stopping
  // at frame 15 separates the cases.
  const std::string file = writeScene("anim.json", R"({
    "root": {"type": "Node", "name": "root", "tag": 1, "children": [
      {"type": "Node", "name": "mover", "tag": 10}]},
    "timeline": {"duration": 30, "speed": 1.0,
      "animations": [{"name": "first", "start": 0, "end": 10}],
      "timelines": [
        {"tag": 10, "property": "position", "frames": [
          {"frame": 0, "value": [0, 0]}, {"frame": 30, "value": [300, 60]}]},
        {"tag": 10, "property": "visible", "frames": [
          {"frame": 0, "value": true}, {"frame": 20, "value": false}]},
        {"tag": 10, "property": "event", "frames": [
          {"frame": 15, "value": "hit"}, {"frame": 25, "value": ""}]}]}})");
  Scene* scene = runScene();
  Node* root = CSLoader::createNode(file);
  ASSERT_NE(root, nullptr);
  scene->addChild(root);
  timeline::ActionTimeline* action = CSLoader::createTimeline(file);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->getDuration(), 30);
  root->runAction(action);
  std::vector<std::string> events;
  std::vector<std::string> global;
  int last = 0;
  int tagged = 0;
  action->setFrameEventCallFunc([&](timeline::Frame* f) { events.push_back(f->getEvent() + "@" + f->getNode()->getName()); });
  // This observer is static and refers to the local `global`, so it is reset before the test ends.
  timeline::ActionTimeline::setGlobalFrameEventObserver([&](const std::string& e) { global.push_back(e); });
  action->setLastFrameCallFunc([&] { ++last; });
  action->addFrameEndCallFunc(30, "done", [&] { ++tagged; });
  // Adds 100 so that a failed removal would show up as 101 instead of 1. Both callbacks sit on
  // frame 30, so the removal has to go by name as well as by frame.
  action->addFrameEndCallFunc(30, "gone", [&] { tagged += 100; });
  action->removeFrameEndCallFunc(30, "gone");
  action->gotoFrameAndPlay(0, false);
  Node* mover = root->getChildByName("mover");
  // At speed 1.0 a step of 1/60 s is one frame. Fifteen steps reach frame 15, halfway through, so
  // the position is half of (300, 60), namely (150, 30), and the event on that frame has just
  // fired.
  for (int i = 0; i < 15; ++i) director->mainLoop(1.0f / 60.0f);
  EXPECT_EQ(action->getCurrentFrame(), 15);
  EXPECT_FLOAT_EQ(mover->getPositionX(), 150.0f);
  EXPECT_FLOAT_EQ(mover->getPositionY(), 30.0f);
  EXPECT_TRUE(mover->isVisible());
  EXPECT_EQ(events, std::vector<std::string>{"hit@mover"});
  // Frame 30 is reached after 15 of these steps. The other 15 show that an unlooped timeline stops
  // there and does not repeat its callbacks.
  for (int i = 0; i < 30; ++i) director->mainLoop(1.0f / 60.0f);
  EXPECT_FALSE(mover->isVisible());
  EXPECT_EQ(mover->getPosition(), Vec2(300, 60));
  EXPECT_EQ(last, 1);
  EXPECT_EQ(tagged, 1);
  EXPECT_FALSE(action->isPlaying());
  EXPECT_EQ(events.size(), 2u);              // the empty event reaches the callback
  EXPECT_EQ(global, std::vector<std::string>{"hit"});  // but not the observer

  // Looping a named animation runs its last-frame callback each time round.
  EXPECT_TRUE(action->play("first", true));
  for (int i = 0; i < 35; ++i) director->mainLoop(1.0f / 60.0f);
  // Thirty-five steps over frames 0 to 10 hold three whole rounds, so the count goes from 1 to 4.
  EXPECT_EQ(last, 4);
  EXPECT_TRUE(action->isPlaying());
  EXPECT_FALSE(action->play("none", true));
  // Jumping to a frame applies its values at once: the position is back at (0, 0) with no frame
  // run in between.
  action->gotoFrameAndPause(0);
  EXPECT_EQ(mover->getPosition(), Vec2(0, 0));
  timeline::ActionTimeline::setGlobalFrameEventObserver(nullptr);
  // The cache hands out copies of one prototype.
  EXPECT_EQ(timeline::ActionTimelineCache::getInstance()->getActions().size(), 1u);
  EXPECT_NE(CSLoader::createTimeline(file), action);
}

TEST_F(UiTest, RichTextFlowsMarkupWithCustomTags) {
  if (!std::filesystem::exists(Label::getSystemFontFile())) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  Scene* scene = runScene();
  // A custom tag inserting a node of its own size, and a font-like custom tag.
  std::vector<ValueMap> seen;
  // A handler returns a style map and an element. With false, as here, the element is what the tag
  // inserts; with true, as for "big", the style applies to the text inside the tag and the element
  // is null. Registrations are static and this handler refers to the local `seen`, hence the
  // removals at the end.
  ui::RichText::setTagDescription("badge", false, [&](const ValueMap& attrs) {
    seen.push_back(attrs);
    Node* n = Node::create();
    n->setContentSize(Size(30, 40));
    n->setTag(attrs.at("tag").asInt());
    return std::make_pair(ValueMap(), static_cast<ui::RichElement*>(ui::RichElementCustomNode::create(
                                          n->getTag(), Color3B{255, 255, 255}, 255, n)));
  });
  ui::RichText::setTagDescription("big", true, [](const ValueMap&) {
    ValueMap style;
    style["size"] = Value(40.0);
    return std::make_pair(style, static_cast<ui::RichElement*>(nullptr));
  });
  std::vector<std::string> opened;
  ui::RichText* text = ui::RichText::createWithXML(
      "Hi <badge tag=\"7\"/><font color=\"#ff0000\">red</font><br/><big>B</big><a href=\"http://x\">link</a>", {},
      [&](const std::string& url) { opened.push_back(url); });
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].at("tag").asString(), "7");
  // Hi, badge, red, newline, B, link.
  ASSERT_EQ(text->getElements().size(), 6u);
  EXPECT_EQ(text->getElements()[1]->getType(), ui::RichElement::Type::CUSTOM);
  EXPECT_EQ(static_cast<ui::RichElementText*>(text->getElements()[2])->getColor(), (Color3B{255, 0, 0}));
  EXPECT_EQ(static_cast<ui::RichElementText*>(text->getElements()[4])->getFontSize(), 40.0f);
  text->setVerticalSpace(5);
  // Line heights and widths are read from the result of this call, so it has to follow the change
  // of spacing. The spacing of 5 is counted once, between the two lines.
  text->formatText();
  ASSERT_EQ(text->getLineHeights().size(), 2u);
  EXPECT_EQ(text->getLineHeights()[0], 40.0f);  // the badge is the tallest
  EXPECT_NEAR(text->getContentSize().height, text->getLineHeights()[0] + 5 + text->getLineHeights()[1], 0.01f);

  // Touching the link opens it through the handler.
  text->setAnchorPoint(Vec2::ZERO);
  text->setPosition(Vec2(0, 0));
  scene->addChild(text);
  director->mainLoop(0.0f);
  // The link is the last element of the second line, so 5 short of that line's width lands on its
  // final glyph.
  const float linkX = text->getLineWidths()[1] - 5;
  // The link sits on the line's bottom; its label is lower than the line.
  tap(Vec2(linkX, 8));
  tap(Vec2(5, 8));  // on "B": no link
  EXPECT_EQ(opened, std::vector<std::string>{"http://x"});

  // Fixed width: the text wraps between glyphs.
  ui::RichText* narrow = ui::RichText::createWithXML("wwwwwwwwwwwwwwww");
  ASSERT_NE(narrow, nullptr);
  // The fixed width takes effect only once the text no longer sizes itself to its content.
  narrow->ignoreContentAdaptWithSize(false);
  narrow->setContentSize(Size(60, 100));
  narrow->formatText();
  EXPECT_GT(narrow->getLineHeights().size(), 2u);
  for (float w : narrow->getLineWidths()) EXPECT_LE(w, 60.0f);
  // An unclosed tag rejects the whole markup; no partly built text is returned.
  EXPECT_EQ(ui::RichText::createWithXML("<font>broken"), nullptr);
  ui::RichText::removeTagDescription("badge");
  ui::RichText::removeTagDescription("big");
}
