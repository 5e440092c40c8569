// The body's rendered text without an HTML engine (no Windows build of one is available to this
// program yet): a single pass over the markup that hides what a browser does not show, breaks
// lines at block elements, separates table cells by tabs, decodes the common character
// references and collapses white space. Coarser than the engine-based version (no "hidden"
// attributes, no inline styles, no preformatted text), which is enough for the text preview.
#include <array>
#include <string>

#include "browser/rendered_text.h"
#include "platform/text.h"

namespace scoop::browser {

namespace {

constexpr std::array kHidden = {"head",     "title",  "script", "style",  "template",
                                "noscript", "iframe", "object", "select", "textarea"};
constexpr std::array kBlocks = {"p",       "div",     "br",         "h1",      "h2",      "h3",
                                "h4",      "h5",      "h6",         "li",      "ul",      "ol",
                                "table",   "tr",      "pre",        "hr",      "dl",      "dt",
                                "dd",      "form",    "body",       "header",  "footer",  "nav",
                                "section", "article", "blockquote", "address", "caption", "main"};

template <typename List>
bool IsOneOf(const std::string& name, const List& list) {
  for (const char* entry : list) {
    if (name == entry) return true;
  }
  return false;
}

void AppendUtf8(uint32_t code, std::string* out) {
  if (code == 0xA0) code = ' ';
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (code >> 18));
    *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Decodes the reference at html[at] ('&'); appends it and returns the position after it, or
// appends the '&' alone when it is no reference known here.
size_t DecodeReference(std::string_view html, size_t at, std::string* out) {
  size_t semi = html.find(';', at);
  if (semi == std::string_view::npos || semi - at > 10) {
    *out += '&';
    return at + 1;
  }
  std::string name(html.substr(at + 1, semi - at - 1));
  static const std::pair<const char*, uint32_t> kNamed[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}};
  for (const auto& [entity, code] : kNamed) {
    if (name == entity) {
      AppendUtf8(code, out);
      return semi + 1;
    }
  }
  if (name.size() > 1 && name[0] == '#') {
    bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string digits = name.substr(hex ? 2 : 1);
    uint32_t code = 0;
    bool ok = !digits.empty();
    for (char c : digits) {
      int d = (c >= '0' && c <= '9')          ? c - '0'
              : (hex && c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (hex && c >= 'A' && c <= 'F') ? c - 'A' + 10
                                              : -1;
      if (d < 0 || code > 0x10FFFF) {
        ok = false;
        break;
      }
      code = code * (hex ? 16 : 10) + static_cast<uint32_t>(d);
    }
    if (ok) {
      AppendUtf8(code, out);
      return semi + 1;
    }
  }
  *out += '&';
  return at + 1;
}

// Adds a line break unless the text already ends with one (or is empty).
void BreakLine(std::string* out) {
  while (!out->empty() && out->back() == ' ') out->pop_back();
  if (!out->empty() && out->back() != '\n') *out += '\n';
}

}  // namespace

std::string RenderedBodyText(std::string_view html, bool* has_body) {
  if (has_body) *has_body = platform::LowerCase(html).find("<frameset") == std::string::npos;
  std::string out;
  size_t at = 0;
  while (at < html.size()) {
    char c = html[at];
    if (c == '<') {
      if (html.substr(at, 4) == "<!--") {
        size_t end = html.find("-->", at + 4);
        at = end == std::string_view::npos ? html.size() : end + 3;
        continue;
      }
      size_t end = html.find('>', at);
      if (end == std::string_view::npos) break;
      size_t name_at = at + 1 + (html[at + 1] == '/' ? 1 : 0);
      size_t name_end = name_at;
      while (name_end < end && html[name_end] != ' ' && html[name_end] != '/' &&
             html[name_end] != '\t' && html[name_end] != '\n' && html[name_end] != '\r') {
        ++name_end;
      }
      std::string name = platform::LowerCase(html.substr(name_at, name_end - name_at));
      bool closing = html[at + 1] == '/';
      at = end + 1;
      if (!closing && IsOneOf(name, kHidden)) {
        size_t close = platform::LowerCase(html.substr(at)).find("</" + name);
        at = close == std::string::npos ? html.size() : html.find('>', at + close) + 1;
        if (at == 0) at = html.size();
      } else if (name == "td" || name == "th") {
        if (!closing && !out.empty() && out.back() != '\n') out += '\t';
      } else if (IsOneOf(name, kBlocks)) {
        BreakLine(&out);
      }
      continue;
    }
    if (c == '&') {
      at = DecodeReference(html, at, &out);
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      if (!out.empty() && out.back() != ' ' && out.back() != '\n' && out.back() != '\t') {
        out += ' ';
      }
    } else {
      out += c;
    }
    ++at;
  }
  BreakLine(&out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace scoop::browser
