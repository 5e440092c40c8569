// The text an OLE error shows, on every platform: the system's text (error_info.cpp, or the
// system's message table on Windows), else the status in hexadecimal.
#include <cstdint>
#include <cstdio>

#include "com/error_info.h"

namespace scoop::com {

std::string OleErrorMessage(HRESULT hr) {
  std::string text = SystemErrorText(hr);
  if (!text.empty()) return text;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "OLE error %.8x", static_cast<uint32_t>(hr));
  return buffer;
}

}  // namespace scoop::com
