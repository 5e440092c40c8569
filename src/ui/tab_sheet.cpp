/*
 * Makes each sheet a client-aligned child of its page control, and finds its index by searching
 * the page control's page list, giving -1 when the parent is no PageControl or the sheet is
 * absent.
 */
#include "ui/tab_sheet.h"

#include <algorithm>

#include "ui/page_control.h"

namespace scoop::ui {

TabSheet::TabSheet(PageControl* page_control, std::string name)
    : Control(page_control, std::move(name)) {
  SetAlign(Align::kClient);
}

PageControl* TabSheet::GetPageControl() const { return dynamic_cast<PageControl*>(Parent()); }

int TabSheet::PageIndex() const {
  PageControl* pc = GetPageControl();
  if (pc == nullptr) return -1;
  auto pages = pc->Pages();
  auto it = std::find(pages.begin(), pages.end(), this);
  return it == pages.end() ? -1 : static_cast<int>(it - pages.begin());
}

}  // namespace scoop::ui
