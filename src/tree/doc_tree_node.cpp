#include "tree/doc_tree_node.h"

#include "tree/doc_tree_nodes.h"
#include "tree/doc_tree_view.h"

namespace scoop::tree {

DocTreeView* DocTreeNode::TreeView() const { return owner_->Owner(); }

void DocTreeNode::Changed() {
  // While the collection is being filled or emptied as a whole, the presentation learns of
  // the rows from NodeAdded and redraws them once; per-field repaints would only cost time.
  if (in_tree_ && !deleting_ && !owner_->Updating()) TreeView()->NotifyChanged(this);
}

void DocTreeNode::SetText(std::string text) {
  text_ = std::move(text);
  Changed();
}

void DocTreeNode::SetImageIndex(int32_t index) {
  image_index_ = index;
  Changed();
}

void DocTreeNode::SetSelectedIndex(int32_t index) {
  selected_index_ = index;
  Changed();
}

void DocTreeNode::SetOverlayIndex(int32_t index) {
  overlay_index_ = index;
  Changed();
}

void DocTreeNode::SetStateIndex(int32_t index) {
  if (index == 0) index = -1;
  // A check box only knows "no state picture" and "the box".
  if (checkbox_type_ == 1 && index != -1 && index != 1) return;
  state_index_ = index;
  Changed();
}

void DocTreeNode::SetCheckboxType(uint8_t type) {
  if (type == checkbox_type_) return;
  checkbox_type_ = type;
  state_index_ = type != 0 ? 1 : -1;
  Changed();
}

void DocTreeNode::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  if (checkbox_type_ == 2) {
    if (!checked) {
      Changed();
      return;
    }
    // Radio buttons: one checked node per parent, whatever kind of box the siblings have.
    DocTreeNode* first = parent_ ? parent_->first_child_ : owner_->FirstNode();
    for (DocTreeNode* sibling = first; sibling; sibling = sibling->next_sibling_) {
      if (sibling == this || !sibling->checked_) continue;
      sibling->checked_ = false;
      sibling->Changed();
    }
  }
  Changed();
  if (in_tree_ && TreeView()->OnToggleCheckbox) TreeView()->OnToggleCheckbox(this);
}

void DocTreeNode::SetGrayed(bool grayed) {
  if (grayed == grayed_) return;
  grayed_ = grayed;
  if (checkbox_type_ == 2) {
    // The grayed state spreads to every sibling (and from radio siblings on to theirs, which
    // are the same nodes), so setting them all directly has the same result.
    DocTreeNode* first = parent_ ? parent_->first_child_ : owner_->FirstNode();
    for (DocTreeNode* sibling = first; sibling; sibling = sibling->next_sibling_) {
      if (sibling == this || sibling->grayed_ == grayed) continue;
      sibling->grayed_ = grayed;
      sibling->Changed();
    }
  }
  Changed();
}

int DocTreeNode::ChildCount() const {
  int count = 0;
  for (DocTreeNode* child = first_child_; child; child = child->next_sibling_) ++count;
  return count;
}

int DocTreeNode::Level() const {
  int level = 0;
  for (DocTreeNode* p = parent_; p; p = p->parent_) ++level;
  return level;
}

DocTreeNode* DocTreeNode::GetNext() const {
  if (first_child_) return first_child_;
  for (const DocTreeNode* n = this; n; n = n->parent_) {
    if (n->next_sibling_) return n->next_sibling_;
  }
  return nullptr;
}

DocTreeNode* DocTreeNode::GetPrev() const {
  if (!prev_sibling_) return parent_;
  DocTreeNode* n = prev_sibling_;
  while (n->last_child_) n = n->last_child_;
  return n;
}

int DocTreeNode::AbsoluteIndex() const {
  if (owner_->cache_node_ == this) return owner_->cache_index_;
  int index = 0;
  for (const DocTreeNode* n = GetPrev(); n; n = n->GetPrev()) ++index;
  return index;
}

bool DocTreeNode::Selected() const { return TreeView()->Selected() == this; }

void DocTreeNode::SetSelected(bool selected) {
  DocTreeView* view = TreeView();
  if (selected) {
    view->SetSelected(this);
  } else if (view->Selected() == this) {
    view->SetSelected(nullptr);
  }
}

}  // namespace scoop::tree
