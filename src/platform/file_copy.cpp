#include "platform/file_copy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/little_endian.h"

namespace scoop::platform {

// Reaches the descriptors behind File objects; File names this struct its friend.
struct FileCopyAccess {
  static int Descriptor(const File& file) { return file.fd_; }
};

namespace {

// Clones go in pieces of this size, kernel copies in smaller ones: each piece ends with a
// progress call, so a long copy still lets the user interface breathe.
constexpr int64_t kClonePiece = int64_t{1} << 30;
constexpr int64_t kCopyPiece = int64_t{8} << 20;
// Block size assumed when the file system does not say.
constexpr int64_t kDefaultBlock = 4096;

using Status = KernelCopyResult::Status;

enum class Mode { kNormal, kNoClone, kPlain };

// The test switch SCOOP_FILE_COPY (see the header).
Mode CopyMode() {
  const char* value = std::getenv("SCOOP_FILE_COPY");
  if (value == nullptr) return Mode::kNormal;
  std::string_view v(value);
  if (v == "plain") return Mode::kPlain;
  if (v == "noclone") return Mode::kNoClone;
  return Mode::kNormal;
}

// The test switch SCOOP_FAULT_COPY: whether this kernel operation is to fail as on a full disk.
// Ends the process for "N:crash", before the operation changes anything.
bool InjectedNoRoom() {
  const char* value = std::getenv("SCOOP_FAULT_COPY");
  if (value == nullptr || *value == '\0') return false;
  char* rest = nullptr;
  long n = std::strtol(value, &rest, 10);
  if (n <= 0) return false;
  static std::atomic<long> operations{0};
  if (operations.fetch_add(1, std::memory_order_relaxed) + 1 != n) return false;
  if (rest != nullptr && std::string_view(rest) == ":crash") ::_exit(86);
  return true;
}

bool NoRoom(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// Errors that only say this file system (or this pair of files) cannot do the operation.
bool Unsupported(int error) {
  switch (error) {
    case EOPNOTSUPP:
    case EXDEV:
    case EINVAL:
    case ENOSYS:
    case ENOTTY:
    case EBADF:
    case EPERM:
    case ETXTBSY:
    case EISDIR:
      return true;
    default:
      return false;
  }
}

int64_t BlockSize(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_blksize <= 0) return kDefaultBlock;
  return st.st_blksize;
}

// One clone of [from_offset, +length) to to_offset; 0 on success, else the error.
int ClonePiece(int from, int64_t from_offset, int to, int64_t to_offset, int64_t length) {
  if (InjectedNoRoom()) return ENOSPC;
  struct file_clone_range range {};
  range.src_fd = from;
  range.src_offset = static_cast<uint64_t>(from_offset);
  range.src_length = static_cast<uint64_t>(length);
  range.dest_offset = static_cast<uint64_t>(to_offset);
  for (;;) {
    if (::ioctl(to, FICLONERANGE, &range) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// A content note begins with the file's size and modification time (seconds, nanoseconds).
constexpr size_t kStampSize = 20;

std::optional<std::string> ContentStamp(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  std::string stamp;
  little_endian::Append64(stamp, static_cast<uint64_t>(st.st_size));
  little_endian::Append64(stamp, static_cast<uint64_t>(st.st_mtim.tv_sec));
  little_endian::Append32(stamp, static_cast<uint32_t>(st.st_mtim.tv_nsec));
  return stamp;
}

std::string AttributeName(std::string_view name) { return "user." + std::string(name); }

}  // namespace

KernelCopyResult KernelCopyRange(File& from, int64_t from_offset, File& to, int64_t to_offset,
                                 int64_t length,
                                 const std::function<void(int64_t copied)>& progress,
                                 bool write_back) {
  KernelCopyResult result;
  Mode mode = CopyMode();
  if (mode == Mode::kPlain) {
    result.status = length > 0 ? Status::kUnsupported : Status::kDone;
    return result;
  }
  const int in = FileCopyAccess::Descriptor(from);
  const int out = FileCopyAccess::Descriptor(to);
  if (in < 0 || out < 0 || from_offset < 0 || to_offset < 0 || length < 0) {
    result.status = Status::kFailed;
    return result;
  }

  // Clones need block-aligned offsets and lengths: the aligned head of the range is cloned,
  // the tail (less than a block) copied.
  int64_t block = std::max(BlockSize(in), BlockSize(out));
  bool clone = mode == Mode::kNormal && from_offset % block == 0 && to_offset % block == 0;
  int64_t clone_end = clone ? length / block * block : 0;
  while (result.copied < clone_end) {
    int64_t piece = std::min(kClonePiece, clone_end - result.copied);
    int error = ClonePiece(in, from_offset + result.copied, out, to_offset + result.copied, piece);
    if (error != 0) {
      if (NoRoom(error)) {
        result.status = Status::kNoRoom;
        return result;
      }
      if (!Unsupported(error)) {
        result.status = Status::kFailed;
        return result;
      }
      break;  // refused: the kernel copies the rest
    }
    result.copied += piece;
    result.cloned += piece;
    if (progress) progress(result.copied);
  }

  while (result.copied < length) {
    int64_t piece = std::min(kCopyPiece, length - result.copied);
    loff_t in_at = from_offset + result.copied;
    loff_t out_at = to_offset + result.copied;
    ssize_t n = 0;
    if (InjectedNoRoom()) {
      n = -1;
      errno = ENOSPC;
    } else {
      n = ::copy_file_range(in, &in_at, out, &out_at, static_cast<size_t>(piece), 0);
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      result.status = NoRoom(errno)        ? Status::kNoRoom
                      : Unsupported(errno) ? Status::kUnsupported
                                           : Status::kFailed;
      return result;
    }
    if (n == 0) {  // the source ended early
      result.status = Status::kFailed;
      return result;
    }
    if (write_back) {
      // Only starts the writing; errors show at the caller's flush.
      ::sync_file_range(out, out_at - n, n, SYNC_FILE_RANGE_WRITE);
    }
    result.copied += n;
    if (progress) progress(result.copied);
  }
  result.status = Status::kDone;
  return result;
}

bool WriteContentNote(File& file, std::string_view name, std::string_view value) {
  int fd = FileCopyAccess::Descriptor(file);
  std::optional<std::string> note = fd >= 0 ? ContentStamp(fd) : std::nullopt;
  if (!note) return false;
  note->append(value);
  return ::fsetxattr(fd, AttributeName(name).c_str(), note->data(), note->size(), 0) == 0;
}

std::optional<std::string> ReadContentNote(File& file, std::string_view name) {
  int fd = FileCopyAccess::Descriptor(file);
  if (fd < 0) return std::nullopt;
  const std::string attribute = AttributeName(name);
  ssize_t size = ::fgetxattr(fd, attribute.c_str(), nullptr, 0);
  if (size < static_cast<ssize_t>(kStampSize)) return std::nullopt;
  std::string note(static_cast<size_t>(size), '\0');
  size = ::fgetxattr(fd, attribute.c_str(), note.data(), note.size());
  if (size < static_cast<ssize_t>(kStampSize)) return std::nullopt;
  note.resize(static_cast<size_t>(size));
  std::optional<std::string> stamp = ContentStamp(fd);
  if (!stamp || note.compare(0, kStampSize, *stamp) != 0) return std::nullopt;
  return note.substr(kStampSize);
}

void ReadAhead(File& file, int64_t offset, int64_t length) {
  int fd = FileCopyAccess::Descriptor(file);
  if (fd >= 0 && offset >= 0 && length > 0) {
    ::posix_fadvise(fd, offset, length, POSIX_FADV_WILLNEED);
  }
}

}  // namespace scoop::platform
