#include "zip/archive_lock.h"

#include <chrono>
#include <thread>

#include "platform/errors.h"
#include "platform/text.h"

namespace scoop {

namespace {
// Pause between two tries of a held lock.
constexpr auto kRetryPause = std::chrono::milliseconds(20);
}  // namespace

std::string ArchiveLock::LockPathFor(std::string_view archive_path) {
  // POSIX paths handed over by the tools count too: a lock beside some other folder would lock
  // nothing.
  size_t name = archive_path.find_last_of("\\/:") + 1;  // 0 when there is no folder part
  return std::string(archive_path.substr(0, name)) + "." + std::string(archive_path.substr(name)) +
         ".lock";
}

ArchiveLock::ArchiveLock(std::string_view archive_path, int timeout_ms) {
  std::string lock_path = LockPathFor(archive_path);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    switch (File::TryLock(lock_path, &file_)) {
      case File::LockResult::kLocked:
        return;
      case File::LockResult::kCannotCreate:
        return;  // cannot lock in this folder: go on unlocked
      case File::LockResult::kNotAFile:
        throw EFOpenError(FormatMessage(kSFOpenError, std::string(archive_path)) + " (" +
                          lock_path + " is not a regular file; remove it)");
      case File::LockResult::kBusy:
        break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      throw EFOpenError(FormatMessage(kSFOpenError, std::string(archive_path)));
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace scoop
