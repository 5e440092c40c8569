// BSTR: a length-prefixed UTF-16 string. The 32-bit byte length lies just before the first
// character and the text is followed by a NUL, so a BSTR is also a NUL-terminated string. A null
// BSTR is a valid empty string.
//
// Ownership: SysAlloc* return a string that the caller frees with SysFreeString. Bstr holds one
// and frees it. Conversions to and from ANSI use the system's ANSI code page.
#pragma once

#include <string>
#include <string_view>

#include "com/base.h"

namespace scoop::com {

using OLECHAR = char16_t;
using BSTR = OLECHAR*;

extern "C" {
// A copy of a NUL-terminated string; null for a null text or when memory runs out.
SCOOP_COM_API BSTR SysAllocString(const OLECHAR* text);
// A string of length characters copied from text, or left zeroed when text is null.
SCOOP_COM_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
SCOOP_COM_API void SysFreeString(BSTR text);
// Length in characters (0 for null).
SCOOP_COM_API UINT SysStringLen(BSTR text);
}

// The text of a BSTR (null -> empty).
inline std::u16string_view BstrView(BSTR text) { return {text ? text : u"", SysStringLen(text)}; }

// Owns one BSTR.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::u16string_view text)
      : text_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  Bstr(Bstr&& other) noexcept : text_(other.Detach()) {}
  Bstr& operator=(Bstr&& other) noexcept {
    if (this != &other) {
      SysFreeString(text_);
      text_ = other.Detach();
    }
    return *this;
  }
  ~Bstr() { SysFreeString(text_); }

  static Bstr Attach(BSTR text) {
    Bstr result;
    result.text_ = text;
    return result;
  }
  BSTR Get() const { return text_; }
  BSTR Detach() {
    BSTR text = text_;
    text_ = nullptr;
    return text;
  }
  BSTR* Put() {
    SysFreeString(text_);
    text_ = nullptr;
    return &text_;
  }
  std::u16string_view View() const { return BstrView(text_); }

 private:
  BSTR text_ = nullptr;
};

// ANSI (system code page) <-> BSTR.
SCOOP_COM_API std::string BstrToAnsi(BSTR text);
SCOOP_COM_API Bstr AnsiToBstr(std::string_view text);

}  // namespace scoop::com
