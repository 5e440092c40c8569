#include "tree/doc_tree_view.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/whole_file.h"
#include "tree/tree_file_stream.h"

namespace scoop::tree {

namespace {

// Prefix of the temporary file a save writes beside the tree file.
constexpr char kSaveTempPrefix[] = "tvw";

// The host and other collector windows hold the tree file only for one load or save; a load or
// save that meets such an open waits this long for it before failing.
constexpr int kHeldFileWaitMs = 5000;

}  // namespace

DocTreeView::DocTreeView() : items_(this) {}

DocTreeView::~DocTreeView() = default;

void DocTreeView::SetSelected(DocTreeNode* node) {
  if (node == selected_) return;
  selected_ = node;
  if (events_suspended_) return;
  for (TreeObserver* o : observers_) o->SelectionChanged(node);
  if (OnChange) OnChange(node);
}

void DocTreeView::LoadTreeFile(std::string_view file_name) {
  platform::File file = platform::File::Open(file_name, platform::FileAccess::kRead,
                                             platform::FileShare::kExclusive, kHeldFileWaitMs);
  TreeFileStream stream(std::move(file), TreeFileStream::Mode::kRead);
  items_.ReadNodes(stream);
}

void DocTreeView::SaveTreeFile(std::string_view file_name) {
  // Hold the old file exclusively while the new one is written: a file the host has open makes
  // the save fail before anything is written, and nobody opens it meanwhile. The hold ends just
  // before the finished file takes the name, since some platforms refuse to replace an open file.
  std::optional<platform::File> old_file;
  if (platform::PathExists(file_name)) {
    old_file = platform::File::TryOpen(file_name, platform::FileAccess::kWrite,
                                       platform::FileShare::kExclusive, kHeldFileWaitMs);
    if (!old_file)
      throw platform::EFCreateError(
          platform::FormatMessage(platform::kSFCreateError, std::string(file_name)));
  }
  platform::FileReplacement replacement(file_name, kSaveTempPrefix);
  TreeFileStream stream(replacement.TakeFile(), TreeFileStream::Mode::kWrite);
  items_.WriteNodes(stream);
  stream.FlushBuffer();
  replacement.Sync(stream.file());
  old_file.reset();
  replacement.Publish(stream.file());
}

void DocTreeView::AddObserver(TreeObserver* observer) { observers_.push_back(observer); }

void DocTreeView::RemoveObserver(TreeObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void DocTreeView::NotifyAdded(DocTreeNode* node) {
  for (TreeObserver* o : observers_) o->NodeAdded(node);
}

void DocTreeView::NotifyRemoving(DocTreeNode* node) {
  for (TreeObserver* o : observers_) o->NodeRemoving(node);
}

void DocTreeView::NotifyChanged(DocTreeNode* node) {
  if (items_.Updating()) return;
  for (TreeObserver* o : observers_) o->NodeChanged(node);
}

}  // namespace scoop::tree
