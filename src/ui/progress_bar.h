// ProgressBar: shows how far a long operation has come, as a bar filled to Position percent.
// A model like the other controls; the headless back end has no view for it.
#pragma once

#include "ui/control.h"

namespace scoop::ui {

class ProgressBar : public Control {
 public:
  using Control::Control;

  // 0..100; values outside are clamped.
  int Position() const { return position_; }
  void SetPosition(int percent);

 private:
  int position_ = 0;
};

}  // namespace scoop::ui
