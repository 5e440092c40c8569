// DocTreeNode: one node of the box's document tree. Nodes are created and freed only by their
// DocTreeNodes collection (AddChild, AddSibling, Delete, Clear); a node pointer stays valid until
// its node is deleted. Setters apply the rules the host application's tree relies on (see each
// one); Content and Kind are plain assignments.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace scoop::tree {

class DocTreeNodes;
class DocTreeView;
class TreeStream;

// Size of the fixed node record in the tree file; one buffer of this size is shared by a whole
// read or write.
inline constexpr int kNodeRecordSize = 294;
using NodeRecordBuffer = std::array<unsigned char, kNodeRecordSize>;

class DocTreeNode {
 public:
  DocTreeNode(const DocTreeNode&) = delete;
  DocTreeNode& operator=(const DocTreeNode&) = delete;

  const std::string& Text() const { return text_; }
  void SetText(std::string text);
  const std::string& Content() const { return content_; }
  void SetContent(std::string content) { content_ = std::move(content); }
  const std::string& Kind() const { return kind_; }
  void SetKind(std::string kind) { kind_ = std::move(kind); }
  int32_t DataValue() const { return data_value_; }
  void SetDataValue(int32_t value) { data_value_ = value; }

  // Picture indexes are stored as given, without range check.
  int32_t ImageIndex() const { return image_index_; }
  void SetImageIndex(int32_t index);
  int32_t SelectedIndex() const { return selected_index_; }
  void SetSelectedIndex(int32_t index);
  int32_t OverlayIndex() const { return overlay_index_; }
  void SetOverlayIndex(int32_t index);
  // 0 is stored as -1; with CheckboxType 1 only -1 and 1 are taken, anything else is ignored.
  int32_t StateIndex() const { return state_index_; }
  void SetStateIndex(int32_t index);
  // 0 none, 1 check box, 2 radio button. A change sets StateIndex to 1 (box) or -1 (none).
  uint8_t CheckboxType() const { return checkbox_type_; }
  void SetCheckboxType(uint8_t type);
  // Checking a radio button unchecks every sibling; raises the view's OnToggleCheckbox.
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  // A radio button passes its grayed state to all of its siblings.
  bool Grayed() const { return grayed_; }
  void SetGrayed(bool grayed);

  DocTreeNode* Parent() const { return parent_; }
  DocTreeNode* FirstChild() const { return first_child_; }
  DocTreeNode* LastChild() const { return last_child_; }
  DocTreeNode* NextSibling() const { return next_sibling_; }
  DocTreeNode* PrevSibling() const { return prev_sibling_; }
  bool HasChildren() const { return first_child_ != nullptr; }
  int ChildCount() const;  // walks the children
  int Level() const;       // number of ancestors
  int AbsoluteIndex() const;
  // Preorder neighbours: the next node after this one, the node before it; none at the ends.
  DocTreeNode* GetNext() const;
  DocTreeNode* GetPrev() const;

  bool Selected() const;
  // True makes this node the view's selection; false clears the selection if it is this node.
  void SetSelected(bool selected);

  DocTreeNodes* Owner() const { return owner_; }
  DocTreeView* TreeView() const;

  // One node entry of the tree file with its whole subtree (layout in node_stream.cpp).
  // ReadNode expects a freshly appended node and appends its children; on EReadError the
  // nodes read so far stay in the tree. WriteNode throws EWriteError on a short write.
  void ReadNode(TreeStream& stream, NodeRecordBuffer& record);
  void WriteNode(TreeStream& stream, NodeRecordBuffer& record) const;

 private:
  friend class DocTreeNodes;
  explicit DocTreeNode(DocTreeNodes* owner) : owner_(owner) {}
  ~DocTreeNode() = default;

  void Changed();
  // Reads this node's own entry (record and strings, not the children); returns the stored
  // child count.
  int32_t ReadOwnEntry(TreeStream& stream, NodeRecordBuffer& record);
  void WriteOwnEntry(TreeStream& stream, NodeRecordBuffer& record) const;

  uint8_t checkbox_type_ = 0;
  bool checked_ = false;
  DocTreeNodes* owner_;
  std::string text_;
  std::string content_;
  std::string kind_;
  int32_t data_value_ = 0;
  int32_t image_index_ = 0;
  int32_t selected_index_ = 0;
  int32_t overlay_index_ = -1;
  int32_t state_index_ = -1;
  bool deleting_ = false;
  bool in_tree_ = false;
  bool grayed_ = false;

  DocTreeNode* parent_ = nullptr;
  DocTreeNode* first_child_ = nullptr;
  DocTreeNode* last_child_ = nullptr;
  DocTreeNode* next_sibling_ = nullptr;
  DocTreeNode* prev_sibling_ = nullptr;
};

}  // namespace scoop::tree
