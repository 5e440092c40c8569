#include "tree/doc_tree_view.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/temp.h"
#include "tree/tree_file_stream.h"

namespace scoop {

namespace {

// Directory of a file name, with its separator; empty for a bare name. Core paths use "\" and
// ":", and POSIX paths given to the tools use "/".
std::string DirectoryOf(std::string_view path) {
  size_t at = path.find_last_of("\\/:");
  return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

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
  File file = File::Open(file_name, FileAccess::kRead, FileShare::kExclusive, kHeldFileWaitMs);
  TreeFileStream stream(std::move(file), TreeFileStream::Mode::kRead);
  items_.ReadNodes(stream);
}

void DocTreeView::SaveTreeFile(std::string_view file_name) {
  const std::string create_error = FormatMessage(kSFCreateError, std::string(file_name));
  // Hold the old file exclusively while the new one is written: a file the host has open makes
  // the save fail before anything is written, and nobody opens it meanwhile. The hold ends just
  // before the finished file takes the name, since some platforms refuse to replace an open file.
  std::optional<File> old_file;
  if (PathExists(file_name)) {
    old_file = File::TryOpen(file_name, FileAccess::kWrite, FileShare::kExclusive, kHeldFileWaitMs);
    if (!old_file) throw EFCreateError(create_error);
  }
  // The new file is made beside the file the name finally leads to, so a tree file that is a
  // link to a file elsewhere is replaced there and the link stays.
  std::string directory = DirectoryOf(FinalPath(file_name));
  // Best: a file without a name, named only once complete, so even a crash leaves nothing.
  if (auto unnamed = File::CreateUnnamed(directory)) {
    TreeFileStream stream(std::move(*unnamed), TreeFileStream::Mode::kWrite);
    items_.WriteNodes(stream);
    stream.FlushBuffer();
    if (!stream.file().Flush()) throw EWriteError(kSWriteError);
    old_file.reset();
    if (!stream.file().PublishAs(file_name)) throw EFCreateError(create_error);
    SyncDirectory(directory.empty() ? std::string(".") : directory);
    return;
  }
  std::string temp_name;
  try {
    temp_name = GetTempFileNameA(directory, kSaveTempPrefix);
  } catch (const EFCreateError&) {
    throw EFCreateError(create_error);
  }
  try {
    auto temp = File::TryOpen(temp_name, FileAccess::kWrite, FileShare::kExclusive);
    if (!temp) throw EFCreateError(create_error);
    TreeFileStream stream(std::move(*temp), TreeFileStream::Mode::kWrite);
    items_.WriteNodes(stream);
    stream.FlushBuffer();
    if (!stream.file().Flush()) throw EWriteError(kSWriteError);
    stream.file().Close();
    old_file.reset();
    if (!RenameFile(temp_name, file_name)) throw EFCreateError(create_error);
  } catch (...) {
    DeleteFile(temp_name);
    throw;
  }
  SyncDirectory(directory.empty() ? std::string(".") : directory);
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

}  // namespace scoop
