// Public: PageView - a horizontal scroll view of pages, each one view wide,
// laid side by side from the view's origin.
//
// moveToPage(index) jumps without a scrolling animation: any automatic
// scroll stops, index becomes the current page, and every page moves left
// by the x position of that page, so that it sits at the view's origin at
// once. An index outside 0 .. page count - 1 does nothing.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/ui_scroll_view.h"

namespace vx {
namespace ui {

class PageView : public ScrollView {
 public:
  static PageView* create();

  // A page the size of the view, after the last one. The view keeps a
  // reference to each page until removeAllPages or its own end. A page that
  // already has a parent, or that is the view or one of its ancestors, is
  // refused (the tree would lose it or become a cycle).
  void addPage(Widget* page);
  void removeAllPages();
  const std::vector<Widget*>& getPages() const { return pages_; }
  ssize_t getCurrentPageIndex() const { return current_; }
  void moveToPage(int index);
  std::string getDescription() const override { return "PageView"; }

 protected:
  PageView() = default;
  ~PageView() override;
  bool init() override;

 private:
  // Children of the inner container when added, each retained: a page the
  // script takes out of the tree some other way must not leave a dangling
  // pointer here.
  std::vector<Widget*> pages_;
  ssize_t current_ = 0;
};

}  // namespace ui
}  // namespace vx
