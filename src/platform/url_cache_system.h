// The operating system's side of url_cache.h: each platform's url_cache_*_{posix,win32}.cpp
// implements these, and url_cache.cpp builds on them what all platforms share (the lookup's
// argument checks and record packing, the address checks). Inside the platform layer only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace scoop::platform::url_cache_system {

// The cache's entry for an address.
struct FoundEntry {
  std::string url;         // the address as the cache keeps it
  std::string local_file;  // the cached copy, as a core path
  uint64_t size = 0;       // its size in bytes, 0 when it is missing
};
// The entry for url; nullopt when the address is not cached.
std::optional<FoundEntry> Lookup(const char* url);

// Throws EOSError for an address the cache cannot hold: empty, or with a tab or line break.
void CheckCacheable(std::string_view url);

}  // namespace scoop::platform::url_cache_system
