/*
 * Reads and writes tag attribute parameters. ParseAttributeParam splits a parameter into name,
 * value and tail, and decodes the value through DecodeCharacterReferences. That function hands
 * each "&" to DecodeOne, which writes numeric references with AppendUtf8. RewrittenAttribute goes
 * the other way, quoting a new value and escaping it. ParseSrcset and SrcsetText split a srcset
 * value into candidates and join them again. No function keeps state between calls.
 */
#include "collector/attribute_text.h"

#include <cstdint>

#include "platform/text.h"

namespace scoop::collector {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

struct NamedReference {
  std::string_view name;
  std::string_view text;
  bool legacy;  // also recognised without ";"
};
// Tried in order, and a name that fails its test lets the loop go on to the next one; no name here
// is a prefix of another, so at most one can match.
constexpr NamedReference kNamed[] = {
    {"amp", "&", true},   {"lt", "<", true},    {"gt", ">", true},
    {"quot", "\"", true}, {"apos", "'", false}, {"nbsp", "\xC2\xA0", false},
};

// Decodes the reference starting at s[at] == '&'; returns the bytes consumed (0: none).
size_t DecodeOne(std::string_view s, size_t at, std::string& out) {
  // rest begins after the "&", so every count returned adds 1 for it.
  std::string_view rest = s.substr(at + 1);
  if (!rest.empty() && rest[0] == '#') {
    // Example: for "&#x26;", rest is "#x26;", the digits 2 and 6 give cp 0x26, i stops at the ";"
    // (4) and moves past it to 5, and 6 bytes are consumed.
    const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
    size_t i = hex ? 2 : 1;
    uint32_t cp = 0;
    size_t digits = 0;
    for (; i < rest.size(); ++i) {
      char c = rest[i];
      int d = (c >= '0' && c <= '9')          ? c - '0'
              : hex && (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : hex && (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                              : -1;
      if (d < 0) break;
      // Once cp passes 0x10FFFF it stops growing, so a long digit run cannot overflow uint32_t;
      // the digits are still consumed and AppendUtf8 writes U+FFFD.
      if (cp <= 0x10FFFF) cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
      ++digits;
    }
    // "&#" or "&#x" with no digit is not a reference; the caller then copies the "&" as a plain
    // byte.
    if (digits == 0) return 0;
    // The ";" is optional: without it the reference ends at the first byte that is not a digit.
    if (i < rest.size() && rest[i] == ';') ++i;
    AppendUtf8(out, cp);
    return i + 1;
  }
  for (const auto& named : kNamed) {
    if (rest.substr(0, named.name.size()) != named.name) continue;
    std::string_view after = rest.substr(named.name.size());
    // With ";", any listed name decodes: "&apos;" consumes name size 4 + 2 = 6 bytes.
    if (!after.empty() && after[0] == ';') {
      out += named.text;
      return named.name.size() + 2;
    }
    // Without ";", only legacy names decode, and only when no letter, digit or "=" follows: "&amp
    // " gives "& ", while "&amp=1" and "&ampx" stay as written.
    if (named.legacy && (after.empty() || !(IsAlnum(after[0]) || after[0] == '='))) {
      out += named.text;
      return named.name.size() + 1;
    }
  }
  return 0;
}

bool NeedsReference(char c) { return c == '&' || c == '"' || c == '<' || c == '>'; }

// s without the blanks and control characters around it (those Trim removes).
std::string_view TrimmedView(std::string_view s) {
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && static_cast<unsigned char>(s[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 0x20) --end;
  return s.substr(begin, end - begin);
}

}  // namespace

void AppendUtf8(std::string& out, uint32_t cp) {
  // Example: 0xE9 takes the two-byte branch: 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string DecodeCharacterReferences(std::string_view s) {
  // With no "&" there is nothing to decode, so the text is returned unchanged without scanning.
  if (s.find('&') == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '&') {
      // An "&" that DecodeOne does not recognise falls through and is copied as a plain byte, so
      // "&foo;" stays as written.
      if (size_t used = DecodeOne(s, i, out)) {
        i += used;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

AttributeParam ParseAttributeParam(std::string_view p) {
  AttributeParam out;
  size_t eq = p.find('=');
  // With no "=", name and value both come from the whole text and has_value stays false: "nowrap"
  // gives the name "nowrap" and the value "nowrap".
  if (eq == std::string_view::npos) {
    out.name = platform::LowerCase(platform::Trim(p));
    out.value = DecodeCharacterReferences(TrimmedView(p));
    return out;
  }
  out.name = platform::LowerCase(platform::Trim(p.substr(0, eq)));
  out.has_value = true;
  const std::string_view rest = TrimmedView(p.substr(eq + 1));
  // A quoted value ends at the next quote of the same kind. For "a b.gif" x the value is a b.gif
  // and the tail is " x". A quote that is never closed leaves both value and tail empty.
  if (!rest.empty() && (rest[0] == '"' || rest[0] == '\'')) {
    size_t close = rest.find(rest[0], 1);
    if (close != std::string_view::npos) {
      out.value = DecodeCharacterReferences(rest.substr(1, close - 1));
      out.tail = rest.substr(close + 1);
    }
    return out;
  }
  // An unquoted value ends at its first blank. The rest is kept as the tail so RewrittenAttribute
  // can put it back: "a.gif\tx" gives "a.gif" and "\tx".
  size_t end = 0;
  while (end < rest.size() && !IsBlank(rest[end])) ++end;
  out.value = DecodeCharacterReferences(rest.substr(0, end));
  out.tail = rest.substr(end);
  return out;
}

std::string AttributeValue(std::string_view p) { return ParseAttributeParam(p).value; }

std::string RewrittenAttribute(std::string_view word, std::string_view value,
                               std::string_view tail) {
  std::string out;
  out.reserve(word.size() + value.size() + tail.size() + 3);
  out += word;
  out += "=\"";
  // Runs without a character to escape are copied whole: values can be megabytes long.
  for (size_t at = 0; at < value.size();) {
    size_t run_end = at;
    while (run_end < value.size() && !NeedsReference(value[run_end])) ++run_end;
    // Each run is copied in one append; for example, a"b&c becomes a&quot;b&amp;c.
    out.append(value, at, run_end - at);
    if (run_end == value.size()) break;
    switch (value[run_end]) {
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '<':
        out += "&lt;";
        break;
      // Only ">" is left, since NeedsReference admits just these four characters.
      default:
        out += "&gt;";
    }
    at = run_end + 1;
  }
  out += '"';
  out += tail;
  return out;
}

std::vector<SrcsetCandidate> ParseSrcset(std::string_view s) {
  std::vector<SrcsetCandidate> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (IsBlank(s[i]) || s[i] == ',')) ++i;
    if (i >= s.size()) break;
    size_t start = i;
    while (i < s.size() && !IsBlank(s[i])) ++i;
    std::string_view url = s.substr(start, i - start);
    SrcsetCandidate candidate;
    // An address that ends in a comma has no descriptors; "a.png, b.png 2x" gives a.png with no
    // descriptors, then b.png with "2x".
    if (!url.empty() && url.back() == ',') {
      while (!url.empty() && url.back() == ',') url.remove_suffix(1);
    } else {
      size_t begin = i;
      int depth = 0;
      // Descriptors run to the next comma outside parentheses, so a comma inside "(...)" does not
      // end the candidate.
      while (i < s.size() && !(s[i] == ',' && depth == 0)) {
        if (s[i] == '(') ++depth;
        if (s[i] == ')' && depth > 0) --depth;
        ++i;
      }
      candidate.descriptors = platform::Trim(s.substr(begin, i - begin));
      if (i < s.size()) ++i;  // the comma
    }
    candidate.url = std::string(url);
    // An address made only of commas is stripped to nothing and dropped.
    if (!candidate.url.empty()) out.push_back(std::move(candidate));
  }
  return out;
}

std::string SrcsetText(const std::vector<SrcsetCandidate>& candidates) {
  std::string out;
  for (const auto& c : candidates) {
    if (!out.empty()) out += ", ";
    out += c.url;
    if (!c.descriptors.empty()) out += " " + c.descriptors;
  }
  return out;
}

}  // namespace scoop::collector
