// DocTreeNodes: all nodes of one DocTreeView, which owns it. Owns every node; deleting a node
// deletes its subtree. Count is kept as nodes come and go. Item keeps a one-entry cache so that
// walking Item(0), Item(1), ... visits the tree once in all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tree/doc_tree_node.h"

namespace scoop::tree {

class DocTreeView;
class TreeStream;

class DocTreeNodes {
 public:
  explicit DocTreeNodes(DocTreeView* owner) : owner_(owner) {}
  DocTreeNodes(const DocTreeNodes&) = delete;
  DocTreeNodes& operator=(const DocTreeNodes&) = delete;
  ~DocTreeNodes();

  DocTreeView* Owner() const { return owner_; }

  // Appends a node with caption text as the last child of parent (last top-level node when
  // parent is none). Throws EOutOfResources "Unable to insert an item" when the presentation
  // refuses the row; the tree is then unchanged.
  DocTreeNode* AddChild(DocTreeNode* parent, std::string text);
  // Appends as the last child of node's parent (last top-level node for none or a top node).
  DocTreeNode* AddSibling(DocTreeNode* node, std::string text);
  // The node with that AbsoluteIndex; throws ETreeViewError "Invalid index" when there is none.
  DocTreeNode* Item(int32_t index);
  DocTreeNode* FirstNode() const { return first_; }
  DocTreeNode* LastTopNode() const { return last_; }
  int Count() const { return count_; }

  // Frees node and its subtree (children first).
  void Delete(DocTreeNode* node);
  // Frees every node, last in preorder first; the selection becomes none.
  void Clear();

  // The whole node stream: top-level count, then each top-level entry with its subtree. Both
  // set the view's StreamVersion to 1. ReadNodes clears first; on EReadError the nodes read so
  // far (and the one cut short) stay.
  void ReadNodes(TreeStream& stream);
  void WriteNodes(TreeStream& stream);

  void BeginUpdate() { ++update_count_; }
  void EndUpdate() { --update_count_; }
  bool Updating() const { return update_count_ > 0; }

 private:
  friend class DocTreeNode;
  DocTreeNode* InternalAdd(DocTreeNode* parent, std::string text);
  void Unlink(DocTreeNode* node);
  void FreeOne(DocTreeNode* node);  // node must be a leaf
  // Nodes live in blocks owned by the collection: one allocation per block instead of one per
  // node keeps loading a large tree cheap. Freed slots are reused.
  DocTreeNode* NewNode();
  void ReleaseNode(DocTreeNode* node);
  void ClearCache() {
    cache_node_ = nullptr;
    cache_index_ = -1;
  }

  DocTreeView* owner_;
  int update_count_ = 0;
  DocTreeNode* cache_node_ = nullptr;
  int32_t cache_index_ = -1;
  DocTreeNode* first_ = nullptr;
  DocTreeNode* last_ = nullptr;
  int count_ = 0;
  static constexpr size_t kNodesPerBlock = 512;
  std::vector<std::unique_ptr<DocTreeNode[], void (*)(DocTreeNode*)>> blocks_;
  size_t used_in_last_block_ = kNodesPerBlock;
  std::vector<DocTreeNode*> free_slots_;
};

}  // namespace scoop::tree
