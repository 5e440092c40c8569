// Label: a caption drawn in its own font.
#pragma once

#include "ui/control.h"

namespace scoop::ui {

class Label : public Control {
 public:
  using Control::Control;
};

}  // namespace scoop::ui
