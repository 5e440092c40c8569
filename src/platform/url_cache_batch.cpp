#include "platform/url_cache_batch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/errors.h"
#include "platform/guid.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace scoop::platform {

namespace {

constexpr char kFilling[] = ".part";    // suffix of a folder still being filled
constexpr char kStarting[] = ".start";  // suffix of a folder not yet locked
constexpr char kLockFile[] = ".lock";
constexpr size_t kMaxNameLength = 64;

bool ValidName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength || name[0] == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
  });
}

// Removes a folder the batches made: its plain files, then the folder. Batches never make
// subfolders, so anything else inside is left and the folder stays.
void RemoveFolder(const std::string& folder) {
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string path = folder + "/" + name;
      struct stat st;
      if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
    }
    ::closedir(dir);
  }
  ::rmdir(folder.c_str());
}

// Removes the folders of batches whose process is gone: still being filled, and nobody holds
// their lock.
void SweepAbandoned(const std::string& cache_dir) {
  DIR* dir = ::opendir(cache_dir.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> abandoned;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (!EndsWith(name, kFilling)) continue;
    std::string folder = cache_dir + "/" + name;
    int fd = ::open((folder + "/" + kLockFile).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) abandoned.push_back(folder);
    ::close(fd);
  }
  ::closedir(dir);
  for (const auto& folder : abandoned) RemoveFolder(folder);
}

}  // namespace

UrlCacheBatch::UrlCacheBatch() : cache_dir_(UrlCacheDirectory()) {
  if (!ForceDirectories(WindowsPath(cache_dir_))) {
    throw EOSError("Cannot create the URL cache folder " + cache_dir_);
  }
  SweepAbandoned(cache_dir_);
  // The folder is made and locked under a name the sweep ignores, then renamed, so no sweep can
  // take it for abandoned in between.
  std::string guid = NewGuidString();
  if (guid.size() < 3) throw EOSError("Cannot make a name in the URL cache folder " + cache_dir_);
  id_ = "clip-" + LowerCase(guid.substr(1, guid.size() - 2));
  std::string starting = cache_dir_ + "/" + id_ + kStarting;
  if (::mkdir(starting.c_str(), 0700) != 0) {
    throw EOSError("Cannot create a folder in the URL cache folder " + cache_dir_);
  }
  folder_ = starting;
  lock_fd_ = ::open((starting + "/" + kLockFile).c_str(),
                    O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  std::string filling = cache_dir_ + "/" + id_ + kFilling;
  if (lock_fd_ < 0 || ::flock(lock_fd_, LOCK_EX) != 0 ||
      ::rename(starting.c_str(), filling.c_str()) != 0) {
    Discard();
    throw EOSError("Cannot create a folder in the URL cache folder " + cache_dir_);
  }
  folder_ = filling;
}

UrlCacheBatch::~UrlCacheBatch() {
  if (!committed_) Discard();
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void UrlCacheBatch::Discard() {
  if (!folder_.empty()) RemoveFolder(folder_);
  folder_.clear();
  files_.clear();
  entries_.clear();
}

File UrlCacheBatch::CreateFile(std::string_view name) {
  if (committed_ || folder_.empty() || !ValidName(name) ||
      std::find(files_.begin(), files_.end(), name) != files_.end()) {
    throw EOSError("Not a new file name for the URL cache: " + std::string(name));
  }
  File file = File::Create(PathOf(name));
  files_.emplace_back(name);
  return file;
}

void UrlCacheBatch::RemoveFile(std::string_view name) {
  auto it = std::find(files_.begin(), files_.end(), name);
  if (it == files_.end()) return;
  ::unlink((folder_ + "/" + *it).c_str());
  files_.erase(it);
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const UrlCacheEntry& e) { return e.local_file == name; }),
                 entries_.end());
}

std::string UrlCacheBatch::PathOf(std::string_view name) const {
  return WindowsPath(folder_ + "/" + std::string(name));
}

void UrlCacheBatch::Add(std::string url, std::string name) {
  if (std::find(files_.begin(), files_.end(), name) == files_.end()) {
    throw EOSError("Not a file of this URL cache batch: " + name);
  }
  entries_.push_back({std::move(url), std::move(name)});
}

void UrlCacheBatch::Commit() {
  if (committed_ || folder_.empty()) throw EOSError("The URL cache batch is already closed");
  std::vector<UrlCacheEntry> lines;
  for (const auto& e : entries_) lines.push_back({e.url, id_ + "/" + e.local_file});
  const std::string final_folder = cache_dir_ + "/" + id_;
  try {
    // Every file on disk before an index line can name it: one flush of the file system costs
    // less than a flush per file, which a clip with many pictures would pay many times over.
    if (::syncfs(lock_fd_) != 0) throw EOSError("Cannot write the URL cache folder " + folder_);
    ::unlink((folder_ + "/" + kLockFile).c_str());
    if (::rename(folder_.c_str(), final_folder.c_str()) != 0) {
      throw EOSError("Cannot publish the URL cache folder " + final_folder);
    }
    folder_ = final_folder;
    SyncDirectory(WindowsPath(cache_dir_));
    UrlCacheAddEntries(lines);
  } catch (...) {
    Discard();
    throw;
  }
  committed_ = true;
}

}  // namespace scoop::platform
