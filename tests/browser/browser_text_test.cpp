// The headless preview: the body text it derives from HTML, and the view's algorithms
// (document creation, rendering, status and error reporting) on the text engine.
#include <gtest/gtest.h>
#include <gumbo.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "browser/rendered_text.h"
#include "browser/text_browser_view.h"
#include "platform/errors.h"

namespace scoop::browser {
using namespace scoop::platform;
namespace {

struct PageCase {
  const char* name;
  const char* html;
  const char* text;  // CR LF line breaks
};

const PageCase kPages[] = {
    {"spaces collapse across inline tags", "<p>Hello   <b>big</b>\n world</p>", "Hello big world"},
    {"br breaks a line", "a<br>b", "a\r\nb"},
    {"two br leave an empty line", "x<br><br>y", "x\r\n\r\ny"},
    {"blocks break lines", "<div>a</div><div>b</div>", "a\r\nb"},
    {"nested blocks break once", "<div><div>a</div></div><div>b</div>", "a\r\nb"},
    {"paragraphs keep an empty line", "<p>a</p><p>b</p>", "a\r\n\r\nb"},
    {"heading keeps an empty line", "<h1>T</h1>para", "T\r\n\r\npara"},
    {"script and style hidden", "<script>x=1</script><style>p{}</style>text", "text"},
    {"head and title hidden", "<head><title>T</title></head><body>x</body>", "x"},
    {"entities decoded", "&lt;tag&gt; &amp; &quot;q&quot;", "<tag> & \"q\""},
    {"no-break spaces stay", "a&nbsp;&nbsp;b", "a  b"},
    {"pre keeps white space", "<pre>  a\n   b</pre>", "  a\r\n   b"},
    {"pre with CR LF", "<pre>a\r\nb</pre>", "a\r\nb"},
    {"table cells and rows",
     "<table><tr><td>1</td><td>2</td></tr><tr><td>3</td><td>4</td></tr></table>", "1\t2\r\n3\t4"},
    {"list items", "<ul><li>one</li><li>two</li></ul>", "one\r\ntwo"},
    {"outer blanks dropped", "  \n leading and trailing  \n", "leading and trailing"},
    {"hidden attribute and display none",
     "<div hidden>x</div><span style=\"color:red; display : none\">z</span>y", "y"},
    {"form controls show no text", "a<textarea>t</textarea><select><option>o</select>b", "ab"},
    {"empty page", "", ""},
    {"wrapped fragment", "<HTML>\r\n<b>bold</b> text\r\n</HTML>", "bold text"},
    {"unclosed tags", "<div><p>one<p>two", "one\r\n\r\ntwo"},
    {"multi-byte text", "<p>\xE4\xB8\xAD\xE6\x96\x87</p>", "\xE4\xB8\xAD\xE6\x96\x87"},
};

TEST(RenderedTextTest, PagesGiveTheirRenderedText) {
  for (const auto& page : kPages) {
    TextBrowserView view;
    ASSERT_EQ(view.RenderHtmlText(page.html), com::S_OK) << page.name;
    EXPECT_EQ(view.BodyOuterText(), page.text) << page.name;
  }
}

TEST(RenderedTextTest, FramesetHasNoBody) {
  bool has_body = true;
  EXPECT_EQ(RenderedBodyText("<frameset><frame src=a.htm></frameset>", &has_body), "");
  EXPECT_FALSE(has_body);
  RenderedBodyText("text", &has_body);
  EXPECT_TRUE(has_body);
}

TEST(TextBrowserViewTest, NoDocumentGivesEmptyText) {
  TextBrowserView view;
  EXPECT_FALSE(view.HasDocument());
  EXPECT_EQ(view.BodyOuterText(), "");
  EXPECT_FALSE(view.HasDocument());  // reading opens no document
}

TEST(TextBrowserViewTest, BlankPageOnlyWhenThereIsNoDocument) {
  TextBrowserView view;
  view.RenderHtmlText("<p>one</p>");
  EXPECT_EQ(view.NavigateCount(), 1);
  EXPECT_EQ(view.Address(), "about:blank");
  view.RenderHtmlText("<p>two</p>");
  EXPECT_EQ(view.NavigateCount(), 1);  // loaded into the document already there
  EXPECT_EQ(view.BodyOuterText(), "two");
}

TEST(TextBrowserViewTest, ListLinesEachEndWithCrLf) {
  TextBrowserView view;
  StringList lines{"<p>a", "b</p>"};
  view.RenderHtmlLines(lines);
  EXPECT_EQ(view.Content(), "<p>a\r\nb</p>\r\n");
  view.RenderHtmlLines(StringList{});
  EXPECT_EQ(view.Content(), "");
  EXPECT_EQ(view.BodyOuterText(), "");
}

// An engine whose calls fail on request.
class FailingView : public TextBrowserView {
 public:
  int32_t navigate_status = com::S_OK;
  int32_t load_status = com::S_OK;
  std::string description;

 protected:
  int32_t Navigate(std::string_view address, std::string* d) override {
    if (navigate_status < 0) {
      *d = description;
      return navigate_status;
    }
    return TextBrowserView::Navigate(address, d);
  }
  int32_t Load(std::string_view content, std::string* d) override {
    if (load_status < 0) return load_status;
    return TextBrowserView::Load(content, d);
  }
};

TEST(TextBrowserViewTest, FailedLoadIsReportedAsFalseStatus) {
  FailingView view;
  view.load_status = com::E_FAIL;
  EXPECT_EQ(view.RenderHtmlLines(StringList{"<p>x</p>"}), com::S_FALSE);
  EXPECT_EQ(view.RenderHtmlText("<p>x</p>"), com::S_FALSE);
}

TEST(TextBrowserViewTest, FailedNavigationIsRaised) {
  struct Case {
    int32_t status;
    const char* description;
    const char* message;
  };
  const Case cases[] = {
      {com::E_FAIL, "The page cannot be opened. . ", "The page cannot be opened"},
      {com::E_FAIL, "", "Unspecified error"},
      {static_cast<int32_t>(0x800C0005), "", "OLE error 800c0005"},
  };
  for (const auto& c : cases) {
    FailingView view;
    view.navigate_status = c.status;
    view.description = c.description;
    try {
      view.RenderHtmlLines(StringList{"x"});
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const EOleSysError& e) {
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.ErrorCode(), c.status);
    }
  }
}

TEST(BrowserViewTest, LineBreaksBecomeCrLf) {
  EXPECT_EQ(NormalizeLineBreaks("a\nb\rc\r\nd\n\n"), "a\r\nb\r\nc\r\nd\r\n\r\n");
}

TEST(BrowserViewTest, DownloadOptionsDefaultToPicturesVideosSounds) {
  TextBrowserView view;
  EXPECT_EQ(view.DownloadOptions(), 0x70u);
  EXPECT_EQ(view.UserInterfaceOptions(), 0u);
}

// ---------------------------------------------------------------------------------------------
// The text, against the straightforward walk it replaced (recursive, rescanning a row for every
// cell, recording parse errors), on tricky and random pages.

namespace reference {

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

void Walk(const GumboNode& node, bool preformatted, TextBuilder& builder);

void WalkChildren(const GumboVector& children, bool preformatted, TextBuilder& builder) {
  for (unsigned i = 0; i < children.length; ++i) {
    Walk(*static_cast<const GumboNode*>(children.data[i]), preformatted, builder);
  }
}

// Position of a cell among the element siblings of its row.
bool IsFirstCell(const GumboNode& cell) {
  const GumboNode* row = cell.parent;
  if (row == nullptr || row->type != GUMBO_NODE_ELEMENT) return true;
  const GumboVector& siblings = row->v.element.children;
  for (unsigned i = 0; i < siblings.length; ++i) {
    auto* sibling = static_cast<const GumboNode*>(siblings.data[i]);
    if (sibling == &cell) return true;
    if (sibling->type == GUMBO_NODE_ELEMENT &&
        (sibling->v.element.tag == GUMBO_TAG_TD || sibling->v.element.tag == GUMBO_TAG_TH)) {
      return false;
    }
  }
  return true;
}

void Walk(const GumboNode& node, bool preformatted, TextBuilder& builder) {
  switch (node.type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
      builder.Text(node.v.text.text, preformatted);
      return;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
      break;
    default:
      return;  // comments, the document node
  }
  const GumboElement& element = node.v.element;
  if (IsHidden(element)) return;
  GumboTag tag = element.tag;
  if (tag == GUMBO_TAG_BR) {
    builder.Literal("\n");
    return;
  }
  if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) {
    if (!IsFirstCell(node)) builder.Literal("\t");
    WalkChildren(element.children, preformatted, builder);
    return;
  }
  int breaks = IsOneOf(tag, kParagraphTags) ? 2 : IsOneOf(tag, kBlockTags) ? 1 : 0;
  if (breaks > 0) builder.RequireBreaks(breaks);
  WalkChildren(element.children, preformatted || IsOneOf(tag, kPreformattedTags), builder);
  if (breaks > 0) builder.RequireBreaks(breaks);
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

std::string ReferenceBodyText(std::string_view utf8_html, bool* has_body) {
  GumboOptions options = kGumboDefaultOptions;
  GumboOutput* output = gumbo_parse_with_options(&options, utf8_html.data(), utf8_html.size());
  std::string text;
  const GumboNode* body = FindBody(output->root);
  if (has_body != nullptr) *has_body = body != nullptr;
  if (body != nullptr) {
    TextBuilder builder;
    WalkChildren(body->v.element.children, false, builder);
    text = builder.Finish();
  }
  gumbo_destroy_output(&options, output);
  return text;
}

}  // namespace reference

TEST(RenderedTextTest, MatchesStraightforwardWalk) {
  std::vector<std::string> pages = {
      "<table><tr><td>1<td hidden>2<td>3<th>4</tr><tr><td><table><tr><td>a<td>b</table><td>c",
      "<pre>a<div>\r\n b</div><p> c </p></pre>x<br><br><p>y",
      "<div><p>a<div><b>b<i>c</b>d</i></div><li>e<li>f<dd>g<dt>h",
      "<body><td>1</td><td>2</td><template><td>3</td></template>",
      "<p>a&nbsp;b<span style=\"DISPLAY:none\">x</span><textarea>t</textarea>\xc2\xa0",
      "<frameset><frame></frameset>",
      "<html><body></body></html>",
      "<br>",
  };
  const std::vector<std::string> pieces = {
      "<div>",     "</div>",        "<p>",      "</p>",     "<br>",
      "<table>",   "<tr>",          "<td>",     "<th>",     "</td>",
      "</table>",  "<pre>",         "</pre>",   "<b>",      "</b>",
      "<i>",       "<li>",          "<h1>",     " ",        "  ",
      "\n",        "\r\n",          "\t",       "a",        "bc",
      "&nbsp;",    "<span hidden>", "</span>",  "<script>", "</script>",
      "<listing>", "<caption>",     "<select>", "<option>", "<!-- c -->",
      "<tbody>",   "<form>"};
  std::mt19937 rng(5);
  for (int round = 0; round < 1500; ++round) {
    std::string page;
    for (int i = 0, n = static_cast<int>(rng() % 50); i < n; ++i) {
      page += pieces[rng() % pieces.size()];
    }
    pages.push_back(page);
  }
  // Deep nesting up to a browser's cap of 512 open elements, where the walk must not recurse.
  std::string deep;
  for (int i = 0; i < 500; ++i) deep += "<div>x<p>y<span> z";
  pages.push_back(deep);
  for (const auto& page : pages) {
    bool has_body = false;
    bool reference_has_body = false;
    const std::string text = RenderedBodyText(page, &has_body);
    ASSERT_EQ(text, reference::ReferenceBodyText(page, &reference_has_body)) << page;
    ASSERT_EQ(has_body, reference_has_body) << page;
  }
}

// The depth of the deepest element of gumbo's tree for page (body at 2).
int TreeDepth(const std::string& page) {
  GumboOutput* output = gumbo_parse(page.c_str());
  int deepest = 0;
  std::vector<std::pair<const GumboNode*, int>> stack = {{output->root, 1}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    deepest = std::max(deepest, depth);
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
      stack.emplace_back(static_cast<const GumboNode*>(children.data[i]), depth + 1);
    }
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return deepest;
}

// Pages that stay within the cap read exactly as before, also when they open many elements
// without closing them (paragraphs, list items, table parts, options and the like, which the
// parser closes itself).
TEST(RenderedTextTest, PagesWithinTheCapAreUnchanged) {
  // Mostly elements the parser closes itself, few end tags: without its implied end tags the
  // outline would stand thousands deep.
  const std::vector<std::string> pieces = {"<p>",
                                           "<li>",
                                           "<dd>",
                                           "<dt>",
                                           "<option>",
                                           "<a href=x>",
                                           "<h2>",
                                           "<h3>",
                                           "<form>",
                                           "<br>",
                                           "<img>",
                                           "x",
                                           " ",
                                           "<!--c-->",
                                           "<svg><path/></svg>",
                                           "<script>1<2</script>",
                                           "<b>x</b>",
                                           "<span>y</span>",
                                           "<td>",
                                           "<tr>"};  // NOLINT
  std::mt19937 rng(17);
  int checked = 0;
  for (int round = 0; round < 200; ++round) {
    std::string page;
    for (int i = 0; i < 1500; ++i) page += pieces[rng() % pieces.size()];
    if (TreeDepth(page) > 500) continue;
    ++checked;
    bool has_body = false;
    bool reference_has_body = false;
    ASSERT_EQ(RenderedBodyText(page, &has_body),
              reference::ReferenceBodyText(page, &reference_has_body))
        << page;
  }
  EXPECT_GT(checked, 100) << checked;
}

// Beyond 512 open elements a browser's parser makes each further element an empty child of the
// element at that depth, followed there by what it would have held: here a paragraph's text
// follows the empty paragraph, so no empty line closes it. The page written out flattened by
// hand, which stays within the cap, reads the same.
TEST(RenderedTextTest, NestingBeyondTheCapIsFlattenedAsInABrowser) {
  std::string deep;
  std::string flattened;
  for (int cycle = 0; cycle < 1000; ++cycle) {
    deep += "<div>x<p>y<span> z";
    // The div of cycle c opens at depth c + 3 (below html and body), its p and span after it.
    flattened += cycle <= 508   ? "<div>x<p>y<span> z"
                 : cycle == 509 ? "<div>x<p></p>y z"
                                : "<div></div>x<p></p>y z";
  }
  bool has_body = false;
  bool reference_has_body = false;
  EXPECT_EQ(RenderedBodyText(deep, &has_body),
            reference::ReferenceBodyText(flattened, &reference_has_body));
  EXPECT_TRUE(has_body);

  // Hidden elements beyond the cap hide nothing but themselves; a cell beyond it still starts
  // with a tab after the first; end tags of flattened elements are dropped, and those of
  // elements within the cap still close them.
  std::string nested;
  for (int i = 0; i < 600; ++i) nested += "<div>";
  const std::string page = "<pre> a </pre>" + nested +
                           "b<span hidden>c</span><div style=\"display:none\">d</div>" +
                           "<table><tr><td>e<td>f</table>" + std::string(600 * 6, ' ') + "g";
  const std::string tail = [] {
    std::string t;
    for (int i = 0; i < 600; ++i) t += "</div>";
    return t;
  }();
  EXPECT_EQ(RenderedBodyText(page + tail + "<p>h", &has_body), " a \nbcd\ne\tf g\n\nh");

  // A million nested elements: the flattened page is cheap to parse.
  std::string million;
  for (int i = 0; i < 1000000; ++i) million += "<div>";
  EXPECT_EQ(RenderedBodyText(million + "x", &has_body), "x");
}

}  // namespace
}  // namespace scoop::browser
