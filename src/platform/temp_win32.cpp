// The temporary folder and temporary names on Windows: the platform's own.
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/support_win32.h"
#include "platform/temp.h"
#include "platform/text.h"

namespace scoop::platform {

std::string GetTempPathA() {
  wchar_t buffer[MAX_PATH + 1];
  ::DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) throw EOSError("Cannot find the temporary folder");
  std::string path = win32::Ansi(std::wstring_view(buffer, length));
  if (path.back() != '\\') path += '\\';
  return path;
}

// The user's own folders live in the profile, which only the user may change; what remains to
// refuse is a file or a link (a junction) in the folder's place.
std::string EnsurePrivateFolder(std::string_view host_path) {
  std::string host(host_path);
  std::wstring wide = win32::Wide(host);
  if (!::CreateDirectoryW(wide.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    throw EOSError("Cannot create the folder " + host);
  }
  ::DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    throw EOSError("The folder " + host + " is not a directory of its own (a link or a file)");
  }
  return host;
}

// The temporary folder lies in the user's profile, which only the user may enter; the folder
// itself must still be a folder of its own and not a link planted in its place.
std::string PrivateTempSubfolder(std::string_view name) {
  std::string folder = GetTempPathA() + std::string(name);
  EnsurePrivateFolder(folder);
  return folder + "\\";
}

std::string GetTempFileNameA(std::string_view dir, std::string_view prefix) {
  std::string base(dir);
  if (!base.empty() && base.back() != '\\' && base.back() != '/' && base.back() != ':') {
    base += '\\';
  }
  std::string head(prefix.substr(0, 3));
  wchar_t name[MAX_PATH];
  if ((HostPath(base).empty() && !base.empty()) ||
      ::GetTempFileNameW(win32::Wide(base.empty() ? "." : base).c_str(), win32::Wide(head).c_str(),
                         0, name) == 0) {
    throw EFCreateError(FormatMessage(kSFCreateError, base + head + "*.tmp"));
  }
  std::string path = win32::Ansi(name);
  return base.empty() ? FileNamePart(path) : base + FileNamePart(path);
}

}  // namespace scoop::platform
