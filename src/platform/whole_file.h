// Whole-file work, done one way everywhere:
//   - ReadWholeFile reads a file's bytes at once;
//   - FileReplacement puts a new version of a file in its place in one rename, so readers and a
//     crash see the old file or the new one, never a mix;
//   - FileLock and SidecarLock hold the lock file that sits beside a file, so two processes
//     updating the same file take turns instead of losing each other's changes.
// Built on File (file.h), so the same code serves every platform. Paths are core paths (see
// paths.h); POSIX absolute paths are taken as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace scoop::platform {

// ---- Reading ----

// Why ReadWholeFile gave nothing.
enum class ReadFailure { kNone, kMissing, kUnreadable, kTooLarge };
inline constexpr size_t kAnySize = SIZE_MAX;

// The bytes of the regular file at path, opened sharing everything (a writer is not kept out).
// nullopt when nothing of that name exists, when it is not a regular file or cannot be read,
// and when it holds more than max_bytes (read no further than that); *failure says which.
std::optional<std::string> ReadWholeFile(std::string_view path, size_t max_bytes = kAnySize,
                                         ReadFailure* failure = nullptr);

// ---- Replacing ----

// A new version of the file path, written beside it and renamed over it:
//
//   FileReplacement replacement(path, "tvw");   // the new, empty file
//   File file = replacement.TakeFile();         // (or hand it to a stream that owns it)
//   ... write file ...
//   replacement.Commit(file);                   // to disk, renamed over path, folder synced
//
// The new file is made in the folder of the file path finally leads to (FinalPath), so a link
// stays a link and its target is replaced. Best as a file without a name, which a crash cannot
// leave behind; where the file system cannot make one, as a temporary file "<temp_prefix>XXXX
// .tmp" (GetTempFileNameA), which the destructor deletes unless it was published.
class FileReplacement {
 public:
  // Makes the new file. Throws EFCreateError "Cannot create file %s" (path) when neither kind of
  // file can be made in that folder. mode is the new file's access (an unnamed file keeps it; a
  // named temporary file is its owner's only, but runnable by everyone when mode says so).
  FileReplacement(std::string_view path, std::string_view temp_prefix,
                  NewFileMode mode = NewFileMode::kReadableByAll);
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  // The new file, open for reading and writing; once only. The caller keeps it (or a stream
  // owning it) alive until Publish, and destroys it before this object.
  File TakeFile();
  // Whether the new file has no name (and so needs none cleaned up).
  bool Unnamed() const { return temp_name_.empty(); }
  // The named temporary file; "" for an unnamed file.
  const std::string& TempName() const { return temp_name_; }
  // Makes the named temporary file the caller's: the destructor leaves it. For a caller that
  // puts the content in place another way when the rename is refused, and must keep the file
  // while it holds the only complete copy.
  void KeepTempFile() { kept_ = true; }

  // Forces written's bytes to disk. Throws EWriteError "Stream write error" when it cannot.
  void Sync(File& written);
  // Puts written in the place of path in one rename and forces the folder's entries to disk;
  // written is closed afterwards. Throws EFCreateError "Cannot create file %s" (path) when the
  // rename fails; the old file then stays. Callers that hold the old file open close it just
  // before this call, since some platforms refuse to replace an open file.
  void Publish(File& written);
  // Publish, but a refused rename returns false instead of throwing; the old file then stays,
  // and so does a named temporary file (with written closed) until this object goes.
  bool TryPublish(File& written);
  // Sync, then Publish.
  void Commit(File& written);

 private:
  std::string path_;
  std::string directory_;  // the folder the new file lives in, with its separator; "" for "."
  std::string temp_name_;  // the named temporary file; "" for an unnamed file
  std::optional<File> file_;
  bool published_ = false;
  bool kept_ = false;  // the named temporary file is the caller's
};

// Replaces the content of path with bytes through a FileReplacement. Throws as it does, and
// EWriteError "Stream write error" when the bytes do not all reach the file (a full disk).
void ReplaceFileContent(std::string_view path, std::string_view bytes, std::string_view temp_prefix,
                        NewFileMode mode = NewFileMode::kReadableByAll);

// ---- Locking ----

// The exclusive lock of a lock file (File::TryLock), held while the object lives.
class FileLock {
 public:
  static constexpr int kWaitForever = -1;

  // Takes the lock of lock_path: with wait_ms 0 once, with wait_ms > 0 trying again while
  // another holder keeps it until that time has passed, with kWaitForever waiting until it is
  // free. *lock holds it when the result is kLocked. A lock file this creates gets mode.
  static File::LockResult Take(std::string_view lock_path, int wait_ms,
                               std::optional<FileLock>* lock,
                               NewFileMode mode = NewFileMode::kReadableByAll);

  // The lock file itself, where a holder may note who it is.
  File& file() { return file_; }

 private:
  explicit FileLock(File file) : file_(std::move(file)) {}
  File file_;  // closing it releases the lock
};

// Serialises the updates of one file between processes and windows: an update reads the old
// file, makes a new one from it and puts that in its place; two updates running side by side
// would each start from the same old file and the later would drop what the earlier added.
// The lock covers that whole read-make-replace.
//
// It is the lock of a hidden file beside the guarded one, ".<name>.lock". The guarded file
// cannot carry the lock itself, because the update replaces its file and a waiter would then
// hold a lock on a file nobody uses any more; the lock file is never replaced or deleted, so
// every updater meets the same file. The dot name keeps it out of the way of the host, which
// only opens its own box files by name.
//
// Waiting is bounded: the lock is retried until the timeout and then the update fails with
// EFOpenError "Cannot open file %s" for the guarded file, the error a locked file gives. When
// the lock file cannot be created at all (a read-only folder) the update goes on unlocked: it
// could not replace the file by renaming there anyway.
//
// Something other than a regular file under the lock's name (a link, a FIFO) makes the update
// fail with a message naming it: going on unlocked there would let a planted name switch the
// protection off.
class SidecarLock {
 public:
  // Takes the lock for path, waiting up to timeout_ms.
  SidecarLock(std::string_view path, int timeout_ms);
  SidecarLock(const SidecarLock&) = delete;
  SidecarLock& operator=(const SidecarLock&) = delete;

  bool Held() const { return lock_.has_value(); }
  // ".<name>.lock" beside path.
  static std::string LockPathFor(std::string_view path);

 private:
  std::optional<FileLock> lock_;
};

}  // namespace scoop::platform
