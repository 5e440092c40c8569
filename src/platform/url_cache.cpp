// What the URL cache does alike on every platform, over url_cache_system.h.
#include "platform/url_cache.h"

#include <cstring>

#include "platform/errors.h"
#include "platform/url_cache_system.h"

namespace scoop::platform {

namespace {

// The error is kept per thread, so each thread reads the reason for its own last call.
thread_local uint32_t last_error = 0;

}  // namespace

namespace url_cache_system {

// A tab or a line break would break the index's one-line-per-entry format.
void CheckCacheable(std::string_view url) {
  if (url.empty() || url.find_first_of("\t\r\n") != std::string_view::npos) {
    throw EOSError("The address cannot be cached: it is empty or holds a tab or line break");
  }
}

}  // namespace url_cache_system

uint32_t UrlCacheLastError() { return last_error; }

bool GetUrlCacheEntryInfoExA(const char* url, UrlCacheEntryInfo* info, uint32_t* size,
                             char* redirect_url, uint32_t* redirect_size, void* reserved,
                             uint32_t flags) {
  if (url == nullptr || size == nullptr || flags != 0) {
    last_error = kErrorInvalidParameter;
    return false;
  }
  std::optional<url_cache_system::FoundEntry> entry = url_cache_system::Lookup(url);
  if (!entry) {
    last_error = kErrorFileNotFound;
    return false;
  }
  // The size covers the record plus both strings with their closing zeros: a 10-byte address and a
  // 20-byte local name need sizeof(UrlCacheEntryInfo) + 32.
  const size_t needed =
      sizeof(UrlCacheEntryInfo) + entry->url.size() + 1 + entry->local_file.size() + 1;
  // A first call without a buffer learns the size here, then calls again with that many bytes.
  if (info == nullptr || *size < needed) {
    *size = static_cast<uint32_t>(needed);
    last_error = kErrorInsufficientBuffer;
    return false;
  }
  // The strings live in the caller's buffer, right after the record.
  char* strings = reinterpret_cast<char*>(info + 1);
  // The address goes first with its zero and the local name right after it, so both pointers in
  // the record point into the same buffer.
  std::memcpy(strings, entry->url.c_str(), entry->url.size() + 1);
  char* local_copy = strings + entry->url.size() + 1;
  std::memcpy(local_copy, entry->local_file.c_str(), entry->local_file.size() + 1);
  info->dwStructSize = sizeof(UrlCacheEntryInfo);
  info->lpszSourceUrlName = strings;
  info->lpszLocalFileName = local_copy;
  info->CacheEntryType = kNormalCacheEntry;
  info->dwSize = entry->size;
  *size = static_cast<uint32_t>(needed);
  // Success clears the thread's last error.
  last_error = 0;
  return true;
}

}  // namespace scoop::platform
