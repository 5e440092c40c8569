/*
 * Provides ASCII-only case changes and comparisons, trimming, and splitting of core paths at "\"
 * and ":".
 */
#include "platform/text.h"

namespace scoop::platform {

// Only A to Z and a to z move, by the 32 between the cases; other bytes, including those of
// multi-byte characters, stay.
char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string LowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToLowerAscii(c);
  return out;
}

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToUpperAscii(c);
  return out;
}

int CompareIgnoreCase(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Bytes are compared unsigned, so codes from 128 up sort after ASCII.
    auto x = static_cast<unsigned char>(ToLowerAscii(a[i]));
    auto y = static_cast<unsigned char>(ToLowerAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  // When the common part is equal, the shorter string comes first: "ab" before "abc".
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareIgnoreCase(a, b) == 0;
}

std::string Trim(std::string_view s) {
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && static_cast<unsigned char>(s[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 32) --end;
  return std::string(s.substr(begin, end - begin));
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }
bool EndsWith(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

namespace {
// Gives the length up to and including the last "\" or ":": "C:a\b.txt" gives 4, "C:x" gives 2 and
// "x" gives 0.
size_t DirectoryLength(std::string_view path) {
  size_t at = path.find_last_of("\\:");
  return at == std::string_view::npos ? 0 : at + 1;
}
}  // namespace

std::string DirectoryPart(std::string_view path) {
  return std::string(path.substr(0, DirectoryLength(path)));
}

std::string FileNamePart(std::string_view path) {
  return std::string(path.substr(DirectoryLength(path)));
}

std::string ExtensionPart(std::string_view path) {
  size_t dot = path.find_last_of('.');
  // A dot inside the directory part does not count: "a.b\c" has no extension, while "x.tar.gz"
  // gives ".gz".
  if (dot == std::string_view::npos || dot < DirectoryLength(path)) return {};
  return std::string(path.substr(dot));
}

}  // namespace scoop::platform
