/*
 * Finds the url(...) and @import references in CSS text with a Scanner whose position i_ only
 * moves forward, and rewrites them. Run looks at each byte. Comments and strings are skipped, and
 * names are skipped whole. url( hands over to Url and @import hands over to Import; both decode
 * the address and push a CssReference with its byte range. RewriteCssReferences copies the text
 * between those ranges and puts CssUrl's form of each new address in their place.
 */
#include "collector/css_references.h"

#include <cstdint>

#include "collector/attribute_text.h"
#include "platform/text.h"

namespace scoop::collector {

namespace {

bool IsCssBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Valid only after IsHex; "| 0x20" lowers a letter, so 'B' gives 11.
int HexDigit(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
// Letters, digits, "-", "_", a backslash escape and bytes of multi-byte characters: a name.
bool IsNameChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '\\' || u >= 0x80;
}

class Scanner {
 public:
  explicit Scanner(std::string_view css) : s_(css) {}

  std::vector<CssReference> Run() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '/' && Peek(1) == '*') {
        SkipComment();
      } else if (c == '"' || c == '\'') {
        // A string outside url( is read only to skip it, so a "url(" inside quotes never becomes a
        // reference.
        std::string ignored;
        ReadString(ignored);
      } else if (c == '@' && MatchesWord(i_ + 1, "import")) {
        // Moves past "@", then past the six letters of "import".
        i_ += 7;
        Import();
      } else if ((c == 'u' || c == 'U') && (i_ == 0 || !IsNameChar(s_[i_ - 1])) &&
                 MatchesWord(i_, "url") && Peek(3) == '(') {
        size_t begin = i_;
        i_ += 4;
        Url(begin, false);
      } else if (IsNameChar(c)) {
        // Skip the whole name, so that "myurl(" or "x\url(" never counts as url(.
        while (i_ < s_.size() && IsNameChar(s_[i_])) i_ += s_[i_] == '\\' ? 2 : 1;
      } else {
        ++i_;
      }
    }
    return std::move(found_);
  }

 private:
  char Peek(size_t ahead) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }
  bool MatchesWord(size_t at, std::string_view word) const {
    return at + word.size() <= s_.size() &&
           platform::EqualsIgnoreCase(s_.substr(at, word.size()), word);
  }
  void SkipComment() {
    size_t close = s_.find("*/", i_ + 2);
    i_ = close == std::string_view::npos ? s_.size() : close + 2;
  }
  void SkipBlanksAndComments() {
    for (;;) {
      while (i_ < s_.size() && IsCssBlank(s_[i_])) ++i_;
      if (i_ + 1 < s_.size() && s_[i_] == '/' && s_[i_ + 1] == '*') {
        SkipComment();
      } else {
        return;
      }
    }
  }
  // An escape at s_[i_] == '\\': appends what it stands for and moves past it.
  void ReadEscape(std::string& out) {
    ++i_;
    if (i_ >= s_.size()) return;
    if (IsHex(s_[i_])) {
      uint32_t cp = 0;
      // At most six hex digits, and one blank after them is consumed as the end of the escape:
      // "\26 x" gives "&x".
      for (int n = 0; n < 6 && i_ < s_.size() && IsHex(s_[i_]); ++n)
        cp = cp * 16 + HexDigit(s_[i_++]);
      if (i_ < s_.size() && IsCssBlank(s_[i_])) ++i_;
      AppendUtf8(out, cp);
      return;
    }
    out += s_[i_++];
  }
  // A string at s_[i_]; false when a line break ends it first (a bad string).
  bool ReadString(std::string& out) {
    const char quote = s_[i_++];
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == quote) {
        ++i_;
        return true;
      }
      // An unescaped line break makes a bad string. i_ stays at the break, so the scan resumes
      // there, and the caller records nothing.
      if (c == '\n' || c == '\r' || c == '\f') return false;
      if (c == '\\') {
        if (i_ + 1 < s_.size() && (s_[i_ + 1] == '\n' || s_[i_ + 1] == '\r')) {
          i_ += 2;  // an escaped line break continues the string
          continue;
        }
        ReadEscape(out);
        continue;
      }
      out += c;
      ++i_;
    }
    return true;  // the end of the text closes a string
  }
  // After "url(": a quoted or bare address up to ")".
  void Url(size_t begin, bool import) {
    SkipBlanksAndComments();
    CssReference ref;
    ref.begin = begin;
    ref.import = import;
    if (i_ < s_.size() && (s_[i_] == '"' || s_[i_] == '\'')) {
      // A bad string inside url( drops the reference.
      if (!ReadString(ref.address)) return;
      SkipBlanksAndComments();
    } else {
      while (i_ < s_.size() && s_[i_] != ')' && !IsCssBlank(s_[i_])) {
        char c = s_[i_];
        // A quote or "(" inside a bare address makes the url bad: the scan skips to ")" and
        // records nothing.
        if (c == '"' || c == '\'' || c == '(') return SkipBadUrl();
        if (c == '\\') {
          ReadEscape(ref.address);
        } else {
          ref.address += c;
          ++i_;
        }
      }
      while (i_ < s_.size() && IsCssBlank(s_[i_])) ++i_;
    }
    // Only blanks may come between the address and ")": url(a b) stops at "b" and is skipped.
    if (i_ >= s_.size() || s_[i_] != ')') return SkipBadUrl();
    // end is one past ")", so begin..end covers the whole url(...), including the word "url".
    ref.end = ++i_;
    found_.push_back(std::move(ref));
  }
  void SkipBadUrl() {
    while (i_ < s_.size() && s_[i_] != ')') ++i_;
    if (i_ < s_.size()) ++i_;
  }
  void Import() {
    SkipBlanksAndComments();
    if (i_ >= s_.size()) return;
    if (s_[i_] == '"' || s_[i_] == '\'') {
      CssReference ref;
      // For a string import the range covers just the string, so a rewrite gives @import url(new).
      ref.begin = i_;
      ref.import = true;
      if (!ReadString(ref.address)) return;
      ref.end = i_;
      found_.push_back(std::move(ref));
    } else if (MatchesWord(i_, "url") && Peek(3) == '(') {
      size_t begin = i_;
      i_ += 4;
      Url(begin, true);
    }
  }

  std::string_view s_;
  size_t i_ = 0;
  std::vector<CssReference> found_;
};

}  // namespace

std::vector<CssReference> FindCssReferences(std::string_view css) { return Scanner(css).Run(); }

std::string CssUrl(std::string_view address) {
  bool plain = true;
  for (char c : address) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == '"' || c == '\'' || c == '(' || c == ')' ||
        c == '\\' || c == 0x7F) {
      plain = false;
      break;
    }
  }
  // A plain address is written bare: a.png gives url(a.png), and a b.png gives url("a b.png").
  if (plain) return "url(" + std::string(address) + ")";
  std::string out = "url(\"";
  for (char c : address) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n' || c == '\r' || c == '\f') {
      // A line break cannot stand inside a CSS string, so it is written as a hex escape closed by
      // a blank.
      out += c == '\n' ? "\\a " : c == '\r' ? "\\d " : "\\c ";
    } else {
      out += c;
    }
  }
  return out + "\")";
}

std::string RewriteCssReferences(std::string_view css, const CssRewrite& rewrite) {
  std::string out;
  size_t copied = 0;
  for (const auto& ref : FindCssReferences(css)) {
    auto replacement = rewrite(ref);
    if (!replacement) continue;
    // out is built only once some reference is replaced.
    if (out.empty()) out.reserve(css.size() + 64);
    out.append(css.substr(copied, ref.begin - copied));
    out += CssUrl(*replacement);
    copied = ref.end;
  }
  // Every recorded reference ends past its url( or quote, so copied is still 0 only when nothing
  // was replaced; the text is then returned as it came.
  if (copied == 0) return std::string(css);
  out.append(css.substr(copied));
  return out;
}

}  // namespace scoop::collector
