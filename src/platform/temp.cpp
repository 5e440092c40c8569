#include "platform/temp.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/errors.h"
#include "platform/paths.h"

namespace scoop {

// Anything but a real directory of our own could let another user read or plant files.
std::string EnsurePrivateFolder(std::string_view host_path) {
  std::string host(host_path);
  if (::mkdir(host.c_str(), 0700) != 0 && errno != EEXIST) {
    throw EOSError("Cannot create the folder " + host);
  }
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) {
    throw EOSError("The folder " + host + " is not a directory of its own (a link or a file)");
  }
  if (st.st_uid != ::getuid()) {
    throw EOSError("The folder " + host + " belongs to another user");
  }
  if ((st.st_mode & 077) != 0 && ::chmod(host.c_str(), 0700) != 0) {
    throw EOSError("Cannot make the folder " + host + " private");
  }
  return host;
}

namespace {
std::string PrivateTempFolder() {
  return EnsurePrivateFolder("/tmp/scoop-" + std::to_string(::getuid()));
}
}  // namespace

std::string GetTempPathA() {
  std::string host;
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir && *tmpdir) {
    host = tmpdir;
    while (host.size() > 1 && host.back() == '/') host.pop_back();
  } else {
    host = PrivateTempFolder();
  }
  std::string path = host[0] == '/' ? WindowsPath(host) : host;
  if (path.back() != '\\') path += '\\';
  return path;
}

std::string GetTempFileNameA(std::string_view dir, std::string_view prefix) {
  std::string base(dir);
  if (!base.empty() && base.back() != '\\' && base.back() != '/' && base.back() != ':') {
    base += '\\';
  }
  std::string head(prefix.substr(0, 3));
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint16_t unique = 0;
    if (::getrandom(&unique, sizeof unique, 0) != sizeof unique) unique = ::getpid() + attempt;
    if (unique == 0) continue;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", unique);
    std::string path = base + head + hex + ".tmp";
    std::string host = HostPath(path);
    if (host.empty()) break;
    int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) break;
  }
  throw EFCreateError(FormatMessage(kSFCreateError, base + head + "*.tmp"));
}

}  // namespace scoop
