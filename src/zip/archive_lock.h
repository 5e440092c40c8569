// ArchiveLock: serialises updates of one archive between processes and windows.
//
// An update reads the old archive, copies it into a new file and puts that file in its place;
// two updates running side by side would each start from the same old archive and the later
// would drop what the earlier added. The lock covers that whole read-copy-replace.
//
// It is an exclusive share lock on a hidden file beside the archive, ".<archive name>.lock".
// The archive itself cannot carry the lock, because the update replaces the archive's file and
// a waiter would then hold a lock on a file nobody uses any more; the lock file is never
// replaced or deleted, so every updater meets the same file. The dot name keeps it out of the
// way of the host, which only opens its own box files by name.
//
// Waiting is bounded: the lock is retried until the timeout and then the update fails with
// EFOpenError "Cannot open file %s" for the archive, the error a locked file gives. When the
// lock file cannot be created at all (a read-only folder) the update goes on unlocked: it could
// not replace the archive by renaming there anyway.
//
// The lock file is opened without following links and never truncated, so a link planted under
// its name cannot make the lock cut another file. Something other than a regular file under
// that name (a link, a FIFO) makes the update fail with a message naming it: going on unlocked
// there would let a planted name switch the protection off.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace scoop {

class ArchiveLock {
 public:
  // Takes the lock for archive_path, waiting up to timeout_ms.
  ArchiveLock(std::string_view archive_path, int timeout_ms);
  ArchiveLock(const ArchiveLock&) = delete;
  ArchiveLock& operator=(const ArchiveLock&) = delete;
  ~ArchiveLock() = default;  // closing the file releases the lock

  bool Held() const { return file_.has_value(); }
  // ".<name>.lock" beside the archive.
  static std::string LockPathFor(std::string_view archive_path);

 private:
  std::optional<File> file_;
};

}  // namespace scoop
