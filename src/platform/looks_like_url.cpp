/*
 * A scheme needs two or more characters before the first colon, so a drive path such as "c:\x"
 * never counts as an address.
 */
#include "platform/paths.h"

namespace scoop::platform {

bool LooksLikeUrl(std::string_view path) {
  size_t colon = path.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i) {
    char c = path[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

}  // namespace scoop::platform
