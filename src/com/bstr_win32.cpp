// BSTR helpers on Windows; the strings themselves come from oleaut32 (SysAllocString...).
#include "com/bstr.h"
#include "platform/code_page.h"

namespace scoop::com {

std::string BstrToAnsi(BSTR text) {
  return text ? platform::WideToAnsi(BstrView(text)) : std::string();
}

Bstr AnsiToBstr(std::string_view text) { return Bstr(platform::AnsiToWide(text)); }

}  // namespace scoop::com
