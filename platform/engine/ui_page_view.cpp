/*
 * Keeps the pages in a row and shows one by shifting them all, not by moving the inner container.
 * Positions are therefore relative to the current page, and addPage continues from wherever the
 * last page now sits.
 */
#include "platform/engine/ui_page_view.h"

namespace vx {
namespace ui {

PageView* PageView::create() {
  auto* v = new PageView();
  v->init();
  return autoreleased(v);
}

bool PageView::init() {
  ScrollView::init();
  setDirection(Direction::HORIZONTAL);
  return true;
}

PageView::~PageView() {
  for (Widget* page : pages_) page->release();
}

void PageView::addPage(Widget* page) {
  if (page == nullptr || page->getParent() != nullptr || isOrDescendsFrom(page)) return;
  const Size& view = getContentSize();
  // Taken from the last page, not from index times width, since moveToPage may have shifted the
  // row.
  const float x = pages_.empty() ? 0.0f : pages_.back()->getPositionX() + view.width;
  page->setContentSize(view);
  page->setPosition(Vec2(x, 0.0f));
  page->retain();
  pages_.push_back(page);
  addChild(page, 0);
  setInnerContainerSize(Size(view.width * static_cast<float>(pages_.size()), view.height));
}

void PageView::removeAllPages() {
  for (Widget* page : pages_) {
    page->removeFromParent();
    page->release();
  }
  pages_.clear();
  current_ = 0;
}

void PageView::moveToPage(int index) {
  if (index < 0 || static_cast<size_t>(index) >= pages_.size()) return;
  stopAutoScroll();
  current_ = index;
  // Read before the loop, which moves this page too. Pages at 0, 200 and 400 with index 1 end at
  // -200, 0 and 200.
  const float shift = pages_[static_cast<size_t>(index)]->getPositionX();
  for (Widget* page : pages_) page->setPositionX(page->getPositionX() - shift);
}

}  // namespace ui
}  // namespace vx
