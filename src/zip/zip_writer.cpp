// The archive update. A run writes the new archive in this order:
//   carried-over entries of the old archive, in physical order (a replaced entry's place taken
//   by its replacement), then the listed files that remain, then the central directory and the
//   end record. See zip_header_info.cpp and end_central.cpp for the records.
//
// The shared region. A carried-over entry is written as a fresh local header made from its
// central record, followed by its old extra field and data. When that fresh header equals the
// old one byte for byte and the entry lands at the offset it had, the entry's bytes are simply
// the old archive's bytes at the same place. The longest run of such entries from the start of
// the old archive - kept, without a data descriptor, the first at offset 0 and each right after
// the one before - is therefore copied as one block before anything else is written: cloned or
// copied by the kernel (file_copy.h), through the buffers where neither works. The entries
// after it go the one-by-one way. The archive written is the same either way.
//
// Proving that an old header equals the fresh one takes a read of it, and on a cold cache the
// reads of a big archive's scattered headers cost more than the clone. So the writer notes,
// with the contents of each archive it writes, a CRC-32 of each leading local header as
// written (a content note, file_copy.h, valid only while the file is unchanged); the next
// update compares its fresh headers with those and reads only the headers the note lacks.
#include "zip/zip_writer.h"

#include <algorithm>
#include <vector>

#include "platform/code_page.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/file_copy.h"
#include "platform/little_endian.h"
#include "platform/temp.h"
#include "platform/text.h"
#include "platform/whole_file.h"
#include "zip/archive_lock.h"
#include "zip/crc32.h"
#include "zip/deflate.h"
#include "zip/zip_errors.h"
#include "zip/zip_format.h"

namespace scoop::zip {

namespace {

// Characters that make a FilesList item a search pattern.
constexpr std::string_view kWildcardChars = "*?<>|";
// Leading marks of a pattern: "|" searches without recursion, ">" with it.
constexpr char kNoRecurseMark = '|';
constexpr char kRecurseMark = '>';
// Carried-over entries are copied through a buffer of this size.
constexpr size_t kCopyChunk = 256 * 1024;
using format::kFlagDataDescriptor;
using format::kFlagEncrypted;
using format::kMaxSize32;

// Case-insensitive match of "*" (any run) and "?" (one character).
bool MatchesWildcard(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || platform::ToLowerAscii(pattern[p]) ==
                                                        platform::ToLowerAscii(text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string OemRoundTrip(std::string_view path) {
  return platform::OemToAnsi(platform::AnsiToOem(path));
}

int Percent(int64_t done, int64_t total) {
  if (total <= 0) return 100;
  int64_t p = (done * 100 + total / 2) / total;
  return static_cast<int>(std::min<int64_t>(p, 100));
}

// The note kept with an archive this writer wrote (file_copy.h): for each of its leading
// entries, one after the other from the start, where its local header lies, the length of its
// local extra field and the CRC-32 of the header without that field, as written. An update
// finds there, without reading the archive, which headers it would write again as they lie.
constexpr std::string_view kHeaderNoteName = "scoop.zip-headers";
constexpr size_t kNoteRecordSize = 10;
// At most this many entries are noted (the note stays within 64 KB, the limit of XFS); where
// the file system refuses that much (ext4 keeps about 4 KB), a shorter note is tried.
constexpr size_t kNoteEntriesMax = 6000;
constexpr size_t kShortNoteEntries = 390;

std::string WithBackslash(std::string path) {
  if (!path.empty() && path.back() != '\\' && path.back() != ':') path += '\\';
  return path;
}

struct NotedHeader {
  int64_t offset;
  uint16_t extra_length;
  uint32_t header_crc;
};
using HeaderNote = std::vector<NotedHeader>;

HeaderNote ReadHeaderNote(platform::File& archive) {
  HeaderNote records;
  std::optional<std::string> note = platform::ReadContentNote(archive, kHeaderNoteName);
  if (!note || note->size() % kNoteRecordSize != 0) return records;
  for (size_t at = 0; at < note->size(); at += kNoteRecordSize) {
    const char* r = note->data() + at;
    records.push_back({platform::little_endian::Get32(r), platform::little_endian::Get16(r + 4),
                       platform::little_endian::Get32(r + 6)});
  }
  return records;
}

// Notes the leading entries of a new archive, whose bytes are all written.
void WriteHeaderNote(platform::File& archive, const SortedZip& entries) {
  std::string note;
  int64_t at = 0;
  for (int i = 0; i < entries.Count() && static_cast<size_t>(i) < kNoteEntriesMax; ++i) {
    const ZipHeaderInfo& entry = *entries.Items(i);
    if (entry.LocalHeaderOffset() != at || (entry.BitFlag() & kFlagDataDescriptor)) break;
    std::string header = entry.LocalHeaderBytes();
    platform::little_endian::Append32(note, static_cast<uint32_t>(at));
    platform::little_endian::Append16(note, entry.LocalExtraLength());
    platform::little_endian::Append32(note, Crc32Of(header.data(), header.size()));
    at += static_cast<int64_t>(header.size()) + entry.LocalExtraLength() + entry.CompressedSize();
  }
  if (note.empty() || platform::WriteContentNote(archive, kHeaderNoteName, note)) return;
  note.resize(std::min(note.size(), kShortNoteEntries * kNoteRecordSize));
  platform::WriteContentNote(archive, kHeaderNoteName, note);
}

// Whether the old entry of that index, lying at `at`, has the local header a carried-over entry
// gets; if so, sets its local extra length and returns the header's length with the extra
// field, else 0. The note answers for the entries it holds; the others are read.
int64_t HeaderAsWritten(BufferedFileStream& in, const ZipHeaderInfo& old_entry, size_t index,
                        int64_t at, const HeaderNote& note, uint16_t& extra_length) {
  ZipHeaderInfo fresh(old_entry);
  if (index < note.size() && note[index].offset == at) {
    extra_length = note[index].extra_length;
    fresh.SetLocalExtraLength(extra_length);
    std::string bytes = fresh.LocalHeaderBytes();
    if (Crc32Of(bytes.data(), bytes.size()) != note[index].header_crc) return 0;
    return static_cast<int64_t>(bytes.size()) + extra_length;
  }
  uint8_t fixed[format::kLocalHeaderSize];
  in.Seek(at, platform::SeekOrigin::kBegin);
  if (in.Read(fixed, sizeof fixed) != sizeof fixed) return 0;
  uint16_t name_length = platform::little_endian::Get16(fixed + 26);
  extra_length = platform::little_endian::Get16(fixed + 28);
  std::string old_header(reinterpret_cast<const char*>(fixed), sizeof fixed);
  old_header.resize(sizeof fixed + name_length);
  if (in.Read(old_header.data() + sizeof fixed, name_length) != name_length) return 0;
  fresh.SetLocalExtraLength(extra_length);
  if (fresh.LocalHeaderBytes() != old_header) return 0;
  return static_cast<int64_t>(old_header.size()) + extra_length;
}

}  // namespace

struct ZipWriter::Run {
  // The new archive beside the old one, renamed over it at the end; none when the archive's
  // folder takes no new file (the output then lives in the temporary folder, at out_path).
  std::optional<platform::FileReplacement> replacement;
  std::unique_ptr<BufferedFileStream> out;  // destroyed before replacement, which made its file
  // A temporary file of ours that is copied over the archive: one in the temporary folder, or
  // the one beside the archive whose rename was refused.
  std::string out_path;
  bool updating = false;   // an existing archive is being rewritten
  bool keep_temp = false;  // out_path holds the only complete new archive
  // The entries of the new archive: by name (duplicate check, not owning) and in physical
  // order (owning; the order of the central directory).
  std::unique_ptr<SortedZip> by_name =
      std::make_unique<SortedZip>(ZipSortMode::ByName, Duplicates::kError, false);
  std::unique_ptr<SortedZip> by_none =
      std::make_unique<SortedZip>(ZipSortMode::ByNone, Duplicates::kAccept, true);
  EndCentral end_central;
  platform::StringList items;
  std::vector<std::string> added_files;
  int count = 0;
  uint32_t crc = kCrc32Start;
  // Source reading of the current file.
  BufferedFileStream* source = nullptr;
  int64_t source_size = 0;
  int64_t source_read = 0;
  int64_t total_read = 0;
  int64_t total_written = 0;
  std::unique_ptr<Deflater> deflater;  // made on first use, kept for the run
  // The shared region: how many leading old entries it holds, their local extra lengths, and
  // where it ends (0: no region).
  int shared_entries = 0;
  std::vector<uint16_t> shared_extra_lengths;
  int64_t shared_end = 0;
  // The update's progress: bytes of the old archive to carry over and carried so far.
  int64_t carry_total = 0;
  int64_t carried = 0;
  int update_percent = -1;
  std::vector<char> copy_buffer;  // for CopyFromArchive, made on first use
};

ZipWriter::ZipWriter() = default;
ZipWriter::~ZipWriter() = default;

void ZipWriter::SetPackLevel(int level) {
  if (level < 0 || level > 9) throw platform::Exception("PackLevel must be 0 to 9");
  pack_level_ = level;
}

void ZipWriter::SetStorePaths(bool v) {
  store_paths_ = v;
  if (!v) relative_paths_ = store_volumes_ = false;
}

void ZipWriter::SetRelativePaths(bool v) {
  relative_paths_ = v;
  if (v) store_paths_ = recurse_ = true;
}

void ZipWriter::SetStoreVolumes(bool v) {
  store_volumes_ = v;
  if (v) store_paths_ = true;
}

void ZipWriter::WritePendingChanges() {
  platform::StringList pending_files = files_list_;
  files_list_.Clear();
  Zip();
  files_list_.Assign(pending_files);
}

// ---------------------------------------------------------------------------------------------
// Names

std::string ZipWriter::RootPrefix() const { return WithBackslash(root_dir_); }

std::string ZipWriter::StoredDirectory(const std::string& path) const {
  if (!store_paths_) return "";
  std::string dir = platform::DirectoryPart(path);
  std::string root = RootPrefix();
  if (relative_paths_ && !root.empty() && dir.size() >= root.size() &&
      platform::EqualsIgnoreCase(std::string_view(dir).substr(0, root.size()), root)) {
    return dir.substr(root.size());
  }
  if (!store_volumes_ && dir.size() >= 2 && dir[1] == ':') {
    dir.erase(0, dir.size() >= 3 && dir[2] == '\\' ? 3 : 2);
  }
  return dir;
}

std::string ZipWriter::MatchName(const std::string& path) const {
  std::string p = OemRoundTrip(path);
  return platform::LowerCase(StoredDirectory(p) + platform::FileNamePart(p));
}

std::string ZipWriter::EntryMatchName(const ZipHeaderInfo& entry) {
  return platform::LowerCase(entry.FullName());
}

// ---------------------------------------------------------------------------------------------
// Expanding FilesList

bool ZipWriter::Excluded(const std::string& path) const {
  std::string name = platform::FileNamePart(path);
  for (const std::string& pattern : exclude_list_) {
    bool whole = pattern.find('\\') != std::string::npos;
    if (MatchesWildcard(pattern, whole ? path : name)) return true;
  }
  return false;
}

bool ZipWriter::HasEntryFor(const std::string& path) const {
  std::string wanted = MatchName(path);
  for (int i = 0; i < entries_->Count(); ++i) {
    if (EntryMatchName(*entries_->Items(i)) == wanted) return true;
  }
  return false;
}

bool ZipWriter::AcceptFoundFile(const std::string& path, int64_t size, platform::StringList& out) {
  if (zip_action_ == ZipAction::zaFreshen && !HasEntryFor(path)) return false;
  total_bytes_ += size;
  out.Add(path);
  return true;
}

void ZipWriter::SearchWildcard(const std::string& dir, const std::string& pattern, bool recurse,
                               platform::StringList& out) {
  auto entries = platform::ListDirectory(dir);
  std::sort(entries.begin(), entries.end(),
            [](const platform::DirectoryEntry& a, const platform::DirectoryEntry& b) {
              return a.name < b.name;
            });
  for (const platform::DirectoryEntry& e : entries) {
    if (e.is_directory) continue;
    std::string full = dir + e.name;
    if (!MatchesWildcard(pattern, e.name) || Excluded(full)) continue;
    if (platform::EqualsIgnoreCase(full, ZipName())) continue;  // never the archive itself
    AcceptFoundFile(full, e.size, out);
  }
  if (!recurse) return;
  for (const platform::DirectoryEntry& e : entries) {
    if (!e.is_directory) continue;
    std::string sub = dir + e.name + "\\";
    if (add_dir_entries_on_recurse_) out.Add(sub);
    SearchWildcard(sub, pattern, recurse, out);
  }
}

platform::StringList ZipWriter::ExpandFilesList() {
  platform::StringList out;
  std::vector<std::string> patterns;
  for (const std::string& item : files_list_) {
    if (platform::EndsWith(item, "\\")) {
      out.Add(item);
      continue;
    }
    if (item.find_first_of(kWildcardChars) != std::string::npos) {
      patterns.push_back(item);
      continue;
    }
    std::string path = platform::DirectoryPart(item).empty() ? RootPrefix() + item : item;
    if (Excluded(path)) continue;
    if (!platform::PathExists(path)) {
      if (OnNoSuchFile) OnNoSuchFile(*this, path);
      continue;
    }
    AcceptFoundFile(path, platform::FileSizeOf(path).value_or(0), out);
  }
  for (std::string pattern : patterns) {
    bool recurse = recurse_;
    if (pattern[0] == kNoRecurseMark) {
      recurse = false;
      pattern.erase(0, 1);
    } else if (pattern[0] == kRecurseMark) {
      recurse = true;
      pattern.erase(0, 1);
    }
    std::string dir = platform::DirectoryPart(pattern);
    if (dir.empty()) dir = RootPrefix();
    if (!dir.empty() && !platform::DirectoryExists(dir)) {
      if (OnNoSuchFile) OnNoSuchFile(*this, pattern);
      continue;
    }
    SearchWildcard(dir, platform::FileNamePart(pattern), recurse, out);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// The read and write routines

size_t ZipWriter::ReadSource(Run& run, void* buffer, size_t size) {
  size_t n = run.source->Read(buffer, size);
  run.crc = UpdateCrc32(run.crc, buffer, n);
  run.source_read += static_cast<int64_t>(n);
  run.total_read += static_cast<int64_t>(n);
  if (OnFilePercentDone) OnFilePercentDone(*this, Percent(run.source_read, run.source_size));
  if (OnTotalPercentDone) OnTotalPercentDone(*this, Percent(run.total_read, total_bytes_));
  ReportUpdatePercent(run);
  return n;
}

void ZipWriter::ReportUpdatePercent(Run& run) {
  if (!OnUpdatePercentDone) return;
  int percent = Percent(run.carried + run.total_read, run.carry_total + total_bytes_);
  if (percent == run.update_percent) return;
  run.update_percent = percent;
  OnUpdatePercentDone(*this, percent);
}

void ZipWriter::Carried(Run& run, int64_t bytes) {
  run.carried += bytes;
  ReportUpdatePercent(run);
  if (do_process_messages_ && process_messages_) process_messages_();
}

void ZipWriter::WriteBlock(Run& run, const void* data, size_t size) {
  if (run.out->Write(data, size) != size) throw ENotEnoughRoom(kZipNotEnoughRoom);
  run.total_written += static_cast<int64_t>(size);
  if (do_process_messages_ && process_messages_) process_messages_();
}

// ---------------------------------------------------------------------------------------------
// Entries

void ZipWriter::AddToLists(Run& run, std::unique_ptr<ZipHeaderInfo> entry) {
  // The owning list first: an entry either list refuses is then freed once, by that list or
  // by the pointer, and the run ends with the error.
  ZipHeaderInfo* added = entry.get();
  run.by_none->Adopt(std::move(entry));
  run.by_name->Add(added);  // "Duplicate Object index" for a name already present
}

// Keeps an entry of the old archive: a fresh local header from its central record, then its
// old local extra field and data, unchanged.
void ZipWriter::CarryOver(Run& run, int index) {
  ZipHeaderInfo& old_entry = *entries_->Items(index);
  BufferedFileStream& in = *archive_;
  FetchComment(old_entry);
  auto entry = std::make_unique<ZipHeaderInfo>(old_entry);
  if (index < run.shared_entries) {
    // Already in the output, at its old offset, with the header it had.
    entry->SetLocalExtraLength(run.shared_extra_lengths[index]);
    AddToLists(run, std::move(entry));
    return;
  }

  in.Seek(old_entry.LocalHeaderOffset(), platform::SeekOrigin::kBegin);
  ZipHeaderInfo old_local;
  if (!old_local.ReadLocalHeader(in)) throw EBadZipFile(kZipNotValid);
  entry->SetLocalExtraLength(old_local.LocalExtraLength());
  int64_t length = static_cast<int64_t>(old_local.LocalExtraLength()) + entry->CompressedSize();
  if (in.Position() + length > in.Size()) throw EBadZipFile(kZipNotValid);

  // The new local header carries the CRC and sizes, so a data descriptor is not needed and is
  // dropped - except for encrypted entries, whose password check depends on the flag; those
  // keep the flag and their descriptor.
  uint16_t flags = entry->BitFlag();
  bool keep_descriptor = (flags & kFlagDataDescriptor) && (flags & kFlagEncrypted);
  if ((flags & kFlagDataDescriptor) && !keep_descriptor) {
    entry->SetBitFlag(flags & ~kFlagDataDescriptor);
  }

  int64_t at = run.out->Position();
  if (at > kMaxSize32) throw platform::Exception(platform::FormatMessage(kZipTooLarge, ZipName()));
  entry->WriteLocalHeader(*run.out);
  Carried(run, run.out->Position() - at);

  CopyFromArchive(run, length);
  if (keep_descriptor) {
    uint8_t head[4] = {};
    if (in.Read(head, 4) != 4) throw EBadZipFile(kZipNotValid);
    in.Seek(-4, platform::SeekOrigin::kCurrent);
    int size = format::kDataDescriptorSize +
               (platform::little_endian::Get32(head) == format::kDataDescriptorSignature ? 4 : 0);
    CopyFromArchive(run, size);
  }
  AddToLists(run, std::move(entry));
}

void ZipWriter::CopyFromArchive(Run& run, int64_t count) {
  if (run.copy_buffer.empty()) run.copy_buffer.resize(kCopyChunk);
  while (count > 0) {
    size_t n = static_cast<size_t>(std::min<int64_t>(count, kCopyChunk));
    if (archive_->Read(run.copy_buffer.data(), n) != n) throw EBadZipFile(kZipNotValid);
    if (run.out->Write(run.copy_buffer.data(), n) != n) throw ENotEnoughRoom(kZipNotEnoughRoom);
    count -= static_cast<int64_t>(n);
    Carried(run, static_cast<int64_t>(n));
  }
}

bool ZipWriter::WouldReplace(const ZipHeaderInfo& old_entry, const std::string& path) const {
  if (zip_action_ == ZipAction::zaReplace) return true;
  int64_t entry_time = CalendarTimeOf(old_entry.LastModDateTime());
  int64_t file_time = CalendarTimeOf(platform::FileDosTime(path).value_or(platform::NowDosTime()));
  return file_time > entry_time;
}

// Finds the shared region (see the top of this file).
void ZipWriter::FindSharedRegion(Run& run, const std::vector<std::string>& match_names) {
  if (!share_carried_entries_ || !run.updating) return;
  BufferedFileStream& in = *archive_;
  const int64_t size = in.Size();
  const HeaderNote note = ReadHeaderNote(in.file());
  std::vector<std::string> names = match_names;
  std::vector<std::string> paths(run.items.begin(), run.items.end());
  // The headers the note does not hold lie scattered over the archive; on a cold cache, reading
  // them one after the other would wait for the disk once per entry. Asked for all at once,
  // they arrive together.
  for (int e = static_cast<int>(note.size()); e < entries_->Count(); ++e) {
    platform::ReadAhead(in.file(), entries_->Items(e)->LocalHeaderOffset(),
                        BufferedFileStream::kBufferSize);
  }
  int64_t at = 0;
  for (int e = 0; e < entries_->Count(); ++e) {
    const ZipHeaderInfo& old_entry = *entries_->Items(e);
    auto match = std::find(names.begin(), names.end(), EntryMatchName(old_entry));
    if (match != names.end()) {
      size_t item = static_cast<size_t>(match - names.begin());
      if (WouldReplace(old_entry, paths[item])) break;
      names.erase(match);
      paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(item));
    }
    if ((old_entry.BitFlag() & kFlagDataDescriptor) || old_entry.LocalHeaderOffset() != at) break;
    uint16_t extra_length = 0;
    int64_t header = HeaderAsWritten(in, old_entry, static_cast<size_t>(e), at, note, extra_length);
    if (header == 0) break;
    int64_t end = at + header + static_cast<int64_t>(old_entry.CompressedSize());
    if (end > size) break;
    run.shared_extra_lengths.push_back(extra_length);
    at = end;
  }
  run.shared_entries = static_cast<int>(run.shared_extra_lengths.size());
  run.shared_end = at;
}

// Puts the shared region at the start of the still empty output.
void ZipWriter::CopySharedRegion(Run& run) {
  if (run.shared_end == 0) return;
  int64_t reported = 0;
  platform::KernelCopyResult result = platform::KernelCopyRange(
      archive_->file(), 0, run.out->file(), 0, run.shared_end,
      [&](int64_t copied) {
        Carried(run, copied - reported);
        reported = copied;
      },
      /*write_back=*/true);
  using Status = platform::KernelCopyResult::Status;
  if (result.status == Status::kNoRoom) throw ENotEnoughRoom(kZipNotEnoughRoom);
  if (result.status == Status::kFailed) throw platform::EWriteError(platform::kSWriteError);
  if (result.status == Status::kUnsupported) {
    // Neither clone nor kernel copy here: the rest goes through the buffers.
    archive_->Seek(result.copied, platform::SeekOrigin::kBegin);
    run.out->Seek(result.copied, platform::SeekOrigin::kBegin);
    CopyFromArchive(run, run.shared_end - result.copied);
    if (!run.out->FlushBuffer()) throw ENotEnoughRoom(kZipNotEnoughRoom);
  }
  run.out->Seek(run.shared_end, platform::SeekOrigin::kBegin);
}

// A directory entry's header: no data, the directory's date and attributes.
void ZipWriter::PrepareDirectoryHeader(const std::string& path, ZipHeaderInfo& header) {
  header.SetCompressionMethod(format::kMethodStored);
  header.SetCompressedSize(0);
  header.SetUncompressedSize(0);
  header.SetCrc32(0);
  header.SetInternalAttributes(0);
  std::string dir = path.substr(0, path.size() - 1);
  header.SetLastModDateTime(platform::FileDosTime(dir).value_or(platform::NowDosTime()));
  int attributes = platform::FileGetAttributes(dir);
  header.SetExternalAttributes(attributes >= 0 ? static_cast<uint32_t>(attributes)
                                               : platform::kFaDirectory);
}

// Opens a listed file, asking OnSkippingFile whether to try again while it cannot be opened,
// and takes its attributes, date and size into the header. Nothing when it is left out.
std::optional<platform::File> ZipWriter::OpenSource(const std::string& path,
                                                    ZipHeaderInfo& header) {
  if (!platform::FileExists(path)) return std::nullopt;
  header.SetExternalAttributes(static_cast<uint32_t>(platform::FileGetAttributes(path)));
  std::optional<platform::File> file =
      platform::File::TryOpen(path, platform::FileAccess::kRead, platform::FileShare::kDenyWrite);
  while (!file) {
    bool retry = false;
    if (OnSkippingFile) OnSkippingFile(*this, kSkipCannotOpen, OemRoundTrip(path), -1, retry);
    if (!retry) return std::nullopt;
    file =
        platform::File::TryOpen(path, platform::FileAccess::kRead, platform::FileShare::kDenyWrite);
  }
  if (file->Size() > kMaxSize32)
    throw platform::Exception(platform::FormatMessage(kZipTooLarge, path));
  header.SetLastModDateTime(file->LastWriteDosTime());
  header.SetUncompressedSize(static_cast<uint32_t>(file->Size()));
  return file;
}

// The entry's names and place: fname is the listed path after the OEM round trip.
void ZipWriter::NameEntry(Run& run, const std::string& fname, bool is_directory,
                          ZipHeaderInfo& header) {
  if (is_directory) {
    // A directory entry keeps at least its own name, so it never becomes a nameless entry.
    std::string bare = fname.substr(0, fname.size() - 1);
    header.SetFileName("");
    header.SetDirectory(store_paths_ ? StoredDirectory(fname) : platform::FileNamePart(bare));
  } else {
    header.SetFileName(platform::FileNamePart(fname));
    header.SetDirectory(StoredDirectory(fname));
  }
  header.SetLocalHeaderOffset(static_cast<uint32_t>(std::min(run.out->Position(), kMaxSize32)));
  header.SetInternalAttributes(is_directory ? 0 : 2);
  header.SetDiskNumberStart(0);
}

// Whether the prepared entry goes in: not when the new archive already has its name, nor when
// OnStartZip skips it. A file left out no longer counts toward TotalBytes.
bool ZipWriter::AcceptEntry(Run& run, const std::string& fname, int64_t size,
                            ZipHeaderInfo& header) {
  int index = 0;
  if (run.by_name->Find(&header, &index)) {
    bool retry = false;
    if (OnSkippingFile) OnSkippingFile(*this, kSkipDuplicate, fname, -1, retry);
    total_bytes_ -= size;
    return false;
  }
  bool skip = false;
  if (OnStartZip) OnStartZip(*this, fname, header, skip);
  if (skip) total_bytes_ -= size;
  return !skip;
}

// Writes the source's bytes (size of them expected) after the local header, stored or
// compressed, and completes the header's sizes, method and CRC.
void ZipWriter::WriteEntryData(Run& run, const std::string& path, BufferedFileStream& source,
                               int64_t size, ZipHeaderInfo& header) {
  run.crc = kCrc32Start;
  run.source = &source;
  run.source_size = size;
  run.source_read = 0;
  bool store = pack_level_ == 0;
  for (const std::string& pattern : no_compress_list_) {
    if (MatchesWildcard(pattern, header.FileName())) store = true;
  }
  if (store) {
    std::vector<char> piece(kStoreChunk);
    while (size_t n = ReadSource(run, piece.data(), piece.size())) WriteBlock(run, piece.data(), n);
    header.SetCompressedSize(static_cast<uint32_t>(run.source_read));
    header.SetCompressionMethod(format::kMethodStored);
    header.SetInternalAttributes(0);
  } else {
    if (!run.deflater) run.deflater = std::make_unique<Deflater>();
    DeflateResult result = run.deflater->Deflate(
        pack_level_, [&](uint8_t* dest, size_t n) { return ReadSource(run, dest, n); },
        [&](const uint8_t* data, size_t n) { WriteBlock(run, data, n); });
    if (result.compressed_size > static_cast<uint64_t>(kMaxSize32)) {
      throw platform::Exception(platform::FormatMessage(kZipTooLarge, path));
    }
    header.SetCompressedSize(static_cast<uint32_t>(result.compressed_size));
    header.SetCompressionMethod(result.compression_method);
    header.SetBitFlag(header.BitFlag() | result.speed_bits);
    header.SetInternalAttributes(result.internal_attributes);
  }
  run.source = nullptr;
  // The header describes the bytes actually read, even if the file changed size meanwhile.
  header.SetUncompressedSize(static_cast<uint32_t>(run.source_read));
  header.SetCrc32(~run.crc);
}

// Writes the completed local header over the first one and returns to the end of the data.
void ZipWriter::RewriteLocalHeader(Run& run, ZipHeaderInfo& header) {
  int64_t end = run.out->Position();
  if (end > kMaxSize32) throw platform::Exception(platform::FormatMessage(kZipTooLarge, ZipName()));
  // Pending bytes are written out before each seek, so a full disk shows as such.
  if (!run.out->FlushBuffer()) throw ENotEnoughRoom(kZipNotEnoughRoom);
  run.out->Seek(header.LocalHeaderOffset(), platform::SeekOrigin::kBegin);
  header.WriteLocalHeader(*run.out);
  if (!run.out->FlushBuffer()) throw ENotEnoughRoom(kZipNotEnoughRoom);
  run.out->Seek(end, platform::SeekOrigin::kBegin);
}

bool ZipWriter::ZipOneFile(Run& run, const std::string& path, ZipHeaderInfo& header) {
  bool is_directory = platform::EndsWith(path, "\\");
  std::optional<BufferedFileStream> source;
  if (is_directory) {
    PrepareDirectoryHeader(path, header);
  } else {
    std::optional<platform::File> file = OpenSource(path, header);
    if (!file) return false;
    source.emplace(std::move(*file));
  }
  std::string fname = OemRoundTrip(path);
  NameEntry(run, fname, is_directory, header);
  int64_t size = is_directory ? 0 : static_cast<int64_t>(header.UncompressedSize());
  if (!AcceptEntry(run, fname, size, header)) return false;

  header.WriteLocalHeader(*run.out);
  if (is_directory) {
    if (OnEndZip) OnEndZip(*this, fname, 0, 0, run.out->Size());
    return true;
  }
  WriteEntryData(run, path, *source, size, header);
  RewriteLocalHeader(run, header);
  source->Close();
  if (OnEndZip) {
    OnEndZip(*this, fname, header.UncompressedSize(), header.CompressedSize(), run.out->Size());
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The run

void ZipWriter::WriteCentralDirectory(Run& run) {
  int64_t start = run.out->Position();
  if (start > kMaxSize32)
    throw platform::Exception(platform::FormatMessage(kZipTooLarge, ZipName()));
  run.end_central.SetCentralOffset(static_cast<uint32_t>(start));
  run.end_central.SetCentralStartDisk(0);
  for (int i = 0; i < run.by_none->Count(); ++i) {
    ZipHeaderInfo* entry = run.by_none->Items(i);
    entry->SetCentralHeaderOffset(static_cast<uint32_t>(run.out->Position()));
    entry->WriteCentralHeader(*run.out);
  }
  int64_t size = run.out->Position() - start;
  if (start + size > kMaxSize32)
    throw platform::Exception(platform::FormatMessage(kZipTooLarge, ZipName()));
  run.end_central.SetCentralSize(static_cast<uint32_t>(size));
  run.end_central.SetThisDisk(0);
  run.end_central.SetEntriesThisDisk(static_cast<uint16_t>(run.by_none->Count()));
  run.end_central.SetTotalEntries(static_cast<uint16_t>(run.by_none->Count()));
  run.end_central.Write(*run.out);
}

void ZipWriter::DiscardOutput(Run& run) {
  if (run.out) {
    run.out->Close();
    run.out.reset();
  }
  run.replacement.reset();
  if (!run.out_path.empty() && !run.keep_temp) platform::DeleteFile(run.out_path);
}

// Copies the finished temporary file out_path over the archive, when it could not be renamed
// there. The temporary file, already on disk, is kept until the copy is safely written: if the
// copy fails half way, it holds the only complete archive.
void ZipWriter::CopyOverArchive(Run& run) {
  run.keep_temp = true;
  std::string failure = "Could not copy from " + run.out_path + " -> " + ZipName();
  platform::File from = platform::File::Open(run.out_path, platform::FileAccess::kRead,
                                             platform::FileShare::kDenyWrite);
  std::optional<platform::File> to;
  try {
    to = platform::File::Create(ZipName(), platform::FileShare::kExclusive);
  } catch (const platform::EFCreateError&) {
    throw platform::EFCreateError(failure);
  }
  std::vector<char> buffer(kCopyChunk);
  while (size_t n = from.Read(buffer.data(), buffer.size())) {
    if (to->Write(buffer.data(), n) != n) throw ENotEnoughRoom(failure);
  }
  if (!to->Flush()) throw ENotEnoughRoom(failure);
  to->Close();
  from.Close();
  run.keep_temp = false;
  platform::DeleteFile(run.out_path);
  run.out_path.clear();
}

// Loads the directory of the archive in place, if there is one. It is loaded before the list
// is expanded, so freshening sees the entries the archive has now, and always afresh: another
// process may have changed the archive within the resolution of its time stamp.
void ZipWriter::LoadOldArchive(Run& run) {
  run.updating = platform::FileExists(ZipName());
  // Only a regular file is read or replaced as the archive: a FIFO or a device of that name is
  // refused, not replaced. A link is kept: the new archive is made beside its target.
  if (!run.updating && platform::PathExists(ZipName())) {
    throw platform::EFOpenError(platform::FormatMessage(platform::kSFOpenError, ZipName()) +
                                " (not a regular file)");
  }
  if (run.updating) {
    OpenArchive();
    ReadDirectory();
    end_central_.LoadZipComment(*archive_);
    run.carry_total = std::min<int64_t>(end_central_.CentralOffset(), archive_->Size());
  } else {
    CloseArchive();
    DropDirectory();
  }
}

// Makes the file the new archive is written to. It goes beside the old one when possible, so
// it can be renamed into place (a FileReplacement: best a file without a name, else
// "QRZ....tmp"); only when neither can be made there, in the temporary folder.
void ZipWriter::OpenOutput(Run& run) {
  try {
    run.replacement.emplace(ZipName(), kTempPrefix);
    run.out = std::make_unique<BufferedFileStream>(run.replacement->TakeFile());
    return;
  } catch (const platform::EFCreateError&) {
    run.replacement.reset();
  }
  std::string dir = !temp_path_.empty() && platform::DirectoryExists(temp_path_)
                        ? temp_path_
                        : platform::GetTempPathA();
  run.out_path = platform::GetTempFileNameA(dir, kTempPrefix);
  run.out = std::make_unique<BufferedFileStream>(
      platform::File::Create(run.out_path, platform::FileShare::kExclusive));
}

// Carries the old archive's entries over, in physical order: the shared region first, in one
// block, then the rest one by one; an entry a listed file replaces gives its place to it.
void ZipWriter::CarryOverEntries(Run& run) {
  std::vector<std::string> match_names;
  for (const std::string& item : run.items) match_names.push_back(MatchName(item));
  FindSharedRegion(run, match_names);
  CopySharedRegion(run);
  for (int e = 0; e < entries_->Count(); ++e) {
    ZipHeaderInfo& old_entry = *entries_->Items(e);
    auto match = std::find(match_names.begin(), match_names.end(), EntryMatchName(old_entry));
    if (match == match_names.end()) {
      CarryOver(run, e);
      continue;
    }
    int item = static_cast<int>(match - match_names.begin());
    std::string path = run.items[item];
    // An entry of the shared region was found to be kept, and its bytes are in place.
    bool replace = e >= run.shared_entries && WouldReplace(old_entry, path);
    run.items.Delete(item);
    match_names.erase(match);
    if (!replace) {
      if (OnUpdate) OnUpdate(*this, kUpdateKept, e);
      CarryOver(run, e);
      continue;
    }
    if (OnUpdate) OnUpdate(*this, kUpdateReplaced, e);
    // The replacement left out, the old entry stays rather than vanish.
    if (!AddFile(run, path)) CarryOver(run, e);
  }
}

// Adds one listed file to the new archive; false when it was left out.
bool ZipWriter::AddFile(Run& run, const std::string& path) {
  auto header = std::make_unique<ZipHeaderInfo>();
  if (!ZipOneFile(run, path, *header)) return false;
  ++run.count;
  run.added_files.push_back(path);
  AddToLists(run, std::move(header));
  return true;
}

// Adds the listed files that met no old entry, after OnStartZipInfo.
void ZipWriter::AddRemainingFiles(Run& run) {
  if (!run.items.Empty()) {
    bool stop_now = false;
    if (OnStartZipInfo) {
      OnStartZipInfo(*this, run.items.Count(), total_bytes_, run.end_central, stop_now);
    }
    if (stop_now) throw EUserCanceled(kZipUserCanceled);
  }
  for (const std::string& path : run.items) AddFile(run, path);
}

// Writes the directory, forces the new archive to disk and puts it in the old one's place.
void ZipWriter::FinishOutput(Run& run) {
  WriteCentralDirectory(run);
  if (!run.out->FlushBuffer()) throw ENotEnoughRoom(kZipNotEnoughRoom);
  WriteHeaderNote(run.out->file(), *run.by_none);
  run.carried = run.carry_total;
  ReportUpdatePercent(run);
  if (!run.out->FlushToDisk()) throw ENotEnoughRoom(kZipNotEnoughRoom);
  // The old archive is only ever replaced by a complete file already on disk.
  CloseArchive();
  if (run.replacement) {
    // Beside the archive: the new one takes its name in one rename.
    if (run.replacement->TryPublish(run.out->file())) {
      run.out.reset();
      return;
    }
    // A file without a name cannot be copied from once the rename failed.
    if (run.replacement->Unnamed())
      throw platform::EFCreateError(platform::FormatMessage(platform::kSFCreateError, ZipName()));
    run.out_path = run.replacement->TempName();
    run.replacement->KeepTempFile();
  }
  if (!run.out->Close()) throw ENotEnoughRoom(kZipNotEnoughRoom);
  run.out.reset();
  CopyOverArchive(run);
}

// Under Dispose, deletes the added files, each unless OnDisposeFile skips it.
void ZipWriter::DisposeAddedFiles(Run& run) {
  if (!dispose_) return;
  for (const std::string& path : run.added_files) {
    bool skip = false;
    if (OnDisposeFile) OnDisposeFile(*this, path, skip);
    if (!skip) platform::DeleteFile(path);
  }
}

int ZipWriter::ZipRun(Run& run) {
  ArchiveLock lock(ZipName(), lock_timeout_ms_);
  LoadOldArchive(run);
  total_bytes_ = 0;
  if (!files_list_.Empty()) run.items = ExpandFilesList();
  try {
    OpenOutput(run);
    if (run.updating && end_central_.ZipComment()) {
      run.end_central.SetZipComment(*end_central_.ZipComment());
    }
    CarryOverEntries(run);
    AddRemainingFiles(run);
    FinishOutput(run);
  } catch (...) {
    DiscardOutput(run);
    throw;
  }
  DisposeAddedFiles(run);
  run.by_name.reset();
  AdoptDirectory(std::move(run.by_none), run.end_central);
  return run.count;
}

int ZipWriter::Zip() {
  if (busy_) throw platform::Exception(kZipBusy);
  if (platform::Trim(ZipName()).empty()) {
    if (OnZipComplete) OnZipComplete(*this, 0);
    return 0;
  }
  ZipSortMode saved_sort = SortMode();
  bool saved_keep = KeepZipOpen();
  busy_ = true;
  SetSortMode(ZipSortMode::ByNone);
  SetKeepZipOpen(true);
  auto finish = [&] {
    SetKeepZipOpen(saved_keep);
    CloseArchive();
    SetSortMode(saved_sort);
    files_list_.Clear();
    busy_ = false;
  };
  int count = 0;
  try {
    Run run;
    count = ZipRun(run);
  } catch (...) {
    finish();
    throw;
  }
  finish();
  if (OnZipComplete) OnZipComplete(*this, count);
  return count;
}

}  // namespace scoop::zip
