#include "ui/page_control.h"

#include <algorithm>

#include "ui/tab_sheet.h"

namespace scoop::ui {

namespace {

// Height of one row of tabs above or below the pages: the caption's line plus padding.
int TabRowHeight(const Font& font) { return font.height + 10; }
// Border around the pages' area.
constexpr int kPageBorder = 4;

}  // namespace

std::vector<TabSheet*> PageControl::Pages() const {
  std::vector<TabSheet*> pages;
  for (Control* child : Children()) {
    if (auto* sheet = dynamic_cast<TabSheet*>(child)) pages.push_back(sheet);
  }
  return pages;
}

TabSheet* PageControl::Page(int index) const {
  auto pages = Pages();
  if (index < 0 || index >= static_cast<int>(pages.size())) return nullptr;
  return pages[index];
}

void PageControl::SetActivePageIndex(int index) {
  if (index < 0 || index >= PageCount() || index == active_) return;
  active_ = index;
  Changed();
}

void PageControl::SelectPage(int index) {
  if (index < 0 || index >= PageCount() || index == active_) return;
  bool allow = true;
  if (OnChanging) RunHandler([&] { OnChanging(*this, allow); });
  if (!allow) {
    Changed();  // the view goes back to the page still active
    return;
  }
  active_ = index;
  Changed();
  if (OnChange) RunHandler([this] { OnChange(*this); });
}

void PageControl::SetTabPosition(TabPosition position) {
  tab_position_ = position;
  Realign();
  Changed();
}

void PageControl::SetMultiLine(bool value) {
  multi_line_ = value;
  Changed();
}

Rect PageControl::ClientRect() const {
  int tabs = TabRowHeight(EffectiveFont());
  Rect r{kPageBorder, kPageBorder, Width() - 2 * kPageBorder, Height() - 2 * kPageBorder - tabs};
  if (tab_position_ == TabPosition::kTop) r.top += tabs;
  r.width = std::max(0, r.width);
  r.height = std::max(0, r.height);
  return r;
}

}  // namespace scoop::ui
