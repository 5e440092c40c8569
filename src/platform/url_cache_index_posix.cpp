// The URL cache on POSIX systems: a folder with an index file (see url_cache.h).
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/url_cache.h"
#include "platform/url_cache_system.h"
#include "platform/whole_file.h"

namespace scoop::platform {

namespace {

constexpr char kIndexName[] = "index";
constexpr char kLockName[] = "index.lock";
constexpr char kFieldSeparator = '\t';
// Prefix of the temporary file a rewrite of the index uses where the file system cannot make
// files without a name.
constexpr char kIndexTempPrefix[] = "idx";

bool WriteWholeFile(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

struct RawEntry {
  std::string url;
  std::string name;  // as written in the index
};

std::vector<RawEntry> ParseIndex(std::string_view text) {
  std::vector<RawEntry> entries;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t tab = line.find(kFieldSeparator);
    if (tab != std::string_view::npos) {
      entries.push_back({std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))});
    }
    start = end + 1;
  }
  return entries;
}

std::string HostFileOf(const std::string& dir, const std::string& name) {
  return !name.empty() && name[0] == '/' ? name : dir + "/" + name;
}

// The parsed index, kept while the file is unchanged: a page with many pictures asks once per
// picture, and the index is the same every time.
struct IndexCache {
  std::mutex mutex;
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  timespec mtime{};
  std::vector<RawEntry> entries;
  std::unordered_map<std::string, size_t> first_of;  // address -> its first line
};

IndexCache& TheIndexCache() {
  static IndexCache cache;
  return cache;
}

// Brings the cache up to date with dir's index; false when there is no readable index.
// Call with the cache's mutex held.
bool RefreshIndex(IndexCache& cache, const std::string& dir) {
  std::string path = dir + "/" + kIndexName;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (cache.path == path && cache.dev == st.st_dev && cache.ino == st.st_ino &&
      cache.size == st.st_size && cache.mtime.tv_sec == st.st_mtim.tv_sec &&
      cache.mtime.tv_nsec == st.st_mtim.tv_nsec) {
    return true;
  }
  cache.path.clear();
  std::optional<std::string> text = ReadWholeFile(path);
  if (!text) return false;
  cache.entries = ParseIndex(*text);
  cache.first_of.clear();
  for (size_t i = 0; i < cache.entries.size(); ++i) cache.first_of.emplace(cache.entries[i].url, i);
  cache.path = path;
  cache.dev = st.st_dev;
  cache.ino = st.st_ino;
  cache.size = st.st_size;
  cache.mtime = st.st_mtim;
  return true;
}

std::vector<RawEntry> LoadIndex(const std::string& dir) {
  IndexCache& cache = TheIndexCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (!RefreshIndex(cache, dir)) return {};
  return cache.entries;
}

bool FindEntry(const std::string& dir, std::string_view url, RawEntry* found) {
  IndexCache& cache = TheIndexCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (!RefreshIndex(cache, dir)) return false;
  auto it = cache.first_of.find(std::string(url));
  if (it == cache.first_of.end()) return false;
  *found = cache.entries[it->second];
  return true;
}

bool MakeDirectories(const std::string& host) {
  for (size_t at = host.find('/', 1);; at = host.find('/', at + 1)) {
    std::string prefix = host.substr(0, at);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (at == std::string::npos) break;
  }
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string RandomHex(int bytes) {
  uint8_t raw[16];
  if (::getrandom(raw, bytes, 0) != bytes) {
    for (int i = 0; i < bytes; ++i) raw[i] = static_cast<uint8_t>(std::rand());
  }
  std::string out;
  char hex[3];
  for (int i = 0; i < bytes; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", raw[i]);
    out += hex;
  }
  return out;
}

// The extension to keep on a cached copy: lower case, letters and digits only, so the name is
// safe in the index and keeps telling the picture's type.
std::string SafeExtension(std::string_view host_path) {
  size_t slash = host_path.rfind('/');
  size_t dot = host_path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
  std::string ext = ".";
  for (char c : host_path.substr(dot + 1)) {
    char lower = ToLowerAscii(c);
    if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) ext += lower;
    if (ext.size() > 16) break;
  }
  return ext.size() > 1 ? ext : "";
}

// Holds the index's writer lock (an exclusive lock on "index.lock") while it lives.
class IndexLock {
 public:
  explicit IndexLock(const std::string& dir) {
    const std::string lock_path = dir + "/" + kLockName;
    if (FileLock::Take(lock_path, FileLock::kWaitForever, &lock_, NewFileMode::kOwnerOnly) !=
        File::LockResult::kLocked) {
      throw EOSError("Cannot lock the URL cache index " + lock_path);
    }
  }

 private:
  std::optional<FileLock> lock_;
};

// Writes the index anew: every line of the old one whose address is not among added, then the
// added lines in their order. Through a temporary file and a rename, so a failure leaves the
// old index intact. Call with the IndexLock held.
void RewriteIndex(const std::string& dir, const std::vector<RawEntry>& added) {
  const std::string index_path = dir + "/" + kIndexName;
  ReadFailure failure;
  std::optional<std::string> old_text = ReadWholeFile(index_path, kAnySize, &failure);
  if (!old_text && failure != ReadFailure::kMissing) {
    throw EOSError("Cannot read the URL cache index " + index_path);
  }
  std::unordered_map<std::string, bool> replaced;
  for (const auto& entry : added) replaced.emplace(entry.url, true);
  std::string text;
  for (const auto& entry : ParseIndex(old_text.value_or(""))) {
    if (replaced.count(entry.url)) continue;
    text += entry.url + kFieldSeparator + entry.name + "\n";
  }
  for (const auto& entry : added) text += entry.url + kFieldSeparator + entry.name + "\n";
  try {
    ReplaceFileContent(index_path, text, kIndexTempPrefix, NewFileMode::kOwnerOnly);
  } catch (const EStreamError&) {
    throw EOSError("Cannot write the URL cache index " + index_path);
  }
}

// A name the index can hold: not empty, no field or line separator.
bool Indexable(std::string_view text) {
  return !text.empty() && text.find_first_of("\t\r\n") == std::string_view::npos;
}

}  // namespace

std::string UrlCacheDirectory() {
  std::string dir;
  if (const char* env = std::getenv("SCOOP_URL_CACHE"); env && *env) {
    dir = env;
  } else if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) {
    dir = std::string(xdg) + "/scoop/urlcache";
  } else {
    const char* home = std::getenv("HOME");
    dir = std::string(home && *home ? home : "/") + "/.cache/scoop/urlcache";
  }
  if (dir[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) != nullptr) dir = std::string(cwd) + "/" + dir;
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

namespace url_cache_system {

std::optional<FoundEntry> Lookup(const char* url) {
  const std::string dir = UrlCacheDirectory();
  RawEntry entry;
  if (!FindEntry(dir, url, &entry)) return std::nullopt;
  const std::string host = HostFileOf(dir, entry.name);
  struct stat st;
  const uint64_t size = ::stat(host.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  return FoundEntry{entry.url, WindowsPath(host), size};
}

}  // namespace url_cache_system

std::vector<UrlCacheEntry> UrlCacheEntries() {
  const std::string dir = UrlCacheDirectory();
  std::vector<UrlCacheEntry> out;
  for (const auto& entry : LoadIndex(dir)) {
    out.push_back({entry.url, WindowsPath(HostFileOf(dir, entry.name))});
  }
  return out;
}

std::string UrlCacheAdd(std::string_view url, std::string_view file) {
  url_cache_system::CheckCacheable(url);
  std::string source_host = HostPath(file);
  std::optional<std::string> data = ReadWholeFile(file);
  if (source_host.empty() || !data) {
    throw EFOpenError(FormatMessage(kSFOpenError, std::string(file)));
  }
  const std::string dir = UrlCacheDirectory();
  if (!MakeDirectories(dir)) throw EOSError("Cannot create the URL cache folder " + dir);

  // One writer at a time; readers never lock, they see the old or the new index whole.
  IndexLock lock(dir);

  // The copy, under a fresh name.
  const std::string ext = SafeExtension(source_host);
  std::string name;
  int fd = -1;
  for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
    name = RandomHex(8) + ext;
    fd = ::open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw EOSError("Cannot create a file in the URL cache folder " + dir);
  const std::string copy_host = dir + "/" + name;
  bool ok = WriteWholeFile(fd, *data) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(copy_host.c_str());
    throw EOSError("Cannot write the cached copy " + copy_host);
  }
  try {
    RewriteIndex(dir, {{std::string(url), name}});
  } catch (...) {
    ::unlink(copy_host.c_str());
    throw;
  }
  return WindowsPath(copy_host);
}

void UrlCacheAddEntries(const std::vector<UrlCacheEntry>& entries) {
  std::vector<RawEntry> added;
  for (const auto& entry : entries) {
    url_cache_system::CheckCacheable(entry.url);
    if (!Indexable(entry.local_file) || entry.local_file[0] == '/' ||
        entry.local_file.find("..") != std::string::npos) {
      throw EOSError("Not a file name inside the URL cache folder: " + entry.local_file);
    }
    added.push_back({entry.url, entry.local_file});
  }
  const std::string dir = UrlCacheDirectory();
  if (!MakeDirectories(dir)) throw EOSError("Cannot create the URL cache folder " + dir);
  IndexLock lock(dir);
  RewriteIndex(dir, added);
}

}  // namespace scoop::platform
