// ZipWriter: adds files to a zip archive. Zip writes a new archive holding every entry of the
// existing one (carried over byte for byte, never decompressed) plus the files of FilesList,
// each compressed at PackLevel, and puts it in the place of the old archive.
//
// Safety of the box archive:
//  - The new archive is a FileReplacement (whole_file.h): written to a file without a name in
//    the archive's own folder (a "QRZ....tmp" file where the file system has no unnamed files),
//    forced to disk, and renamed over the archive, so the old archive stays whole until the new
//    one is complete and a crash leaves no half-written file behind. Only when no temporary file
//    can be made there is it written to TempPath (or the user's temporary folder), and only then
//    or when the platform refuses the rename of a named one is it copied over the archive; the
//    temporary file is then kept whenever the copy fails, and the error names it.
//  - The whole read-copy-replace runs under an ArchiveLock, so two updates of one archive (two
//    collector windows) follow each other and neither loses the other's entries.
//  - Memory stays bounded: entries are streamed through fixed buffers.
//
// Cost: an update that keeps the old entries as they lie (the common case: files added to a
// clean archive) starts the new archive with one copy of the old archive's entry region,
// cloned where the file system shares extents (XFS, Btrfs) and otherwise copied by the kernel;
// only the new entries and the directory are written through the buffers. Where an entry would
// not come out byte for byte as it lies (bytes before the first entry, a data descriptor, a
// replaced entry, a header written differently), the entries from there on are carried over
// one by one. Both ways write the same archive. Each archive written keeps a note of its local
// headers with its contents (file_copy.h), so that the next update need not read them.
//
// Files are chosen by name, pattern, folder and exclusion only: this system keeps no archive
// attribute and no separate short names, so no options offer to skip by, clear or store them.
//
// Events are optional std::function members, fired on the caller's thread; a handler that
// throws ends the run like any other failure. The process-messages hook (SetProcessMessages)
// is called after every block of entry data written while DoProcessMessages is set; the
// component refuses to start another Zip or change ZipName while one is running.
//
// Errors from Zip: the directory errors of ZipReader; ENotEnoughRoom "Not enough room to write
// archive"; EUserCanceled "User canceled Zip operation"; EListError "Duplicate Object index";
// EFCreateError / EFOpenError for files that cannot be made or opened; errors thrown by event
// handlers. On any failure the old archive is untouched and the temporary file is removed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/string_list.h"
#include "zip/buffered_file_stream.h"
#include "zip/end_central.h"
#include "zip/sorted_zip.h"
#include "zip/zip_header_info.h"
#include "zip/zip_reader.h"

namespace scoop::zip {

class Deflater;

// How a listed file meets an existing entry of the same stored name.
enum class ZipAction {
  zaUpdate = 0,   // replace the entry when the file is newer
  zaReplace = 1,  // always replace it
  zaFreshen = 2,  // as zaUpdate, and add only files that already have an entry
};

class ZipWriter : public ZipReader {
 public:
  using StartZipInfoEvent =
      std::function<void(ZipWriter& sender, int num_files, int64_t total_bytes,
                         EndCentral& end_central, bool& stop_now)>;
  using StartZipEvent = std::function<void(ZipWriter& sender, const std::string& fname,
                                           ZipHeaderInfo& zip_header, bool& skip)>;
  using EndZipFileEvent =
      std::function<void(ZipWriter& sender, const std::string& fname, int64_t uncompressed_size,
                         int64_t compressed_size, int64_t current_zip_size)>;
  using SkippingFileEvent = std::function<void(
      ZipWriter& sender, int reason, const std::string& fname, int file_index, bool& retry)>;
  using NoSuchFileEvent = std::function<void(ZipWriter& sender, const std::string& fname)>;
  using UpdateEvent = std::function<void(ZipWriter& sender, int ud_action, int file_index)>;
  using DisposeEvent = std::function<void(ZipWriter& sender, const std::string& fname, bool& skip)>;
  using PercentEvent = std::function<void(ZipWriter& sender, int percent)>;
  using ZipCompleteEvent = std::function<void(ZipWriter& sender, int file_count)>;

  // Reasons given to OnSkippingFile.
  static constexpr int kSkipDuplicate = 1;   // an entry of that name is already in the archive
  static constexpr int kSkipCannotOpen = 2;  // the file cannot be opened
  // Actions given to OnUpdate.
  static constexpr int kUpdateReplaced = 0;
  static constexpr int kUpdateKept = 1;
  // Temporary archive files are named "QRZ....tmp".
  static constexpr char kTempPrefix[] = "QRZ";
  // Stored files are copied in pieces of this size.
  static constexpr size_t kStoreChunk = 16000;
  // How long Zip waits for another update of the same archive to finish.
  static constexpr int kDefaultLockTimeoutMs = 30000;

  ZipWriter();
  ~ZipWriter() override;

  // Adds FilesList to the archive ZipName; returns the number of files added or replacing an
  // entry. See the class comment for errors. FilesList is empty afterwards (when ZipName was
  // set), whether Zip succeeded or not.
  int Zip();
  bool Busy() const { return busy_; }
  // Whether Zip would take a listed path for an entry of the loaded directory (to keep, or to
  // replace): its rule of matching names, for callers that must know beforehand.
  bool HasEntryFor(const std::string& path) const;

  const platform::StringList& FilesList() const { return files_list_; }
  platform::StringList& FilesList() { return files_list_; }
  void SetFilesList(const platform::StringList& files) { files_list_.Assign(files); }

  int PackLevel() const { return pack_level_; }
  void SetPackLevel(int level);  // 0..9; others throw Exception
  ZipAction GetZipAction() const { return zip_action_; }
  void SetZipAction(ZipAction action) { zip_action_ = action; }
  bool StorePaths() const { return store_paths_; }
  void SetStorePaths(bool v);
  bool RelativePaths() const { return relative_paths_; }
  void SetRelativePaths(bool v);
  bool StoreVolumes() const { return store_volumes_; }
  void SetStoreVolumes(bool v);
  const std::string& RootDir() const { return root_dir_; }
  void SetRootDir(std::string_view dir) { root_dir_ = dir; }
  bool Recurse() const { return recurse_; }
  void SetRecurse(bool v) { recurse_ = v; }
  bool AddDirEntriesOnRecurse() const { return add_dir_entries_on_recurse_; }
  void SetAddDirEntriesOnRecurse(bool v) { add_dir_entries_on_recurse_ = v; }
  platform::StringList& ExcludeList() { return exclude_list_; }
  platform::StringList& NoCompressList() { return no_compress_list_; }
  bool Dispose() const { return dispose_; }
  void SetDispose(bool v) { dispose_ = v; }
  // Folder for the temporary archive when none can be made beside the archive.
  const std::string& TempPath() const { return temp_path_; }
  void SetTempPath(std::string_view path) { temp_path_ = path; }
  bool DoProcessMessages() const { return do_process_messages_; }
  void SetDoProcessMessages(bool v) { do_process_messages_ = v; }
  // The user interface's event pump, called after every block written.
  void SetProcessMessages(std::function<void()> hook) { process_messages_ = std::move(hook); }
  int LockTimeoutMs() const { return lock_timeout_ms_; }
  void SetLockTimeoutMs(int ms) { lock_timeout_ms_ = ms; }
  // Source bytes of the files of the current run (after FilesList was expanded).
  int64_t TotalBytes() const { return total_bytes_; }
  // Carry an unchanged run of old entries over in one block, shared or copied by the kernel
  // (default); false copies every entry through the buffers.
  bool ShareCarriedEntries() const { return share_carried_entries_; }
  void SetShareCarriedEntries(bool v) { share_carried_entries_ = v; }

  StartZipInfoEvent OnStartZipInfo;
  StartZipEvent OnStartZip;
  EndZipFileEvent OnEndZip;
  SkippingFileEvent OnSkippingFile;
  NoSuchFileEvent OnNoSuchFile;
  UpdateEvent OnUpdate;
  DisposeEvent OnDisposeFile;
  PercentEvent OnFilePercentDone;
  PercentEvent OnTotalPercentDone;
  // The whole update's share done, 0..100: the old archive's entries carried over and the
  // source bytes read, against both together. Fired whenever the whole percentage changes,
  // between the blocks of the copy and of the sources.
  PercentEvent OnUpdatePercentDone;
  ZipCompleteEvent OnZipComplete;

 protected:
  void WritePendingChanges() override;

 private:
  struct Run;  // state of one Zip run

  int ZipRun(Run& run);
  void LoadOldArchive(Run& run);
  void OpenOutput(Run& run);
  void CarryOverEntries(Run& run);
  bool AddFile(Run& run, const std::string& path);
  void AddRemainingFiles(Run& run);
  void FinishOutput(Run& run);
  void DisposeAddedFiles(Run& run);
  platform::StringList ExpandFilesList();
  void SearchWildcard(const std::string& dir, const std::string& pattern, bool recurse,
                      platform::StringList& out);
  bool AcceptFoundFile(const std::string& path, int64_t size, platform::StringList& out);
  bool Excluded(const std::string& path) const;
  std::string RootPrefix() const;
  // The names a listed path and an entry are matched under (equal names meet): the path in
  // lower case, reduced like the stored name; the entry's full name in lower case.
  std::string MatchName(const std::string& path) const;
  static std::string EntryMatchName(const ZipHeaderInfo& entry);
  std::string StoredDirectory(const std::string& path) const;

  // Keeps the old entry of that index: writes its header and copies its bytes, or, for an entry
  // of the shared region, whose bytes already lie in the output, only takes its record over.
  void CarryOver(Run& run, int index);
  // The leading old entries that are carried over exactly as they lie; see zip_writer.cpp.
  void FindSharedRegion(Run& run, const std::vector<std::string>& match_names);
  void CopySharedRegion(Run& run);
  bool WouldReplace(const ZipHeaderInfo& old_entry, const std::string& path) const;
  // Counts carried-over bytes toward the update's progress and lets the user interface run.
  void Carried(Run& run, int64_t bytes);
  // Copies count bytes of the old archive, from where it stands, to the output, as carried.
  void CopyFromArchive(Run& run, int64_t count);
  void ReportUpdatePercent(Run& run);
  bool ZipOneFile(Run& run, const std::string& path, ZipHeaderInfo& header);
  static void PrepareDirectoryHeader(const std::string& path, ZipHeaderInfo& header);
  std::optional<platform::File> OpenSource(const std::string& path, ZipHeaderInfo& header);
  void NameEntry(Run& run, const std::string& fname, bool is_directory, ZipHeaderInfo& header);
  bool AcceptEntry(Run& run, const std::string& fname, int64_t size, ZipHeaderInfo& header);
  void WriteEntryData(Run& run, const std::string& path, BufferedFileStream& source, int64_t size,
                      ZipHeaderInfo& header);
  void RewriteLocalHeader(Run& run, ZipHeaderInfo& header);
  void AddToLists(Run& run, std::unique_ptr<ZipHeaderInfo> entry);
  void WriteCentralDirectory(Run& run);
  void CopyOverArchive(Run& run);
  void DiscardOutput(Run& run);

  // The read routine: source bytes with CRC and progress events.
  size_t ReadSource(Run& run, void* buffer, size_t size);
  // The write routine: every block of entry data.
  void WriteBlock(Run& run, const void* data, size_t size);

  platform::StringList files_list_;
  platform::StringList exclude_list_;
  platform::StringList no_compress_list_;
  int pack_level_ = 6;
  ZipAction zip_action_ = ZipAction::zaUpdate;
  bool store_paths_ = false;
  bool relative_paths_ = false;
  bool store_volumes_ = false;
  std::string root_dir_;
  bool recurse_ = false;
  bool add_dir_entries_on_recurse_ = false;
  bool dispose_ = false;
  std::string temp_path_;
  bool do_process_messages_ = true;
  std::function<void()> process_messages_;
  int lock_timeout_ms_ = kDefaultLockTimeoutMs;
  int64_t total_bytes_ = 0;
  bool share_carried_entries_ = true;
};

}  // namespace scoop::zip
