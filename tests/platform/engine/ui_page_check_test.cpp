// The page view's jump and the check box's touch-began notification,
// natively and through their Lua bindings with the exact error texts.
#include <string>
#include <vector>

#include "platform/engine/lua/lua_engine.h"
#include "platform/engine/ui_check_box.h"
#include "platform/engine/ui_page_view.h"
#include "platform/scripthost/script_engine.h"
#include "tests/platform/engine/engine_fixture.h"

using namespace vx;

namespace {

// Gives the widget tests a three-page view and a way to read where its pages stand.
class UiWidgetsTest : public EngineTest {
 protected:
  void TearDown() override {
    // The observer set by a test captures that test's locals by reference, so it must not outlive
    // the test.
    ui::Helper::setTouchObserver(nullptr);
    // The check keeps tests without Lua from creating a script engine just to destroy it.
    if (scripthost::ScriptEngine::exists()) scripthost::ScriptEngine::destroy();
    EngineTest::TearDown();
  }
  ui::PageView* threePages() {
    ui::PageView* view = ui::PageView::create();
    view->setContentSize(Size(100, 50));
    for (int i = 0; i < 3; ++i) view->addPage(ui::Layout::create());
    return view;
  }
  // Pages are moved rather than the view, so their x positions show the scroll state: with page p
  // current, page i stands at (i - p) * 100.
  static std::vector<float> xs(ui::PageView* view) {
    std::vector<float> out;
    for (ui::Widget* page : view->getPages()) out.push_back(page->getPositionX());
    return out;
  }
};

TEST_F(UiWidgetsTest, MoveToPageJumpsAtOnceAndIgnoresIndicesOutside) {
  ui::PageView* view = threePages();
  ASSERT_EQ(xs(view), (std::vector<float>{0, 100, 200}));
  // Starts a one-second scroll so that the jump has something to interrupt.
  view->scrollToRight(1.0f, false);
  ASSERT_TRUE(view->isAutoScrolling());
  view->moveToPage(2);
  EXPECT_FALSE(view->isAutoScrolling()) << "the jump stops the scroll";
  EXPECT_EQ(view->getCurrentPageIndex(), 2);
  EXPECT_EQ(xs(view), (std::vector<float>{-200, -100, 0})) << "page 2 at the view's origin";
  view->moveToPage(1);
  // Jumping back works from the index and not from the last offset: page 0 lands at (0 - 1) * 100
  // = -100.
  EXPECT_EQ(xs(view), (std::vector<float>{-100, 0, 100}));
  // The nearest indices outside 0..2. Page 1 is current, so clamping to either end would show up
  // as page 0 or 2.
  for (int outside : {-1, 3}) {
    view->moveToPage(outside);
    EXPECT_EQ(view->getCurrentPageIndex(), 1) << outside;
    EXPECT_EQ(xs(view), (std::vector<float>{-100, 0, 100})) << outside;
  }
}

TEST_F(UiWidgetsTest, SelectedEventTellsTheTouchListenersOfABeganTouch) {
  ui::CheckBox* box = ui::CheckBox::create();
  // Both listeners write to one list, which makes their order part of the check.
  std::vector<std::string> heard;
  box->addTouchEventListener([&](Ref* sender, ui::Widget::TouchEventType type) {
    heard.push_back(sender == box && type == ui::Widget::TouchEventType::BEGAN ? "callback began" : "other");
  });
  ui::Helper::setTouchObserver([&](ui::Widget* w, int type) {
    // The observer gets the event as a plain int, and 0 stands for BEGAN here.
    heard.push_back(w == box && type == 0 ? "observer began" : "other");
  });
  box->selectedEvent();
  EXPECT_EQ(heard, (std::vector<std::string>{"observer began", "callback began"}));
  EXPECT_FALSE(box->isSelected()) << "the selection stays";
}

TEST_F(UiWidgetsTest, LuaBindingsAnswerAndRaiseTheirTexts) {
  lua_State* L = scripthost::ScriptEngine::instance().state();
  register_all_vx(L);
  auto& stack = scripthost::ScriptEngine::instance().stack();
  // The script leaves its results in globals, where the C++ code below can read them. Its try
  // helper returns "ok" or the error text, with the leading chunk name and line number cut off so
  // that the texts compare exactly.
  ASSERT_TRUE(stack.executeString(R"(
    local function try(f) local ok, e = pcall(f) return ok and "ok" or (e:gsub("^[^:]*:%d+: ", "")) end
    local view = vxui.PageView:create()
    view:setContentSize({width = 100, height = 50})
    view:addPage(vxui.CheckBox:create())
    view:addPage(vxui.CheckBox:create())
    same = view:moveToPage(1) == view
    page = view:getCurrentPageIndex()
    box = vxui.CheckBox:create()
    boxSame = box:selectedEvent() == box
    errors = {try(function() view:moveToPage() end), try(function() view:moveToPage("x") end),
              try(function() box:selectedEvent(1) end)}
  )"));
  // A global the script never set reads as nil and so as false. The pop leaves the Lua stack as it
  // was.
  auto boolean = [&](const char* name) {
    lua_getglobal(L, name);
    const bool v = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return v;
  };
  EXPECT_TRUE(boolean("same"));
  EXPECT_TRUE(boolean("boxSame"));
  lua_getglobal(L, "page");
  EXPECT_EQ(lua_tonumber(L, -1), 1);
  lua_pop(L, 1);
  lua_getglobal(L, "errors");
  std::vector<std::string> errors;
  for (int i = 1; i <= 3; ++i) {
    // Pushes one entry above the table; the pop at the end of the round puts the table back at -1
    // for the next index.
    lua_rawgeti(L, -1, i);
    // lua_tostring gives null for a nil entry, and a std::string must not be built from null.
    errors.push_back(lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "?");
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  // A wrong count and a wrong type fail with different texts: "x" passes the count check and is
  // refused only when it is converted to an index.
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "vxui.PageView:moveToPage has wrong number of arguments: 0, was expecting 1 \n",
                        "invalid arguments in function 'lua_vxui_PageView_moveToPage'",
                        "vxui.CheckBox:selectedEvent has wrong number of arguments: 1, was expecting 0 \n"}));
}

}  // namespace
