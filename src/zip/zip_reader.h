// ZipReader: names an archive and holds its loaded directory: the entries in physical order
// (ByNone, owning them), a view in the order of SortMode (the same list for ByNone), and the
// end record.
//
// The directory is a cache of the file named by ZipName: dropped when the name changes,
// reloaded by LoadDirectory when the file's time or size differ from when it was read.
// The archive is opened for reading with writes by others denied; it stays open between calls
// only under KeepZipOpen.
//
// Errors: EFOpenError "Cannot open file %s" when the archive cannot be opened;
// EIncompleteZip "Incomplete Zip File", ENotAZipFile / EBadZipFile "Not a valid zip file!"
// for damaged archives (see IncompleteZipMode). A failed load leaves no directory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zip/buffered_file_stream.h"
#include "zip/end_central.h"
#include "zip/sorted_zip.h"
#include "zip/zip_header_info.h"

namespace scoop::zip {

// What to make of a file without an end record.
enum class IncompleteZipMode {
  izAssumeMulti = 0,    // one part of a multi-volume set: EIncompleteZip
  izAssumeNotAZip = 1,  // not an archive at all: ENotAZipFile
  izAssumeBad = 2,      // a damaged archive: rebuild the directory from the local headers
};

class ZipReader {
 public:
  using InCompleteZipEvent = std::function<void(ZipReader& sender, IncompleteZipMode& mode)>;

  ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;
  virtual ~ZipReader();

  const std::string& ZipName() const { return zip_name_; }
  // A name equal to the current one (ignoring ASCII case) changes nothing. Otherwise pending
  // directory changes are written (WritePendingChanges), then the directory, end record and
  // open file are dropped; nothing is opened yet.
  void SetZipName(std::string_view name);

  ZipSortMode SortMode() const { return sort_mode_; }
  void SetSortMode(ZipSortMode mode);
  bool KeepZipOpen() const { return keep_zip_open_; }
  void SetKeepZipOpen(bool keep);
  IncompleteZipMode GetIncompleteZipMode() const { return incomplete_zip_mode_; }
  void SetIncompleteZipMode(IncompleteZipMode mode) { incomplete_zip_mode_ = mode; }
  // Force written files to disk when they are closed.
  bool FlushFilesOnClose() const { return flush_files_on_close_; }
  void SetFlushFilesOnClose(bool flush) { flush_files_on_close_ = flush; }

  InCompleteZipEvent OnInCompleteZip;

  // Opens the archive and loads its directory unless the cached one is current. Returns the
  // number of entries. Throws the errors listed above.
  int LoadDirectory();
  // Entries of the loaded directory (none before LoadDirectory), in the view's order.
  int Count() const { return view()->Count(); }
  const ZipHeaderInfo& Entry(int index) const { return *view()->Items(index); }
  // The entries in physical order.
  const SortedZip& Entries() const { return *entries_; }
  const EndCentral& EndCentralRecord() const { return end_central_; }
  // The comment of an entry of the view, fetched from the archive when not loaded yet.
  std::optional<std::string> EntryComment(int index);
  // The archive comment, fetched when not loaded yet.
  std::optional<std::string> ZipComment();

 protected:
  const SortedZip* view() const { return view_ ? view_.get() : entries_.get(); }
  // Writes directory changes before the name changes; the reader has none to write.
  virtual void WritePendingChanges() {}

  // Opens the archive when it is not open (EFOpenError when it cannot be).
  BufferedFileStream& OpenArchive();
  void CloseArchive();
  bool ArchiveIsOpen() const { return archive_ != nullptr; }
  // Loads the directory from the open archive, discarding the previous one.
  void ReadDirectory();
  void DropDirectory();
  // Rebuilds the view for SortMode from the physical list.
  void BuildView();
  // Loads an entry's comment from its central header when it has one not yet loaded.
  void FetchComment(ZipHeaderInfo& entry);
  // Makes the given entries (physical order) and end record the loaded directory, with the
  // archive file's current time and size as the cache key.
  void AdoptDirectory(std::unique_ptr<SortedZip> entries, const EndCentral& end_central);

  std::unique_ptr<BufferedFileStream> archive_;
  std::unique_ptr<SortedZip> entries_;
  std::unique_ptr<SortedZip> view_;  // null when the view is entries_ itself
  EndCentral end_central_;
  bool directory_loaded_ = false;
  // An operation is running; the name cannot change under it.
  bool busy_ = false;

 private:
  [[noreturn]] void FailIncomplete();
  [[noreturn]] void FailBadDirectory();
  void RecoverFromLocalHeaders();
  std::optional<std::pair<uint32_t, int64_t>> CurrentCacheKey() const;

  std::string zip_name_;
  ZipSortMode sort_mode_ = ZipSortMode::ByNone;
  bool keep_zip_open_ = false;
  bool flush_files_on_close_ = false;
  IncompleteZipMode incomplete_zip_mode_ = IncompleteZipMode::izAssumeMulti;
  std::optional<std::pair<uint32_t, int64_t>> cache_key_;  // file time and size when read
};

}  // namespace scoop::zip
