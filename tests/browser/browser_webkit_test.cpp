// The WebKitGTK preview under a display (run with xvfb-run): document creation, rendering ANSI
// bytes, reading the body text back, charset declarations, and the download options.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "browser/webkit/webkit_browser_view.h"
#include "platform/errors.h"

namespace scoop::browser {
namespace {

class WebKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  }
};

TEST_F(WebKitTest, EnsureDocumentOpensBlankPageOnce) {
  WebKitBrowserView view;
  EXPECT_FALSE(view.HasDocument());
  EXPECT_EQ(view.BodyOuterText(), "");  // no document: empty, and none is made
  EXPECT_FALSE(view.HasDocument());
  view.EnsureDocument();
  EXPECT_TRUE(view.HasDocument());
  EXPECT_EQ(view.ReadyState(), kReadyStateComplete);
  EXPECT_EQ(view.Uri(), "about:blank");
  EXPECT_EQ(view.BodyOuterText(), "");
}

TEST_F(WebKitTest, RendersPagesAndReadsTheirText) {
  struct Case {
    const char* name;
    const char* html;
    const char* text;
  };
  const Case cases[] = {
      {"inline markup", "<p>Hello <b>big</b>\n world</p>", "Hello big world"},
      {"line breaks become CR LF", "<div>one</div><div>two</div>a<br>b", "one\r\ntwo\r\na\r\nb"},
      {"hidden parts", "<head><title>T</title><style>p{}</style></head><body>x<script>1</script>",
       "x"},
      {"UTF-8 by default", "<p>\xE4\xB8\xAD\xE6\x96\x87</p>", "\xE4\xB8\xAD\xE6\x96\x87"},
      // The page's own declaration wins over the ANSI default: GBK bytes of the same text.
      {"declared charset", "<meta charset=\"gbk\"><p>\xD6\xD0\xCE\xC4</p>",
       "\xE4\xB8\xAD\xE6\x96\x87"},
      {"empty page", "", ""},
  };
  WebKitBrowserView view;
  for (const auto& c : cases) {
    EXPECT_EQ(view.RenderHtmlText(c.html), kSOk) << c.name;
    EXPECT_EQ(view.BodyOuterText(), c.text) << c.name;
  }
  StringList lines{"<p>from", "lines</p>"};
  EXPECT_EQ(view.RenderHtmlLines(lines), kSOk);
  EXPECT_EQ(view.BodyOuterText(), "from lines");
}

TEST_F(WebKitTest, DownloadOptionsDriveTheEngine) {
  const char* page = "<body>static<script>document.body.textContent='by script'</script>";
  WebKitBrowserView view;
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view.Widget()));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  EXPECT_TRUE(webkit_settings_get_auto_load_images(settings));
  G_GNUC_END_IGNORE_DEPRECATIONS
  EXPECT_TRUE(webkit_settings_get_enable_media(settings));
  view.RenderHtmlText(page);
  EXPECT_EQ(view.BodyOuterText(), "by script");

  view.SetDownloadOptions(kDlctlNoScripts);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  EXPECT_FALSE(webkit_settings_get_auto_load_images(settings));
  G_GNUC_END_IGNORE_DEPRECATIONS
  EXPECT_FALSE(webkit_settings_get_enable_media(settings));
  view.RenderHtmlText(page);
  EXPECT_EQ(view.BodyOuterText(), "static");  // the page's script did not run; ours still does
}

TEST(DeclaredCharsetTest, FindsThePagesOwnDeclaration) {
  struct Case {
    const char* page;
    const char* charset;
  };
  const Case cases[] = {
      {"<meta charset=\"gbk\"><p>x", "gbk"},
      {"<META CHARSET=Big5>", "big5"},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">", "gb2312"},
      {"<meta content='text/html;charset = windows-1251' http-equiv='Content-Type'/>",
       "windows-1251"},
      {"\xEF\xBB\xBF<p>x", "UTF-8"},
      {"<meta name=\"viewport\" content=\"width=device-width\"><p>charset=x</p>", ""},
      {"<p>no declaration</p>", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DeclaredCharset(c.page), c.charset) << c.page;
  // Only the first 1024 bytes count.
  EXPECT_EQ(DeclaredCharset(std::string(1100, ' ') + "<meta charset=gbk>"), "");
}

}  // namespace
}  // namespace scoop::browser
