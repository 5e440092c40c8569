// Files on Windows: the platform's own share modes through CreateFileW.
//   kExclusive  -> others may not open the file,
//   kDenyWrite  -> others may read,
//   kDenyNone   -> others may read and write.
// A conflicting open fails at once with a sharing violation, as the header promises. Every mode
// shares deletion, as the locks of other systems do not keep a file from being deleted or
// renamed (the platform still refuses to replace a file somebody holds open).
#include "platform/dos_time.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/support_win32.h"

namespace scoop::platform {

namespace {

HANDLE AsHandle(intptr_t fd) { return reinterpret_cast<HANDLE>(fd); }

::DWORD ShareFor(FileShare share) {
  switch (share) {
    case FileShare::kExclusive:
      return FILE_SHARE_DELETE;
    case FileShare::kDenyWrite:
      return FILE_SHARE_READ | FILE_SHARE_DELETE;
    case FileShare::kDenyNone:
      return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  }
  return FILE_SHARE_DELETE;
}

::DWORD AccessFor(FileAccess access) {
  switch (access) {
    case FileAccess::kRead:
      return GENERIC_READ;
    case FileAccess::kWrite:
      return GENERIC_WRITE;
    case FileAccess::kReadWrite:
      return GENERIC_READ | GENERIC_WRITE;
  }
  return GENERIC_READ;
}

HANDLE OpenShared(std::string_view path, ::DWORD access, ::DWORD share, ::DWORD disposition) {
  if (HostPath(path).empty()) return INVALID_HANDLE_VALUE;
  return ::CreateFileW(win32::WidePath(path).c_str(), access, share, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool Attributes(std::string_view path, WIN32_FILE_ATTRIBUTE_DATA* data) {
  return !HostPath(path).empty() &&
         ::GetFileAttributesExW(win32::WidePath(path).c_str(), GetFileExInfoStandard, data) != 0;
}

int AttributesOf(::DWORD attributes) {
  int out = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? kFaDirectory : kFaArchive;
  if (attributes & FILE_ATTRIBUTE_READONLY) out |= kFaReadOnly;
  return out;
}

int64_t SizeOf(::DWORD high, ::DWORD low) { return (int64_t{high} << 32) | low; }

}  // namespace

namespace file_system {

intptr_t OpenOnce(std::string_view path, FileAccess access, FileShare share, bool* busy) {
  *busy = false;
  HANDLE handle = OpenShared(path, AccessFor(access), ShareFor(share), OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) {
    *busy = ::GetLastError() == ERROR_SHARING_VIOLATION;
    return -1;
  }
  // Only regular files: a device or a pipe of that name is not a box file.
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    return -1;
  }
  return reinterpret_cast<intptr_t>(handle);
}

std::optional<PathFacts> Facts(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!Attributes(path, &data)) return std::nullopt;
  const bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return PathFacts{!directory, directory, SizeOf(data.nFileSizeHigh, data.nFileSizeLow),
                   AttributesOf(data.dwFileAttributes)};
}

}  // namespace file_system

File::LockResult File::TryLock(std::string_view path, std::optional<File>* file, LockWait wait,
                               NewFileMode) {
  file->reset();
  if (HostPath(path).empty()) return LockResult::kCannotCreate;
  const std::wstring wide = win32::WidePath(path);
  ::DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    return LockResult::kNotAFile;
  }
  // No sharing is the lock; the file is opened as it is (never cut) and not through a link. A
  // share lock cannot be waited for, so kUntilFree tries again after a pause.
  HANDLE handle;
  while ((handle = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                                 nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)) ==
             INVALID_HANDLE_VALUE &&
         ::GetLastError() == ERROR_SHARING_VIOLATION && wait == LockWait::kUntilFree) {
    ::Sleep(10);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    return ::GetLastError() == ERROR_SHARING_VIOLATION ? LockResult::kBusy
                                                       : LockResult::kCannotCreate;
  }
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    return LockResult::kNotAFile;
  }
  *file = File(reinterpret_cast<intptr_t>(handle), std::string(path));
  return LockResult::kLocked;
}

File File::Create(std::string_view path, FileShare share) {
  // Open first and cut afterwards: a file another opener holds is left as it is.
  HANDLE handle = OpenShared(path, GENERIC_READ | GENERIC_WRITE, ShareFor(share), OPEN_ALWAYS);
  if (handle == INVALID_HANDLE_VALUE || !::SetEndOfFile(handle)) {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    throw EFCreateError(FormatMessage(kSFCreateError, std::string(path)));
  }
  return File(reinterpret_cast<intptr_t>(handle), std::string(path));
}

// The platform has no unnamed files; callers fall back to a named temporary file.
std::optional<File> File::CreateUnnamed(std::string_view, NewFileMode) { return std::nullopt; }

bool File::PublishAs(std::string_view) { return false; }

size_t File::Read(void* buffer, size_t size) {
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    ::DWORD chunk = static_cast<::DWORD>(std::min<size_t>(size - done, 1u << 30));
    ::DWORD got = 0;
    if (!::ReadFile(AsHandle(fd_), out + done, chunk, &got, nullptr)) {
      throw EReadError(kSReadError);
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

size_t File::Write(const void* buffer, size_t size) {
  const auto* in = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < size) {
    ::DWORD chunk = static_cast<::DWORD>(std::min<size_t>(size - done, 1u << 30));
    ::DWORD put = 0;
    if (!::WriteFile(AsHandle(fd_), in + done, chunk, &put, nullptr) || put == 0) break;
    done += put;
  }
  return done;
}

int64_t File::Seek(int64_t offset, SeekOrigin origin) {
  ::DWORD method = origin == SeekOrigin::kBegin     ? FILE_BEGIN
                   : origin == SeekOrigin::kCurrent ? FILE_CURRENT
                                                    : FILE_END;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER at;
  if (!::SetFilePointerEx(AsHandle(fd_), distance, &at, method)) {
    throw EStreamError("Stream seek error");
  }
  return at.QuadPart;
}

int64_t File::Position() const {
  LARGE_INTEGER zero{};
  LARGE_INTEGER at;
  return ::SetFilePointerEx(AsHandle(fd_), zero, &at, FILE_CURRENT) ? at.QuadPart : -1;
}

int64_t File::Size() const {
  LARGE_INTEGER size;
  return ::GetFileSizeEx(AsHandle(fd_), &size) ? size.QuadPart : -1;
}

bool File::Truncate(int64_t size) {
  int64_t at = Position();
  LARGE_INTEGER target;
  target.QuadPart = size;
  bool ok = ::SetFilePointerEx(AsHandle(fd_), target, nullptr, FILE_BEGIN) &&
            ::SetEndOfFile(AsHandle(fd_));
  // The position stays where it was, as ftruncate leaves it.
  LARGE_INTEGER back;
  back.QuadPart = at;
  ::SetFilePointerEx(AsHandle(fd_), back, nullptr, FILE_BEGIN);
  return ok;
}

bool File::Flush() { return ::FlushFileBuffers(AsHandle(fd_)) != 0; }

bool File::AllowExecution() { return true; }

uint32_t File::LastWriteDosTime() const {
  FILETIME written;
  if (!::GetFileTime(AsHandle(fd_), nullptr, nullptr, &written)) return NowDosTime();
  return win32::DosTimeOfFileTime(written);
}

void File::Close() {
  if (fd_ != -1) {
    ::CloseHandle(AsHandle(fd_));
    fd_ = -1;
  }
}

std::optional<uint32_t> FileDosTime(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!Attributes(path, &data)) return std::nullopt;
  return win32::DosTimeOfFileTime(data.ftLastWriteTime);
}

bool ForceDirectories(std::string_view path) {
  std::string host = HostPath(path);
  if (host.empty()) return false;
  while (host.size() > 1 && (host.back() == '\\' || host.back() == '/')) host.pop_back();
  if (DirectoryExists(host)) return true;
  // Each prefix ending before a separator, after the drive or share root.
  for (size_t at = host.find_first_of("\\/", 1); at != std::string::npos;
       at = host.find_first_of("\\/", at + 1)) {
    std::string prefix = host.substr(0, at);
    if (prefix.empty() || prefix.back() == ':' || prefix.back() == '\\') continue;
    if (!DirectoryExists(prefix)) ::CreateDirectoryW(win32::Wide(prefix).c_str(), nullptr);
  }
  ::CreateDirectoryW(win32::Wide(host).c_str(), nullptr);
  return DirectoryExists(host);
}

bool DeleteFile(std::string_view path) {
  return !HostPath(path).empty() && ::DeleteFileW(win32::WidePath(path).c_str()) != 0;
}

// Links to box files are rare here and the platform replaces a link's target through
// ReplaceFile-style renames only with care; the name is taken as it stands.
std::string FinalPath(std::string_view path) { return std::string(path); }

bool RenameFile(std::string_view from, std::string_view to) {
  if (HostPath(from).empty() || HostPath(to).empty()) return false;
  return ::MoveFileExW(win32::WidePath(from).c_str(), win32::WidePath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// A rename made with MOVEFILE_WRITE_THROUGH is on disk when it returns; there is nothing more
// to force for the folder.
bool SyncDirectory(std::string_view path) { return DirectoryExists(path); }

std::vector<DirectoryEntry> ListDirectory(std::string_view path) {
  std::vector<DirectoryEntry> entries;
  std::string host = HostPath(path);
  if (host.empty()) return entries;
  if (host.back() != '\\' && host.back() != '/') host += '\\';
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(win32::Wide(host + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    std::string name = win32::Ansi(found.cFileName);
    if (name == "." || name == "..") continue;
    bool directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entries.push_back({name, directory, SizeOf(found.nFileSizeHigh, found.nFileSizeLow),
                       AttributesOf(found.dwFileAttributes)});
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return entries;
}

uint32_t NowDosTime() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  return win32::DosTimeOfFileTime(now);
}

}  // namespace scoop::platform
