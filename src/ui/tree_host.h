// TreeHost: the place of a tree control on a form. The tree's model lives elsewhere (the
// document tree); the host only knows it through TreeAdapter, which is what the scripted user
// and the back ends need of it (DocTreeAdapter binds the document tree). The GTK back end asks
// its tree-widget factory for the widget (see gtk/gtk_backend.h).
#pragma once

#include <string>
#include <vector>

#include "ui/control.h"

namespace scoop::ui {

class TreeAdapter {
 public:
  virtual ~TreeAdapter() = default;
  // Selects the node at that absolute (pre-order) index; throws when there is none.
  virtual void SelectIndex(int index) = 0;
  // Selects the node reached by following captions from the top level down; throws when a
  // caption is not found.
  virtual void SelectPath(const std::vector<std::string>& captions) = 0;
};

class TreeHost : public Control {
 public:
  using Control::Control;

  // The tree shown here; not owned. Null until the form binds its tree.
  TreeAdapter* Tree() const { return tree_; }
  void SetTree(TreeAdapter* tree) {
    tree_ = tree;
    Changed();
  }

  // Pixels each level is indented by.
  int Indent() const { return indent_; }
  void SetIndent(int pixels) {
    indent_ = pixels;
    Changed();
  }

 private:
  TreeAdapter* tree_ = nullptr;
  int indent_ = 19;
};

}  // namespace scoop::ui
