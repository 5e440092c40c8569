// DocTreeView: the model side of the document tree control. Owns Items (and so every node),
// holds the selection, the layout version of the node stream and the properties the
// presentation draws with. Presentations attach through TreeObserver and are not owned.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "tree/doc_tree_nodes.h"
#include "tree/tree_observer.h"

namespace scoop::tree {

class ImageList;

// Option bits, bit 0 first.
enum DocTreeViewOption : uint32_t {
  tvoExpandOnDblClk = 1u << 0,
  tvoExpandButtons3D = 1u << 1,
  tvoFlatCheckBoxes = 1u << 2,
  tvoHideSelection = 1u << 3,
  tvoRowSelect = 1u << 4,
  tvoShowButtons = 1u << 5,
  tvoShowLines = 1u << 6,
  tvoShowRoot = 1u << 7,
  tvoHotTrack = 1u << 8,
  tvoAutoURL = 1u << 9,
  tvoToolTips = 1u << 10,
  tvoEditText = 1u << 11,
  tvo3StateCheckbox = 1u << 12,
};
using DocTreeViewOptions = uint32_t;
// ExpandOnDblClk, HideSelection, ShowButtons, ShowLines, ShowRoot, ToolTips.
inline constexpr DocTreeViewOptions kDefaultTreeOptions = 1257;

class DocTreeView {
 public:
  DocTreeView();
  DocTreeView(const DocTreeView&) = delete;
  DocTreeView& operator=(const DocTreeView&) = delete;
  ~DocTreeView();

  DocTreeNodes& Items() { return items_; }
  const DocTreeNodes& Items() const { return items_; }

  DocTreeNode* Selected() const { return selected_; }
  // Makes node (or none) the selection and tells the observers when it changes.
  void SetSelected(DocTreeNode* node);

  int32_t StreamVersion() const { return stream_version_; }
  void SetStreamVersion(int32_t version) { stream_version_ = version; }

  // Reads the tree file (opened without sharing; an open held by another process is waited for
  // a few seconds). Throws EFOpenError "Cannot open file %s" leaving the tree as it was (also
  // for a name that is not a regular file), or EReadError "Stream read error" with the nodes
  // read so far.
  void LoadTreeFile(std::string_view file_name);
  // Writes the tree file. The existing file is locked exclusively first (EFCreateError "Cannot
  // create file %s" when another opener still holds it after a few seconds, or it is not a
  // writable regular file); the stream goes to a file beside it that has no name yet (a
  // temporary file where the file system cannot do that), reaches the disk and replaces the old
  // file in one rename. A tree file that is a symbolic link is replaced at its target. Any
  // failure (EWriteError "Stream write error" when the disk is full) leaves the old file as it
  // was and no temporary file behind.
  void SaveTreeFile(std::string_view file_name);

  // Presentation properties.
  DocTreeViewOptions Options() const { return options_; }
  void SetOptions(DocTreeViewOptions options) { options_ = options; }
  bool HasOption(DocTreeViewOption option) const { return (options_ & option) != 0; }
  int Indent() const { return indent_; }
  void SetIndent(int indent) { indent_ = indent; }
  const ImageList* Images() const { return images_; }
  void SetImages(const ImageList* images) { images_ = images; }  // not owned
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  bool RightClickSelects() const { return right_click_selects_; }
  void SetRightClickSelects(bool value) { right_click_selects_ = value; }

  // Events. Unassigned events change nothing.
  std::function<void(DocTreeNode*)> OnToggleCheckbox;
  std::function<void(DocTreeNode*)> OnChange;

  // Observers are not owned and must detach before they die.
  void AddObserver(TreeObserver* observer);
  void RemoveObserver(TreeObserver* observer);

  // Called by the model.
  void NotifyAdded(DocTreeNode* node);
  void NotifyRemoving(DocTreeNode* node);
  void NotifyChanged(DocTreeNode* node);
  // While set, selection changes are not reported (during Clear).
  void SuspendEvents(bool suspend) { events_suspended_ = suspend; }

 private:
  DocTreeNodes items_;
  DocTreeNode* selected_ = nullptr;
  int32_t stream_version_ = 0;
  DocTreeViewOptions options_ = kDefaultTreeOptions;
  int indent_ = 19;
  const ImageList* images_ = nullptr;
  bool read_only_ = false;
  bool right_click_selects_ = false;
  bool events_suspended_ = false;
  std::vector<TreeObserver*> observers_;
};

}  // namespace scoop::tree
