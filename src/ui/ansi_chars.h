// Character boundaries in ANSI text. The ANSI code page may be multi-byte (UTF-8, or a
// double-byte page such as 936), so "the last character" or "the first n characters" must not
// cut a character in two.
#pragma once

#include <cstddef>
#include <string_view>

namespace scoop::ui {

// Length in bytes of the character that starts at text[at] in the given code page (at least 1,
// never past the end).
size_t CharLength(std::string_view text, size_t at, int code_page);

// Offset of the last character's first byte; text.size() when text is empty.
size_t LastCharStart(std::string_view text, int code_page);

// The longest prefix of at most max_chars characters.
std::string_view PrefixChars(std::string_view text, size_t max_chars, int code_page);

}  // namespace scoop::ui
