// The rules that cut a tag's markup into its name and its parameters, shared by Tag (which parses
// markup strings) and HtmlParser (which reads its current tag straight out of the text).
//
// The name runs up to the first space character (a tab or a line break does not end it). The
// parameters follow: a parameter ends at a space outside quotes or at the quote that closes a
// quoted run (that quote stays part of it); a quote inside quotes of the other kind is an
// ordinary character, and an unterminated quote runs to the end. Each parameter is then trimmed
// of bytes up to 32, and one that trims to nothing is dropped.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

namespace scoop::html::markup {

constexpr char kSpace = ' ';
constexpr char kDoubleQuote = '"';
constexpr char kSingleQuote = '\'';

// Bytes that trimming removes from both ends of a parameter.
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// The position of the byte that ends the parameter starting at `from`, outside all quotes, or
// `end` when the parameter runs to the end. `text` holds the bytes [base, base + size).
//
// Outside quotes only the space and the two quotes matter; inside a quoted run only its own
// closing quote does, so that run is found with one memchr (values can be megabytes long).
inline size_t ParameterEnd(const char* text, size_t base, size_t from, size_t end) {
  static constexpr auto kStops = [] {
    std::array<bool, 256> stops{};
    stops[static_cast<unsigned char>(kSpace)] = true;
    stops[static_cast<unsigned char>(kDoubleQuote)] = true;
    stops[static_cast<unsigned char>(kSingleQuote)] = true;
    return stops;
  }();
  const char* p = text + (from - base);
  const char* const stop = text + (end - base);
  while (p < stop && !kStops[static_cast<unsigned char>(*p)]) ++p;
  if (p == stop || *p == kSpace) return static_cast<size_t>(p - text) + base;
  const void* close = std::memchr(p + 1, *p, static_cast<size_t>(stop - p - 1));
  return close == nullptr ? end
                          : static_cast<size_t>(static_cast<const char*>(close) - text) + base;
}

}  // namespace scoop::html::markup
