// The rules that cut a tag's markup into its name and its parameters, shared by Tag (which parses
// markup strings) and HtmlParser (which reads its current tag straight out of the text).
//
// The name runs up to the first space character (a tab or a line break does not end it). The
// parameters follow: a parameter ends at a space outside quotes or at the quote that closes a
// quoted run (that quote stays part of it); a quote inside quotes of the other kind is an
// ordinary character, and an unterminated quote runs to the end. Each parameter is then trimmed
// of bytes up to 32, and one that trims to nothing is dropped.
#pragma once

#include <cstddef>

namespace scoop::html::markup {

constexpr char kSpace = ' ';
constexpr char kDoubleQuote = '"';
constexpr char kSingleQuote = '\'';

// Bytes that trimming removes from both ends of a parameter.
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// The position of the byte that ends the parameter starting at `from`, outside all quotes, or
// `end` when the parameter runs to the end. at(i) gives byte i.
template <typename At>
size_t ParameterEnd(const At& at, size_t from, size_t end) {
  bool in_double = false;
  bool in_single = false;
  for (size_t i = from; i < end; ++i) {
    const char c = at(i);
    if (c == kDoubleQuote) {
      if (!in_single) in_double = !in_double;
      if (!in_double && !in_single) return i;
    } else if (c == kSingleQuote) {
      if (!in_double) in_single = !in_single;
      if (!in_double && !in_single) return i;
    } else if (c == kSpace && !in_double && !in_single) {
      return i;
    }
  }
  return end;
}

}  // namespace scoop::html::markup
