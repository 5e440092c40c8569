#include "browser/rendered_text.h"

#include <gumbo.h>

#include <algorithm>
#include <cstring>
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

// Builds the text: runs of blanks and requested line breaks are held back until the next
// visible character, so that they can merge and vanish at line starts and at the end.
class TextBuilder {
 public:
  void Text(std::string_view text, bool preformatted) {
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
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

  std::string out_;
  int pending_breaks_ = 0;
  bool pending_space_ = false;
  bool at_line_start_ = true;
};

// Walks the children of `parent` in document order, without recursion: pages can nest elements
// hundreds of thousands deep. Each open element keeps its place among its children, whether it
// is preformatted, the breaks it asks for after its content, and whether a table cell has been
// met among its children yet (a cell after the first one in its row is preceded by a tab).
void WalkChildren(const GumboNode& parent, TextBuilder& builder) {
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
    const GumboTag tag = element.tag;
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
  GumboOutput* output = gumbo_parse_with_options(&options, utf8_html.data(), utf8_html.size());
  std::string text;
  const GumboNode* body = FindBody(output->root);
  if (has_body != nullptr) *has_body = body != nullptr;
  if (body != nullptr) {
    TextBuilder builder;
    WalkChildren(*body, builder);
    text = builder.Finish();
  }
  gumbo_destroy_output(&options, output);
  return text;
}

}  // namespace scoop::browser
