// Button: a push button. Clicking runs OnClick (guarded); a button with a modal result sets it
// on its form, which ends a modal form's loop.
#pragma once

#include "ui/control.h"

namespace scoop::ui {

class Button : public Control {
 public:
  using Control::Control;

  void Click();
  NotifyEvent OnClick;

  int ModalResult() const { return modal_result_; }
  void SetModalResult(int result) { modal_result_ = result; }

 private:
  int modal_result_ = 0;
};

}  // namespace scoop::ui
