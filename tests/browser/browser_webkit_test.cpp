// The WebKitGTK preview under a display (run with xvfb-run): document creation, rendering ANSI
// bytes, reading the body text back, charset declarations, the download options, and local
// pictures named by drive paths.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "browser/webkit/drive_scheme_handler.h"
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

// A 5 x 3 pixel PNG.
constexpr char kPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x05\x00\x00"
    "\x00\x03\x08\x02\x00\x00\x00\xd4\x54\x52\xaf\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63"
    "\xf8\xcf\xc0\x80\x8c\x18\x08\xf0\x01\x75\xc8\x0e\xf2\x06\xa6\x0c\xdb\x00\x00\x00\x00\x49"
    "\x45\x4e\x44\xae\x42\x60\x82";
constexpr char kPngBase64[] =
    "iVBORw0KGgoAAAANSUhEUgAAAAUAAAADCAIAAADUVFKvAAAAEElEQVR4nGP4z8CAjBgI8AF1yA7yBqYM2wAAAABJRU5Erk"
    "Jggg==";
constexpr char kPngWidth[] = "5";

// Drive C: is a temporary folder holding pictures and a few traps.
class LocalPictureTest : public WebKitTest {
 protected:
  void SetUp() override {
    WebKitTest::SetUp();
    if (IsSkipped()) return;
    char pattern[] = "/tmp/scoop-drives-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    const std::string png(kPng, sizeof(kPng) - 1);
    Write("dir/a.png", png);
    Write("dir/images/b.png", png);
    Write("dir/a b.png", png);
    Write("dir/\xE5\x9B\xBE.png", png);  // a Chinese file name, UTF-8 like the ANSI code page
    Write("pic/c.png", png);
    Write("dir/pixel.svg",
          "<svg xmlns='http://www.w3.org/2000/svg' width='7' height='2'>"
          "<script>parent.postMessage('ran','*')</script></svg>");
    ASSERT_EQ(mkfifo((root_ + "/dir/pipe.png").c_str(), 0600), 0);
    setenv("SCOOP_DRIVE_C", root_.c_str(), 1);
    unsetenv("SCOOP_DRIVE_Q");
  }
  void TearDown() override {
    unsetenv("SCOOP_DRIVE_C");
    if (!root_.empty()) std::filesystem::remove_all(root_);
  }
  void Write(const std::string& name, const std::string& content) {
    std::filesystem::path path = root_ + "/" + name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

  // Asks the page a question until it answers something other than "" (scripts of the page
  // may still be at work) or a few seconds pass.
  static std::string Poll(WebKitBrowserView& view, const char* script) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::string answer;
    while (answer.empty() && std::chrono::steady_clock::now() < deadline) {
      answer = view.EvaluateScript(script).value_or("");
    }
    return answer;
  }

  std::string root_;
};

constexpr char kFirstPictureWidth[] = "String(document.images[0].naturalWidth)";

TEST_F(LocalPictureTest, ShowsPicturesNamedByDrivePaths) {
  struct Case {
    const char* name;
    std::string html;
    const char* width;  // "0": a broken picture
  };
  const Case cases[] = {
      {"backslashes", "<img src=\"c:\\dir\\a.png\">", kPngWidth},
      {"upper-case drive, other letter case, mixed separators",
       "<img src=\"C:\\DIR\\Images/B.PNG\">", kPngWidth},
      {"forward slashes", "<img src=\"c:/dir/a.png\">", kPngWidth},
      {"drive-relative", "<img src=\"c:pic/c.png\">", kPngWidth},
      {"blank in the name", "<img src=\"c:\\dir\\a b.png\">", kPngWidth},
      {"escaped in the page", "<img src=\"c:%5Cdir%5Ca%20b.png\">", kPngWidth},
      {"non-ASCII name", "<img src=\"c:\\dir\\\xE5\x9B\xBE.png\">", kPngWidth},
      {"query and fragment", "<img src=\"c:\\dir\\a.png?x=1#top\">", kPngWidth},
      {"inline picture", std::string("<img src=\"data:image/png;base64,") + kPngBase64 + "\">",
       kPngWidth},
      {"missing file", "<img src=\"c:\\dir\\none.png\">", "0"},
      {"directory", "<img src=\"c:\\dir\">", "0"},
      {"unmapped drive", "<img src=\"q:\\dir\\a.png\">", "0"},
      {"not above the drive's root", "<img src=\"c:\\..\\..\\dir\\a.png\">", kPngWidth},
      // Neither a device nor a pipe is read: both would hang or exhaust memory.
      {"device", "<img src=\"z:\\dev\\zero\">", "0"},
      {"pipe", "<img src=\"c:\\dir\\pipe.png\">", "0"},
  };
  WebKitBrowserView view;
  for (const auto& c : cases) {
    ASSERT_EQ(view.RenderHtmlText(c.html), kSOk) << c.name;
    EXPECT_EQ(view.EvaluateScript(kFirstPictureWidth), c.width) << c.name;
  }
}

TEST_F(LocalPictureTest, PicturesFollowTheImageOption) {
  WebKitBrowserView view;
  view.SetDownloadOptions(0);
  view.RenderHtmlText("<img src=\"c:\\dir\\a.png\">");
  EXPECT_EQ(view.EvaluateScript(kFirstPictureWidth), "0");
  view.SetDownloadOptions(kDefaultDownloadOptions);
  view.RenderHtmlText("<img src=\"c:\\dir\\a.png\">");
  EXPECT_EQ(view.EvaluateScript(kFirstPictureWidth), kPngWidth);
}

TEST_F(LocalPictureTest, PageScriptsCannotReadLocalFiles) {
  WebKitBrowserView view;
  // A script of the page asks for a picture's bytes: the picture shows, its bytes stay unread.
  view.RenderHtmlText(
      "<img src=\"c:\\dir\\a.png\"><script>"
      "fetch('c:/dir/a.png').then(r => r.arrayBuffer())"
      ".then(b => document.title = 'read ' + b.byteLength, () => document.title = 'refused');"
      "</script>");
  EXPECT_EQ(view.EvaluateScript(kFirstPictureWidth), kPngWidth);
  EXPECT_EQ(Poll(view, "document.title"), "refused");

  // A picture drawn on a canvas cannot be read back.
  view.RenderHtmlText(
      "<img src=\"c:\\dir\\a.png\"><canvas></canvas><script>"
      "window.onload = () => { var c = document.querySelector('canvas').getContext('2d');"
      "c.drawImage(document.images[0], 0, 0);"
      "try { c.getImageData(0, 0, 1, 1); document.title = 'read'; }"
      "catch (e) { document.title = 'refused'; } };</script>");
  EXPECT_EQ(Poll(view, "document.title"), "refused");

  // A local SVG opened in a frame shows, but its script does not run.
  view.RenderHtmlText(
      "<script>window.addEventListener('message', e => document.title = e.data);</script>"
      "<iframe src=\"c:\\dir\\pixel.svg\"></iframe><img src=\"c:\\dir\\pixel.svg\">");
  EXPECT_EQ(view.EvaluateScript("String(document.images[0].naturalWidth)"), "7");
  for (int i = 0; i < 50; ++i) view.EvaluateScript("1");  // give a message time to arrive
  EXPECT_EQ(view.EvaluateScript("document.title"), "");
}

TEST(DriveSchemeHandlerTest, MapsAddressesBackToCorePaths) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"c:/pages/walk/images/hills.png", "c:/pages/walk/images/hills.png"},
      {"c:%5Cpages%5Cwalk%5Cimages/hills.png", "c:\\pages\\walk\\images/hills.png"},
      {"c:pic/a.gif", "c:pic/a.gif"},
      {"C:/a%20b%2x%.png", "C:/a b%2x%.png"},  // bad escapes stay as written
      {"c:/x/%E5%9B%BE.png?v=2#f", "c:/x/\xE5\x9B\xBE.png"},
      {"c:", "c:"},
      {"http://host/a.png", std::nullopt},
      {"data:image/png;base64,AA", std::nullopt},
      {"1:/a.png", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DriveSchemeHandler::CorePathForUri(c.uri), c.path) << c.uri;
  }
}

TEST(DriveSchemeHandlerTest, GuessesTheTypeFromTheExtension) {
  struct Case {
    const char* path;
    const char* type;
  };
  const Case cases[] = {
      {"c:/a.png", "image/png"},
      {"c:\\a.GIF", "image/gif"},
      {"c:a.jpg", "image/jpeg"},
      {"c:/x/a.JPEG", "image/jpeg"},
      {"c:/a.bmp", "image/bmp"},
      {"c:/a.svg", "image/svg+xml"},
      {"c:/a.webp", "image/webp"},
      {"c:/a.ico", "image/x-icon"},
      {"c:/a.html", "application/octet-stream"},
      {"c:/x.png/a", "application/octet-stream"},  // the dot belongs to a folder
      {"c:\\x.png\\a", "application/octet-stream"},
      {"c:/a.", "application/octet-stream"},
      {"c:/png", "application/octet-stream"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(DriveSchemeHandler::MimeTypeFor(c.path), c.type) << c.path;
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
