// Code pages on POSIX systems: conversions through iconv. The system's own code pages are UTF-8.
#include <iconv.h>

#include <cerrno>

#include "platform/code_page.h"
#include "platform/code_page_system.h"

namespace scoop::platform {

namespace {

// Any other code page becomes "CP" and its number, such as 1252 to "CP1252"; whether iconv knows
// that name is settled at iconv_open.
std::string IconvName(int code_page) {
  switch (code_page) {
    case 65001:
      return "UTF-8";
    case 936:
      return "GBK";
    case 1200:
      return "UTF-16LE";
    default:
      return "CP" + std::to_string(code_page);
  }
}

// Converts in from one iconv encoding to another. An input sequence that cannot be converted
// costs unit bytes of input and produces replacement in the output.
std::string Convert(std::string_view in, const std::string& from, const std::string& to,
                    size_t unit, std::string_view replacement) {
  if (in.empty()) return {};
  iconv_t cd = ::iconv_open(to.c_str(), from.c_str());
  // When iconv_open fails, the input comes back unchanged.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);  // unknown: pass through
  std::string out;
  // Starts at four times the input plus 16 bytes; the buffer doubles whenever iconv reports E2BIG.
  out.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  while (src_left > 0) {
    size_t r = ::iconv(cd, &src, &src_left, &dst, &dst_left);
    // Any result other than -1 means all the input was converted.
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      // Resizing can move the buffer, so dst is rebuilt from the offset already written.
      size_t used = static_cast<size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dst_left = out.size() - used;
      continue;
    }
    // EILSEQ or EINVAL: replace one unit of input.
    size_t skip = src_left < unit ? src_left : unit;
    // Skips one unit, or whatever is left if that is shorter: with unit 4 and 3 bytes left, it
    // skips 3.
    src += skip;
    src_left -= skip;
    // Makes room for the replacement before copying it byte by byte.
    if (dst_left < replacement.size() + 8) {
      size_t used = static_cast<size_t>(dst - out.data());
      out.resize(out.size() * 2 + replacement.size());
      dst = out.data() + used;
      dst_left = out.size() - used;
    }
    for (char c : replacement) {
      *dst++ = c;
      --dst_left;
    }
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  ::iconv_close(cd);
  // Cuts the buffer down to the bytes actually written.
  out.resize(static_cast<size_t>(dst - out.data()));
  return out;
}

std::string_view WideBytes(std::u16string_view text) {
  // Views each UTF-16 unit as its 2 bytes in memory order.
  return {reinterpret_cast<const char*>(text.data()), text.size() * 2};
}

std::u16string FromWideBytes(const std::string& bytes) {
  // Pairs the bytes low-first; an odd trailing byte is dropped by the division.
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return out;
}

const std::string_view kReplacementUtf16("\xFD\xFF", 2);  // U+FFFD, little-endian

}  // namespace

namespace code_page_system {

int SystemAnsiCodePage() { return 65001; }

int SystemOemCodePage() { return 65001; }

bool IsMultiByte(int code_page) {
  return code_page == 65001 || code_page == 936 || code_page == 932 || code_page == 949 ||
         code_page == 950;
}

// Any result that is not exactly one byte becomes "?"; when iconv_open fails, the byte passes
// through unchanged.
char MapByte(char byte, int from, int to) {
  std::string out = Convert(std::string_view(&byte, 1), IconvName(from), IconvName(to), 1, "?");
  return out.size() == 1 ? out[0] : '?';
}

}  // namespace code_page_system

std::string WideToAnsi(std::u16string_view text) {
  // Unit 2, so an unconvertible UTF-16 unit costs one "?".
  return Convert(WideBytes(text), "UTF-16LE", IconvName(AnsiCodePage()), 2, "?");
}

std::u16string AnsiToWide(std::string_view text) {
  return FromWideBytes(Convert(text, IconvName(AnsiCodePage()), "UTF-16LE", 1, kReplacementUtf16));
}

std::string AnsiToUtf8(std::string_view text) {
  // UTF-8 to UTF-8 still goes through iconv, so that invalid bytes become U+FFFD.
  if (AnsiCodePage() == 65001) return Convert(text, "UTF-8", "UTF-8", 1, "\xEF\xBF\xBD");
  return Convert(text, IconvName(AnsiCodePage()), "UTF-8", 1, "\xEF\xBF\xBD");
}

std::string Utf8ToAnsi(std::string_view text) {
  return Convert(text, "UTF-8", IconvName(AnsiCodePage()), 1, "?");
}

std::string ConvertCodePage(std::string_view text, int from_code_page, int to_code_page) {
  if (from_code_page == to_code_page) return std::string(text);
  // Through UTF-32, so a character the target lacks becomes one "?" however many bytes it had.
  std::string wide =
      Convert(text, IconvName(from_code_page), "UTF-32LE", 1, std::string_view("\xFD\xFF\0\0", 4));
  // Unit 4 here, so each UTF-32 character the target lacks becomes a single "?".
  return Convert(wide, "UTF-32LE", IconvName(to_code_page), 4, "?");
}

std::u16string Utf8ToWide(std::string_view text) {
  return FromWideBytes(Convert(text, "UTF-8", "UTF-16LE", 1, kReplacementUtf16));
}

std::string WideToUtf8(std::u16string_view text) {
  return Convert(WideBytes(text), "UTF-16LE", "UTF-8", 2, "\xEF\xBF\xBD");
}

}  // namespace scoop::platform
