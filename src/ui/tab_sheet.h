// TabSheet: one page of a PageControl. A sheet fills its page control's display area.
#pragma once

#include "ui/control.h"

namespace scoop::ui {

class PageControl;

class TabSheet : public Control {
 public:
  // The page control becomes the sheet's parent and owner; the sheet is its last page.
  TabSheet(PageControl* page_control, std::string name);

  PageControl* GetPageControl() const;
  // Position among the page control's pages.
  int PageIndex() const;
};

}  // namespace scoop::ui
