// Finding the character set a page declares for itself, before the engine sees its bytes. The
// engine is handed bytes with an explicit charset, so the page's own declaration has to be
// found here for it to win over the ANSI default.
#include <string>
#include <string_view>

#include "platform/text.h"

namespace scoop::browser {

namespace {

// How far into the page a declaration is looked for, as browsers do.
constexpr size_t kPrescanBytes = 1024;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The value after "charset" in text (an attribute value or a content string): optional blanks,
// "=", optional quotes.
std::string CharsetAfter(std::string_view text, size_t at) {
  at += 7;  // "charset"
  while (at < text.size() && IsSpace(text[at])) ++at;
  if (at >= text.size() || text[at] != '=') return "";
  ++at;
  while (at < text.size() && IsSpace(text[at])) ++at;
  char quote = 0;
  if (at < text.size() && (text[at] == '"' || text[at] == '\'')) quote = text[at++];
  size_t end = at;
  while (end < text.size() && text[end] != ';' && text[end] != '>') {
    char c = text[end];
    if (quote != 0 ? c == quote : (IsSpace(c) || c == '/' || c == '"' || c == '\'')) break;
    ++end;
  }
  return std::string(text.substr(at, end - at));
}

}  // namespace

std::string DeclaredCharset(std::string_view page) {
  if (page.size() >= 3 && page.substr(0, 3) == "\xEF\xBB\xBF") return "UTF-8";
  if (page.size() >= 2 && (page.substr(0, 2) == "\xFF\xFE")) return "UTF-16LE";
  if (page.size() >= 2 && (page.substr(0, 2) == "\xFE\xFF")) return "UTF-16BE";
  std::string head = platform::LowerCase(page.substr(0, kPrescanBytes));
  size_t at = 0;
  while ((at = head.find("<meta", at)) != std::string::npos) {
    size_t end = head.find('>', at);
    std::string_view tag =
        std::string_view(head).substr(at, end == std::string::npos ? end : end - at);
    size_t name = tag.find("charset");
    if (name != std::string_view::npos) {
      std::string value = CharsetAfter(tag, name);
      if (!value.empty()) return value;
    }
    if (end == std::string::npos) break;
    at = end;
  }
  return "";
}

}  // namespace scoop::browser
