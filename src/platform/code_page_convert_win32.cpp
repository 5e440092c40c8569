// Code pages on Windows: the platform's own conversions (MultiByteToWideChar and
// WideCharToMultiByte). The ANSI code page is the system's, unless SCOOP_ACP names another
// (as on other systems, so that one test runs everywhere).
#include "platform/code_page.h"
#include "platform/code_page_system.h"
#include "platform/support_win32.h"

namespace scoop::platform {

namespace {

constexpr int kUtf8 = 65001;

// Bytes of code_page to UTF-16; invalid sequences become U+FFFD (or the code page's default).
std::wstring ToWide(std::string_view text, int code_page) {
  if (text.empty()) return {};
  int size = static_cast<int>(text.size());
  UINT page = static_cast<UINT>(code_page);
  int length = ::MultiByteToWideChar(page, 0, text.data(), size, nullptr, 0);
  if (length <= 0) return std::wstring(text.size(), L'\xFFFD');
  std::wstring out(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(page, 0, text.data(), size, out.data(), length);
  return out;
}

// UTF-16 to code_page; characters the code page lacks become "?" (UTF-8 has them all, and takes
// no default character).
std::string FromWide(std::wstring_view text, int code_page) {
  if (text.empty()) return {};
  int size = static_cast<int>(text.size());
  UINT page = static_cast<UINT>(code_page);
  bool utf8 = code_page == kUtf8;
  ::DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* fallback = utf8 ? nullptr : "?";
  int length = ::WideCharToMultiByte(page, flags, text.data(), size, nullptr, 0, fallback, nullptr);
  if (length <= 0) return std::string(text.size(), '?');
  std::string out(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(page, flags, text.data(), size, out.data(), length, fallback, nullptr);
  return out;
}

std::wstring_view AsWide(std::u16string_view text) {
  return {reinterpret_cast<const wchar_t*>(text.data()), text.size()};
}

std::u16string AsU16(const std::wstring& text) {
  return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

}  // namespace

namespace code_page_system {

int SystemAnsiCodePage() { return static_cast<int>(::GetACP()); }

int SystemOemCodePage() { return static_cast<int>(::GetOEMCP()); }

bool IsMultiByte(int code_page) {
  CPINFO info;
  return code_page == kUtf8 || !::GetCPInfo(static_cast<UINT>(code_page), &info) ||
         info.MaxCharSize > 1;
}

char MapByte(char byte, int from, int to) {
  std::string out = FromWide(ToWide(std::string_view(&byte, 1), from), to);
  return out.size() == 1 ? out[0] : '?';
}

}  // namespace code_page_system

std::string WideToAnsi(std::u16string_view text) { return FromWide(AsWide(text), AnsiCodePage()); }

std::u16string AnsiToWide(std::string_view text) { return AsU16(ToWide(text, AnsiCodePage())); }

std::string AnsiToUtf8(std::string_view text) {
  return ConvertCodePage(text, AnsiCodePage(), kUtf8);
}

std::string Utf8ToAnsi(std::string_view text) {
  return ConvertCodePage(text, kUtf8, AnsiCodePage());
}

std::string ConvertCodePage(std::string_view text, int from_code_page, int to_code_page) {
  if (from_code_page == to_code_page && from_code_page != kUtf8) return std::string(text);
  // UTF-8 to itself still passes through UTF-16, so invalid bytes become U+FFFD.
  return FromWide(ToWide(text, from_code_page), to_code_page);
}

std::u16string Utf8ToWide(std::string_view text) { return AsU16(ToWide(text, kUtf8)); }

std::string WideToUtf8(std::u16string_view text) { return FromWide(AsWide(text), kUtf8); }

}  // namespace scoop::platform
