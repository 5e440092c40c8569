// Files with the platform's share modes, emulated with flock(2) on Linux:
//   kExclusive  ("no sharing")            takes an exclusive lock,
//   kDenyWrite  ("deny writes to others") takes a shared lock,
//   kDenyNone                              takes no lock.
// Locks are taken without waiting, so a conflicting open fails at once, as on the original
// platform, unless the caller gives a wait: then a share conflict is retried until the wait is
// over (another opener holds such files only for one load or save). flock locks belong to the
// open file, so two opens inside one process conflict too.
//
// Only regular files are opened: a FIFO, a device or a socket of that name fails the open like
// a missing file, without blocking and without being read, written or truncated.
//
// Paths are core paths (see paths.h). Errors: File::Open throws EFOpenError "Cannot open file
// %s"; File::Create throws EFCreateError "Cannot create file %s" (the path as given).
// Write returns the count written, which is short when the disk is full.
//
// For crash-safety tests, the environment variable SCOOP_FAULT_WRITE="N:full" makes the N-th
// Write of the process write nothing, and "N:crash" ends the process at the N-th Write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scoop::platform {

enum class FileAccess { kRead, kWrite, kReadWrite };
enum class FileShare { kExclusive, kDenyWrite, kDenyNone };
enum class SeekOrigin { kBegin, kCurrent, kEnd };
// Who may read a file the platform creates (where the platform has such permissions): everyone
// (the usual for box files), its owner only (private state such as the registry hive), or
// everyone, and run by everyone too (launcher scripts another program starts).
enum class NewFileMode { kReadableByAll, kOwnerOnly, kExecutable };

// File attribute bits, as the platform reports them.
inline constexpr int kFaReadOnly = 0x01;
inline constexpr int kFaDirectory = 0x10;
inline constexpr int kFaArchive = 0x20;

class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Opens an existing file. wait_ms > 0 retries a share conflict for up to that long.
  static File Open(std::string_view path, FileAccess access, FileShare share, int wait_ms = 0);
  // Creates a file, or truncates an existing one, for writing (and reading). The share lock is
  // taken before anything is truncated, so a file held by another opener is left untouched.
  static File Create(std::string_view path, FileShare share = FileShare::kExclusive);
  // The same without throwing: nullopt when the open fails.
  static std::optional<File> TryOpen(std::string_view path, FileAccess access, FileShare share,
                                     int wait_ms = 0);

  // Opens, or creates empty, the lock file path and takes its exclusive lock: without waiting,
  // or with kUntilFree as long as another holder keeps it. The lock file is never truncated,
  // and a symbolic link, FIFO or anything else that is not a regular file is never opened as
  // one: a planted link cannot make the lock touch its target. A lock file this call creates
  // gets the access mode given.
  enum class LockResult { kLocked, kBusy, kNotAFile, kCannotCreate };
  enum class LockWait { kNoWait, kUntilFree };
  static LockResult TryLock(std::string_view path, std::optional<File>* file,
                            LockWait wait = LockWait::kNoWait,
                            NewFileMode mode = NewFileMode::kReadableByAll);

  // Creates a file without a name in directory (a core path; empty means the current folder),
  // open for reading and writing. It vanishes if the process ends before PublishAs names it,
  // so a crash never leaves a half-written file behind. nullopt when the file system cannot
  // make unnamed files (the caller then uses a named temporary file).
  static std::optional<File> CreateUnnamed(std::string_view directory,
                                           NewFileMode mode = NewFileMode::kReadableByAll);
  // Names a file made by CreateUnnamed: it replaces whatever has the name path (in the same
  // folder) in one rename, so readers see the old file or the new one, never a mix. A symbolic
  // link at path is kept and its target replaced (see FinalPath). False on failure (also when
  // the target lies on another file system); the file then stays unnamed.
  bool PublishAs(std::string_view path);

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Name() const { return name_; }

  // Reads up to size bytes; 0 at the end. Throws EReadError on an I/O error.
  size_t Read(void* buffer, size_t size);
  // Writes up to size bytes and returns the count written (short when the disk is full).
  size_t Write(const void* buffer, size_t size);
  // Throws EStreamError when the seek fails. Returns the new position.
  int64_t Seek(int64_t offset, SeekOrigin origin);
  int64_t Position() const;
  int64_t Size() const;
  // Cuts or extends the file to size bytes; false on failure.
  bool Truncate(int64_t size);
  // Forces the file's data to disk; false on failure.
  bool Flush();
  // Lets everyone read and run the file and its owner write it, whatever the creation mask
  // said (where the platform has such permissions; elsewhere true); false on failure.
  bool AllowExecution();
  // Last-write time in MS-DOS form, local time.
  uint32_t LastWriteDosTime() const;
  void Close();

 private:
  friend struct FileCopyAccess;  // the kernel copy (file_copy.cpp) works on the descriptors
  File(intptr_t fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  // A descriptor, or on Windows the file's HANDLE; -1 (also the invalid HANDLE) when closed.
  intptr_t fd_ = -1;
  std::string name_;
};

struct DirectoryEntry {
  std::string name;  // file name only
  bool is_directory = false;
  int64_t size = 0;
  int attributes = 0;
};

// A regular file (not a directory) of that name exists. Addresses never exist.
bool FileExists(std::string_view path);
bool DirectoryExists(std::string_view path);
// Anything of that name exists (file search with any attributes).
bool PathExists(std::string_view path);
// Attribute bits, or -1 when nothing of that name exists.
int FileGetAttributes(std::string_view path);
std::optional<int64_t> FileSizeOf(std::string_view path);
// Last-write time in MS-DOS form (local time) of a file or directory.
std::optional<uint32_t> FileDosTime(std::string_view path);
// Creates a directory and its missing parents; true when it exists afterwards.
bool ForceDirectories(std::string_view path);
bool DeleteFile(std::string_view path);
// Renames from over to, replacing to atomically when it exists. False on failure. When to is a
// symbolic link, the file it leads to is replaced and the link kept (as PublishAs does).
bool RenameFile(std::string_view from, std::string_view to);
// The file that path finally names: path itself, or, when it is a symbolic link, the target it
// leads to (in core form on drive Z:, like the paths the platform makes). Replacing a box file
// replaces this, so a user's link to a box file elsewhere stays a link.
std::string FinalPath(std::string_view path);
// Forces a directory's entries (a rename) to disk; false on failure.
bool SyncDirectory(std::string_view path);
// Entries of a directory except "." and ".."; empty when it cannot be read.
std::vector<DirectoryEntry> ListDirectory(std::string_view path);
// Current time and a file's time in MS-DOS form, local time.
uint32_t NowDosTime();

}  // namespace scoop::platform
