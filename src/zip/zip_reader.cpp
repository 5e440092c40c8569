/*
 * Reads a ZIP archive's central directory and keeps it as a cache of the named file. LoadDirectory
 * opens the archive and reuses the directory while the file's DOS time and size match the key
 * taken when it was read; otherwise ReadDirectory finds the end record, checks the signature at
 * the central offset and adopts each central header into the owning physical list. BuildView then
 * lays a sorted, non-owning view over that list. A damaged archive goes through FailIncomplete or
 * FailBadDirectory, where izAssumeBad rebuilds the list from local headers and signals success by
 * throwing RecoveredDirectory, which ReadDirectory catches. Comments are fetched lazily, and the
 * archive is closed after each call unless KeepZipOpen is set.
 */
#include "zip/zip_reader.h"

#include "platform/file.h"
#include "platform/little_endian.h"
#include "platform/text.h"
#include "zip/zip_errors.h"
#include "zip/zip_format.h"

namespace scoop::zip {

namespace {

std::unique_ptr<SortedZip> NewPhysicalList() {
  // The physical list owns its entries and keeps duplicates; the sorted views built from it pass
  // false and only point into it.
  return std::make_unique<SortedZip>(ZipSortMode::ByNone, Duplicates::kAccept, true);
}

// An entry sized or placed by the 64-bit extension, which this reader does not carry, cannot be
// copied faithfully.
bool CarriesZip64Marker(const ZipHeaderInfo& entry) {
  using format::kZip64Marker;
  return entry.CompressedSize() == kZip64Marker || entry.UncompressedSize() == kZip64Marker ||
         entry.LocalHeaderOffset() == kZip64Marker;
}

}  // namespace

ZipReader::ZipReader() : entries_(NewPhysicalList()) {}

ZipReader::~ZipReader() { CloseArchive(); }

void ZipReader::SetZipName(std::string_view name) {
  // The same name in another ASCII case keeps the cached directory and the open file.
  if (platform::EqualsIgnoreCase(name, zip_name_)) return;
  if (busy_) throw platform::Exception(kZipBusy);
  // Pending changes are written while the old name still holds, before the file and directory go.
  if (end_central_.Modified()) WritePendingChanges();
  CloseArchive();
  DropDirectory();
  zip_name_ = name;
}

void ZipReader::SetSortMode(ZipSortMode mode) {
  if (mode == sort_mode_) return;
  sort_mode_ = mode;
  BuildView();
}

void ZipReader::SetKeepZipOpen(bool keep) {
  keep_zip_open_ = keep;
  if (!keep) CloseArchive();
}

BufferedFileStream& ZipReader::OpenArchive() {
  if (!archive_) {
    platform::File file = platform::File::Open(zip_name_, platform::FileAccess::kRead,
                                               platform::FileShare::kDenyWrite);
    archive_ = std::make_unique<BufferedFileStream>(std::move(file));
  }
  return *archive_;
}

void ZipReader::CloseArchive() {
  if (archive_) {
    archive_->Close();
    archive_.reset();
  }
}

void ZipReader::DropDirectory() {
  view_.reset();
  // The view is reset before the list it points into is replaced.
  entries_ = NewPhysicalList();
  end_central_.Clear();
  directory_loaded_ = false;
  cache_key_.reset();
}

void ZipReader::BuildView() {
  view_.reset();
  if (sort_mode_ == ZipSortMode::ByNone) return;
  auto view = std::make_unique<SortedZip>(sort_mode_, Duplicates::kAccept, false);
  for (int i = 0; i < entries_->Count(); ++i) view->Add(entries_->Items(i));
  view_ = std::move(view);
}

std::optional<std::pair<uint32_t, int64_t>> ZipReader::CurrentCacheKey() const {
  auto time = platform::FileDosTime(zip_name_);
  auto size = platform::FileSizeOf(zip_name_);
  // Without a time or size there is no key, so LoadDirectory rereads on every call.
  if (!time || !size) return std::nullopt;
  return std::make_pair(*time, *size);
}

int ZipReader::LoadDirectory() {
  // Fresh only when a directory is loaded and its key equals the file's present one; a rewrite
  // that keeps both the same DOS time and size goes unnoticed.
  bool fresh = directory_loaded_ && cache_key_ && cache_key_ == CurrentCacheKey();
  try {
    // The archive is opened even when fresh, so an unopenable file still throws.
    OpenArchive();
    if (!fresh) ReadDirectory();
  } catch (...) {
    if (!keep_zip_open_) CloseArchive();
    throw;
  }
  if (!keep_zip_open_) CloseArchive();
  return Count();
}

void ZipReader::FailIncomplete() {
  IncompleteZipMode mode = incomplete_zip_mode_;
  // The handler may change the mode that the switch then follows.
  if (OnInCompleteZip) OnInCompleteZip(*this, mode);
  switch (mode) {
    case IncompleteZipMode::izAssumeNotAZip:
      throw ENotAZipFile(kZipNotValid);
    case IncompleteZipMode::izAssumeBad:
      // On success this throws RecoveredDirectory, so the EBadZipFile below is thrown only when no
      // entry was found.
      RecoverFromLocalHeaders();
      throw EBadZipFile(kZipNotValid);  // not reached when recovery found entries
    case IncompleteZipMode::izAssumeMulti:
      break;
  }
  throw EIncompleteZip(kZipIncomplete);
}

void ZipReader::FailBadDirectory() {
  IncompleteZipMode mode = incomplete_zip_mode_;
  if (OnInCompleteZip) OnInCompleteZip(*this, mode);
  if (mode == IncompleteZipMode::izAssumeBad) RecoverFromLocalHeaders();
  throw EBadZipFile(kZipNotValid);
}

// Walks the local headers from the start of the file, one entry after another, and stops at
// the first place that does not hold one. Throws a private marker when it found entries, so
// the failing paths above can return normally through the catch in ReadDirectory.
namespace {
struct RecoveredDirectory {};
}  // namespace

void ZipReader::RecoverFromLocalHeaders() {
  BufferedFileStream& in = *archive_;
  auto found = NewPhysicalList();
  in.Seek(0, platform::SeekOrigin::kBegin);
  int64_t size = in.Size();
  while (true) {
    auto entry = std::make_unique<ZipHeaderInfo>();
    // An entry sized by a 64-bit extension cannot be copied faithfully, here as in the
    // directory; the scan ends before it.
    if (!entry->ReadLocalHeader(in) || CarriesZip64Marker(*entry)) break;
    // Where ReadLocalHeader left the stream, plus the extra field and the data: at 60 with extra 4
    // and 100 compressed bytes, the next header is at 164.
    int64_t next = in.Position() + entry->LocalExtraLength() + entry->CompressedSize();
    // An entry whose data runs past the end of the file is not kept.
    if (next > size) break;
    found->Adopt(std::move(entry));
    in.Seek(next, platform::SeekOrigin::kBegin);
  }
  if (found->Count() == 0) return;
  entries_ = std::move(found);
  end_central_.Clear();
  // The rebuilt end record holds only the entry counts; its other fields stay cleared.
  end_central_.SetTotalEntries(static_cast<uint16_t>(entries_->Count()));
  end_central_.SetEntriesThisDisk(end_central_.TotalEntries());
  throw RecoveredDirectory{};
}

void ZipReader::ReadDirectory() {
  // Dropped first, so a failed read leaves no directory behind.
  DropDirectory();
  BufferedFileStream& in = *archive_;
  try {
    if (!end_central_.FindEndCentral(in)) FailIncomplete();
    if (end_central_.TotalEntries() != 0) {
      uint8_t signature[4];
      in.Seek(end_central_.CentralOffset(), platform::SeekOrigin::kBegin);
      if (in.Read(signature, 4) != 4 ||
          platform::little_endian::Get32(signature) != format::kCentralHeaderSignature) {
        FailBadDirectory();
      }
      // Steps back so ReadCentralHeader reads the signature itself.
      in.Seek(-4, platform::SeekOrigin::kCurrent);
      for (int i = 0; i < end_central_.TotalEntries(); ++i) {
        auto entry = std::make_unique<ZipHeaderInfo>();
        if (!entry->ReadCentralHeader(in)) FailBadDirectory();
        // A 64-bit marker fails at once, without the handler or recovery.
        if (CarriesZip64Marker(*entry)) throw EBadZipFile(kZipNotValid);
        entries_->Adopt(std::move(entry));
      }
    }
  } catch (const RecoveredDirectory&) {
    // The recovery scan rebuilt the directory.
  } catch (...) {
    DropDirectory();
    throw;
  }
  directory_loaded_ = true;
  // The key is taken after a successful read, so LoadDirectory can compare later.
  cache_key_ = CurrentCacheKey();
  BuildView();
}

void ZipReader::AdoptDirectory(std::unique_ptr<SortedZip> entries, const EndCentral& end_central) {
  DropDirectory();
  entries_ = std::move(entries);
  end_central_.Assign(end_central);
  // Not modified, so SetZipName does not write this directory back.
  end_central_.SetModified(false);
  directory_loaded_ = true;
  cache_key_ = CurrentCacheKey();
  BuildView();
}

void ZipReader::FetchComment(ZipHeaderInfo& entry) {
  // Nothing to do when the comment is loaded or the entry has none.
  if (entry.HasComment() || entry.FileCommentLength() == 0) return;
  bool was_open = ArchiveIsOpen();
  BufferedFileStream& in = OpenArchive();
  // The stream position is kept and restored, so a caller's reading is not disturbed.
  int64_t keep = in.Position();
  uint8_t h[format::kCentralHeaderSize];
  in.Seek(entry.CentralHeaderOffset(), platform::SeekOrigin::kBegin);
  in.ReadBuffer(h, sizeof h);
  if (platform::little_endian::Get32(h) != format::kCentralHeaderSignature)
    throw EBadZipFile(kZipNotValid);
  // The name and extra lengths at offsets 28 and 30 of the central header are skipped to reach the
  // comment.
  in.Seek(platform::little_endian::Get16(h + 28) + platform::little_endian::Get16(h + 30),
          platform::SeekOrigin::kCurrent);
  std::string comment(entry.FileCommentLength(), '\0');
  in.ReadBuffer(comment.data(), comment.size());
  entry.LoadComment(std::move(comment));
  in.Seek(keep, platform::SeekOrigin::kBegin);
  // The archive is closed only when this call opened it.
  if (!was_open && !keep_zip_open_) CloseArchive();
}

std::optional<std::string> ZipReader::EntryComment(int index) {
  // The index counts in the view's order, not the physical one.
  ZipHeaderInfo* entry = view()->Items(index);
  FetchComment(*entry);
  return entry->FileComment();
}

std::optional<std::string> ZipReader::ZipComment() {
  // Read from the archive only when absent and its length is nonzero.
  if (!end_central_.ZipComment() && end_central_.ZipCommentLength() != 0) {
    bool was_open = ArchiveIsOpen();
    end_central_.LoadZipComment(OpenArchive());
    if (!was_open && !keep_zip_open_) CloseArchive();
  }
  return end_central_.ZipComment();
}

}  // namespace scoop::zip
