// RadioButton: one choice of a group. The radio buttons that share a parent form one group: at
// most one of them is checked, and once one is checked, exactly one stays checked.
#pragma once

#include "ui/control.h"

namespace scoop::ui {

class RadioButton : public Control {
 public:
  using Control::Control;

  bool Checked() const { return checked_; }
  // Checking one unchecks its siblings.
  void SetChecked(bool checked);
  // The user clicks it: it becomes checked, then OnClick runs (guarded).
  void Click();

  NotifyEvent OnClick;

 private:
  bool checked_ = false;
};

}  // namespace scoop::ui
