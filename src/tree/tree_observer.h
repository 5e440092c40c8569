// The narrow hook through which the presentation follows the model. The model calls these as
// rows come, go and change; it knows nothing of how rows are drawn.
#pragma once

namespace scoop::tree {

class DocTreeNode;

class TreeObserver {
 public:
  virtual ~TreeObserver() = default;
  // A node was inserted into the structure (its parent, if any, now has children). May throw
  // to refuse the row; the insertion is then undone.
  virtual void NodeAdded(DocTreeNode* node) {}
  // A node is about to be freed; it is still linked. Called children first.
  virtual void NodeRemoving(DocTreeNode* node) {}
  // Something a row shows changed (caption, pictures, check marks, has-children mark).
  virtual void NodeChanged(DocTreeNode* node) {}
  // The selection moved (to a node or to none).
  virtual void SelectionChanged(DocTreeNode* selected) {}
};

}  // namespace scoop::tree
