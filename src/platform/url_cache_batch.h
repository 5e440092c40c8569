// UrlCacheBatch: many URL cache entries that appear together or not at all.
//
// A batch owns a folder of the cache directory, "<id>.part" while it is filled. Its files are
// written there under names the caller picks; no index line points at them yet. Commit renames
// the folder to "<id>" and adds one index line per entry in a single rewrite of the index (see
// UrlCacheAddEntries); the files are on disk before the index names them. A batch destroyed before
// Commit removes its folder with everything in it.
//
// While a batch lives it holds a lock on a file in its folder, so the folder of a batch whose
// process died is recognised as unlocked and removed by the next batch that starts: a crash
// never leaves a half-filled entry that the index names, and never leaves it for long.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/url_cache.h"

namespace scoop::platform {

class UrlCacheBatch {
 public:
  // Makes the folder (and the cache directory when missing). Throws EOSError.
  UrlCacheBatch();
  ~UrlCacheBatch();
  UrlCacheBatch(const UrlCacheBatch&) = delete;
  UrlCacheBatch& operator=(const UrlCacheBatch&) = delete;

  // The folder's final name inside the cache directory.
  const std::string& Id() const { return id_; }

  // Creates the file name in the folder, open for writing. A name is 1 to 64 characters of
  // a-z, 0-9, ".", "_" and "-", does not start with "." and is new in this batch; anything else
  // is refused with EOSError, so no caller can reach outside the folder. Throws EFCreateError
  // when the file cannot be made.
  File CreateFile(std::string_view name);
  // Removes a file of the batch again (one given up half-way). Unknown names are ignored.
  void RemoveFile(std::string_view name);
  // The file's core path; valid before and after Commit.
  std::string PathOf(std::string_view name) const;

  // Remembers that url is to point at the batch's file name once committed.
  void Add(std::string url, std::string name);
  const std::vector<UrlCacheEntry>& Entries() const { return entries_; }

  // Publishes the folder and its entries. Throws EOSError; the batch then removes its folder
  // and the index is as it was. Commit runs at most once.
  void Commit();

 private:
  void Discard();

  std::string cache_dir_;  // host path, no trailing slash
  std::string id_;
  std::string folder_;  // host path of the folder under its current name
  int lock_fd_ = -1;
  bool committed_ = false;
  std::vector<std::string> files_;
  std::vector<UrlCacheEntry> entries_;  // local_file: the name inside the folder
};

}  // namespace scoop::platform
