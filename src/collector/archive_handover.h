// ArchiveHandover: puts an import's files into the box archive under entry names of their own.
//
// UpdateArchive gives every file of ArchiveFiles a new entry name (a fresh GUID plus the file's
// extension, no directory) in EntryNames, adds in the "import all" mode the cached pictures with
// the entry names chosen when the page was shown (a style sheet's rewritten copy, when there is
// one, in place of the cached file, which stays the entry's comment), and runs the archive writer
// on ArchivePath. The writer calls zipperStartZip for each file it adds; the handler names the
// entry and records the source path as its comment.
//
// Two rules keep the box's existing entries safe:
//  - The writer matches listed files against existing entries by the files' own names, before
//    the handler renames them, and would replace (or refuse) a file whose name equals an
//    existing entry's. Such a file is handed over as a temporary copy named by its entry name,
//    which no existing entry can match; the copies are deleted afterwards.
//  - After the writer has run, EntryNames and ArchiveFiles keep only the files it stored, so the
//    new node's Content never names an entry the archive does not hold. When the page file
//    itself was not stored, UpdateArchive throws: the import must not create a node for it.
//
// The handler is attached to the writer on construction; both objects must outlive this one.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "collector/collector_state.h"
#include "platform/string_list.h"
#include "zip/zip_writer.h"

namespace scoop::collector {

class ArchiveHandover {
 public:
  ArchiveHandover(CollectorState& state, zip::ZipWriter& zipper);
  ArchiveHandover(const ArchiveHandover&) = delete;
  ArchiveHandover& operator=(const ArchiveHandover&) = delete;
  ~ArchiveHandover();

  // Fills EntryNames, may extend ArchiveFiles (all_mode), runs the writer; returns the writer's
  // result. Throws what the writer throws (damaged or unwritable archive, full disk), EOSError
  // when no GUID can be made, EFOpenError when the page file (the first item) was not stored.
  int UpdateArchive(bool all_mode);

  // The writer's OnStartZip handler: for every position i whose file is fname (compared without
  // regard to ASCII letter case; the last such position decides) the entry is named
  // EntryNames[i], gets no directory and ArchiveFiles[i] as its comment. Never sets skip.
  void zipperStartZip(zip::ZipWriter& sender, const std::string& fname,
                      zip::ZipHeaderInfo& zip_header, bool& skip);

 private:
  // Chooses what the writer is handed for each ArchiveFiles item (a temporary copy where the
  // file's name collides with an existing entry); fills listed_.
  void PrepareListedFiles();
  void DeleteStagedCopies();
  // Drops the items the writer did not store from ArchiveFiles and EntryNames.
  void KeepStoredOnly();

  CollectorState& state_;
  zip::ZipWriter& zipper_;
  platform::StringList listed_;      // what the writer was given, per ArchiveFiles position
  std::vector<std::string> staged_;  // temporary copies to delete
  std::vector<bool> stored_;         // per ArchiveFiles position: the handler named its entry
  // ArchiveFiles positions whose bytes come from another file (a rewritten style sheet).
  std::vector<std::pair<int, std::string>> substitutes_;
};

}  // namespace scoop::collector
