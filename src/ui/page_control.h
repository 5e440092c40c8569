// PageControl: tab pages (TabSheet children), one of them active.
//
// SetActivePageIndex changes the page from code and runs no handler. SelectPage is the user
// switching tabs: OnChanging may refuse, then the page changes and OnChange runs (both
// guarded). Selecting the page already active does nothing.
#pragma once

#include <functional>
#include <vector>

#include "ui/control.h"

namespace scoop::ui {

class TabSheet;

enum class TabPosition { kTop, kBottom };

class PageControl : public Control {
 public:
  using Control::Control;

  std::vector<TabSheet*> Pages() const;
  int PageCount() const { return static_cast<int>(Pages().size()); }
  TabSheet* Page(int index) const;

  int ActivePageIndex() const { return active_; }
  TabSheet* ActivePage() const { return Page(active_); }
  // Out-of-range indexes are ignored.
  void SetActivePageIndex(int index);
  // The user picks a tab (guarded handlers).
  void SelectPage(int index);

  TabPosition GetTabPosition() const { return tab_position_; }
  void SetTabPosition(TabPosition position);
  bool MultiLine() const { return multi_line_; }
  void SetMultiLine(bool value);

  // The pages' area: the control less the tab row and a 4-pixel border.
  Rect ClientRect() const override;

  std::function<void(Control& sender, bool& allow)> OnChanging;
  NotifyEvent OnChange;

 private:
  int active_ = 0;
  TabPosition tab_position_ = TabPosition::kTop;
  bool multi_line_ = false;
};

}  // namespace scoop::ui
