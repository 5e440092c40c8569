// The browser's URL cache on Windows: wininet's cache. Lookups repack the platform's record into
// this layer's smaller one, keeping the two-call shape (size first, then the data).

#include <cstring>
#include <vector>

#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/support_win32.h"
#include "platform/text.h"
#include "platform/url_cache.h"
#include "platform/url_cache_system.h"

// Outside the layer's namespace, where HKEY is the platform's own.
static std::string UserCacheFolder() {
  // The buffer is zeroed and one byte longer than the size handed over, so the text stays
  // terminated even at full length.
  char path[MAX_PATH + 1] = {};
  DWORD size = sizeof path - 1;
  if (RegGetValueA(HKEY_CURRENT_USER,
                   "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Cache",
                   RRF_RT_REG_SZ, nullptr, path, &size) != ERROR_SUCCESS) {
    // A missing or unreadable value gives an empty folder name.
    return {};
  }
  return path;
}

namespace scoop::platform {

namespace {

// The platform's record for url in a buffer of its own; false when it has none.
bool NativeEntry(const char* url, std::vector<char>* buffer) {
  ::DWORD size = 0;
  // This first call passes no buffer and only asks for the record's size. Success here, any error
  // other than a too small buffer, or a zero size all count as no entry.
  if (::GetUrlCacheEntryInfoExA(url, nullptr, &size, nullptr, nullptr, nullptr, 0) ||
      ::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) {
    return false;
  }
  buffer->assign(size, '\0');
  auto* info = reinterpret_cast<::INTERNET_CACHE_ENTRY_INFOA*>(buffer->data());
  // The record's size field is filled in before the second call writes the record.
  info->dwStructSize = sizeof *info;
  return ::GetUrlCacheEntryInfoExA(url, info, &size, nullptr, nullptr, nullptr, 0) != 0;
}

// The record's text fields may be null; they become empty strings.
std::string Text(const char* text) { return text ? text : ""; }

}  // namespace

// The folder of wininet's cache: the user's "Cache" shell folder.
std::string UrlCacheDirectory() { return UserCacheFolder(); }

namespace url_cache_system {

std::optional<FoundEntry> Lookup(const char* url) {
  std::vector<char> buffer;
  if (!NativeEntry(url, &buffer)) return std::nullopt;
  const auto* native = reinterpret_cast<const ::INTERNET_CACHE_ENTRY_INFOA*>(buffer.data());
  // The size comes in two 32-bit halves: high 1 and low 16 give 4294967312 bytes.
  return FoundEntry{Text(native->lpszSourceUrlName), Text(native->lpszLocalFileName),
                    (uint64_t{native->dwSizeHigh} << 32) | native->dwSizeLow};
}

}  // namespace url_cache_system

std::vector<UrlCacheEntry> UrlCacheEntries() {
  std::vector<UrlCacheEntry> out;
  std::vector<char> buffer(4096);
  ::DWORD size = static_cast<::DWORD>(buffer.size());
  auto* info = reinterpret_cast<::INTERNET_CACHE_ENTRY_INFOA*>(buffer.data());
  // The first record is read into 4096 bytes. When that is too small, the buffer grows to the
  // reported size and the call is made once more.
  HANDLE search = ::FindFirstUrlCacheEntryA(nullptr, info, &size);
  if (search == nullptr && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    buffer.resize(size);
    info = reinterpret_cast<::INTERNET_CACHE_ENTRY_INFOA*>(buffer.data());
    search = ::FindFirstUrlCacheEntryA(nullptr, info, &size);
  }
  if (search == nullptr) return out;
  for (;;) {
    out.push_back({Text(info->lpszSourceUrlName), Text(info->lpszLocalFileName)});
    // Each call overwrote size with the record's size, so it is reset to the buffer's capacity
    // before the next call.
    size = static_cast<::DWORD>(buffer.size());
    if (!::FindNextUrlCacheEntryA(search, info, &size)) {
      // Any other failure, the end of the list included, stops the walk. A record larger than the
      // buffer gets one more try after the buffer grows.
      if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
      buffer.resize(size);
      info = reinterpret_cast<::INTERNET_CACHE_ENTRY_INFOA*>(buffer.data());
      if (!::FindNextUrlCacheEntryA(search, info, &size)) break;
    }
  }
  ::FindCloseUrlCache(search);
  return out;
}

std::string UrlCacheAdd(std::string_view url, std::string_view file) {
  url_cache_system::CheckCacheable(url);
  std::string address(url);
  std::string source = HostPath(file);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (source.empty() ||
      !::GetFileAttributesExW(win32::Wide(source).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    throw EFOpenError(FormatMessage(kSFOpenError, std::string(file)));
  }
  std::string extension = ExtensionPart(source);
  // The platform call gets the extension without its first character.
  if (!extension.empty()) extension.erase(0, 1);
  char local[MAX_PATH + 1] = {};
  // CreateUrlCacheEntryA picks the local file name for the entry. The source is then copied there,
  // overwriting whatever that name holds.
  if (!::CreateUrlCacheEntryA(address.c_str(), data.nFileSizeLow, extension.c_str(), local, 0) ||
      !::CopyFileW(win32::Wide(source).c_str(), win32::Wide(local).c_str(), FALSE)) {
    throw EOSError("Cannot write the URL cache entry for " + address);
  }
  FILETIME none{};
  // When the entry cannot be committed, the copy is deleted before throwing.
  if (!::CommitUrlCacheEntryA(address.c_str(), local, none, none, NORMAL_CACHE_ENTRY, nullptr, 0,
                              nullptr, nullptr)) {
    ::DeleteFileW(win32::Wide(local).c_str());
    throw EOSError("Cannot write the URL cache entry for " + address);
  }
  return local;
}

}  // namespace scoop::platform
