#include "ui/ansi_chars.h"

namespace scoop::ui {

namespace {

// Lead bytes of the double-byte code pages; the trail byte follows.
bool IsLeadByte(unsigned char b, int code_page) {
  switch (code_page) {
    case 932:  // Japanese
      return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:  // Simplified Chinese
    case 949:  // Korean
    case 950:  // Traditional Chinese
      return b >= 0x81 && b <= 0xFE;
    default:
      return false;
  }
}

// UTF-8 sequence length from its first byte; a stray byte counts as one character.
size_t Utf8Length(unsigned char b) {
  if (b >= 0xF0 && b <= 0xF4) return 4;
  if (b >= 0xE0) return b <= 0xEF ? 3 : 1;
  if (b >= 0xC2) return 2;
  return 1;
}

}  // namespace

size_t CharLength(std::string_view text, size_t at, int code_page) {
  if (at >= text.size()) return 0;
  auto b = static_cast<unsigned char>(text[at]);
  size_t length = 1;
  if (code_page == 65001) {
    length = Utf8Length(b);
    // A sequence cut short or with a wrong trail byte: take the lead alone.
    for (size_t i = 1; i < length; ++i) {
      if (at + i >= text.size() || (static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
        return 1;
      }
    }
  } else if (IsLeadByte(b, code_page) && at + 1 < text.size()) {
    length = 2;
  }
  return length;
}

size_t LastCharStart(std::string_view text, int code_page) {
  size_t at = 0;
  size_t last = text.size();
  while (at < text.size()) {
    last = at;
    at += CharLength(text, at, code_page);
  }
  return last;
}

std::string_view PrefixChars(std::string_view text, size_t max_chars, int code_page) {
  size_t at = 0;
  for (size_t n = 0; n < max_chars && at < text.size(); ++n) {
    at += CharLength(text, at, code_page);
  }
  return text.substr(0, at);
}

}  // namespace scoop::ui
