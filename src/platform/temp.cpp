/*
 * Supplies the POSIX temporary folder, private per-user folders and unique temporary files.
 * PrivateFolderOrFallback makes the parents of a preferred host folder and lets
 * EnsurePrivateFolder accept it; when that is refused, it repeats both steps below the user's
 * cache folder. GetTempPathA (when TMPDIR is unset) and PrivateTempSubfolder pass the result
 * through CorePathOfFolder, which adds a trailing "\".
 */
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

namespace scoop::platform {

// Anything but a real directory of our own could let another user read or plant files.
std::string EnsurePrivateFolder(std::string_view host_path) {
  std::string host(host_path);
  // An entry that already exists is accepted here and judged by the checks that follow.
  if (::mkdir(host.c_str(), 0700) != 0 && errno != EEXIST) {
    throw EOSError("Cannot create the folder " + host);
  }
  struct stat st;
  // lstat does not follow links, so a link to a directory is refused rather than taken for one.
  if (::lstat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) {
    throw EOSError("The folder " + host + " is not a directory of its own (a link or a file)");
  }
  if (st.st_uid != ::getuid()) {
    throw EOSError("The folder " + host + " belongs to another user");
  }
  // Any group or other permission bit narrows the folder to 0700: 0755, for one, becomes 0700.
  if ((st.st_mode & 077) != 0 && ::chmod(host.c_str(), 0700) != 0) {
    throw EOSError("Cannot make the folder " + host + " private");
  }
  return host;
}

namespace {

// The user's cache folder for our own files: $XDG_CACHE_HOME/scoop, else ~/.cache/scoop.
std::string UserCacheFolder() {
  // A relative XDG_CACHE_HOME is ignored, and a missing or relative HOME falls back to
  // /tmp/.cache/scoop.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
    return std::string(xdg) + "/scoop";
  }
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] == '/' ? home : "/tmp") + "/.cache/scoop";
}

// Creates the missing folders above host_path (mode 0700 for those made here).
void MakeParents(const std::string& host_path) {
  // Each prefix that ends before a slash is made, with errors ignored. "/tmp/scoop-1000/x" gives
  // "/tmp" and "/tmp/scoop-1000", and the last part is left to EnsurePrivateFolder.
  for (size_t slash = host_path.find('/', 1); slash != std::string::npos;
       slash = host_path.find('/', slash + 1)) {
    ::mkdir(host_path.substr(0, slash).c_str(), 0700);
  }
}

// EnsurePrivateFolder at preferred, else at the same name below the user's cache folder.
std::string PrivateFolderOrFallback(const std::string& preferred, const std::string& name) {
  try {
    MakeParents(preferred);
    return EnsurePrivateFolder(preferred);
  } catch (const EOSError& refused) {
    const std::string fallback = UserCacheFolder() + "/" + name;
    try {
      MakeParents(fallback);
      return EnsurePrivateFolder(fallback);
    } catch (const EOSError& also) {
      throw EOSError(refused.Message() + "; " + also.Message());
    }
  }
}

std::string CorePathOfFolder(std::string host) {
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  // An absolute host path is put into core form, a relative one stays as it is, and either way the
  // result ends with "\".
  std::string path = host[0] == '/' ? WindowsPath(host) : host;
  if (path.back() != '\\') path += '\\';
  return path;
}

}  // namespace

std::string GetTempPathA() {
  // A set TMPDIR is used as given, without the private-folder checks.
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir && *tmpdir) {
    return CorePathOfFolder(tmpdir);
  }
  return CorePathOfFolder(
      PrivateFolderOrFallback("/tmp/scoop-" + std::to_string(::getuid()), "tmp"));
}

std::string PrivateTempSubfolder(std::string_view name) {
  std::string parent = HostPath(GetTempPathA());
  // When the temporary folder has no host path, /tmp is used instead.
  if (parent.empty()) parent = "/tmp";
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  return CorePathOfFolder(
      PrivateFolderOrFallback(parent + "/" + std::string(name), std::string(name)));
}

std::string GetTempFileNameA(std::string_view dir, std::string_view prefix) {
  std::string base(dir);
  if (!base.empty() && base.back() != '\\' && base.back() != '/' && base.back() != ':') {
    base += '\\';
  }
  std::string head(prefix.substr(0, 3));
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint16_t unique = 0;
    // The name takes a random 16-bit number, or the process id plus the attempt when no random
    // bytes come, giving up to four hex digits. Zero is skipped but still counts as one of the 100
    // attempts.
    if (::getrandom(&unique, sizeof unique, 0) != sizeof unique) unique = ::getpid() + attempt;
    if (unique == 0) continue;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", unique);
    std::string path = base + head + hex + ".tmp";
    std::string host = HostPath(path);
    if (host.empty()) break;
    // O_EXCL makes the call fail when the name exists, so a returned path names a file this call
    // created; the file is left empty.
    int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Only a name collision is retried; any other error ends the search.
    if (errno != EEXIST) break;
  }
  throw EFCreateError(FormatMessage(kSFCreateError, base + head + "*.tmp"));
}

}  // namespace scoop::platform
