// TreeWidget: the GTK face of the document tree. A drawing area painted by TreePainter over a
// TreePresenter, with a vertical scroll bar, a sunken frame, mouse and keyboard handling and
// the hint window for cut-off captions. Everything it shows and every rule it follows comes
// from the presenter; this class only translates toolkit events.
//
// The DocTreeView must outlive the widget. The TreeWidget owns its GTK widgets (Widget() is
// the top one, to be packed by the caller, who must not destroy it) and destroys them with
// itself; the GTK back end hosts it through its tree-widget factory (doc_tree_widget.h). Callbacks
// never let an exception escape into GTK.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tree/doc_tree_view.h"
#include "tree/tree_hint.h"
#include "tree/tree_presenter.h"
#include "ui/gtk/hosted_widget.h"

namespace scoop::tree {
class TreePainter;
}  // namespace scoop::tree

namespace scoop::ui {

class TreeWidget : public ui::HostedWidget, private tree::TreeObserver {
 public:
  // The view gets the dialog's picture list when it has none.
  explicit TreeWidget(tree::DocTreeView* view, const std::string& font = "Sans 9");
  ~TreeWidget() override;
  TreeWidget(const TreeWidget&) = delete;
  TreeWidget& operator=(const TreeWidget&) = delete;

  GtkWidget* Widget() const override { return frame_; }
  GtkWidget* DrawingArea() const { return area_; }
  tree::TreePresenter& Presenter() { return *presenter_; }

  // Called after every change of selection, with the new selection (or none).
  void SetOnSelectionChanged(std::function<void(tree::DocTreeNode*)> callback) {
    on_selection_changed_ = std::move(callback);
  }

  // The hint window, for inspection: null while no hint is shown.
  GtkWidget* HintWindow() const { return hint_shown_ ? hint_window_ : nullptr; }
  // One tick of the hint timer. The timer calls this every 250 ms with the mouse's real
  // position; tests may drive it directly.
  void HintTick(bool mouse_inside);

 private:
  struct Callbacks;
  friend struct Callbacks;

  void SelectionChanged(tree::DocTreeNode* selected) override;
  void NodeRemoving(tree::DocTreeNode* node) override;

  void QueueScrollUpdate();
  void UpdateScrollBar();
  void MouseMoved(int x, int y);
  void ApplyHintAction(tree::TreeHint::Action action);
  void ShowHint();
  void HideHint();
  void StopHintTimer();

  tree::DocTreeView* view_;
  std::unique_ptr<tree::TreePresenter> presenter_;
  std::unique_ptr<tree::TreePainter> painter_;
  tree::TreeHint hint_;
  std::function<void(tree::DocTreeNode*)> on_selection_changed_;

  GtkWidget* frame_ = nullptr;
  GtkWidget* area_ = nullptr;
  GtkWidget* scrollbar_ = nullptr;
  GtkWidget* hint_window_ = nullptr;
  GtkWidget* hint_area_ = nullptr;
  bool hint_shown_ = false;
  const tree::DocTreeNode* hint_node_ = nullptr;
  unsigned hint_timer_ = 0;
  unsigned scroll_idle_ = 0;
  bool updating_scroll_ = false;
};

}  // namespace scoop::ui
