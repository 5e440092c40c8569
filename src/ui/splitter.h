// Splitter: a bar between an aligned control and the rest of its parent; dragging it changes
// that control's width (or height, for a splitter aligned to the top or bottom).
#pragma once

#include "ui/control.h"

namespace scoop::ui {

class Splitter : public Control {
 public:
  Splitter(Control* parent, std::string name);

  // The smallest size the resized control and the space left for the rest may get.
  int MinSize() const { return min_size_; }
  void SetMinSize(int pixels) { min_size_ = pixels; }

  // The aligned sibling the splitter resizes: the one on the same side whose edge touches it.
  Control* Target() const;
  // The user drags the bar by delta pixels (right or down is positive). The move is limited
  // so that both sides keep MinSize. Returns the distance actually moved.
  int MoveBy(int delta);

  NotifyEvent OnMoved;

 private:
  int min_size_ = 30;
};

}  // namespace scoop::ui
