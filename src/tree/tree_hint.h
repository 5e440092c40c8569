// TreeHint: when to show the hint window with a row's whole caption. The widget reports mouse
// moves and a 250 ms tick while a hint is up; this class answers with what to do, so the timing
// rules run the same under a fake clock in tests.
#pragma once

#include "tree/tree_presenter.h"

namespace scoop::tree {

class TreeHint {
 public:
  // Ticks of the hint timer after which a hint closes by itself (about 4 seconds).
  static constexpr int kMaxTicks = 16;
  static constexpr int kTickMilliseconds = 250;

  enum class Action { kNone, kClose, kShow, kCloseAndShow };

  // The mouse is over geometry's row (or over no row when geometry is null). Opens a hint
  // when the row's caption reaches beyond client_width - 4. editing: the caption under the
  // mouse is being edited.
  Action MouseMove(const RowGeometry* geometry, int client_width, int text_height,
                   bool editing = false);
  // One timer tick while a hint is shown.
  Action Tick(bool mouse_inside);
  // A node went away.
  void Forget(const DocTreeNode* node);

  bool Shown() const { return shown_; }
  const DocTreeNode* HintedNode() const { return hinted_; }
  // Where the hint window goes, in client coordinates, while Shown().
  const TreeRect& Bounds() const { return bounds_; }

 private:
  const DocTreeNode* hinted_ = nullptr;
  bool shown_ = false;
  int ticks_ = 0;
  TreeRect bounds_;
};

}  // namespace scoop::tree
