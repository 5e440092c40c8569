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
  return DirectoryPart(archive_path) + "." + FileNamePart(archive_path) + ".lock";
}

ArchiveLock::ArchiveLock(std::string_view archive_path, int timeout_ms) {
  std::string lock_path = LockPathFor(archive_path);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    try {
      file_ = File::Create(lock_path, FileShare::kExclusive);
      return;
    } catch (const EFCreateError&) {
      // Either someone holds it, or it cannot be created here at all.
    }
    if (!FileExists(lock_path)) return;  // cannot lock in this folder: go on unlocked
    if (std::chrono::steady_clock::now() >= deadline) {
      throw EFOpenError(FormatMessage(kSFOpenError, std::string(archive_path)));
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace scoop
