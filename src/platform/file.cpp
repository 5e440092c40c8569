// What File and the path functions do alike on every platform, over file_system.h.
#include "platform/file.h"

#include <chrono>
#include <thread>

#include "platform/errors.h"
#include "platform/file_system.h"

namespace scoop::platform {

namespace {

// Pause between two tries of a file another opener holds.
constexpr auto kShareRetryPause = std::chrono::milliseconds(10);

}  // namespace

File::File(File&& other) noexcept : fd_(other.fd_), name_(std::move(other.name_)) {
  // A descriptor of -1 makes IsOpen false on the moved-from object, so this object alone holds the
  // descriptor.
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  // Without this guard, a self-move would Close the very descriptor it is about to keep.
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    name_ = std::move(other.name_);
    other.fd_ = -1;
  }
  return *this;
}

File::~File() { Close(); }

std::optional<File> File::TryOpen(std::string_view path, FileAccess access, FileShare share,
                                  int wait_ms) {
  // The deadline is fixed once. With wait_ms 0 it is already reached after the first failed try,
  // so only one open is attempted.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    bool busy = false;
    intptr_t fd = file_system::OpenOnce(path, access, share, &busy);
    if (fd != -1) return File(fd, std::string(path));
    // Only a failure reported as busy is retried. Any other failure returns nullopt at once.
    if (!busy || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kShareRetryPause);
  }
}

File File::Open(std::string_view path, FileAccess access, FileShare share, int wait_ms) {
  auto file = TryOpen(path, access, share, wait_ms);
  // The message names the path as given, for example "Cannot open file a.txt".
  if (!file) throw EFOpenError(FormatMessage(kSFOpenError, std::string(path)));
  // File is move-only, so the object is moved out of the optional.
  return std::move(*file);
}

bool FileExists(std::string_view path) {
  auto facts = file_system::Facts(path);
  // Facts is empty when nothing of that name exists. The regular flag excludes directories and
  // other kinds of entry.
  return facts && facts->regular;
}

bool DirectoryExists(std::string_view path) {
  auto facts = file_system::Facts(path);
  return facts && facts->directory;
}

bool PathExists(std::string_view path) { return file_system::Facts(path).has_value(); }

int FileGetAttributes(std::string_view path) {
  auto facts = file_system::Facts(path);
  // -1 stands for "nothing of that name".
  return facts ? facts->attributes : -1;
}

std::optional<int64_t> FileSizeOf(std::string_view path) {
  auto facts = file_system::Facts(path);
  if (!facts) return std::nullopt;
  return facts->size;
}

}  // namespace scoop::platform
