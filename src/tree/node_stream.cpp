// The node stream: the byte layout of the box's tree file "document.tvw", shared with the host
// application byte for byte. All integers are signed 32-bit little-endian, single bytes are
// unsigned, strings are raw ANSI bytes without terminator. No magic, version, checksum or end
// marker; bytes after the last entry are never read.
//
//   stream  := N:int32 (number of top-level nodes)  entry * N
//   entry   := S:int32 (record size, 39 + L)  record[S]  content[C]  kind[K]  entry * M
//   record  (294 bytes in full; only the first S are stored; fields packed, no alignment)
//     0  int32  ImageIndex
//     4  int32  SelectedIndex
//     8  int32  StateIndex
//    12  int32  OverlayIndex
//    16  uint8  CheckboxType (0 none, 1 check box, 2 radio button)
//    17  uint8  flags: bit 0 Checked, bit 1 Grayed
//    18  int32  reserved, written as 0
//    22  int32  DataValue
//    26  int32  C, byte length of Content
//    30  int32  K, byte length of Kind
//    34  int32  M, number of children
//    38  uint8  L, byte length of Text, at most 255
//    39  L bytes of Text
//
// Entries come in preorder: a node's whole subtree follows it before its next sibling. Reading
// runs every field through the node's setters, so a state index of 0 comes back as -1, a check
// box type overrides the state index, radio siblings lose their marks, reserved bytes and
// unused flag bits come back as 0, and Content or Kind stop at a zero byte.
#include <cstring>
#include <vector>

#include "platform/errors.h"
#include "platform/little_endian.h"
#include "tree/doc_tree_node.h"
#include "tree/doc_tree_nodes.h"
#include "tree/doc_tree_view.h"
#include "tree/tree_stream.h"

namespace scoop::tree {

namespace {

// Record offsets.
constexpr int kImageIndexAt = 0;
constexpr int kSelectedIndexAt = 4;
constexpr int kStateIndexAt = 8;
constexpr int kOverlayIndexAt = 12;
constexpr int kCheckboxTypeAt = 16;
constexpr int kCheckFlagsAt = 17;
constexpr int kDataValueAt = 22;
constexpr int kContentLengthAt = 26;
constexpr int kKindLengthAt = 30;
constexpr int kChildCountAt = 34;
constexpr int kTextLengthAt = 38;
constexpr int kTextAt = 39;
constexpr int kMaxTextLength = 255;
// Record size of a node without caption: everything before the text.
constexpr int kRecordHeadSize = kNodeRecordSize - kMaxTextLength;  // 39

constexpr unsigned kCheckedFlag = 1;
constexpr unsigned kGrayedFlag = 2;

int32_t GetInt32(const NodeRecordBuffer& r, int at) {
  return static_cast<int32_t>(platform::little_endian::Get32(&r[at]));
}

void PutInt32(NodeRecordBuffer& r, int at, int64_t value) {
  platform::little_endian::Put32(&r[at], static_cast<uint32_t>(value));
}

// A string of a stored length; a zero byte among the bytes ends it.
std::string ReadCutString(TreeStream& stream, int32_t length) {
  if (length <= 0) return std::string();
  std::string s = stream.ReadString(static_cast<size_t>(length));
  size_t zero = s.find('\0');
  if (zero != std::string::npos) s.resize(zero);
  return s;
}

int32_t LengthField(const std::string& s) {
  // A string this long cannot be described by the layout.
  if (s.size() > static_cast<size_t>(INT32_MAX))
    throw platform::EWriteError(platform::kSWriteError);
  return static_cast<int32_t>(s.size());
}

}  // namespace

int32_t DocTreeNode::ReadOwnEntry(TreeStream& stream, NodeRecordBuffer& record) {
  owner_->ClearCache();
  int32_t size = stream.ReadInt32();
  // Well-formed records hold 39 + L bytes; anything outside the record's bounds, or a caption
  // that would run past the bytes stored, can only come from a damaged file.
  if (size < kRecordHeadSize || size > kNodeRecordSize)
    throw platform::EReadError(platform::kSReadError);
  stream.ReadBuffer(record.data(), static_cast<size_t>(size));
  int text_length = record[kTextLengthAt];
  if (kRecordHeadSize + text_length > size) throw platform::EReadError(platform::kSReadError);

  // The strings are taken as they arrive; the setters run only once both are there.
  content_ = ReadCutString(stream, GetInt32(record, kContentLengthAt));
  kind_ = ReadCutString(stream, GetInt32(record, kKindLengthAt));

  SetText(std::string(reinterpret_cast<const char*>(record.data() + kTextAt), text_length));
  SetImageIndex(GetInt32(record, kImageIndexAt));
  SetSelectedIndex(GetInt32(record, kSelectedIndexAt));
  SetStateIndex(GetInt32(record, kStateIndexAt));
  SetOverlayIndex(GetInt32(record, kOverlayIndexAt));
  SetDataValue(GetInt32(record, kDataValueAt));
  SetCheckboxType(record[kCheckboxTypeAt]);
  SetChecked((record[kCheckFlagsAt] & kCheckedFlag) != 0);
  SetGrayed((record[kCheckFlagsAt] & kGrayedFlag) != 0);
  return GetInt32(record, kChildCountAt);
}

void DocTreeNode::ReadNode(TreeStream& stream, NodeRecordBuffer& record) {
  // The subtree is read with an explicit stack, so a deep (or maliciously deep) file cannot
  // exhaust the call stack. Each frame is a node and the number of its children still to come.
  struct Pending {
    DocTreeNode* node;
    int32_t children_left;
  };
  std::vector<Pending> stack;
  int32_t children = ReadOwnEntry(stream, record);
  if (children > 0) stack.push_back({this, children});
  while (!stack.empty()) {
    Pending& top = stack.back();
    if (top.children_left <= 0) {
      stack.pop_back();
      continue;
    }
    --top.children_left;
    DocTreeNode* child = owner_->AddChild(top.node, std::string());
    int32_t grandchildren = child->ReadOwnEntry(stream, record);
    if (grandchildren > 0) stack.push_back({child, grandchildren});
  }
}

void DocTreeNode::WriteOwnEntry(TreeStream& stream, NodeRecordBuffer& record) const {
  int text_length = text_.size() > kMaxTextLength ? kMaxTextLength : static_cast<int>(text_.size());
  int size = kRecordHeadSize + text_length;
  // Only the first size bytes are stored, so only those need clearing.
  std::memset(record.data(), 0, static_cast<size_t>(size));
  record[kTextLengthAt] = static_cast<unsigned char>(text_length);
  std::memcpy(record.data() + kTextAt, text_.data(), text_length);
  PutInt32(record, kImageIndexAt, image_index_);
  PutInt32(record, kSelectedIndexAt, selected_index_);
  PutInt32(record, kOverlayIndexAt, overlay_index_);
  PutInt32(record, kStateIndexAt, state_index_);
  PutInt32(record, kDataValueAt, data_value_);
  PutInt32(record, kChildCountAt, ChildCount());
  record[kCheckboxTypeAt] = checkbox_type_;
  record[kCheckFlagsAt] = (checked_ ? kCheckedFlag : 0) | (grayed_ ? kGrayedFlag : 0);
  PutInt32(record, kContentLengthAt, LengthField(content_));
  PutInt32(record, kKindLengthAt, LengthField(kind_));
  stream.WriteInt32(size);
  stream.WriteBuffer(record.data(), static_cast<size_t>(size));
  if (!content_.empty()) stream.WriteBuffer(content_.data(), content_.size());
  if (!kind_.empty()) stream.WriteBuffer(kind_.data(), kind_.size());
}

void DocTreeNode::WriteNode(TreeStream& stream, NodeRecordBuffer& record) const {
  // Preorder over the subtree, which is exactly the order of the entries.
  const DocTreeNode* node = this;
  while (node) {
    node->WriteOwnEntry(stream, record);
    if (node->first_child_) {
      node = node->first_child_;
      continue;
    }
    while (node != this && !node->next_sibling_) node = node->parent_;
    node = node == this ? nullptr : node->next_sibling_;
  }
}

void DocTreeNodes::ReadNodes(TreeStream& stream) {
  NodeRecordBuffer record{};
  Clear();
  struct UpdateScope {
    DocTreeNodes* nodes;
    ~UpdateScope() { nodes->EndUpdate(); }
  } scope{this};
  BeginUpdate();
  int32_t top_count = stream.ReadInt32();
  for (int32_t i = 0; i < top_count; ++i) {
    DocTreeNode* node = AddSibling(nullptr, std::string());
    node->ReadNode(stream, record);
  }
  owner_->SetStreamVersion(1);
}

void DocTreeNodes::WriteNodes(TreeStream& stream) {
  owner_->SetStreamVersion(1);
  NodeRecordBuffer record{};
  int32_t top_count = 0;
  for (DocTreeNode* n = first_; n; n = n->next_sibling_) ++top_count;
  stream.WriteInt32(top_count);
  for (DocTreeNode* n = first_; n; n = n->next_sibling_) n->WriteNode(stream, record);
}

}  // namespace scoop::tree
