// DocTreeAdapter: the document tree (DocTreeView) as a form's tree control sees it. Selecting
// goes through the tree's own selection, so its observers (the tree widget) follow.
#pragma once

#include <string>
#include <vector>

#include "tree/doc_tree_view.h"
#include "ui/tree_host.h"

namespace scoop::ui {

class DocTreeAdapter : public TreeAdapter {
 public:
  // The tree is not owned and must outlive the adapter.
  explicit DocTreeAdapter(tree::DocTreeView& tree) : tree_(tree) {}

  tree::DocTreeView& Tree() const { return tree_; }

  // Throws ETreeViewError "Invalid index" when there is no such node.
  void SelectIndex(int index) override;
  // Captions compare exactly (bytes); throws scoop::platform::Exception naming the path when a
  // caption is not found.
  void SelectPath(const std::vector<std::string>& captions) override;

 private:
  tree::DocTreeView& tree_;
};

}  // namespace scoop::ui
