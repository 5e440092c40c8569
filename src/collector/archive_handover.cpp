/*
 * Prepares and runs one archive update for the collector. Each file gets a fresh GUID entry name,
 * and in all mode the cached files not yet listed are added. Files the existing archive already
 * holds are first copied to a temporary folder. The zipper's OnStartZip callback maps whatever the
 * zipper is about to add back to its position: it renames the entry, records the original path as
 * its comment and marks the file stored. After zipping, staged copies are deleted, files never
 * stored are dropped from the lists, and an unstored first file raises an open error.
 */
#include "collector/archive_handover.h"

#include <unordered_set>

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/text.h"

namespace scoop::collector {

namespace {

// Copies are made in pieces of this size.
constexpr size_t kCopyChunk = 64 * 1024;

// Copies from to a new file to; false when either side fails (a partial copy is removed).
bool CopyFile(const std::string& from, const std::string& to) {
  auto source =
      platform::File::TryOpen(from, platform::FileAccess::kRead, platform::FileShare::kDenyWrite);
  if (!source) return false;
  try {
    platform::File target = platform::File::Create(to);
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
      size_t n = source->Read(buffer.data(), buffer.size());
      if (n == 0) break;
      // A short write removes the partial target, so no truncated copy stays behind.
      if (target.Write(buffer.data(), n) != n) {
        target.Close();
        platform::DeleteFile(to);
        return false;
      }
    }
    return true;
  } catch (const platform::Exception&) {
    platform::DeleteFile(to);
    return false;
  }
}

}  // namespace

ArchiveHandover::ArchiveHandover(CollectorState& state, zip::ZipWriter& zipper)
    : state_(state), zipper_(zipper) {
  zipper_.OnStartZip = [this](zip::ZipWriter& sender, const std::string& fname,
                              zip::ZipHeaderInfo& zip_header,
                              bool& skip) { zipperStartZip(sender, fname, zip_header, skip); };
}

ArchiveHandover::~ArchiveHandover() {
  // The callback captures this; unhooking it keeps the zipper from calling into a destroyed
  // object.
  zipper_.OnStartZip = nullptr;
  DeleteStagedCopies();
}

int ArchiveHandover::UpdateArchive(bool all_mode) {
  platform::StringList& files = state_.ArchiveFiles;
  platform::StringList& names = state_.EntryNames;
  names.Clear();
  substitutes_.clear();
  // Entry names are rebuilt on every call, one per listed file, keeping the file's extension.
  for (const auto& file : files) names.Add(FreshGuidString() + platform::ExtensionPart(file));

  if (all_mode) {
    std::unordered_set<std::string> listed;
    // Paths are compared in lower case, so a cached file that differs from a listed one only by
    // case is skipped. The insert's result also drops repeats within the cache list.
    for (const auto& file : files) listed.insert(platform::LowerCase(file));
    for (int k = 0; k < state_.CacheFiles.Count() && k < state_.CacheEntryNames.Count(); ++k) {
      const std::string& cached = state_.CacheFiles[k];
      if (platform::Trim(cached).empty() || !listed.insert(platform::LowerCase(cached)).second)
        continue;
      files.Add(cached);
      names.Add(state_.CacheEntryNames[k]);
      if (k < state_.RewrittenFiles.Count() && !platform::Trim(state_.RewrittenFiles[k]).empty()) {
        // The rewritten copy is zipped in place of the cached file and is recorded by its position
        // in files.
        substitutes_.emplace_back(files.Count() - 1, state_.RewrittenFiles[k]);
      }
    }
  }

  zipper_.SetZipName(state_.ArchivePath);
  PrepareListedFiles();
  stored_.assign(files.Count(), false);
  int added = 0;
  try {
    zipper_.SetFilesList(listed_);
    added = zipper_.Zip();
  } catch (...) {
    DeleteStagedCopies();
    throw;
  }
  DeleteStagedCopies();
  // Position 0 is the page, and an empty list counts as stored. Both values are read before
  // KeepStoredOnly shifts positions.
  const bool page_stored = stored_.empty() || stored_[0];
  const std::string page = files.Empty() ? std::string() : files[0];
  KeepStoredOnly();
  if (!page_stored)
    throw platform::EFOpenError(platform::FormatMessage(platform::kSFOpenError, page));
  return added;
}

void ArchiveHandover::PrepareListedFiles() {
  const platform::StringList& files = state_.ArchiveFiles;
  listed_.Assign(files);
  for (const auto& [position, file] : substitutes_) listed_.Put(position, file);
  // An empty file is updated like an empty archive: nothing there to collide with.
  auto size = platform::FileSizeOf(state_.ArchivePath);
  // A size that cannot be read also skips staging.
  if (!size || *size == 0 || !platform::FileExists(state_.ArchivePath)) return;
  // A damaged archive fails here, before anything is written.
  if (zipper_.LoadDirectory() == 0) return;
  std::string folder;
  for (int i = 0; i < files.Count(); ++i) {
    if (listed_[i] != files[i]) continue;  // handed over as a rewritten copy already
    // The writer's own rule says which listed files would meet an existing entry.
    if (!zipper_.HasEntryFor(files[i]) || !platform::FileExists(files[i])) continue;
    if (folder.empty()) folder = TempFolder();
    // Named by its entry name: a fresh GUID, which no existing entry can match.
    std::string copy = folder + state_.EntryNames[i];
    // A staged copy has a new path, so the writer does not meet the existing entry. listed_ then
    // points to the copy while files keeps the original.
    if (!CopyFile(files[i], copy)) {
      throw platform::EFCreateError(platform::FormatMessage(platform::kSFCreateError, copy));
    }
    staged_.push_back(copy);
    listed_.Put(i, copy);
  }
}

void ArchiveHandover::DeleteStagedCopies() {
  for (const auto& copy : staged_) platform::DeleteFile(copy);
  staged_.clear();
}

void ArchiveHandover::KeepStoredOnly() {
  platform::StringList& files = state_.ArchiveFiles;
  platform::StringList& names = state_.EntryNames;
  // Deleting from the end keeps the positions of entries not yet visited valid.
  for (int i = static_cast<int>(stored_.size()) - 1; i >= 0; --i) {
    if (stored_[i] || i >= files.Count() || i >= names.Count()) continue;
    files.Delete(i);
    names.Delete(i);
  }
  stored_.clear();
}

void ArchiveHandover::zipperStartZip(zip::ZipWriter& sender, const std::string& fname,
                                     zip::ZipHeaderInfo& zip_header, bool& skip) {
  const platform::StringList& files = state_.ArchiveFiles;
  const platform::StringList& names = state_.EntryNames;
  const std::string wanted = platform::LowerCase(fname);
  for (int i = 0; i < files.Count() && i < names.Count(); ++i) {
    // A position is staged when listed_ holds a different path from files, and the zipper may name
    // either path.
    const bool staged = i < listed_.Count() && listed_[i] != files[i];
    if (platform::LowerCase(files[i]) != wanted &&
        !(staged && platform::LowerCase(listed_[i]) == wanted))
      continue;
    zip_header.SetFileName(names[i]);
    zip_header.SetFileComment(files[i]);
    zip_header.SetDirectory("");
    if (staged) {
      // The copy is new; the entry keeps the original file's time.
      if (auto time = platform::FileDosTime(files[i])) zip_header.SetLastModDateTime(*time);
    }
    // Every position naming fname is marked, not only the first.
    if (i < static_cast<int>(stored_.size())) stored_[i] = true;
  }
}

}  // namespace scoop::collector
