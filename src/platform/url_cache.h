// The browser's URL cache: which local file holds the downloaded copy of an address.
//
// The cache is a directory: $SCOOP_URL_CACHE, else $XDG_CACHE_HOME/scoop/urlcache/, else
// ~/.cache/scoop/urlcache/. Its file "index" holds one entry per line:
//
//   <address> TAB <local file name> LF
//
// A relative local name is relative to the directory; an absolute one starts with "/". Lines
// without a tab are ignored, a CR before the LF is dropped. The address is compared exactly
// (letter case counts); the first matching line wins. A missing index or entry is "not cached".
//
// GetUrlCacheEntryInfoExA keeps the platform's two-call shape: asked without a buffer (or with
// one too small) it fails with kErrorInsufficientBuffer and stores the size needed; asked with a
// big enough buffer it fills an UrlCacheEntryInfo record whose strings live in the same buffer.
// The local file name comes back as a core path ("Z:\...").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace scoop::platform {

struct UrlCacheEntryInfo {
  uint32_t dwStructSize;    // sizeof(UrlCacheEntryInfo)
  char* lpszSourceUrlName;  // the address, zero-terminated, inside the caller's buffer
  char* lpszLocalFileName;  // the local file (core path), zero-terminated, in the buffer
  uint32_t CacheEntryType;  // always kNormalCacheEntry
  uint64_t dwSize;          // size of the local file in bytes, 0 when it is missing
};
using INTERNET_CACHE_ENTRY_INFOA = UrlCacheEntryInfo;

inline constexpr uint32_t kNormalCacheEntry = 0x00000001;
// Failure reasons, as UrlCacheLastError gives them.
inline constexpr uint32_t kErrorFileNotFound = 2;          // the address is not cached
inline constexpr uint32_t kErrorInsufficientBuffer = 122;  // *size holds the size needed
inline constexpr uint32_t kErrorInvalidParameter = 87;

// Looks url up. redirect_url, redirect_size and reserved are accepted for the platform's shape
// and ignored; flags must be 0. Returns false and sets the last error on failure. Never throws.
bool GetUrlCacheEntryInfoExA(const char* url, UrlCacheEntryInfo* info, uint32_t* size,
                             char* redirect_url, uint32_t* redirect_size, void* reserved,
                             uint32_t flags);
// Why the last GetUrlCacheEntryInfoExA of this thread failed.
uint32_t UrlCacheLastError();

// The cache directory as a host path, without a trailing slash.
std::string UrlCacheDirectory();

struct UrlCacheEntry {
  std::string url;
  std::string local_file;  // core path
};

// Every entry of the index, in file order; empty when there is no index.
std::vector<UrlCacheEntry> UrlCacheEntries();

// Copies file (a core or host path) into the cache directory under a fresh name that keeps the
// file's extension, and points url at it, replacing an earlier line for the same address. The
// index is rewritten through a temporary file and a rename, under a lock, so readers never see a
// half-written index and a failure leaves the old one intact. Returns the cached copy's core
// path. Throws EFOpenError when file cannot be read, EOSError for an address the index cannot
// hold (empty, or with a tab or line break) and when the cache cannot be written.
std::string UrlCacheAdd(std::string_view url, std::string_view file);

// Points each entry's url at its local_file, a name relative to the cache directory of a file
// the caller has already placed there, replacing earlier lines for the same addresses. All lines
// go into one rewrite of the index under its lock, so readers see none of them or all. Throws
// EOSError for an address or name the index cannot hold (a name must stay inside the folder)
// and when the index cannot be written; the old index is then intact.
void UrlCacheAddEntries(const std::vector<UrlCacheEntry>& entries);

}  // namespace scoop::platform
