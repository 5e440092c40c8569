#include "com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/code_page.h"

namespace scoop::com {

namespace {

// The allocation: a 32-bit byte count, then the characters and a NUL character. Allocations
// are 8-byte aligned, so the characters start 4 bytes in and the header sits right before them.
constexpr size_t kHeader = sizeof(uint32_t);

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  if (length > (std::numeric_limits<uint32_t>::max() - kHeader) / sizeof(OLECHAR) - 1) {
    return nullptr;
  }
  size_t bytes = size_t{length} * sizeof(OLECHAR);
  auto* block = static_cast<uint8_t*>(std::calloc(1, kHeader + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  uint32_t count = static_cast<uint32_t>(bytes);
  std::memcpy(block, &count, kHeader);
  auto* chars = reinterpret_cast<BSTR>(block + kHeader);
  if (text != nullptr && length > 0) std::memcpy(chars, text, bytes);
  return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  UINT length = 0;
  while (text[length] != 0) ++length;
  return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
  if (text != nullptr) std::free(reinterpret_cast<uint8_t*>(text) - kHeader);
}

UINT SysStringLen(BSTR text) {
  if (text == nullptr) return 0;
  uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<uint8_t*>(text) - kHeader, kHeader);
  return bytes / sizeof(OLECHAR);
}

std::string BstrToAnsi(BSTR text) {
  return text ? platform::WideToAnsi(BstrView(text)) : std::string();
}

Bstr AnsiToBstr(std::string_view text) { return Bstr(platform::AnsiToWide(text)); }

}  // namespace scoop::com
