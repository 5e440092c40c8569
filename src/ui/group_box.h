// GroupBox: a frame with a caption around other controls.
#pragma once

#include "ui/control.h"

namespace scoop::ui {

class GroupBox : public Control {
 public:
  using Control::Control;
  // Inside the frame: 2 pixels in from the sides and bottom, below the caption line (the
  // font's height plus 2).
  Rect ClientRect() const override;
};

}  // namespace scoop::ui
