/*
 * Maps the core's Windows-form paths to host paths and back on POSIX. HostPath picks a root and
 * hands the remainder to Resolve. The root is a drive's mapped directory, the host root or the
 * current directory. Resolve folds "." and ".." textually; when the exact path is missing, it
 * matches each component without regard to case by reading directories. CorePathOfArgument folds a
 * command-line path the same way and adds "Z:" through WindowsPath. Drive mappings are read from
 * SCOOP_DRIVE_ variables on every call.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/text.h"

namespace scoop::platform {

namespace {

// lstat does not follow a final symbolic link, so a dangling link still counts as existing.
bool Exists(const std::string& host) {
  struct stat st;
  return ::lstat(host.c_str(), &st) == 0;
}

// The root directory a drive letter maps to, without a trailing slash ("" for "/"), or nullopt.
std::optional<std::string> DriveRoot(char letter) {
  // Both letter cases share one variable: "c:" and "C:" both read SCOOP_DRIVE_C.
  char upper = ToUpperAscii(letter);
  std::string var = std::string("SCOOP_DRIVE_") + upper;
  if (const char* value = std::getenv(var.c_str()); value && *value) {
    // Trailing slashes are dropped, so "/mnt/c/" becomes "/mnt/c"; a bare "/" becomes "" so that
    // appending "/part" never doubles the slash.
    std::string root = value;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (root == "/") root.clear();
    return root;
  }
  // Z: falls back to the host root only when its variable is unset or empty; no other letter has a
  // default.
  if (upper == 'Z') return std::string();
  return std::nullopt;
}

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  // Any getcwd failure, such as a directory path longer than 4095 bytes, falls back to the root.
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return "/";
  return buffer.data();
}

// Finds, in directory dir, an entry whose name equals name without regard to ASCII case.
std::optional<std::string> FindIgnoringCase(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "/" : dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::optional<std::string> found;
  // When several entries differ only in case, the first one readdir returns wins, and that order
  // is not sorted.
  while (dirent* entry = ::readdir(d)) {
    if (EqualsIgnoreCase(entry->d_name, name)) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// Resolves each component after root, matching case-insensitively where the exact name is
// missing. "." and ".." are applied textually.
std::string Resolve(const std::string& root, const std::string& rest) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The <= gives one more pass after the last slash, so the final component is kept. A ".." above
  // the root is dropped: "/../a" yields the single part "a".
  while (start <= rest.size()) {
    size_t slash = rest.find('/', start);
    if (slash == std::string::npos) slash = rest.size();
    std::string part = rest.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string exact = root;
  for (const auto& part : parts) exact += "/" + part;
  if (exact.empty()) exact = "/";
  // The exact path is tried first, so no directory is read when it already exists.
  if (Exists(exact)) return exact;

  std::string path = root;
  bool matching = true;
  for (const auto& part : parts) {
    std::string candidate = path + "/" + part;
    // A component that cannot be found keeps the caller's spelling, so a file still to be created
    // gets exactly the given name.
    if (matching && !Exists(candidate)) {
      if (auto match = FindIgnoringCase(path, part)) {
        candidate = path + "/" + *match;
      } else {
        matching = false;  // below a missing component nothing can match
      }
    }
    path = candidate;
  }
  return path.empty() ? "/" : path;
}

}  // namespace

std::string HostPath(std::string_view path) {
  std::string p(path);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  if (p.empty()) return {};
  // Only ASCII letters count as drives; "1:x" falls through to the address and relative-path
  // checks.
  if (p.size() >= 2 && p[1] == ':' &&
      ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'))) {
    auto root = DriveRoot(p[0]);
    // An unmapped drive gives an empty path, which names no file.
    if (!root) return {};
    return Resolve(*root, p.substr(2));
  }
  if (LooksLikeUrl(p)) return {};
  if (p[0] == '/') {
    // "\x" (drive-root relative) and POSIX absolute paths both start at the root of Z:.
    bool posix = path[0] == '/';
    std::string root = posix ? std::string() : DriveRoot('Z').value_or(std::string());
    return Resolve(root, p);
  }
  std::string cwd = CurrentDirectory();
  // A current directory of "/" becomes "" so that Resolve does not produce "//x".
  if (cwd == "/") cwd.clear();
  return Resolve(cwd, p);
}

std::string CorePathOfArgument(std::string_view argument) {
  std::string host(argument);
  if (host.empty() || host[0] != '/') {
    std::string cwd = CurrentDirectory();
    host = (cwd == "/" ? std::string() : cwd) + "/" + host;
  }
  // Fold "." and ".." textually, keeping a trailing separator.
  bool directory = host.back() == '/';
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= host.size()) {
    size_t slash = host.find('/', start);
    if (slash == std::string::npos) slash = host.size();
    std::string part = host.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string folded;
  for (const auto& part : parts) folded += "/" + part;
  // The root alone folds to "" and gets its slash back, so "/.." gives "Z:\".
  if (folded.empty() || directory) folded += "/";
  return WindowsPath(folded);
}

std::string WindowsPath(std::string_view host_path) {
  std::string out = "Z:";
  for (char c : host_path) out += (c == '/') ? '\\' : c;
  // An empty host path still yields a root, "Z:\", rather than the bare drive "Z:".
  if (out.size() == 2) out += '\\';
  return out;
}

}  // namespace scoop::platform
