/*
 * Fills framework texts by replacing the first occurrence of the marker with the argument. A
 * pattern without the marker comes back unchanged.
 */
#include "platform/errors.h"

#include <string_view>

namespace scoop::platform {

namespace {

std::string Substitute(std::string_view pattern, std::string_view marker, const std::string& arg) {
  std::string out(pattern);
  if (auto at = out.find(marker); at != std::string::npos) out.replace(at, marker.size(), arg);
  return out;
}

}  // namespace

std::string FormatMessage(const char* pattern, const std::string& arg) {
  return Substitute(pattern, "%s", arg);
}

// For example, kSListIndexError with 5 gives "List index out of bounds (5)".
std::string FormatMessage(const char* pattern, long long arg) {
  return Substitute(pattern, "%d", std::to_string(arg));
}

}  // namespace scoop::platform
