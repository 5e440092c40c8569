/*
 * Holds the nodes of one view and keeps their links, count and index cache consistent. Nodes are
 * built with placement new in blocks of 512 slots, and freed slots are reused before a block
 * grows. InternalAdd links a node at the end of a sibling list before it tells the view, and
 * undoes both if the view throws. Every removal goes through FreeOne on a leaf, walking a subtree
 * in reverse preorder. Any add, delete or clear drops the one-entry cache that Item uses.
 */
#include "tree/doc_tree_nodes.h"

#include <new>

#include "platform/errors.h"
#include "tree/doc_tree_view.h"
#include "tree/tree_errors.h"

namespace scoop::tree {

// Starts at the last node in preorder and steps back with GetPrev, so each node is already a leaf
// when it is destroyed. The blocks themselves go with blocks_ after this body has run.
DocTreeNodes::~DocTreeNodes() {
  // The view is going away with us: free the nodes without telling anybody.
  DocTreeNode* node = last_;
  while (node && node->last_child_) node = node->last_child_;
  while (node) {
    // Read before Unlink, which clears the sibling links GetPrev follows.
    DocTreeNode* prev = node->GetPrev();
    Unlink(node);
    node->~DocTreeNode();
    node = prev;
  }
}

// used_in_last_block_ starts at kNodesPerBlock, so the first call allocates a block; for example
// the 513th node with no freed slots opens a second block.
DocTreeNode* DocTreeNodes::NewNode() {
  void* slot;
  if (!free_slots_.empty()) {
    slot = free_slots_.back();
    free_slots_.pop_back();
  } else {
    if (used_in_last_block_ == kNodesPerBlock) {
      // Raw storage; nodes are constructed and destroyed one by one.
      auto* raw = static_cast<DocTreeNode*>(::operator new(sizeof(DocTreeNode) * kNodesPerBlock,
                                                           std::align_val_t(alignof(DocTreeNode))));
      blocks_.emplace_back(raw, [](DocTreeNode* p) {
        ::operator delete(p, std::align_val_t(alignof(DocTreeNode)));
      });
      used_in_last_block_ = 0;
    }
    // The index into raw block storage; the slot holds no object until the placement new below.
    slot = blocks_.back().get() + used_in_last_block_++;
  }
  // The node starts from its member initializers: not in the tree, no links, state -1, overlay -1.
  return new (slot) DocTreeNode(this);
}

// The memory stays inside its block; only the object ends, and the slot is reused last-in
// first-out.
void DocTreeNodes::ReleaseNode(DocTreeNode* node) {
  node->~DocTreeNode();
  free_slots_.push_back(node);
}

DocTreeNode* DocTreeNodes::AddChild(DocTreeNode* parent, std::string text) {
  return InternalAdd(parent, std::move(text));
}

DocTreeNode* DocTreeNodes::AddSibling(DocTreeNode* node, std::string text) {
  return InternalAdd(node ? node->parent_ : nullptr, std::move(text));
}

// Clears the cache first because an insertion shifts the absolute index of every later node.
DocTreeNode* DocTreeNodes::InternalAdd(DocTreeNode* parent, std::string text) {
  ClearCache();
  DocTreeNode* node;
  try {
    node = NewNode();
  } catch (const std::bad_alloc&) {
    // Block or vector growth failing is reported as EOutOfResources before anything is linked.
    throw EOutOfResources(kSInsertError);
  }
  node->data_value_ = 0;
  node->text_ = std::move(text);

  node->in_tree_ = true;
  node->parent_ = parent;
  // References to the list's ends, either the parent's children or the top-level list, so one
  // piece of code appends to both.
  DocTreeNode*& first = parent ? parent->first_child_ : first_;
  DocTreeNode*& last = parent ? parent->last_child_ : last_;
  node->prev_sibling_ = last;
  if (last) {
    last->next_sibling_ = node;
  } else {
    first = node;
  }
  last = node;
  ++count_;
  // Observers run after linking so they see the node in place; if they throw, Unlink restores the
  // links and count and the slot is freed.
  try {
    owner_->NotifyAdded(node);
  } catch (...) {
    Unlink(node);
    ReleaseNode(node);
    throw EOutOfResources(kSInsertError);
  }
  // The parent has just gained a child, so it is reported changed; NotifyChanged does nothing
  // while Updating.
  if (parent) owner_->NotifyChanged(parent);
  // Set after the observers ran, so a state index set in NodeAdded is overwritten.
  node->state_index_ = -1;
  return node;
}

// Removes the node from its sibling list only; parent_ and the child links are kept. in_tree_
// false stops Changed from notifying.
void DocTreeNodes::Unlink(DocTreeNode* node) {
  DocTreeNode*& first = node->parent_ ? node->parent_->first_child_ : first_;
  DocTreeNode*& last = node->parent_ ? node->parent_->last_child_ : last_;
  if (node->prev_sibling_) {
    node->prev_sibling_->next_sibling_ = node->next_sibling_;
  } else {
    first = node->next_sibling_;
  }
  if (node->next_sibling_) {
    node->next_sibling_->prev_sibling_ = node->prev_sibling_;
  } else {
    last = node->prev_sibling_;
  }
  node->prev_sibling_ = node->next_sibling_ = nullptr;
  node->in_tree_ = false;
  --count_;
}

// deleting_ is set first so that Changed calls made during NodeRemoving or the selection reset
// notify nobody. The selection is cleared before the slot is released.
void DocTreeNodes::FreeOne(DocTreeNode* node) {
  node->deleting_ = true;
  owner_->NotifyRemoving(node);
  if (owner_->Selected() == node) owner_->SetSelected(nullptr);
  if (cache_node_ == node) ClearCache();
  Unlink(node);
  ReleaseNode(node);
}

void DocTreeNodes::Delete(DocTreeNode* node) {
  if (!node) return;
  ClearCache();
  DocTreeNode* parent = node->parent_;
  // Reverse preorder over the subtree: every child goes before its parent, so each node is a
  // leaf by the time it is freed, and the walk needs no stack however deep the tree is.
  DocTreeNode* current = node;
  while (current->last_child_) current = current->last_child_;
  while (true) {
    // Decided before FreeOne, after which current must not be read.
    bool last = current == node;
    DocTreeNode* prev = last ? nullptr : current->GetPrev();
    FreeOne(current);
    if (last) break;
    current = prev;
  }
  // Reported only when the parent lost its last child.
  if (parent && !parent->first_child_) owner_->NotifyChanged(parent);
}

// An empty collection returns without events. Otherwise BeginUpdate silences NodeChanged and
// SuspendEvents silences the selection change, while observers still get NodeRemoving for each
// node.
void DocTreeNodes::Clear() {
  ClearCache();
  if (!first_) return;
  BeginUpdate();
  owner_->SuspendEvents(true);
  owner_->SetSelected(nullptr);
  DocTreeNode* node = last_;
  while (node->last_child_) node = node->last_child_;
  while (node) {
    DocTreeNode* prev = node->GetPrev();
    FreeOne(node);
    node = prev;
  }
  owner_->SuspendEvents(false);
  EndUpdate();
}

DocTreeNode* DocTreeNodes::Item(int32_t index) {
  if (index < 0) throw ETreeViewError(platform::kSInvalidIndex);
  DocTreeNode* result = nullptr;
  // With node 5 cached, Item(4) and Item(6) take one step from it; any other index walks from the
  // first node.
  if (cache_node_ && index >= cache_index_ - 1 && index <= cache_index_ + 1) {
    if (index == cache_index_) {
      result = cache_node_;
    } else if (index < cache_index_) {
      result = cache_node_->GetPrev();
    } else {
      result = cache_node_->GetNext();
    }
  } else if (index < count_) {
    result = first_;
    for (int32_t i = 0; i < index && result; ++i) result = result->GetNext();
  }
  if (!result) throw ETreeViewError(platform::kSInvalidIndex);
  cache_node_ = result;
  cache_index_ = index;
  return result;
}

}  // namespace scoop::tree
