// The headless preview: the body text it derives from HTML, and the view's algorithms
// (document creation, rendering, status and error reporting) on the text engine.
#include <gtest/gtest.h>

#include <string>

#include "browser/rendered_text.h"
#include "browser/text_browser_view.h"
#include "platform/errors.h"

namespace scoop::browser {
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
    ASSERT_EQ(view.RenderHtmlText(page.html), kSOk) << page.name;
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
  int32_t navigate_status = kSOk;
  int32_t load_status = kSOk;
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
  view.load_status = kEFail;
  EXPECT_EQ(view.RenderHtmlLines(StringList{"<p>x</p>"}), kSFalse);
  EXPECT_EQ(view.RenderHtmlText("<p>x</p>"), kSFalse);
}

TEST(TextBrowserViewTest, FailedNavigationIsRaised) {
  struct Case {
    int32_t status;
    const char* description;
    const char* message;
  };
  const Case cases[] = {
      {kEFail, "The page cannot be opened. . ", "The page cannot be opened"},
      {kEFail, "", "Unspecified error"},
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

}  // namespace
}  // namespace scoop::browser
