#include "browser/rendered_text.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace scoop::browser {

namespace {

// Elements whose content is never rendered as text.
constexpr GumboTag kHiddenTags[] = {
    GUMBO_TAG_HEAD,     GUMBO_TAG_TITLE,  GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE,    GUMBO_TAG_TEMPLATE,
    GUMBO_TAG_NOSCRIPT, GUMBO_TAG_IFRAME, GUMBO_TAG_OBJECT, GUMBO_TAG_TEXTAREA, GUMBO_TAG_SELECT,
    GUMBO_TAG_INPUT,    GUMBO_TAG_BUTTON, GUMBO_TAG_IMG,    GUMBO_TAG_VIDEO,    GUMBO_TAG_AUDIO,
    GUMBO_TAG_CANVAS,   GUMBO_TAG_EMBED,  GUMBO_TAG_APPLET, GUMBO_TAG_DATALIST, GUMBO_TAG_FRAMESET,
    GUMBO_TAG_MAP,      GUMBO_TAG_PARAM,  GUMBO_TAG_SOURCE, GUMBO_TAG_TRACK,
};

// Block-level elements: they start and end a line.
constexpr GumboTag kBlockTags[] = {
    GUMBO_TAG_ADDRESS,  GUMBO_TAG_ARTICLE,    GUMBO_TAG_ASIDE,   GUMBO_TAG_BLOCKQUOTE,
    GUMBO_TAG_BODY,     GUMBO_TAG_CENTER,     GUMBO_TAG_DD,      GUMBO_TAG_DETAILS,
    GUMBO_TAG_DIR,      GUMBO_TAG_DIV,        GUMBO_TAG_DL,      GUMBO_TAG_DT,
    GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,  GUMBO_TAG_FOOTER,
    GUMBO_TAG_FORM,     GUMBO_TAG_HEADER,     GUMBO_TAG_HGROUP,  GUMBO_TAG_HR,
    GUMBO_TAG_LEGEND,   GUMBO_TAG_LI,         GUMBO_TAG_LISTING, GUMBO_TAG_MAIN,
    GUMBO_TAG_MENU,     GUMBO_TAG_NAV,        GUMBO_TAG_OL,      GUMBO_TAG_PLAINTEXT,
    GUMBO_TAG_PRE,      GUMBO_TAG_SECTION,    GUMBO_TAG_SUMMARY, GUMBO_TAG_UL,
    GUMBO_TAG_XMP,      GUMBO_TAG_TABLE,      GUMBO_TAG_CAPTION, GUMBO_TAG_THEAD,
    GUMBO_TAG_TBODY,    GUMBO_TAG_TFOOT,      GUMBO_TAG_TR,      GUMBO_TAG_OPTGROUP,
    GUMBO_TAG_OPTION,
};

// Elements that keep an empty line around them.
constexpr GumboTag kParagraphTags[] = {
    GUMBO_TAG_P, GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6,
};

// Elements whose white space is kept as written.
constexpr GumboTag kPreformattedTags[] = {
    GUMBO_TAG_PRE,
    GUMBO_TAG_LISTING,
    GUMBO_TAG_PLAINTEXT,
    GUMBO_TAG_XMP,
};

template <size_t N>
bool IsOneOf(GumboTag tag, const GumboTag (&tags)[N]) {
  return std::find(std::begin(tags), std::end(tags), tag) != std::end(tags);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// An inline style that hides the element ("display: none", any spacing and case).
bool StyleHides(const char* style) {
  std::string compact;
  for (const char* p = style; *p; ++p) {
    if (!IsBlank(*p)) compact += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  }
  size_t at = compact.find("display:none");
  return at != std::string::npos && (at == 0 || compact[at - 1] == ';' || compact[at - 1] == '{');
}

bool IsHidden(const GumboElement& element) {
  if (IsOneOf(element.tag, kHiddenTags)) return true;
  if (gumbo_get_attribute(&element.attributes, "hidden") != nullptr) return true;
  const GumboAttribute* style = gumbo_get_attribute(&element.attributes, "style");
  return style != nullptr && StyleHides(style->value);
}

// ---------------------------------------------------------------------------------------------
// Nesting beyond a browser's cap
//
// Browsers do not build element trees deeper than 512: an element that the parser would place
// deeper becomes an empty child of the element at that depth, and what it would have held
// follows it there. The parser used here builds any depth, at a cost that grows with the depth
// for every tag, so a page of a million nested elements would take hours. A scan of the page
// with a simple model of the parser's open elements (void elements, raw text, implied end tags
// of paragraphs, list items, table parts and options, end tags that close what they name)
// finds the pages that would nest deeper than the cap. Only those are changed before parsing,
// and only where the model stands at the cap: elements there are flattened as a browser does,
// each reduced to what the text shows of an empty element (a line break, an empty line, a cell
// separator or nothing, written as a marker element), and their end tags dropped. Text, line
// breaks (br) and raw-text elements stay as written. Everything else of the page, and every
// page that stays within the cap, reaches the parser unchanged.

constexpr size_t kMaxParserDepth = 512;

// Markers the bounded page holds, read back by the walk below. Breaks are private-use
// characters, so that a flattened run stays one text for the parser; a cell is an element of
// its own, since whether it is the first of its row depends on its parent.
constexpr std::string_view kBreakMarker = "\xEE\x80\x80";      // U+E000
constexpr std::string_view kEmptyLineMarker = "\xEE\x80\x81";  // U+E001
constexpr std::string_view kCellMarker = "<zc>";

constexpr GumboTag kVoidTags[] = {
    GUMBO_TAG_AREA,  GUMBO_TAG_BASE,   GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BR,
    GUMBO_TAG_COL,   GUMBO_TAG_EMBED,  GUMBO_TAG_FRAME,    GUMBO_TAG_HR,      GUMBO_TAG_IMAGE,
    GUMBO_TAG_IMG,   GUMBO_TAG_INPUT,  GUMBO_TAG_KEYGEN,   GUMBO_TAG_LINK,    GUMBO_TAG_META,
    GUMBO_TAG_PARAM, GUMBO_TAG_SOURCE, GUMBO_TAG_TRACK,    GUMBO_TAG_WBR,
};

// Elements whose content is text up to their own end tag.
constexpr GumboTag kRawTextTags[] = {
    GUMBO_TAG_SCRIPT,  GUMBO_TAG_STYLE,    GUMBO_TAG_XMP,      GUMBO_TAG_IFRAME,
    GUMBO_TAG_NOEMBED, GUMBO_TAG_NOFRAMES, GUMBO_TAG_TEXTAREA, GUMBO_TAG_TITLE,
};

// Start tags that close an open paragraph.
constexpr GumboTag kClosesParagraph[] = {
    GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE,   GUMBO_TAG_ASIDE,      GUMBO_TAG_BLOCKQUOTE,
    GUMBO_TAG_CENTER,  GUMBO_TAG_DETAILS,   GUMBO_TAG_DIR,        GUMBO_TAG_DIV,
    GUMBO_TAG_DL,      GUMBO_TAG_FIELDSET,  GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,
    GUMBO_TAG_FOOTER,  GUMBO_TAG_HEADER,    GUMBO_TAG_HGROUP,     GUMBO_TAG_MAIN,
    GUMBO_TAG_MENU,    GUMBO_TAG_NAV,       GUMBO_TAG_OL,         GUMBO_TAG_P,
    GUMBO_TAG_SECTION, GUMBO_TAG_SUMMARY,   GUMBO_TAG_UL,         GUMBO_TAG_H1,
    GUMBO_TAG_H2,      GUMBO_TAG_H3,        GUMBO_TAG_H4,         GUMBO_TAG_H5,
    GUMBO_TAG_H6,      GUMBO_TAG_PRE,       GUMBO_TAG_LISTING,    GUMBO_TAG_FORM,
    GUMBO_TAG_LI,      GUMBO_TAG_DD,        GUMBO_TAG_DT,         GUMBO_TAG_HR,
    GUMBO_TAG_XMP,     GUMBO_TAG_PLAINTEXT,
};

// Elements an implied end tag does not reach past.
constexpr GumboTag kScopeTags[] = {
    GUMBO_TAG_APPLET,  GUMBO_TAG_CAPTION, GUMBO_TAG_TABLE,  GUMBO_TAG_TD,       GUMBO_TAG_TH,
    GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT,  GUMBO_TAG_BUTTON, GUMBO_TAG_TEMPLATE,
};

constexpr GumboTag kHeadings[] = {GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3,
                                  GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6};

// Start tags the body ignores outside a table.
constexpr GumboTag kTableParts[] = {
    GUMBO_TAG_CAPTION, GUMBO_TAG_COLGROUP, GUMBO_TAG_TBODY, GUMBO_TAG_TD,
    GUMBO_TAG_TFOOT,   GUMBO_TAG_TH,       GUMBO_TAG_THEAD, GUMBO_TAG_TR,
};

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsTagBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// One token of the page as the parser's tokenizer cuts it, in outline.
struct Token {
  enum Kind { kText, kStartTag, kEndTag, kOther, kEnd } kind = kEnd;
  size_t begin = 0;
  size_t end = 0;
  std::string name;  // tags: lower case
  GumboTag tag = GUMBO_TAG_UNKNOWN;
  bool self_closing = false;
  bool hidden_attribute = false;
  bool has_style = false;
  std::string_view style;

  // Whether the element's own attributes hide it (asked only of elements at the cap).
  bool HiddenByAttributes() const {
    return hidden_attribute || (has_style && StyleHides(std::string(style).c_str()));
  }
};

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text) : s_(text) {}

  Token Next() {
    Token t;
    t.begin = at_;
    if (at_ >= s_.size()) return t;
    if (s_[at_] != '<' || at_ + 1 >= s_.size()) return Text(t);
    const char c = s_[at_ + 1];
    if (IsAsciiLetter(c)) return Tag(t, Token::kStartTag, at_ + 1);
    if (c == '/' && at_ + 2 < s_.size() && IsAsciiLetter(s_[at_ + 2])) {
      return Tag(t, Token::kEndTag, at_ + 2);
    }
    if (c == '!' && s_.substr(at_, 4) == "<!--") return Until(t, at_ + 4, "-->");
    if (c == '!' || c == '?' || c == '/') return Until(t, at_ + 2, ">");
    return Text(t);
  }

  // After a raw-text element's start tag: its text, up to its end tag (left for Next).
  Token RawText(std::string_view name) {
    Token t;
    t.kind = Token::kText;
    t.begin = at_;
    size_t from = at_;
    for (;;) {
      const size_t close = s_.find("</", from);
      if (close == std::string_view::npos) {
        at_ = s_.size();
        break;
      }
      const size_t after = close + 2 + name.size();
      if (after <= s_.size() && NameMatches(close + 2, name) &&
          (after == s_.size() || IsTagBlank(s_[after]) || s_[after] == '/' || s_[after] == '>')) {
        at_ = close;
        break;
      }
      from = close + 2;
    }
    t.end = at_;
    return t;
  }

  size_t Position() const { return at_; }

 private:
  Token Text(Token& t) {
    const size_t next = s_.find('<', at_ + 1);
    at_ = next == std::string_view::npos ? s_.size() : next;
    t.kind = Token::kText;
    t.end = at_;
    return t;
  }

  Token Until(Token& t, size_t from, std::string_view close) {
    const size_t found = s_.find(close, from);
    at_ = found == std::string_view::npos ? s_.size() : found + close.size();
    t.kind = Token::kOther;
    t.end = at_;
    return t;
  }

  bool NameMatches(size_t at, std::string_view lower) const {
    for (size_t k = 0; k < lower.size(); ++k) {
      if (LowerAscii(s_[at + k]) != lower[k]) return false;
    }
    return true;
  }

  Token Tag(Token& t, Token::Kind kind, size_t name_at) {
    size_t i = name_at;
    while (i < s_.size() && !IsTagBlank(s_[i]) && s_[i] != '/' && s_[i] != '>') {
      t.name += LowerAscii(s_[i++]);
    }
    t.tag = gumbo_tagn_enum(t.name.data(), static_cast<unsigned>(t.name.size()));
    if (!Attributes(t, i)) {
      // A tag cut off by the end of the page is dropped, as the parser drops it.
      at_ = s_.size();
      t.kind = Token::kOther;
      t.end = at_;
      return t;
    }
    t.kind = kind;
    t.end = at_;
    return t;
  }

  // Reads attributes up to the tag's ">"; false at the end of the page.
  bool Attributes(Token& t, size_t i) {
    for (;;) {
      while (i < s_.size() && (IsTagBlank(s_[i]) || s_[i] == '/')) {
        t.self_closing = s_[i] == '/' && i + 1 < s_.size() && s_[i + 1] == '>';
        ++i;
      }
      if (i >= s_.size()) return false;
      if (s_[i] == '>') {
        at_ = i + 1;
        return true;
      }
      const size_t name_begin = i;
      ++i;  // a name may start with "="
      while (i < s_.size() && !IsTagBlank(s_[i]) && s_[i] != '/' && s_[i] != '>' && s_[i] != '=') {
        ++i;
      }
      const std::string_view name = s_.substr(name_begin, i - name_begin);
      while (i < s_.size() && IsTagBlank(s_[i])) ++i;
      std::string_view value;
      if (i < s_.size() && s_[i] == '=') {
        ++i;
        while (i < s_.size() && IsTagBlank(s_[i])) ++i;
        if (i < s_.size() && (s_[i] == '"' || s_[i] == '\'')) {
          const size_t close = s_.find(s_[i], i + 1);
          if (close == std::string_view::npos) return false;
          value = s_.substr(i + 1, close - i - 1);
          i = close + 1;
        } else {
          const size_t begin = i;
          while (i < s_.size() && !IsTagBlank(s_[i]) && s_[i] != '>') ++i;
          value = s_.substr(begin, i - begin);
        }
      }
      if (EqualsLower(name, "hidden")) t.hidden_attribute = true;
      if (EqualsLower(name, "style") && !t.has_style) {
        t.has_style = true;
        t.style = value;
      }
    }
  }

  static bool EqualsLower(std::string_view s, std::string_view lower) {
    if (s.size() != lower.size()) return false;
    for (size_t k = 0; k < s.size(); ++k) {
      if (LowerAscii(s[k]) != lower[k]) return false;
    }
    return true;
  }

  std::string_view s_;
  size_t at_ = 0;
};

// The model of the parser's open elements below html and body.
class OpenElements {
 public:
  size_t Depth() const { return stack_.size(); }

  // Position of the innermost open element of that kind, or -1.
  long Innermost(GumboTag tag, const std::string& name) const {
    const auto& at = tag == GUMBO_TAG_UNKNOWN ? Unknown(name) : known_[tag];
    return at.empty() ? -1 : static_cast<long>(at.back());
  }
  template <size_t N>
  long InnermostOf(const GumboTag (&tags)[N]) const {
    long top = -1;
    for (GumboTag tag : tags) top = std::max(top, Innermost(tag, {}));
    return top;
  }

  void Push(const Token& t) {
    stack_.push_back({t.tag, t.tag == GUMBO_TAG_UNKNOWN ? t.name : std::string()});
    Positions(t.tag, t.name).push_back(stack_.size() - 1);
  }

  // Closes the element at `position` and everything opened inside it.
  void PopTo(long position) {
    while (static_cast<long>(stack_.size()) > position && !stack_.empty()) {
      Positions(stack_.back().tag, stack_.back().name).pop_back();
      stack_.pop_back();
    }
  }

  GumboTag Current() const { return stack_.empty() ? GUMBO_TAG_HTML : stack_.back().tag; }

  // The end tags a start tag implies, in outline.
  void CloseFor(GumboTag tag) {
    const long scope = InnermostOf(kScopeTags);
    auto close_above = [&](long at, long limit) {
      if (at > limit) PopTo(at);
    };
    if (IsOneOf(tag, kClosesParagraph)) close_above(Innermost(GUMBO_TAG_P, {}), scope);
    if (tag == GUMBO_TAG_LI) {
      close_above(Innermost(GUMBO_TAG_LI, {}),
                  std::max({scope, Innermost(GUMBO_TAG_UL, {}), Innermost(GUMBO_TAG_OL, {})}));
    } else if (tag == GUMBO_TAG_DD || tag == GUMBO_TAG_DT) {
      close_above(std::max(Innermost(GUMBO_TAG_DD, {}), Innermost(GUMBO_TAG_DT, {})),
                  std::max(scope, Innermost(GUMBO_TAG_DL, {})));
    } else if (tag == GUMBO_TAG_OPTION || tag == GUMBO_TAG_OPTGROUP) {
      if (Current() == GUMBO_TAG_OPTION) PopTo(static_cast<long>(Depth()) - 1);
      if (tag == GUMBO_TAG_OPTGROUP && Current() == GUMBO_TAG_OPTGROUP) {
        PopTo(static_cast<long>(Depth()) - 1);
      }
    } else if (IsOneOf(tag, kHeadings) && IsOneOf(Current(), kHeadings)) {
      PopTo(static_cast<long>(Depth()) - 1);
    } else if (tag == GUMBO_TAG_A || tag == GUMBO_TAG_NOBR || tag == GUMBO_TAG_BUTTON) {
      close_above(Innermost(tag, {}), tag == GUMBO_TAG_BUTTON ? -1 : scope);
    } else {
      CloseTableParts(tag);
    }
  }

  // Whether the parser would ignore this start tag: table parts outside a table, a form in a
  // form, and the document's own elements.
  bool Ignored(const Token& t) const {
    if (t.tag == GUMBO_TAG_HTML || t.tag == GUMBO_TAG_HEAD || t.tag == GUMBO_TAG_BODY ||
        t.tag == GUMBO_TAG_FRAMESET) {
      return true;
    }
    // A form inside a form is ignored too.
    if (t.tag == GUMBO_TAG_FORM && Innermost(GUMBO_TAG_FORM, {}) >= 0) return true;
    return IsOneOf(t.tag, kTableParts) && Innermost(GUMBO_TAG_TABLE, {}) < 0;
  }

  bool InForeignContent() const {
    return Innermost(GUMBO_TAG_SVG, {}) >= 0 || Innermost(GUMBO_TAG_MATH, {}) >= 0;
  }

 private:
  struct Open {
    GumboTag tag;
    std::string name;  // unknown elements only
  };

  // A cell closes the cell of its row, a row the row (and its cell), a section the section.
  void CloseTableParts(GumboTag tag) {
    const long table = Innermost(GUMBO_TAG_TABLE, {});
    const long cell = std::max(Innermost(GUMBO_TAG_TD, {}), Innermost(GUMBO_TAG_TH, {}));
    const long row = Innermost(GUMBO_TAG_TR, {});
    const long section = std::max({Innermost(GUMBO_TAG_TBODY, {}), Innermost(GUMBO_TAG_THEAD, {}),
                                   Innermost(GUMBO_TAG_TFOOT, {})});
    std::vector<long> closes;
    if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) {
      if (cell > row) closes = {cell};
    } else if (tag == GUMBO_TAG_TR) {
      closes = {row, cell};
    } else if (tag == GUMBO_TAG_TBODY || tag == GUMBO_TAG_THEAD || tag == GUMBO_TAG_TFOOT) {
      closes = {section, row, cell};
    }
    long outer = -1;
    for (long at : closes) {
      if (at > table && (outer < 0 || at < outer)) outer = at;
    }
    if (outer >= 0) PopTo(outer);
  }

  const std::vector<size_t>& Unknown(const std::string& name) const {
    static const std::vector<size_t> kNone;
    auto it = unknown_.find(name);
    return it == unknown_.end() ? kNone : it->second;
  }
  std::vector<size_t>& Positions(GumboTag tag, const std::string& name) {
    return tag == GUMBO_TAG_UNKNOWN ? unknown_[name] : known_[tag];
  }

  std::vector<Open> stack_;
  std::array<std::vector<size_t>, GUMBO_TAG_LAST + 1> known_;
  std::unordered_map<std::string, std::vector<size_t>> unknown_;
};

// Writes the bounded page: the input as it is, except the tokens met while the model stands at
// the cap, which are replaced as the header comment describes.
class BoundedPage {
 public:
  explicit BoundedPage(std::string_view html) : html_(html) {}

  bool AtCap() const { return open_.Depth() + 2 >= kMaxParserDepth; }

  // Whether anything was met at the cap; the page is then Take()n.
  bool Run() {
    Tokenizer tokens(html_);
    for (Token t = tokens.Next(); t.kind != Token::kEnd; t = tokens.Next()) {
      if (t.kind == Token::kText) {
        Text(t);
      } else if (t.kind == Token::kEndTag) {
        EndTag(t);
      } else if (t.kind == Token::kStartTag) {
        if (t.tag == GUMBO_TAG_PLAINTEXT) break;  // the rest is text
        StartTag(t);
        if (IsOneOf(t.tag, kRawTextTags)) Text(tokens.RawText(t.name));
      } else if (AtCap()) {
        Replace(t, {});  // comments and the like show nothing
      }
    }
    return changed_;
  }

  std::string Take() {
    out_.append(html_, copied_, std::string_view::npos);
    return std::move(out_);
  }

 private:
  void Text(const Token& t) {
    // Blank text between markers is passed over by the text the markers stand for.
    const std::string_view text = html_.substr(t.begin, t.end - t.begin);
    const bool preformatted =
        open_.Innermost(GUMBO_TAG_PRE, {}) >= 0 || open_.Innermost(GUMBO_TAG_LISTING, {}) >= 0;
    if (preformatted || !std::all_of(text.begin(), text.end(), IsBlank)) last_break_ = 0;
  }

  void StartTag(const Token& t) {
    if (open_.Ignored(t)) return;
    open_.CloseFor(t.tag);
    const bool empty = IsOneOf(t.tag, kVoidTags) || IsOneOf(t.tag, kRawTextTags) ||
                       (t.self_closing && (open_.InForeignContent() || t.tag == GUMBO_TAG_SVG ||
                                           t.tag == GUMBO_TAG_MATH));
    if (!AtCap() || t.tag == GUMBO_TAG_BR || IsOneOf(t.tag, kRawTextTags)) {
      if (!empty) open_.Push(t);
      if (t.tag == GUMBO_TAG_BR) last_break_ = 0;
      return;
    }
    if (!empty) open_.Push(t);
    // An element flattened at the cap holds nothing: the text shows at most its breaks.
    if (IsOneOf(t.tag, kHiddenTags) || t.HiddenByAttributes()) {
      Replace(t, {});
    } else if (t.tag == GUMBO_TAG_TD || t.tag == GUMBO_TAG_TH) {
      Replace(t, CellMarker());
      last_break_ = 0;
    } else {
      const int breaks = IsOneOf(t.tag, kParagraphTags) ? 2 : IsOneOf(t.tag, kBlockTags) ? 1 : 0;
      Replace(t, breaks <= last_break_ ? std::string_view()
                 : breaks == 2         ? kEmptyLineMarker
                                       : kBreakMarker);
      last_break_ = std::max(last_break_, breaks);
    }
  }

  void EndTag(const Token& t) {
    const long at = open_.Innermost(t.tag, t.name);
    const bool flattened = at >= 0 && static_cast<size_t>(at) + 2 >= kMaxParserDepth;
    const bool keep = t.tag == GUMBO_TAG_BODY || t.tag == GUMBO_TAG_HTML || t.tag == GUMBO_TAG_BR ||
                      IsOneOf(t.tag, kRawTextTags);
    if (at >= 0 && !keep) open_.PopTo(at);
    if (flattened) {
      Replace(t, {});
    } else if (at < 0 && AtCap() && !keep) {
      // An end tag that closes nothing: the parser ignores it, except that </p> makes an
      // empty paragraph.
      Replace(t, t.tag == GUMBO_TAG_P && last_break_ < 2 ? kEmptyLineMarker : std::string_view());
      if (t.tag == GUMBO_TAG_P) last_break_ = 2;
    }
  }

  static std::string CellMarker() {
    std::string m(kCellMarker);
    m += "</";
    m += kCellMarker.substr(1);
    return m;
  }

  void Replace(const Token& t, std::string_view with) {
    out_.append(html_, copied_, t.begin - copied_);
    out_ += with;
    copied_ = t.end;
    changed_ = true;
  }

  std::string_view html_;
  OpenElements open_;
  std::string out_;
  size_t copied_ = 0;
  bool changed_ = false;
  int last_break_ = 0;  // the breaks the markers written since the last text stand for
};

// Builds the text: runs of blanks and requested line breaks are held back until the next
// visible character, so that they can merge and vanish at line starts and at the end.
class TextBuilder {
 public:
  // markers: the text may hold the break markers of a bounded page.
  explicit TextBuilder(bool markers) : markers_(markers) {}

  void Text(std::string_view text, bool preformatted) {
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (markers_ && static_cast<unsigned char>(c) == 0xEE) {
        const std::string_view rest = text.substr(i, kBreakMarker.size());
        if (rest == kBreakMarker || rest == kEmptyLineMarker) {
          RequireBreaks(rest == kBreakMarker ? 1 : 2);
          i += rest.size() - 1;
          continue;
        }
      }
      // A no-break space (U+00A0) renders as a plain space.
      bool nbsp = static_cast<unsigned char>(c) == 0xC2 && i + 1 < text.size() &&
                  static_cast<unsigned char>(text[i + 1]) == 0xA0;
      if (preformatted) {
        if (c == '\r') {
          if (i + 1 < text.size() && text[i + 1] == '\n') continue;
          c = '\n';
        }
        if (nbsp) {
          ++i;
          c = ' ';
        }
        if (c == '\n') {
          Literal("\n");
        } else {
          Visible(std::string_view(&c, 1));
        }
        continue;
      }
      if (IsBlank(c)) {
        pending_space_ = true;
        continue;
      }
      if (nbsp) {
        ++i;
        Visible(" ");
        continue;
      }
      Visible(std::string_view(&c, 1));
    }
  }

  // A break the layout requires (blocks): merges with neighbouring breaks.
  void RequireBreaks(int count) {
    pending_breaks_ = std::max(pending_breaks_, count);
    pending_space_ = false;
  }

  // Characters that are content of their own (br, cell separators): never merged away.
  void Literal(std::string_view s) {
    FlushBreaks();
    out_ += s;
    pending_space_ = false;
    at_line_start_ = !s.empty() && s.back() == '\n';
  }

  std::string Finish() { return std::move(out_); }

 private:
  void FlushBreaks() {
    if (pending_breaks_ > 0 && !out_.empty()) {
      // Breaks already written (a br just before a block) count towards the request.
      int written = 0;
      for (size_t i = out_.size(); i > 0 && out_[i - 1] == '\n' && written < pending_breaks_; --i) {
        ++written;
      }
      out_.append(pending_breaks_ - written, '\n');
      at_line_start_ = true;
    }
    pending_breaks_ = 0;
  }

  void Visible(std::string_view s) {
    FlushBreaks();
    if (pending_space_ && !at_line_start_ && !out_.empty()) out_ += ' ';
    pending_space_ = false;
    out_ += s;
    at_line_start_ = false;
  }

  bool markers_;
  std::string out_;
  int pending_breaks_ = 0;
  bool pending_space_ = false;
  bool at_line_start_ = true;
};

// Walks the children of `parent` in document order, without recursion: pages can nest elements
// hundreds of thousands deep. Each open element keeps its place among its children, whether it
// is preformatted, the breaks it asks for after its content, and whether a table cell has been
// met among its children yet (a cell after the first one in its row is preceded by a tab).
void WalkChildren(const GumboNode& parent, TextBuilder& builder, bool markers) {
  struct Frame {
    const GumboVector* children;
    unsigned next;
    bool preformatted;
    int breaks_after;
    bool cell_seen;
  };
  std::vector<Frame> stack;
  stack.push_back({&parent.v.element.children, 0, false, 0, false});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.children->length) {
      const int breaks = frame.breaks_after;
      stack.pop_back();
      if (breaks > 0) builder.RequireBreaks(breaks);
      continue;
    }
    const auto& node = *static_cast<const GumboNode*>(frame.children->data[frame.next++]);
    const bool preformatted = frame.preformatted;
    switch (node.type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_CDATA:
      case GUMBO_NODE_WHITESPACE:
        builder.Text(node.v.text.text, preformatted);
        continue;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE:
        break;
      default:
        continue;  // comments, the document node
    }
    const GumboElement& element = node.v.element;
    GumboTag tag = element.tag;
    if (markers && tag == GUMBO_TAG_UNKNOWN) {
      const std::string_view name(element.original_tag.data, element.original_tag.length);
      if (name == kCellMarker) tag = GUMBO_TAG_TD;
    }
    const bool cell = tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH;
    // A cell counts as met even when it is hidden.
    const bool first_cell = !frame.cell_seen;
    if (cell) frame.cell_seen = true;
    if (IsHidden(element)) continue;
    if (tag == GUMBO_TAG_BR) {
      builder.Literal("\n");
      continue;
    }
    if (cell) {
      if (!first_cell) builder.Literal("\t");
      stack.push_back({&element.children, 0, preformatted, 0, false});
      continue;
    }
    const int breaks = IsOneOf(tag, kParagraphTags) ? 2 : IsOneOf(tag, kBlockTags) ? 1 : 0;
    if (breaks > 0) builder.RequireBreaks(breaks);
    stack.push_back(
        {&element.children, 0, preformatted || IsOneOf(tag, kPreformattedTags), breaks, false});
  }
}

const GumboNode* FindBody(const GumboNode* root) {
  if (root == nullptr || root->type != GUMBO_NODE_ELEMENT) return nullptr;
  const GumboVector& children = root->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY) return child;
  }
  return nullptr;
}

}  // namespace

std::string RenderedBodyText(std::string_view utf8_html, bool* has_body) {
  GumboOptions options = kGumboDefaultOptions;
  // Parse errors are not used here, and recording them costs a copy of the open elements for
  // each one: quadratic in the nesting depth of a page that never closes its elements.
  options.max_errors = 0;
  // A page nesting deeper than a browser's parser allows is flattened as a browser does.
  std::string bounded;
  BoundedPage page(utf8_html);
  const bool markers = page.Run();
  if (markers) {
    bounded = page.Take();
    utf8_html = bounded;
  }
  GumboOutput* output = gumbo_parse_with_options(&options, utf8_html.data(), utf8_html.size());
  std::string text;
  const GumboNode* body = FindBody(output->root);
  if (has_body != nullptr) *has_body = body != nullptr;
  if (body != nullptr) {
    TextBuilder builder(markers);
    WalkChildren(*body, builder, markers);
    text = builder.Finish();
  }
  gumbo_destroy_output(&options, output);
  return text;
}

}  // namespace scoop::browser
