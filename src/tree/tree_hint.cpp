#include "tree/tree_hint.h"

namespace scoop::tree {

namespace {
// A caption whose right end comes closer than this to the client's right edge gets a hint.
constexpr int kHintEdgeMargin = 4;
}  // namespace

TreeHint::Action TreeHint::MouseMove(const RowGeometry* g, int client_width, int text_height,
                                     bool editing) {
  const DocTreeNode* node = g ? g->node : nullptr;
  if (node == hinted_ || editing) return Action::kNone;
  bool closing = shown_;
  shown_ = false;
  hinted_ = nullptr;
  if (g && g->text_x + g->text_width > client_width - kHintEdgeMargin) {
    // At the caption's place, 1 pixel left and 2 up, the whole text with a small frame.
    int text_y = g->bounds.y + (g->bounds.height - text_height) / 2;
    bounds_ = {g->text_x - 1, text_y - 2, g->text_width + 6, text_height + 2};
    hinted_ = node;
    shown_ = true;
    ticks_ = 0;
    return closing ? Action::kCloseAndShow : Action::kShow;
  }
  return closing ? Action::kClose : Action::kNone;
}

TreeHint::Action TreeHint::Tick(bool mouse_inside) {
  if (!shown_) return Action::kNone;
  if (!mouse_inside) {
    shown_ = false;
    hinted_ = nullptr;
    return Action::kClose;
  }
  if (++ticks_ > kMaxTicks) {
    // Closed for good: the row stays remembered until the mouse moves to another one.
    shown_ = false;
    return Action::kClose;
  }
  return Action::kNone;
}

void TreeHint::Forget(const DocTreeNode* node) {
  if (node == hinted_) {
    hinted_ = nullptr;
    shown_ = false;
  }
}

}  // namespace scoop::tree
