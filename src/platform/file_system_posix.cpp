// The file calls on POSIX systems; share modes are flock(2) locks (see file.h).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "platform/dos_time.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace scoop::platform {

namespace {

int LockFor(FileShare share) {
  switch (share) {
    case FileShare::kExclusive:
      return LOCK_EX;
    case FileShare::kDenyWrite:
      return LOCK_SH;
    case FileShare::kDenyNone:
      return 0;
  }
  return 0;
}

int OpenFlags(FileAccess access) {
  switch (access) {
    case FileAccess::kRead:
      return O_RDONLY;
    case FileAccess::kWrite:
      return O_WRONLY;
    case FileAccess::kReadWrite:
      return O_RDWR;
  }
  return O_RDONLY;
}

// Opens host path with flags and takes the share lock; -1 when either fails, with *busy set
// when the lock is what failed. Only regular files are opened: O_NONBLOCK keeps the open of a
// FIFO from waiting for a writer, and the type is checked before anything is read or cut.
int OpenLocked(const std::string& host, int flags, FileShare share, bool* busy = nullptr) {
  if (busy != nullptr) *busy = false;
  if (host.empty()) return -1;
  int fd = ::open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  if (int lock = LockFor(share); lock != 0 && ::flock(fd, lock | LOCK_NB) != 0) {
    if (busy != nullptr) *busy = errno == EWOULDBLOCK;
    ::close(fd);
    return -1;
  }
  return fd;
}

mode_t CreationMode(NewFileMode mode) {
  switch (mode) {
    case NewFileMode::kOwnerOnly:
      return 0600;
    case NewFileMode::kExecutable:
      return 0755;
    case NewFileMode::kReadableByAll:
      break;
  }
  return 0644;
}

bool Stat(std::string_view path, struct stat* st) {
  std::string host = HostPath(path);
  return !host.empty() && ::stat(host.c_str(), st) == 0;
}

// Test-only fault switch for crash-safety sweeps. SCOOP_FAULT_WRITE="N:full" makes the N-th
// File::Write of the process write nothing (a full disk); "N:crash" ends the process there,
// before anything of that write reaches the file. The variable is read at every write (a getenv
// is cheap beside the system call), so a forked test child can set it.
enum class Fault { kNone, kFull, kCrash };

Fault NextWriteFault() {
  const char* value = std::getenv("SCOOP_FAULT_WRITE");
  if (value == nullptr || *value == '\0') return Fault::kNone;
  char* rest = nullptr;
  long n = std::strtol(value, &rest, 10);
  if (n <= 0) return Fault::kNone;
  Fault kind = (rest && std::string_view(rest) == ":crash") ? Fault::kCrash : Fault::kFull;
  static std::atomic<long> writes{0};
  return writes.fetch_add(1, std::memory_order_relaxed) + 1 == n ? kind : Fault::kNone;
}

int AttributesOf(const struct stat& st) {
  int attributes = S_ISDIR(st.st_mode) ? kFaDirectory : kFaArchive;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= kFaReadOnly;
  return attributes;
}

}  // namespace

namespace file_system {

intptr_t OpenOnce(std::string_view path, FileAccess access, FileShare share, bool* busy) {
  return OpenLocked(HostPath(path), OpenFlags(access), share, busy);
}

std::optional<PathFacts> Facts(std::string_view path) {
  struct stat st;
  if (!Stat(path, &st)) return std::nullopt;
  return PathFacts{S_ISREG(st.st_mode), S_ISDIR(st.st_mode), st.st_size, AttributesOf(st)};
}

}  // namespace file_system

File::LockResult File::TryLock(std::string_view path, std::optional<File>* file, LockWait wait,
                               NewFileMode mode) {
  file->reset();
  const std::string host = HostPath(path);
  if (host.empty()) return LockResult::kCannotCreate;
  struct stat st;
  if (::lstat(host.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return LockResult::kNotAFile;
  // O_NOFOLLOW: a link planted after the check above fails the open instead of being followed.
  // A lock file of another user's that we may not write is still good for locking, read-only.
  const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int fd = ::open(host.c_str(), O_RDWR | O_CREAT | flags, CreationMode(mode));
  if (fd < 0 && errno == EACCES) fd = ::open(host.c_str(), O_RDONLY | flags);
  if (fd < 0) return errno == ELOOP ? LockResult::kNotAFile : LockResult::kCannotCreate;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return LockResult::kNotAFile;
  }
  const int how = wait == LockWait::kUntilFree ? LOCK_EX : LOCK_EX | LOCK_NB;
  int locked;
  while ((locked = ::flock(fd, how)) != 0 && errno == EINTR) {
  }
  if (locked != 0) {
    bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? LockResult::kBusy : LockResult::kCannotCreate;
  }
  *file = File(fd, std::string(path));
  return LockResult::kLocked;
}

File File::Create(std::string_view path, FileShare share) {
  // Take the lock before truncating, so a file another opener holds is left as it is.
  int fd = OpenLocked(HostPath(path), O_RDWR | O_CREAT, share);
  if (fd < 0 || ::ftruncate(fd, 0) != 0) {
    if (fd >= 0) ::close(fd);
    throw EFCreateError(FormatMessage(kSFCreateError, std::string(path)));
  }
  return File(fd, std::string(path));
}

std::optional<File> File::CreateUnnamed(std::string_view directory, NewFileMode mode) {
  std::string host = directory.empty() ? std::string(".") : HostPath(directory);
  if (host.empty()) return std::nullopt;
  int fd = ::open(host.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, CreationMode(mode));
  if (fd < 0) return std::nullopt;
  return File(fd, std::string(directory));
}

bool File::PublishAs(std::string_view path) {
  std::string target = HostPath(FinalPath(path));
  if (target.empty() || fd_ < 0) return false;
  // linkat cannot replace a file, so the file gets a fresh name beside the target first and is
  // then renamed over it. Nothing is written in between.
  std::string source = "/proc/self/fd/" + std::to_string(fd_);
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint32_t unique = 0;
    if (::getrandom(&unique, sizeof unique, 0) != sizeof unique) unique += ::getpid() + attempt;
    char name[32];
    std::snprintf(name, sizeof name, ".new%08X.tmp", unique);
    std::string temp = folder + name;
    if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
      ::unlink(temp.c_str());
      return false;
    }
    name_ = std::string(path);
    return true;
  }
  return false;
}

size_t File::Read(void* buffer, size_t size) {
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd_, out + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EReadError(kSReadError);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

size_t File::Write(const void* buffer, size_t size) {
  if (Fault fault = NextWriteFault(); fault != Fault::kNone) {
    if (fault == Fault::kCrash) ::_exit(86);
    return 0;
  }
  const auto* in = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd_, in + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

int64_t File::Seek(int64_t offset, SeekOrigin origin) {
  int whence = origin == SeekOrigin::kBegin     ? SEEK_SET
               : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                : SEEK_END;
  off_t at = ::lseek(fd_, offset, whence);
  if (at < 0) throw EStreamError("Stream seek error");
  return at;
}

int64_t File::Position() const { return ::lseek(fd_, 0, SEEK_CUR); }

int64_t File::Size() const {
  struct stat st;
  return ::fstat(fd_, &st) == 0 ? st.st_size : -1;
}

bool File::Truncate(int64_t size) { return ::ftruncate(fd_, size) == 0; }

bool File::Flush() { return ::fsync(fd_) == 0; }

bool File::AllowExecution() { return ::fchmod(fd_, 0755) == 0; }

uint32_t File::LastWriteDosTime() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return NowDosTime();
  return DosTimeFromUnix(st.st_mtime);
}

void File::Close() {
  if (fd_ >= 0) {
    ::close(fd_);  // closing releases the share lock
    fd_ = -1;
  }
}

std::optional<uint32_t> FileDosTime(std::string_view path) {
  struct stat st;
  if (!Stat(path, &st)) return std::nullopt;
  return DosTimeFromUnix(st.st_mtime);
}

bool ForceDirectories(std::string_view path) {
  std::string host = HostPath(path);
  if (host.empty()) return false;
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  struct stat st;
  if (::stat(host.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  for (size_t at = host.find('/', 1); at != std::string::npos; at = host.find('/', at + 1)) {
    std::string prefix = host.substr(0, at);
    if (::stat(prefix.c_str(), &st) != 0 && ::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
      return false;
    }
  }
  if (::mkdir(host.c_str(), 0777) != 0 && errno != EEXIST) return false;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(std::string_view path) {
  std::string host = HostPath(path);
  return !host.empty() && ::unlink(host.c_str()) == 0;
}

std::string FinalPath(std::string_view path) {
  std::string host = HostPath(path);
  if (host.empty()) return std::string(path);
  bool linked = false;
  // Follows a chain of links, each relative to the folder of the link; gives up on a loop.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t n = ::readlink(host.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) break;
    target.resize(static_cast<size_t>(n));
    if (target[0] != '/') target = host.substr(0, host.rfind('/') + 1) + target;
    host = std::move(target);
    linked = true;
  }
  return linked ? WindowsPath(host) : std::string(path);
}

bool RenameFile(std::string_view from, std::string_view to) {
  std::string source = HostPath(from);
  std::string target = HostPath(FinalPath(to));
  return !source.empty() && !target.empty() && ::rename(source.c_str(), target.c_str()) == 0;
}

bool SyncDirectory(std::string_view path) {
  std::string host = HostPath(path);
  if (host.empty()) return false;
  int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

std::vector<DirectoryEntry> ListDirectory(std::string_view path) {
  std::vector<DirectoryEntry> entries;
  std::string host = HostPath(path);
  if (host.empty()) return entries;
  DIR* dir = ::opendir(host.c_str());
  if (dir == nullptr) return entries;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    std::string full = host + (host.back() == '/' ? "" : "/") + name;
    if (::stat(full.c_str(), &st) != 0) continue;
    entries.push_back(
        {name, S_ISDIR(st.st_mode), static_cast<int64_t>(st.st_size), AttributesOf(st)});
  }
  ::closedir(dir);
  return entries;
}

uint32_t NowDosTime() { return DosTimeFromUnix(std::time(nullptr)); }

}  // namespace scoop::platform
