/*
 * Reads a whole file in 64 KiB chunks up to a limit, replaces files through a new file written
 * beside them and renamed over them, and takes lock files. A FileReplacement makes an unnamed file
 * in the target's folder, or a named temporary file where that fails. TakeFile hands the file out,
 * and Commit syncs it, renames it over the path and syncs the folder. An unpublished named file is
 * deleted by the destructor. FileLock::Take retries a busy lock every 20 ms until its deadline,
 * and SidecarLock turns Take's result into going on or throwing.
 */
#include "platform/whole_file.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/errors.h"
#include "platform/temp.h"

namespace scoop::platform {

namespace {

// How much one read asks for.
constexpr size_t kReadChunk = 1 << 16;

// Pause between two tries of a held lock.
constexpr auto kLockRetryPause = std::chrono::milliseconds(20);

// The folder part of a path, with its separator; empty for a bare name. Core paths use "\" and
// ":", POSIX paths "/".
std::string FolderOf(std::string_view path) {
  // "C:\a\b.txt" gives "C:\a\", "/x/y" gives "/x/", "D:b" gives "D:", and "b.txt" gives "".
  size_t at = path.find_last_of("\\/:");
  return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

}  // namespace

std::optional<std::string> ReadWholeFile(std::string_view path, size_t max_bytes,
                                         ReadFailure* failure) {
  ReadFailure ignored;
  // why points at the caller's variable or a local one, so the code below sets it without checking
  // for null.
  ReadFailure& why = failure != nullptr ? *failure : ignored;
  why = ReadFailure::kNone;
  auto file = File::TryOpen(path, FileAccess::kRead, FileShare::kDenyNone);
  if (!file) {
    // An existing name that cannot be opened is kUnreadable, not kMissing.
    why = PathExists(path) ? ReadFailure::kUnreadable : ReadFailure::kMissing;
    return std::nullopt;
  }
  std::string bytes;
  try {
    for (;;) {
      // One byte past the limit tells a file of exactly max_bytes from a larger one.
      const size_t left = max_bytes - bytes.size();
      // For max_bytes 100, the first read asks for 101 bytes. A 100-byte file yields 100, then
      // room is 1 and the read yields 0, so the bytes are returned. left cannot wrap, because the
      // size never exceeds max_bytes here.
      const size_t room = left < kReadChunk ? left + 1 : kReadChunk;
      size_t at = bytes.size();
      bytes.resize(at + room);
      size_t got = file->Read(bytes.data() + at, room);
      // The string is shrunk to what was actually read.
      bytes.resize(at + got);
      if (bytes.size() > max_bytes) {
        why = ReadFailure::kTooLarge;
        return std::nullopt;
      }
      // A read of zero bytes is the end of the file.
      if (got == 0) return bytes;
    }
  } catch (const EReadError&) {
    // Bytes read before the error are dropped.
    why = ReadFailure::kUnreadable;
    return std::nullopt;
  }
}

FileReplacement::FileReplacement(std::string_view path, std::string_view temp_prefix,
                                 NewFileMode mode)
    : path_(path), directory_(FolderOf(FinalPath(path))) {
  const std::string create_error = FormatMessage(kSFCreateError, path_);
  file_ = File::CreateUnnamed(directory_, mode);
  if (!file_) {
    try {
      // The fallback named file's own create error is rethrown naming the target path.
      temp_name_ = GetTempFileNameA(directory_, temp_prefix);
    } catch (const EFCreateError&) {
      throw EFCreateError(create_error);
    }
    file_ = File::TryOpen(temp_name_, FileAccess::kReadWrite, FileShare::kExclusive);
    if (!file_) {
      DeleteFile(temp_name_);
      throw EFCreateError(create_error);
    }
  }
  // The creation mask may have taken the execute bits away; a launcher needs them.
  if (mode == NewFileMode::kExecutable && !file_->AllowExecution()) {
    file_.reset();
    if (!temp_name_.empty()) DeleteFile(temp_name_);
    temp_name_.clear();
    throw EFCreateError(create_error);
  }
}

FileReplacement::~FileReplacement() {
  // An unnamed file leaves nothing behind, and a published or kept name must stay.
  if (published_ || kept_ || temp_name_.empty()) return;
  file_.reset();
  DeleteFile(temp_name_);
}

File FileReplacement::TakeFile() {
  // Called once: afterwards file_ is empty.
  File file = std::move(*file_);
  file_.reset();
  return file;
}

void FileReplacement::Sync(File& written) {
  if (!written.Flush()) throw EWriteError(kSWriteError);
}

bool FileReplacement::TryPublish(File& written) {
  bool renamed;
  // An unnamed file is given the path while still open. A named file is closed first and then
  // renamed.
  if (Unnamed()) {
    renamed = written.PublishAs(path_);
    written.Close();
  } else {
    written.Close();
    renamed = RenameFile(temp_name_, path_);
  }
  // published_ stays false, so the destructor still deletes a named temporary file.
  if (!renamed) return false;
  published_ = true;
  // An empty folder part means the current folder.
  SyncDirectory(directory_.empty() ? std::string(".") : directory_);
  return true;
}

void FileReplacement::Publish(File& written) {
  if (!TryPublish(written)) throw EFCreateError(FormatMessage(kSFCreateError, path_));
}

void FileReplacement::Commit(File& written) {
  Sync(written);
  Publish(written);
}

void ReplaceFileContent(std::string_view path, std::string_view bytes, std::string_view temp_prefix,
                        NewFileMode mode) {
  FileReplacement replacement(path, temp_prefix, mode);
  File file = replacement.TakeFile();
  // A short write throws before Commit, so the old file stays and the destructor removes a named
  // temporary file.
  if (file.Write(bytes.data(), bytes.size()) != bytes.size()) throw EWriteError(kSWriteError);
  replacement.Commit(file);
}

File::LockResult FileLock::Take(std::string_view lock_path, int wait_ms,
                                std::optional<FileLock>* lock, NewFileMode mode) {
  lock->reset();
  // Every wait other than kWaitForever uses single non-blocking tries, repeated by the loop.
  const auto wait = wait_ms == kWaitForever ? File::LockWait::kUntilFree : File::LockWait::kNoWait;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    std::optional<File> file;
    File::LockResult result = File::TryLock(lock_path, &file, wait, mode);
    if (result == File::LockResult::kLocked) {
      *lock = FileLock(std::move(*file));
      return result;
    }
    // A wait_ms of 0 or below ends after the first try: 0 is one try, and kWaitForever's try has
    // already waited until the lock was free.
    if (result != File::LockResult::kBusy || wait_ms <= 0 ||
        std::chrono::steady_clock::now() >= deadline) {
      return result;
    }
    std::this_thread::sleep_for(kLockRetryPause);
  }
}

std::string SidecarLock::LockPathFor(std::string_view path) {
  // POSIX paths handed over by the tools count too: a lock beside some other folder would lock
  // nothing.
  size_t name = path.find_last_of("\\/:") + 1;  // 0 when there is no folder part
  // "C:\box\a.txt" gives "C:\box\.a.txt.lock", and a bare "a.txt" gives ".a.txt.lock".
  return std::string(path.substr(0, name)) + "." + std::string(path.substr(name)) + ".lock";
}

SidecarLock::SidecarLock(std::string_view path, int timeout_ms) {
  const std::string lock_path = LockPathFor(path);
  // A negative timeout becomes 0, a single try.
  switch (FileLock::Take(lock_path, std::max(timeout_ms, 0), &lock_)) {
    case File::LockResult::kLocked:
    case File::LockResult::kCannotCreate:  // cannot lock in this folder: go on unlocked
      return;
    case File::LockResult::kNotAFile:
      throw EFOpenError(FormatMessage(kSFOpenError, std::string(path)) + " (" + lock_path +
                        " is not a regular file; remove it)");
    case File::LockResult::kBusy:
      // A lock still busy at the timeout ends in the plain open error below.
      break;
  }
  throw EFOpenError(FormatMessage(kSFOpenError, std::string(path)));
}

}  // namespace scoop::platform
