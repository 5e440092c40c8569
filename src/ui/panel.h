// Panel: a plain container, with or without a raised bevel.
#pragma once

#include "ui/control.h"

namespace scoop::ui {

class Panel : public Control {
 public:
  using Control::Control;
  bool Bevel() const { return bevel_; }
  void SetBevel(bool bevel) {
    bevel_ = bevel;
    Changed();
  }

 private:
  bool bevel_ = true;
};

}  // namespace scoop::ui
